#!/bin/sh
# Loads the pairing service on 127.0.0.1 and compares it with nginx serving a
# static JSON reply of the same size, on the same machine, in the same run.
#
#   sh tests/bench/run.sh path/to/ardentix-pairing
#
# Builds nothing. Needs wrk and nginx (Debian packages wrk, nginx-light).
# Settings (environment): PAIRS (2000), DURATION (seconds per phase, 20),
# PEAK_CONNECTIONS (64), WRK_THREADS (2).
set -eu

BIN=${1:?usage: run.sh path/to/ardentix-pairing}
HERE=$(cd "$(dirname "$0")" && pwd)
PAIRS=${PAIRS:-2000}
DURATION=${DURATION:-20}
PEAK_CONNECTIONS=${PEAK_CONNECTIONS:-64}
WRK_THREADS=${WRK_THREADS:-2}
export PAIRS WRK_THREADS

for tool in wrk nginx; do
  command -v "$tool" >/dev/null 2>&1 || [ -x "/usr/sbin/$tool" ] || { echo "bench: $tool is missing (apt-get install wrk nginx-light)" >&2; exit 1; }
done
NGINX=$(command -v nginx 2>/dev/null || echo /usr/sbin/nginx)

# One connection per side of every pair, plus room.
ulimit -n 65536 2>/dev/null || ulimit -n 16384 2>/dev/null || true
if [ "$(ulimit -n)" -lt $((PAIRS * 2 + 256)) ]; then
  echo "bench: the open-file limit ($(ulimit -n)) is too low for $PAIRS pairs" >&2
  exit 1
fi

