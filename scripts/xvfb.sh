#!/usr/bin/env bash
# Runs a command with its own Xvfb server, which is stopped afterwards:
#   scripts/xvfb.sh COMMAND [ARGS…]
# FADEWELL_XVFB_SCREEN sets its screen (default 1280x1024x24).
# SIGINT and SIGTERM are passed on to the command, and the script waits for
# it, so the command never outlives the script; the status is the command's.
set -euo pipefail

work=$(mktemp -d)
xvfb_pid=
command_pid=
cleanup() {
  if [ -n "$command_pid" ]; then kill -TERM "$command_pid" 2>/dev/null || true; fi
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
Xvfb -displayfd 3 -screen 0 "${FADEWELL_XVFB_SCREEN:-1280x1024x24}" -nolisten tcp -noreset 3>"$work/display" 2>"$work/log" &
xvfb_pid=$!
failed() {
  echo "xvfb.sh: $1; its output:" >&2
  sed 's/^/  /' "$work/log" >&2
  exit 1
}
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || failed "Xvfb failed to start"
  sleep 0.1
done
[ -s "$work/display" ] || failed "Xvfb did not come up within 10 seconds"
export DISPLAY=":$(head -n1 "$work/display")"

caught=0
forward() {
  caught=$2
  [ -z "$command_pid" ] || kill -s "$1" "$command_pid" 2>/dev/null || true
}
trap 'forward INT 2' INT
trap 'forward TERM 15' TERM
# A job started with & may ignore SIGINT and reads /dev/null; this one takes
# SIGINT as usual and keeps the script's standard input.
exec 4<&0
(
  trap - INT QUIT TERM
  exec "$@" <&4 4<&-
) &
command_pid=$!
status=0
wait "$command_pid" || status=$?
# A signal interrupts wait while the command still runs: wait again.
while kill -0 "$command_pid" 2>/dev/null; do
  status=0
  wait "$command_pid" || status=$?
done
command_pid=
[ "$caught" -eq 0 ] || status=$((128 + caught))
exit "$status"
