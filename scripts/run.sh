#!/usr/bin/env bash
# Installs what is missing, builds Fadewell, makes the sample pictures if
# absent and starts the program on them.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --parallel "$(nproc)" --target fadewell make_samples
mkdir -p samples
if [ ! -f samples/image1.raw ] || [ ! -f samples/image2.raw ]; then
  build/make_samples samples
fi
if [ -z "${DISPLAY:-}" ]; then
  cat >&2 <<'MSG'
There is no X display to open the window on (DISPLAY is not set).
Run Fadewell from a desktop session, or under a virtual X server:
  xvfb-run -a -s '-screen 0 1024x768x24' scripts/run.sh
MSG
  exit 1
fi
cd samples
exec ../build/fadewell "$@"
