# Sourced by the benchmarks that run on a private X display. bench_start_xvfb SIZE WORK NAME
# starts Xvfb at SIZE (WIDTHxHEIGHT) on a display number of its own, its files in WORK, and sets
# display (":N") and xpid, which the caller's clean-up ends; NAME is the benchmark's, for the
# message when no server would start.
bench_start_xvfb() {
    local size=$1 work=$2 name=$3
    display=""
    # Xvfb refuses a number that is taken, so try a few in our band.
    for n in $(seq $((900 + $$ % 50)) 999); do
        Xvfb ":$n" -screen 0 "${size}x24" -nolisten tcp -noreset -displayfd 3 \
            3>"$work/displayfd" 2>"$work/xvfb.log" &
        xpid=$!
        for _ in $(seq 100); do
            [ -s "$work/displayfd" ] && break
            kill -0 "$xpid" 2>/dev/null || break
            sleep 0.05
        done
        if [ -s "$work/displayfd" ]; then
            display=":$n"
            return 0
        fi
        wait "$xpid" 2>/dev/null || true
        xpid=""
    done
    echo "$name: could not start Xvfb" >&2
    exit 2
}
