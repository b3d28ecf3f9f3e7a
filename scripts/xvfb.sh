#!/usr/bin/env bash
# Runs a command with its own Xvfb server, which is stopped afterwards:
#   scripts/xvfb.sh COMMAND [ARGS…]
set -euo pipefail

fdfile=$(mktemp)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$fdfile" 2>/dev/null &
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null; rm -f "$fdfile"' EXIT
for _ in $(seq 100); do
  [ -s "$fdfile" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || { echo "Xvfb failed to start" >&2; exit 1; }
  sleep 0.1
done
[ -s "$fdfile" ] || { echo "Xvfb did not come up" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$fdfile")"
"$@"