WORK=$(mktemp -d /tmp/ardentix-bench.XXXXXX)
SERVICE_PID=""
NGINX_PID=""
cleanup() {
  [ -n "$SERVICE_PID" ] && kill "$SERVICE_PID" 2>/dev/null || true
  [ -n "$NGINX_PID" ] && kill "$NGINX_PID" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT INT TERM

TECH_KEY=bench-$(od -An -N8 -tx1 /dev/urandom | tr -d ' \n')
export TECH_KEY
cat >"$WORK/config.json" <<JSON
{"techKey": "$TECH_KEY", "listen": "127.0.0.1:0", "dataDir": "$WORK/data"}
JSON
chmod 600 "$WORK/config.json"

mkfifo "$WORK/out"
"$BIN" --config "$WORK/config.json" >"$WORK/out" 2>"$WORK/service.log" &
SERVICE_PID=$!
read -r LINE <"$WORK/out" || true
URL=${LINE#listening on }
case "$URL" in http://*) ;; *) echo "bench: the service did not start: $LINE" >&2; cat "$WORK/service.log" >&2; exit 1 ;; esac

rss_kib() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status"; }

# wrk's latency to milliseconds: "850.00us" "1.23ms" "1.02s"
to_ms() {
  awk -v v="$1" 'BEGIN {
    if (v ~ /us$/) { sub(/us$/, "", v); printf "%.3f", v / 1000 }
    else if (v ~ /ms$/) { sub(/ms$/, "", v); printf "%.3f", v }
    else if (v ~ /s$/) { sub(/s$/, "", v); printf "%.3f", v * 1000 }
    else print v }'
}
rate() { awk '/^Requests\/sec:/ { print $2 }' "$1"; }
pct() { to_ms "$(awk -v p="$2" '$1 == p { print $2 }' "$1")"; }
errors() { awk '/Socket errors|Non-2xx/ { printf "%s ", $0 }' "$1"; }

wrk -t1 -c1 -d1s "$URL/healthz" >/dev/null
RSS_BEFORE=$(rss_kib "$SERVICE_PID")

# 1. PAIRS sessions, each started and joined.
PAIRS_FILE="$WORK/pairs.txt"
export PAIRS_FILE
# wrk runs for its whole duration: it is stopped once the file is complete.
: >"$PAIRS_FILE"
wrk -t1 -c1 -d600s -s "$HERE/setup_pairs.lua" "$URL" >"$WORK/setup.txt" 2>&1 &
SETUP_PID=$!
while kill -0 "$SETUP_PID" 2>/dev/null && [ "$(wc -l <"$PAIRS_FILE")" -lt "$PAIRS" ]; do sleep 0.2; done
kill "$SETUP_PID" 2>/dev/null || true
wait "$SETUP_PID" 2>/dev/null || true
MADE=$(wc -l <"$PAIRS_FILE")
[ "$MADE" -eq "$PAIRS" ] || { echo "bench: made $MADE of $PAIRS pairs" >&2; cat "$WORK/setup.txt" >&2; exit 1; }
sleep 1
RSS_AFTER=$(rss_kib "$SERVICE_PID")
PER_SESSION=$(( (RSS_AFTER - RSS_BEFORE) * 1024 / PAIRS ))

# 2. Every side pings every 2 s on a connection of its own.
PING_EVERY_MS=2000 wrk -t"$WRK_THREADS" -c$((PAIRS * 2)) -d"${DURATION}s" --timeout 5s --latency \
  -s "$HERE/ping_pairs.lua" "$URL" >"$WORK/live.txt" 2>&1
RSS_LIVE=$(rss_kib "$SERVICE_PID")

# 3. The same pings as fast as they go.
PING_EVERY_MS=0 wrk -t"$WRK_THREADS" -c"$PEAK_CONNECTIONS" -d"${DURATION}s" --latency \
  -s "$HERE/ping_pairs.lua" "$URL" >"$WORK/peak.txt" 2>&1

# 4. nginx with a static reply as large as a keep-alive reply of the service.
CODE=$(head -n1 "$PAIRS_FILE" | cut -d' ' -f1)
TOKEN=$(head -n1 "$PAIRS_FILE" | cut -d' ' -f2)
mkdir -p "$WORK/www"
REPLY_BYTES=0
if command -v curl >/dev/null 2>&1; then
  curl -s -X POST -H 'Content-Type: application/json' \
    -d "{\"code\":\"$CODE\",\"device\":{\"name\":\"Galaxy S21 5G (SM-G991B)\",\"brand\":\"Samsung\",\"mode\":\"ADB\",\"vid\":\"04E8\",\"pid\":\"6860\"},\"token\":\"$TOKEN\"}" \
    "$URL/api/customer/ping" >"$WORK/www/reply.json"
  REPLY_BYTES=$(wc -c <"$WORK/www/reply.json")
fi
if [ "$REPLY_BYTES" -lt 10 ]; then
  # Without curl: a reply of the service's shape and size.
  printf '{"ok":true,"error":"","session":{"code":"%s","status":"connected","device":{"name":"Galaxy S21 5G (SM-G991B)","brand":"Samsung","mode":"ADB","vid":"04E8","pid":"6860"},"pc":"DESKTOP-BENCH01","techName":"Bench Tech","joinedAt":1700000000000},"endReason":""}\n' "$CODE" >"$WORK/www/reply.json"
  REPLY_BYTES=$(wc -c <"$WORK/www/reply.json")
fi
chmod 755 "$WORK" "$WORK/www"
chmod 644 "$WORK/www/reply.json"
mkdir -p "$WORK/nginx"
NGINX_PORT=""
for attempt in 1 2 3 4 5; do
  PORT=$(shuf -i 20000-60000 -n 1)
  cat >"$WORK/nginx/nginx.conf" <<CONF
worker_processes $WRK_THREADS;
daemon off;
pid $WORK/nginx/nginx.pid;
error_log $WORK/nginx/error.log;
events { worker_connections 4096; }
http {
  access_log off;
  client_body_temp_path $WORK/nginx;
  server {
    listen 127.0.0.1:$PORT;
    location / { root $WORK/www; default_type application/json; }
  }
}
CONF
  "$NGINX" -p "$WORK/nginx" -c "$WORK/nginx/nginx.conf" 2>>"$WORK/nginx/start.log" &
  NGINX_PID=$!
  sleep 0.5
  if kill -0 "$NGINX_PID" 2>/dev/null; then NGINX_PORT=$PORT; break; fi
  NGINX_PID=""
done
[ -n "$NGINX_PORT" ] || { echo "bench: nginx did not start" >&2; cat "$WORK/nginx/start.log" "$WORK/nginx/error.log" >&2 2>/dev/null; exit 1; }
wrk -t"$WRK_THREADS" -c"$PEAK_CONNECTIONS" -d"${DURATION}s" --latency \
  "http://127.0.0.1:$NGINX_PORT/reply.json" >"$WORK/nginx.txt" 2>&1

SERVICE_RATE=$(rate "$WORK/peak.txt")
NGINX_RATE=$(rate "$WORK/nginx.txt")
echo "Pairing service benchmark ($(nproc) processors, wrk $WRK_THREADS threads)"
printf '  %-52s %10s req/s  p50 %8s ms  p99 %8s ms  %s\n' \
  "$PAIRS live pairs, each side pinging every 2 s:" "$(rate "$WORK/live.txt")" \
  "$(pct "$WORK/live.txt" 50%)" "$(pct "$WORK/live.txt" 99%)" "$(errors "$WORK/live.txt")"
printf '  %-52s %10s req/s  p50 %8s ms  p99 %8s ms  %s\n' \
  "service, highest rate ($PEAK_CONNECTIONS connections, pings):" "$SERVICE_RATE" \
  "$(pct "$WORK/peak.txt" 50%)" "$(pct "$WORK/peak.txt" 99%)" "$(errors "$WORK/peak.txt")"
printf '  %-52s %10s req/s  p50 %8s ms  p99 %8s ms  %s\n' \
  "nginx, static $REPLY_BYTES-byte JSON ($PEAK_CONNECTIONS connections):" "$NGINX_RATE" \
  "$(pct "$WORK/nginx.txt" 50%)" "$(pct "$WORK/nginx.txt" 99%)" "$(errors "$WORK/nginx.txt")"
awk -v s="$SERVICE_RATE" -v n="$NGINX_RATE" 'BEGIN { printf "  service / nginx rate: %.2f (aim: at least 0.50)\n", s / n }'
echo "  memory per session: $PER_SESSION bytes (RSS $RSS_BEFORE KiB -> $RSS_AFTER KiB for $PAIRS sessions; $RSS_LIVE KiB with $((PAIRS * 2)) connections open)"
