#!/usr/bin/env bash
# Takes the README's screenshots under a private Xvfb: Fadewell on the sample
# pictures with the knob dragged to about the middle (docs/screenshot.png),
# and the mixer with its brightness knob dragged a little down
# (docs/mixer.png).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh screenshot
cmake -S . -B build -DFADEWELL_SCREENSHOT=ON >/dev/null
cmake --build build --parallel "$(nproc)" --target fadewell fadewell-mixer make_samples screenshot
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
build/make_samples "$work" >/dev/null

# shoot PROGRAM TITLE PNG FROM_X TO_X Y: runs PROGRAM in the sample folder,
# drags along window row Y from FROM_X to TO_X and saves the window as PNG.
shoot() {
  scripts/xvfb.sh bash -c '
    (cd "$1" && exec "$2" >/dev/null) &
    program=$!
    "$3/build/screenshot" "$4" "$5" "$6" "$7" "$8"
    status=$?
    kill "$program"
    exit $status' _ "$work" "$PWD/build/$1" "$PWD" "$2" "$PWD/$3" "$4" "$5" "$6"
  echo "saved $3"
}
# Along the slider strip (window y 10) from the knob's grip.
shoot fadewell Fadewell docs/screenshot.png 33 128 10
# Along the brightness slider (window y 230) from its knob at x 194.
shoot fadewell-mixer Mixer docs/mixer.png 194 154 230
