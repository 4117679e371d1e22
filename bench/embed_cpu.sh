#!/usr/bin/env bash
# What the saver costs inside a host's window (the embedding backend, --root as XScreenSaver
# runs it) beside the least any 5-frames-a-second X client costs there and a stock hack, on a
# private Xvfb display:
#
#   bench/embed_cpu.sh [EXECUTABLE] [SECONDS] [ROUNDS] [SIZE]
#
# EXECUTABLE defaults to build/fendash, SECONDS (default 30) is each measured stretch after a
# 5-second warm-up, ROUNDS (default 5) how many times each client runs, in turn, and SIZE the
# display (default 1920x1080). The clients: fendash --root, bench/x_wake_floor (built beside
# the executable) drawing and sending five racers into the root window at the saver's scale
# there, and deco -root. Also prints the saver's resident memory.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
exe=${1:-$here/../build/fendash}
seconds=${2:-30}
rounds=${3:-5}
size=${4:-1920x1080}
warmup=5
floor_exe=$(dirname "$exe")/bench/x_wake_floor
hack=/usr/libexec/xscreensaver/deco

command -v Xvfb >/dev/null || { echo "embed_cpu: Xvfb is not installed" >&2; exit 2; }
[ -x "$exe" ] || { echo "embed_cpu: no executable at $exe (build first)" >&2; exit 2; }
[ -x "$floor_exe" ] || { echo "embed_cpu: no $floor_exe (build with -DFENDASH_BENCH=ON)" >&2; exit 2; }
[ -x "$hack" ] || { echo "embed_cpu: no $hack (install xscreensaver-data)" >&2; exit 2; }
source "$here/bench_lib.sh"
bench_xvfb "$size"

width=${size%x*}
height=${size#*x}
# The saver's scale inside a host: the largest that still gives a screen of 640 x 480.
scale=$(( width / 640 < height / 480 ? width / 640 : height / 480 ))
[ "$scale" -ge 1 ] || scale=1

cmd_fendash=("$exe" --root)
label_fendash="fendash --root (scale $scale)"
cmd_floor=("$floor_exe" sprites 100000 --scale "$scale" --root)
label_floor="floor: x_wake_floor sprites --root"
cmd_hack=("$hack" -root)
label_hack="deco -root"

rss=()
bench_after_first() { rss+=("$bench_rss"); }

echo "display $size (Xvfb), root window, $rounds rounds of ${seconds} s each after ${warmup} s warm-ups, interleaved"
echo "$(bench_when)"
bench_compare "$rounds" "$warmup" "$seconds" fendash floor hack
printf 'fendash resident memory: %s MB (min/median/max)\n' \
    "$(bench_stats 1 $(printf '%s\n' "${rss[@]}" | awk '{ print $1 / 1024 }'))"
