#!/usr/bin/env bash
# Installs the Debian packages that one task needs, if any is missing:
#   scripts/install-deps.sh [TASK…]   (default: build)
#     build       C and C++ compilers, CMake, freeglut, GL and GLU: the programs and the
#                 toolkit; libvips, libspng, libdeflate, libjpeg-turbo, zlib and pkg-config:
#                 the programs that read picture files
#     run         build, plus Mesa's drivers, and Xvfb to try it without a desktop
#     test        run, plus GoogleTest, X11, XTest, libpng, Google Benchmark, Clang,
#                 man-db and groff to check the manual pages, openbox, the window
#                 manager that the compare program's window is placed under, and
#                 ccache, so that a build with the same flags as another compiles nothing,
#                 and python3 and chromium, which parse the compare program's JSON and
#                 open its report page
#     memcheck    valgrind
#     bench       build, plus Google Benchmark, X11, XTest and Xvfb
#     screenshot  build, plus X11, XTest, libpng and Xvfb
# Uses sudo when not run as root. Without dpkg (not Debian) it installs
# nothing: it names the packages, and goes on if the tools and headers that
# every build needs are there.
set -euo pipefail

build=(gcc g++ cmake make libglut-dev libgl-dev libglu1-mesa-dev libvips-dev libspng-dev libdeflate-dev libjpeg62-turbo-dev zlib1g-dev pkg-config)
run=(libgl1-mesa-dri xvfb xauth)
x=(libx11-dev libxtst-dev libpng-dev xvfb xauth)
packages=()
for task in "${@:-build}"; do
  case $task in
    build) packages+=("${build[@]}") ;;
    run) packages+=("${build[@]}" "${run[@]}") ;;
    test) packages+=("${build[@]}" "${run[@]}" "${x[@]}" libgtest-dev libbenchmark-dev clang man-db groff-base openbox ccache python3 chromium) ;;
    memcheck) packages+=(valgrind) ;;
    bench) packages+=("${build[@]}" libgl1-mesa-dri libbenchmark-dev libx11-dev libxtst-dev xvfb xauth) ;;
    screenshot) packages+=("${build[@]}" libgl1-mesa-dri "${x[@]}") ;;
    *)
      echo "install-deps.sh: unknown task \"$task\" (build, run, test, memcheck, bench, screenshot)" >&2
      exit 2
      ;;
  esac
done

if ! command -v dpkg-query >/dev/null; then
  echo "No dpkg here, so nothing is installed. On Debian 12 this needs: ${packages[*]}"
  missing=()
  command -v cmake >/dev/null || missing+=(cmake)
  cc=${CC:-}
  [ -n "$cc" ] || cc=$(command -v cc || command -v gcc || command -v clang || true)
  [ -n "$cc" ] || missing+=("a C compiler")
  cxx=${CXX:-}
  [ -n "$cxx" ] || cxx=$(command -v c++ || command -v g++ || command -v clang++ || true)
  if [ -z "$cxx" ]; then
    missing+=("a C++ compiler")
  else
    for header in GL/glut.h GL/gl.h GL/glu.h; do
      printf '#include <%s>\n' "$header" | "$cxx" -x c++ -E - >/dev/null 2>&1 || missing+=("<$header>")
    done
  fi
  if [ ${#missing[@]} -gt 0 ]; then
    printf -v list '%s, ' "${missing[@]}"
    echo "Missing: ${list%, }" >&2
    exit 1
  fi
  exit 0
fi

missing=()
for p in "${packages[@]}"; do
  case " ${missing[*]} " in *" $p "*) continue ;; esac
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
