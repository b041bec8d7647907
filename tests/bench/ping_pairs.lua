-- Both sides of every pair in PAIRS_FILE ping in turn. With PING_EVERY_MS set,
-- each connection waits about that long between its requests (one connection
-- per side: the tools' keep-alive); without it, requests go as fast as the
-- connections allow.
local every = tonumber(os.getenv("PING_EVERY_MS") or "0")
local counter = 0

function setup(thread)
  thread:set("id", counter)
  counter = counter + 1
end

function init(args)
  local threads = tonumber(os.getenv("WRK_THREADS") or "1")
  local headers = { ["Content-Type"] = "application/json" }
  requests = {}
  local i = 0
  for line in io.lines(os.getenv("PAIRS_FILE")) do
    if i % threads == id then
      local code, token, techToken = line:match("(%d+) (%x+) (%x+)")
      requests[#requests + 1] = wrk.format("POST", "/api/customer/ping", headers, string.format(
        '{"code":"%s","device":{"name":"Galaxy S21 5G (SM-G991B)","brand":"Samsung","mode":"ADB","vid":"04E8",' ..
        '"pid":"6860"},"token":"%s"}', code, token))
      requests[#requests + 1] = wrk.format("POST", "/api/tech/ping", headers,
        string.format('{"code":"%s","techToken":"%s"}', code, techToken))
    end
    i = i + 1
  end
  next_request = math.random(#requests)
  math.randomseed(os.time() + id)
end

function request()
  next_request = next_request % #requests + 1
  return requests[next_request]
end

if every > 0 then
  function delay()
    return math.random(math.floor(every * 0.9), math.floor(every * 1.1))
  end
end

function response(status, headers, body)
  if status ~= 200 then
    bad = (bad or 0) + 1
    if bad <= 3 then io.stderr:write("unexpected reply ", status, " ", body, "\n") end
  end
end
