#!/bin/sh
# Stands in for Windows PowerShell in tests: prints the file named by
# FAKE_PS_FIXTURE (nothing when unset), records its arguments, NUL-terminated,
# in the file named by FAKE_PS_ARGS_OUT (when set), and exits with the status
# FAKE_PS_EXIT (0 when unset). The file that its standard input reads from is
# named in FAKE_PS_STDIN_OUT when that is set.
if [ -n "$FAKE_PS_ARGS_OUT" ]; then
  : > "$FAKE_PS_ARGS_OUT"
  for arg in "$@"; do
    printf '%s\0' "$arg" >> "$FAKE_PS_ARGS_OUT"
  done
fi
if [ -n "$FAKE_PS_STDIN_OUT" ]; then
  readlink /proc/self/fd/0 > "$FAKE_PS_STDIN_OUT"
fi
echo "fake powershell: this goes to standard error" >&2
if [ -n "$FAKE_PS_FIXTURE" ]; then
  cat "$FAKE_PS_FIXTURE"
fi
exit "${FAKE_PS_EXIT:-0}"
