#!/usr/bin/env bash
# Takes the screenshots in docs/ under a private Xvfb, each of a program run
# on the sample pictures: Fadewell with the knob dragged to about the middle
# (docs/screenshot.png), the mixer with its brightness knob dragged a little
# down (docs/mixer.png), the panel with its green knob dragged up
# (docs/panel.png), and fadewell-compare half-way faded (docs/compare.png),
# in the marks look at threshold 4 on a retouched copy of the day picture
# (docs/compare-marks.png) and side by side with the pointer over the first
# picture (docs/compare-side.png).
# It writes those files only (the build goes to build/, which git ignores),
# and the same programs give the same bytes on every run.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh screenshot
cmake -S . -B build -DFADEWELL_SCREENSHOT=ON >/dev/null
cmake --build build --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" \
  --target programs make_samples screenshot
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
build/make_samples "$work" --ppm >/dev/null

# The retouched copy: two patches painted over the day picture, a 20 × 12
# green one in the hills and a 3 × 3 white one in the sky. A PPM's pixels
# follow its 15-byte header, 256 of 3 bytes a row, top row first.
cp "$work/day.ppm" "$work/retouched.ppm"
# paint X Y WIDTH HEIGHT RGB: RGB is one pixel's bytes as printf escapes.
paint() {
  local row
  for ((row = $2; row < $2 + $4; ++row)); do
    for ((i = 0; i < $3; ++i)); do printf "$5"; done |
      dd of="$work/retouched.ppm" bs=1 seek=$((15 + (row * 256 + $1) * 3)) conv=notrunc status=none
  done
}
paint 170 200 20 12 '\x50\x90\x40'
paint 60 60 3 3 '\xff\xff\xff'

# shoot PNG TITLE ACTIONS PROGRAM [ARG…]: runs PROGRAM with its ARGs in the
# sample folder, does the screenshot tool's ACTIONS (its words, e.g.
# "drag 33 128 10 keys m") in the window named TITLE and saves that window
# as PNG.
shoot() {
  local png=$1 title=$2 actions
  read -r -a actions <<<"$3"
  shift 3
  scripts/xvfb.sh bash -c '
    work=$1 shot=$2
    shift 2
    args=()
    while [ "$1" != -- ]; do args+=("$1"); shift; done
    shift
    (cd "$work" && exec "$@" >/dev/null) &
    program=$!
    "$shot" "${args[@]}"
    status=$?
    kill "$program"
    exit $status' _ "$work" "$PWD/build/screenshot" "$title" "$PWD/$png" "${actions[@]}" -- \
    "$PWD/build/$1" "${@:2}"
  echo "saved $png"
}
# The window is found by its WM_NAME, where the compare program's title is
# Latin-1.
pair=$'day.ppm \xb7 night.ppm - Fadewell'
# Along the slider strip (window y 10) from the knob's grip.
shoot docs/screenshot.png Fadewell "drag 33 128 10" fadewell
# Along the brightness slider (window y 230) from its knob at x 194.
shoot docs/mixer.png Mixer "drag 194 154 230" fadewell-mixer
# Along the green slider (window y 148) from its knob at x 186.
shoot docs/panel.png Panel "drag 186 230 148" fadewell-panel
# The samples at their own pixels, half-way faded, the status bar below.
shoot docs/compare.png "$pair" "drag 33 128 10" fadewell-compare day.ppm night.ppm
# Marks, then ] three times: threshold 0, 1, 2, 4.
shoot docs/compare-marks.png $'day.ppm \xb7 retouched.ppm - Fadewell' "keys m]]]" \
  fadewell-compare day.ppm retouched.ppm
# Side by side in a window with room for both at 100 % (two 256-pixel parts
# and the 2-pixel divider), the pointer over canvas pixel (150, 100) of the
# first picture, below the 20-pixel strip.
shoot docs/compare-side.png "$pair" "keys b point 150 120" \
  fadewell-compare day.ppm night.ppm -geometry 514x296
