#!/bin/sh
# Starts a local pairing service with a throw-away data folder and a fresh demo
# technician key, then the customer tool in the no-browser mode pointed at it.
# The tool prints its page address: open it in a browser. The tool ends about
# a minute after the page goes away (or on Ctrl-C); the service goes with it.
set -eu
build=${1:-build/linux}

work=$(mktemp -d "${TMPDIR:-/tmp}/ardentix-demo.XXXXXX")
service_pid=""
cleanup() {
  [ -n "$service_pid" ] && kill "$service_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

key=$(od -An -N12 -tx1 /dev/urandom | tr -d ' \n')
umask 077
cat > "$work/pairing.json" <<JSON
{"techKey": "$key", "listen": "127.0.0.1:0", "dataDir": "$work/data"}
JSON

"$build/ardentix-pairing" --config "$work/pairing.json" > "$work/service.out" 2> "$work/service.log" &
service_pid=$!
url=""
for _ in $(seq 100); do
  url=$(sed -n 's/^listening on //p' "$work/service.out")
  [ -n "$url" ] && break
  sleep 0.1
done
if [ -z "$url" ]; then
  echo "the pairing service did not start:" >&2
  cat "$work/service.log" >&2
  exit 1
fi

echo "pairing service:       $url (log: $work/service.log)"
echo "demo technician key:   $key"
echo "customer page address (open it in a browser):"
MARAVEL_SERVER=$url MARAVEL_NOBROWSER=1 "$build/ardentix-connect"
