#!/usr/bin/env bash
# Counts, with callgrind, the instructions of the viewer's own code per redraw
# while its knob is dragged: everything in the fadewell binary (the program
# and the toolkit compiled into it) plus what it calls in libc, libm and
# libstdc++; nothing of GL, Mesa, X or freeglut. Instruction counts repeat
# to several digits where times do not.
#   scripts/xvfb.sh bench/viewer_callgrind.sh [BUILD_DIR [FRAMES]]
# BUILD_DIR (default build) holds fadewell and bench/drag_frames; FADEWELL=
# names another viewer binary to count (an older build, say). FRAMES
# (default 20) drag steps are made, one pixel and one redraw each.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
frames=${2:-20}
viewer=$(realpath "${FADEWELL:-$build/fadewell}")
drag=$build/bench/drag_frames
for f in "$viewer" "$drag"; do
  [ -x "$f" ] || { echo "viewer_callgrind.sh: $f is not built" >&2; exit 1; }
done
[ -n "${DISPLAY:-}" ] || { echo "viewer_callgrind.sh: run it under scripts/xvfb.sh" >&2; exit 1; }

work=$(mktemp -d)
viewer_pid=
cleanup() {
  if [ -n "$viewer_pid" ]; then
    kill "$viewer_pid" 2>/dev/null || true
    wait "$viewer_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# Black to white, so that every pixel step of the knob changes the picture
# and drag_frames can see each redraw. The blend costs the same for any bytes.
head -c 196608 /dev/zero >"$work/image1.raw"
head -c 196608 /dev/zero | tr '\0' '\377' >"$work/image2.raw"

# One dump each time the viewer's display callback returns: each holds the
# work since the previous one, i.e. one whole redraw cycle while dragging.
(cd "$work" && LP_NUM_THREADS=0 MESA_SHADER_CACHE_DISABLE=true exec valgrind --tool=callgrind \
  --vgdb=no --dump-after='*::display()' --callgrind-out-file="$work/out.%p" \
  "$viewer" >"$work/stdout" 2>"$work/stderr") &
viewer_pid=$!
if ! "$drag" "$frames"; then
  sed 's/^/  /' "$work/stderr" >&2
  exit 1
fi
kill "$viewer_pid" 2>/dev/null || true
wait "$viewer_pid" 2>/dev/null || true
viewer_pid=

# The dumps of the drag steps, in order; the first step is left out, as it
# may also carry the press.
mapfile -t dumps < <(grep -l '^desc: Trigger: --dump-after' "$work"/out.* | sort -V | tail -n "$frames")
if [ "${#dumps[@]}" -ne "$frames" ]; then
  echo "viewer_callgrind.sh: expected $frames redraws, found ${#dumps[@]} dumps" >&2
  exit 1
fi
unset 'dumps[0]'

# Own instructions of one dump: the self cost of functions in the viewer's
# binary and the inclusive cost of their calls into the C and C++ runtime.
# (The start-up code's call into libc, which runs main and so everything, is
# not counted.) Printed per function as "NAME COST", then "total COST".
own() {
  awk -v viewer="$viewer" '
    function named(kind, rest,   id, name) {
      id = rest; sub(/\).*/, "", id); sub(/^\(/, "", id)
      name = rest; sub(/^\([0-9]+\) ?/, "", name)
      if (name != "") names[kind, id] = name
      return (kind, id) in names ? names[kind, id] : rest
    }
    function mine(o) { return o == viewer }
    function runtime(o) { return o ~ /\/lib(c|m|stdc\+\+|gcc_s)\.so/ }
    /^ob=/ { ob = named("ob", substr($0, 4)); next }
    /^cob=/ { cob = named("ob", substr($0, 5)); next }
    /^fn=/ { fn = named("fn", substr($0, 4)); fnob = ob; next }
    /^cfn=/ { callee = named("fn", substr($0, 5)); next }
    /^calls=/ { incall = 1; next }
    /^[0-9+*-]/ {
      if (incall) {
        if (mine(fnob) && runtime(cob == "" ? fnob : cob) && callee !~ /^(\(below main\)|__libc_start)/) {
          cost[fn] += $2
        }
        incall = 0; cob = ""
      } else if (mine(fnob)) {
        cost[fn] += $2
      }
      next
    }
    END {
      for (f in cost) { total += cost[f]; printf "%s\t%d\n", f, cost[f] }
      printf "total\t%d\n", total
    }' "$1"
}

for d in "${dumps[@]}"; do own "$d" | awk '$1 == "total" { print $2 }'; done >"$work/totals"
echo "viewer: $viewer"
echo "own instructions per drag redraw, over $((frames - 1)) redraws:"
sort -n "$work/totals" | awk '{ v[NR] = $1; s += $1 }
  END { printf "  median %d, mean %.0f, min %d, max %d\n", v[int((NR + 1) / 2)], s / NR, v[1], v[NR] }'
echo "by function, in the last redraw:"
own "${dumps[-1]}" | grep -v '^total' | sort -t$'\t' -k2 -n -r | head -n 8 |
  awk -F'\t' '{ printf "  %10d  %s\n", $2, $1 }'
