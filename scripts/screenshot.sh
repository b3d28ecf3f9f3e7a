#!/usr/bin/env bash
# Takes the README's screenshot: runs Fadewell on the sample pictures under a
# private Xvfb, drags the knob to about the middle and saves the window as
# docs/screenshot.png.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh screenshot
cmake -S . -B build -DFADEWELL_SCREENSHOT=ON >/dev/null
cmake --build build --parallel "$(nproc)" --target fadewell make_samples screenshot
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
build/make_samples "$work" >/dev/null
# The drag runs along the slider strip (window y 10) from the knob's grip.
scripts/xvfb.sh bash -c '
  (cd "$1" && exec "$2/build/fadewell" >/dev/null) &
  program=$!
  "$2/build/screenshot" Fadewell "$2/docs/screenshot.png" 33 128 10
  status=$?
  kill "$program"
  exit $status' _ "$work" "$PWD"
echo "saved docs/screenshot.png"
