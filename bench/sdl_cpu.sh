#!/usr/bin/env bash
# Runs the saver for a minute at 1920x1080 on a private Xvfb display and reports what it costs:
# the program's CPU seconds per minute, the X server's, the program's resident memory and the
# time from start to the first frame on the display (the saver's black window) and to its
# first race picture (drawn on the first timer tick, 200 ms after the window is made).
#
#   bench/sdl_cpu.sh [EXECUTABLE] [SECONDS]
#
# EXECUTABLE defaults to build/fendash; SECONDS (default 60) is the measured stretch, which
# starts after a 5-second warm-up so that start-up costs are reported apart. Then, on the same
# display, bench/x_wake_floor (when built) shows what a bare X client that only wakes 5 times
# a second, or also draws five racers' rectangles, costs on this machine.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source "$here/xvfb.sh"
exe=${1:-$here/../build/fendash}
seconds=${2:-60}
warmup=5

for tool in Xvfb; do
    command -v "$tool" >/dev/null || { echo "sdl_cpu: $tool is not installed" >&2; exit 2; }
done
[ -x "$exe" ] || { echo "sdl_cpu: no executable at $exe (build first)" >&2; exit 2; }

work=$(mktemp -d)
xpid=""
pid=""
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true
    [ -n "$xpid" ] && kill "$xpid" 2>/dev/null && wait "$xpid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

bench_start_xvfb 1920x1080 "$work" sdl_cpu

# CPU time of a process in nanoseconds: the scheduler's run time of each of its threads
# (finer than the 10 ms ticks of /proc/PID/stat, which counts threads that have ended too).
cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ t += $1 } END { printf "%d", t }'; }
ticks=$(getconf CLK_TCK)
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

mkdir -p "$work/home"
x_start=$(cpu_ns "$xpid")
started=$(date +%s%N)
HOME="$work/home" XDG_CONFIG_HOME="$work/home" DISPLAY="$display" FENDASH_REPORT_FIRST_FRAME=1 \
    "$exe" /s 2>"$work/stderr" &
pid=$!

sleep "$warmup"
kill -0 "$pid" 2>/dev/null || { echo "sdl_cpu: the saver ended early:" >&2; cat "$work/stderr" >&2; exit 1; }
p_warm=$(cpu_ns "$pid")
x_warm=$(cpu_ns "$xpid")
p_warm_ticks=$(cpu_ticks "$pid")
sleep "$seconds"
kill -0 "$pid" 2>/dev/null || { echo "sdl_cpu: the saver ended early:" >&2; cat "$work/stderr" >&2; exit 1; }
p_end=$(cpu_ns "$pid")
x_end=$(cpu_ns "$xpid")
p_end_ticks=$(cpu_ticks "$pid")
rss=$(awk '/^VmRSS/ { print $2 }' "/proc/$pid/status")
hwm=$(awk '/^VmHWM/ { print $2 }' "/proc/$pid/status")
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
pid=""

first=$(sed -n 's/^fendash: first frame at \([0-9]*\) ns$/\1/p' "$work/stderr" | head -1)
picture=$(sed -n 's/^fendash: first picture at \([0-9]*\) ns$/\1/p' "$work/stderr" | head -1)

awk -v p="$((p_end - p_warm))" -v x="$((x_end - x_warm))" -v pw="$p_warm" \
    -v xw="$((x_warm - x_start))" -v pt="$((p_end_ticks - p_warm_ticks))" -v t="$ticks" \
    -v s="$seconds" -v w="$warmup" \
    -v rss="$rss" -v hwm="$hwm" -v first="$first" -v picture="$picture" -v started="$started" -v status="$status" '
BEGIN {
    printf "display 1920x1080 (Xvfb), measured over %d s after a %d s warm-up\n", s, w
    printf "program CPU: %.3f s per minute (%.2f by clock ticks; start-up and warm-up: %.3f s)\n",
           p / 1e9 * 60 / s, pt / t * 60 / s, pw / 1e9
    printf "X server CPU: %.3f s per minute (during warm-up: %.3f s)\n", x / 1e9 * 60 / s, xw / 1e9
    printf "program resident memory: %.1f MB (peak %.1f MB)\n", rss / 1024, hwm / 1024
    if (first != "")
        printf "first frame: %.1f ms after start\n", (first - started) / 1e6
    else
        printf "first frame: not reported\n"
    if (picture != "")
        printf "first race picture: %.1f ms after start\n", (picture - started) / 1e6
    printf "exit status after SIGTERM: %d\n", status
}'

# For comparison, what a bare X client doing the least of that costs on the same display
# (bench/x_wake_floor.cpp, built beside the executable).
floor_exe=$(dirname "$exe")/bench/x_wake_floor
if [ -x "$floor_exe" ]; then
    floor_seconds=$((seconds < 20 ? seconds : 20))
    echo "for comparison, a bare X client at 5 frames a second over ${floor_seconds} s:"
    for mode in wake sprites; do
        printf '  '
        DISPLAY="$display" "$floor_exe" "$mode" "$floor_seconds" || true
    done
fi
