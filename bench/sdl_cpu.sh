#!/usr/bin/env bash
# What the saver costs on a display of its own (the SDL backend) beside the least any 5-frames-a-
# second X client costs there and a stock XScreenSaver hack, on private Xvfb displays:
#
#   bench/sdl_cpu.sh [EXECUTABLE] [SECONDS] [ROUNDS] [SIZE]
#
# EXECUTABLE defaults to build/fendash, SECONDS (default 30) is each measured stretch after a
# 5-second warm-up, ROUNDS (default 5) how many times each client runs, and SIZE the
# display (default 1920x1080). The clients: Fendash's saver (/s), bench/x_wake_floor (built
# beside the executable) drawing and sending five racers at the saver's own scale on that
# display, and deco in a window of the display's size. Also prints the saver's resident memory
# and the time from its start to its first frame (the black window) and to its first race
# picture (drawn on the first timer tick, 200 ms after the window), as min/median/max.
# FENDASH_BASELINE=PATH adds another build of the program (its backend module beside it) to
# the rounds, for a before-and-after comparison under the same load.
# The clients run together, each on a display of its own, or with FENDASH_BENCH_RUNS=turns in
# turn on one display; FENDASH_BENCH_CPUS=X,C pins the servers to CPU X and the clients to CPU C
# (bench_lib.sh says more).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source "$here/bench_lib.sh"
bench_setup sdl_cpu "$@"


cmd_fendash=(env FENDASH_REPORT_FIRST_FRAME=1 "$exe" /s)
label_fendash="fendash /s (scale $scale)"
cmd_floor=("$floor_exe" sprites 100000 --scale "$scale")
label_floor="floor: x_wake_floor sprites --scale $scale"
cmd_hack=("$hack" -geometry "${size}+0+0")
label_hack="deco in a ${size} window"

bench_baseline /s

firsts=() pictures=() rss=()
bench_after_first() {
    local first picture
    first=$(sed -n 's/^fendash: first frame at \([0-9]*\) ns$/\1/p' "$bench_work/stderr" | head -1)
    picture=$(sed -n 's/^fendash: first picture at \([0-9]*\) ns$/\1/p' "$bench_work/stderr" | head -1)
    [ -n "$first" ] && firsts+=("$(( (first - bench_first_started) / 1000 ))")
    [ -n "$picture" ] && pictures+=("$(( (picture - bench_first_started) / 1000 ))")
    rss+=("$bench_first_rss")
    [ "$bench_first_status" -eq 0 ] || echo "sdl_cpu: the saver's exit status after SIGTERM: $bench_first_status" >&2
}

echo "display $size (Xvfb), $rounds rounds of ${seconds} s each after ${warmup} s warm-ups"
echo "$(bench_when)"
bench_compare "$rounds" "$warmup" "$seconds" "${bench_subjects[@]}"
printf 'fendash resident memory: %s MB (min/median/max)\n' \
    "$(bench_stats 1 $(printf '%s\n' "${rss[@]}" | awk '{ print $1 / 1024 }'))"
[ ${#firsts[@]} -gt 0 ] && printf 'first frame: %s ms after start\n' \
    "$(bench_stats 1 $(printf '%s\n' "${firsts[@]}" | awk '{ print $1 / 1000 }'))"
[ ${#pictures[@]} -gt 0 ] && printf 'first race picture: %s ms after start\n' \
    "$(bench_stats 1 $(printf '%s\n' "${pictures[@]}" | awk '{ print $1 / 1000 }'))"
exit 0
