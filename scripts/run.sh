#!/usr/bin/env bash
# Installs what is missing and builds Fadewell's programs, then shows a cross-fade:
#   scripts/run.sh                 the bundled sample pictures (made if absent)
#   scripts/run.sh FIRST SECOND [FADEWELL-ARG…]
#                                  two pictures of your own, through fadewell-open
set -euo pipefail
started_in=$PWD
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

scripts/install-deps.sh run
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --parallel "$(nproc)" --target programs make_samples
if [ -z "${DISPLAY:-}" ]; then
  cat >&2 <<'MSG'
There is no X display to open the window on (DISPLAY is not set).
Run Fadewell from a desktop session. Without one, scripts/screenshot.sh
runs it under a virtual X server and saves what it shows in docs/. (Under
xvfb-run it runs, but nothing can be seen, and it goes on until Ctrl-C:
  xvfb-run -a -s '-screen 0 1024x768x24' scripts/run.sh)
MSG
  exit 1
fi
if [ $# -gt 0 ]; then
  # The pictures' names are relative to where the script was started.
  cd "$started_in"
  exec "$root/build/fadewell-open" "$@"
fi
mkdir -p samples
if [ ! -f samples/image1.raw ] || [ ! -f samples/image2.raw ]; then
  build/make_samples samples
fi
cd samples
exec ../build/fadewell "$@"
