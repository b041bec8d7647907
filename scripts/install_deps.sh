#!/bin/sh
# Installs what the build and the tests need on Debian 12: the compilers, the
# libraries, Wine and Chromium from Debian's packages, then the page assets
# from the npm registry (npm ci, only when package-lock.json changed).
set -eu

PACKAGES="cmake ninja-build make g++ pkg-config libgtest-dev libgmock-dev \
  g++-mingw-w64-x86-64-posix wine64 chromium \
  libboost-dev nlohmann-json3-dev libcurl4-openssl-dev libssl-dev libsqlite3-dev \
  nginx-light wrk curl ca-certificates fonts-noto-color-emoji"
command -v npm >/dev/null 2>&1 || PACKAGES="$PACKAGES nodejs npm"

missing=""
for package in $PACKAGES; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing="$missing $package"
done

if [ -n "$missing" ]; then
  echo "installing Debian packages:$missing"
  if [ "$(id -u)" = 0 ]; then
    sudo=""
  elif command -v sudo >/dev/null 2>&1; then
    sudo="sudo"
  else
    echo "these packages are missing and this user cannot install them:$missing" >&2
    exit 1
  fi
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  # shellcheck disable=SC2086
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $missing
fi

# npm ci wipes node_modules; skip it when the lock file has not changed since.
stamp=node_modules/.package-lock-installed
if [ ! -f "$stamp" ] || ! cmp -s package-lock.json "$stamp"; then
  npm ci --no-audit --no-fund
  cp package-lock.json "$stamp"
fi
