#!/usr/bin/env bash
# Installs what is missing, builds Fadewell three ways and runs every test of
# each, side by side (each test that needs a display starts an Xvfb of its
# own, and stops it, whatever DISPLAY is set here):
#   build-asan      address and undefined-behaviour sanitizers
#   build-memcheck  every test, and the program they start, under valgrind
#   build           the plain build (its summary closes the output, followed,
#                   when any pass failed, by a line naming each failed pass
#                   and its failed tests: "FAILED: build-asan: a_test.B; build: …")
# FADEWELL_SKIP_MEMCHECK=1 leaves out the valgrind pass, the slowest.
set -euo pipefail
cd "$(dirname "$0")/.."

tasks=(test)
[ "${FADEWELL_SKIP_MEMCHECK:-0}" = 1 ] || tasks+=(memcheck)
scripts/install-deps.sh "${tasks[@]}"
jobs=$(nproc)
# The memcheck build has the plain build's flags: through a compiler cache
# kept in the tree it compiles nothing of its own.
launcher=()
if command -v ccache >/dev/null; then
  export CCACHE_DIR="$PWD/build-ccache" CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
configure() {
  local dir=$1
  shift
  cmake -S . -B "$dir" -DFADEWELL_TESTS=ON "${launcher[@]}" "$@" >/dev/null
  cmake --build "$dir" --parallel "$jobs"
}
configure build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFADEWELL_BENCHMARKS=ON
configure build-asan -DCMAKE_BUILD_TYPE=Debug -DFADEWELL_SANITIZE=ON -DFADEWELL_BENCHMARKS=OFF
[ "${FADEWELL_SKIP_MEMCHECK:-0}" = 1 ] ||
  configure build-memcheck -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFADEWELL_MEMCHECK=ON -DFADEWELL_BENCHMARKS=OFF

# Mesa's shader cache, one for all three passes and every program the tests
# start, whatever HOME they are given: the sanitizer pass, which runs first,
# fills it, so the memcheck pass never compiles a shader with LLVM under
# valgrind (minutes a program).
export MESA_SHADER_CACHE_DIR="$PWD/build-shader-cache"
# The toolkit never frees its sliders, by design; leaks are not checked.
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
failed=()
# Each pass ends with a line of its wall time; the last one gives it just
# before CTest's summary, so that the summary closes the output. A pass that
# fails is noted with the tests that failed in it (CTest's list of them).
run() {
  local dir=$1 last=${2:-} start=$SECONDS held list="$1/Testing/Temporary/LastTestsFailed.log"
  echo "== tests of $dir"
  held=$(mktemp)
  rm -f "$list"
  # (pipefail: the pipe fails when ctest does)
  if ! ctest --test-dir "$dir" --output-on-failure --parallel "$jobs" |
    if [ -n "$last" ]; then
      awk -v held="$held" '/^[0-9]+% tests passed, / { h = 1 } h { print > held; next } { print; fflush() }'
    else
      cat
    fi; then
    status=1
    local names
    names=$(sed 's/^[0-9]*://' "$list" 2>/dev/null | tr '\n' ' ')
    names=${names% }
    failed+=("$dir: ${names:-ctest failed}")
  fi
  local took=$((SECONDS - start))
  echo "== $dir: $(ctest --test-dir "$dir" -N | sed -n 's/^Total Tests: //p') tests, $((took / 60)) min $((took % 60)) s"
  cat "$held"
  rm -f "$held"
}
run build-asan
# Under valgrind, which runs a process's threads one at a time, llvmpipe
# draws fastest in the thread that asks (the same pixels as with its
# workers).
[ "${FADEWELL_SKIP_MEMCHECK:-0}" = 1 ] || LP_NUM_THREADS=0 FADEWELL_TEST_TIME_SCALE=20 run build-memcheck
run build last
# After the summary, which speaks only of the last pass: every pass that
# failed, and what failed in it.
if [ ${#failed[@]} -gt 0 ]; then
  printf -v line '%s; ' "${failed[@]}"
  echo "FAILED: ${line%; }"
fi
exit "$status"
