#!/usr/bin/env bash
# Takes the README's screenshots under a private Xvfb: Fadewell on the sample
# pictures with the knob dragged to about the middle (docs/screenshot.png),
# the mixer with its brightness knob dragged a little down (docs/mixer.png),
# the panel with its green knob dragged up (docs/panel.png), and
# fadewell-compare on the same samples half-way (docs/compare.png).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh screenshot
cmake -S . -B build -DFADEWELL_SCREENSHOT=ON >/dev/null
cmake --build build --parallel "$(nproc)" --target programs make_samples screenshot
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
build/make_samples "$work" --ppm >/dev/null

# shoot PNG FROM_X TO_X Y TITLE PROGRAM [ARG…]: runs PROGRAM with its ARGs in
# the sample folder, drags along window row Y from FROM_X to TO_X in the
# window named TITLE and saves that window as PNG.
shoot() {
  scripts/xvfb.sh bash -c '
    png=$1 from=$2 to=$3 y=$4 title=$5 root=$6 work=$7
    shift 7
    (cd "$work" && exec "$@" >/dev/null) &
    program=$!
    "$root/build/screenshot" "$title" "$root/$png" "$from" "$to" "$y"
    status=$?
    kill "$program"
    exit $status' _ "$1" "$2" "$3" "$4" "$5" "$PWD" "$work" "$PWD/build/$6" "${@:7}"
  echo "saved $1"
}
# Along the slider strip (window y 10) from the knob's grip.
shoot docs/screenshot.png 33 128 10 Fadewell fadewell
# Along the brightness slider (window y 230) from its knob at x 194.
shoot docs/mixer.png 194 154 230 Mixer fadewell-mixer
# Along the green slider (window y 148) from its knob at x 186.
shoot docs/panel.png 186 230 148 Panel fadewell-panel
# The samples at their own pixels, half-way faded, the status bar below
# them. The window is found by its WM_NAME, where the title is Latin-1.
shoot docs/compare.png 33 128 10 $'day.ppm \xb7 night.ppm - Fadewell' fadewell-compare day.ppm night.ppm
