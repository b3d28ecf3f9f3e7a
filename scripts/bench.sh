#!/usr/bin/env bash
# Installs what is missing, builds the benchmarks optimised and runs them
# under a private Xvfb: the viewer's frame benchmark (extra arguments go to
# it), the memory and making time of 150 sliders in one window, then,
# where it is built, the compare program's on a 1920 × 1200 screen (its
# drag frame, start-up and memory, each against its floor), and its
# --check against libvips's decode (no display needed). As a two-core
# machine sees them: LP_NUM_THREADS=2 taskset -c 0,1 scripts/bench.sh
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh bench
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DFADEWELL_TESTS=OFF -DFADEWELL_BENCHMARKS=ON >/dev/null
cmake --build build-bench --parallel "$(nproc)"
scripts/xvfb.sh build-bench/bench/frame_bench --benchmark_repetitions=10 \
  --benchmark_report_aggregates_only=true "$@"
scripts/xvfb.sh build-bench/bench/sliders_bench
if [ -x build-bench/bench/compare/compare_bench ]; then
  FADEWELL_XVFB_SCREEN=1920x1200x24 scripts/xvfb.sh build-bench/bench/compare/compare_bench
fi
if [ -x build-bench/bench/compare/check_bench ]; then
  build-bench/bench/compare/check_bench
fi
