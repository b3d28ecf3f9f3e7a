#!/usr/bin/env bash
# Installs what is missing, builds the frame benchmark optimised and runs it
# under a private Xvfb. Extra arguments go to the benchmark.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh bench
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DFADEWELL_TESTS=OFF -DFADEWELL_BENCHMARKS=ON >/dev/null
cmake --build build-bench --parallel "$(nproc)" --target frame_bench
scripts/xvfb.sh build-bench/bench/frame_bench --benchmark_repetitions=10 \
  --benchmark_report_aggregates_only=true "$@"
