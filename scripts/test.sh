#!/usr/bin/env bash
# Installs what is missing, builds Fadewell twice (plain and with address and
# undefined-behaviour sanitizers) and runs every test of both builds under a
# private Xvfb, which is stopped afterwards.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
jobs=$(nproc)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON >/dev/null
cmake --build build --parallel "$jobs"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DFADEWELL_SANITIZE=ON -DFADEWELL_BENCHMARKS=OFF -DBUILD_TESTING=ON >/dev/null
cmake --build build-asan --parallel "$jobs"

export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
echo "== tests of the sanitizer build"
scripts/xvfb.sh ctest --test-dir build-asan --output-on-failure --parallel "$jobs" || status=1
echo "== tests of the plain build"
scripts/xvfb.sh ctest --test-dir build --output-on-failure --parallel "$jobs" || status=1
exit "$status"
