#!/bin/sh
# Starts the customer tool in the no-browser mode and prints its page address.
# Open that address in a browser; the tool ends about a minute after the page
# goes away, or on Ctrl-C.
set -eu
build=${1:-build/linux}
export MARAVEL_NOBROWSER=1
exec "$build/ardentix-connect"
