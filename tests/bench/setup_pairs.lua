-- Creates PAIRS sessions, one after another on one connection: customer/start,
-- then tech/join with TECH_KEY. Writes "code token techToken" lines to PAIRS_FILE.
local pairs_wanted = tonumber(os.getenv("PAIRS") or "2000")
local key = os.getenv("TECH_KEY")
local out = io.open(os.getenv("PAIRS_FILE"), "w")
local made, code, token = 0, nil, nil  -- run.sh stops wrk once PAIRS lines are written
local headers = { ["Content-Type"] = "application/json" }
local start = wrk.format("POST", "/api/customer/start", headers,
  '{"device":{"name":"Galaxy S21 5G (SM-G991B)","brand":"Samsung","mode":"ADB","vid":"04E8","pid":"6860"},' ..
  '"pc":"DESKTOP-BENCH01"}')

function request()
  if made >= pairs_wanted then return wrk.format("GET", "/healthz") end
  if code then
    return wrk.format("POST", "/api/tech/join", headers,
      string.format('{"code":"%s","key":"%s","name":"Bench Tech"}', code, key))
  end
  return start
end

function response(status, headers, body)
  if made >= pairs_wanted then return end
  if not code then
    code, token = body:match('"code":"(%d+)"'), body:match('"token":"(%x+)"')
    if not code then error("customer/start failed: " .. status .. " " .. body) end
  else
    local techToken = body:match('"techToken":"(%x+)"')
    if not techToken then error("tech/join failed: " .. status .. " " .. body) end
    out:write(code, " ", token, " ", techToken, "\n")
    out:flush()
    code, made = nil, made + 1
  end
end
