#!/usr/bin/env bash
# Installs what is missing, builds the frame benchmark optimised and runs it
# under a private Xvfb. Extra arguments go to the benchmark.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build build-bench --parallel "$(nproc)" --target frame_bench
scripts/xvfb.sh build-bench/bench/frame_bench --benchmark_repetitions=10 \
  --benchmark_report_aggregates_only=true "$@"
