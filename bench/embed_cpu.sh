#!/usr/bin/env bash
# What the saver costs inside a host's window (the embedding backend, --root as XScreenSaver
# runs it) beside the least any 5-frames-a-second X client costs there and a stock hack, on
# private Xvfb displays:
#
#   bench/embed_cpu.sh [EXECUTABLE] [SECONDS] [ROUNDS] [SIZE]
#
# EXECUTABLE defaults to build/fendash, SECONDS (default 30) is each measured stretch after a
# 5-second warm-up, ROUNDS (default 5) how many times each client runs, and SIZE the
# display (default 1920x1080). The clients: fendash --root, bench/x_wake_floor (built beside
# the executable) drawing and sending five racers into the root window at the saver's scale
# there, deco -root, and the saver on its own on a display of the same size (/s). Also prints the
# saver's resident memory. FENDASH_BASELINE=PATH adds another build of the program to the
# rounds, for a before-and-after comparison under the same load.
# The clients run together, each on a display of its own, or with FENDASH_BENCH_RUNS=turns in
# turn on one display; FENDASH_BENCH_CPUS=X,C pins the servers to CPU X and the clients to CPU C
# (bench_lib.sh says more).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source "$here/bench_lib.sh"
bench_setup embed_cpu "$@"


cmd_fendash=("$exe" --root)
label_fendash="fendash --root (scale $scale)"
cmd_floor=("$floor_exe" sprites 100000 --scale "$scale" --root)
label_floor="floor: x_wake_floor sprites --root"
cmd_hack=("$hack" -root)
label_hack="deco -root"

# The same program on its own at the same size, for what embedding adds.
cmd_standalone=("$exe" /s)
label_standalone="fendash /s at the same size"
bench_subjects+=(standalone)
bench_baseline --root

rss=()
bench_after_first() { rss+=("$bench_first_rss"); }

echo "display $size (Xvfb), root window, $rounds rounds of ${seconds} s each after ${warmup} s warm-ups"
echo "$(bench_when)"
bench_compare "$rounds" "$warmup" "$seconds" "${bench_subjects[@]}"
printf 'fendash resident memory: %s MB (min/median/max)\n' \
    "$(bench_stats 1 $(printf '%s\n' "${rss[@]}" | awk '{ print $1 / 1024 }'))"
