#!/usr/bin/env bash
# How soon the full-screen saver ends after the key that wakes it, on a private 1920x1080 Xvfb
# display, first without a window manager and then under openbox (when installed): RUNS starts
# each, timed by bench/key_exit (built beside the executable).
#
#   bench/key_exit.sh [EXECUTABLE] [RUNS]
#
# EXECUTABLE defaults to build/fendash, RUNS to 10.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source "$here/xvfb.sh"
exe=${1:-$here/../build/fendash}
runs=${2:-10}
timer=$(dirname "$exe")/bench/key_exit

command -v Xvfb >/dev/null || { echo "key_exit: Xvfb is not installed" >&2; exit 2; }
[ -x "$exe" ] || { echo "key_exit: no executable at $exe (build first)" >&2; exit 2; }
[ -x "$timer" ] || { echo "key_exit: no $timer (built with libxtst)" >&2; exit 2; }

work=$(mktemp -d)
xpid=""
wmpid=""
cleanup() {
    [ -n "$wmpid" ] && kill "$wmpid" 2>/dev/null && wait "$wmpid" 2>/dev/null || true
    [ -n "$xpid" ] && kill "$xpid" 2>/dev/null && wait "$xpid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

bench_start_xvfb 1920x1080 "$work" key_exit

echo "without a window manager, $runs runs:"
DISPLAY="$display" "$timer" "$exe" "$runs"
if command -v openbox >/dev/null; then
    DISPLAY="$display" openbox --sm-disable >/dev/null 2>&1 &
    wmpid=$!
    sleep 1
    echo "under openbox, $runs runs:"
    DISPLAY="$display" "$timer" "$exe" "$runs"
fi
