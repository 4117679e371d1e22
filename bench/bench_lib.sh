# What the display benchmarks share (sourced by sdl_cpu.sh and embed_cpu.sh): a private Xvfb,
# the CPU time of a process, one measured run of a client on that display, and min/median/max.
#
# Each run is measured alone on the display, so that the X server's time in the same stretch
# is that client's too; the scripts run their clients in turn, round after round, so that a
# change in the machine's load falls on all of them alike.

bench_work=$(mktemp -d)
bench_xpid=""
bench_pid=""
bench_cleanup() {
    [ -n "$bench_pid" ] && kill "$bench_pid" 2>/dev/null && wait "$bench_pid" 2>/dev/null
    [ -n "$bench_xpid" ] && kill "$bench_xpid" 2>/dev/null && wait "$bench_xpid" 2>/dev/null
    rm -rf "$bench_work"
}
trap bench_cleanup EXIT

# Starts Xvfb with one screen of SIZE (WxH) on a display number of our own (xvfb.sh); sets
# bench_display.
source "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"
# FENDASH_BENCH_CPUS=X,C pins the server to CPU X and each client to CPU C, so that neither
# moves between CPUs (and caches) during a run: the rounds then vary less.
bench_pin=()
bench_xvfb() {
    bench_start_xvfb "$1" "$bench_work" bench
    bench_display=$display
    bench_xpid=$xpid
    if [ -n "${FENDASH_BENCH_CPUS:-}" ]; then
        command -v taskset >/dev/null || { echo "bench: taskset is not installed" >&2; exit 2; }
        taskset -pc "${FENDASH_BENCH_CPUS%,*}" "$bench_xpid" >/dev/null
        bench_pin=(taskset -c "${FENDASH_BENCH_CPUS#*,}")
    fi
}

# CPU time of a process in nanoseconds: the scheduler's run time of each of its threads (finer
# than the 10 ms ticks of /proc/PID/stat). Printed with %.0f: awk's %d stops at 2^31 - 1 in
# mawk, about 2.1 s.
bench_cpu_ns() {
    cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ t += $1 } END { printf "%.0f", t }'
}

# bench_run WARMUP SECONDS COMMAND...: runs COMMAND on the display (DISPLAY set, its own HOME
# in the work folder), measures SECONDS after WARMUP, then ends it with SIGTERM. Sets
# bench_cpu and bench_xcpu (CPU seconds per minute of the client and of the X server),
# bench_rss (resident KB at the end), bench_status (its exit status after SIGTERM), and keeps
# its stderr in $bench_work/stderr and its start time (ns) in bench_started. False when the
# client ended before the measurement did.
bench_run() {
    local warmup=$1 seconds=$2
    shift 2
    rm -rf "$bench_work/home" && mkdir -p "$bench_work/home"
    bench_started=$(date +%s%N)
    HOME="$bench_work/home" XDG_CONFIG_HOME="$bench_work/home" DISPLAY="$bench_display" \
        "${bench_pin[@]}" "$@" 2>"$bench_work/stderr" >/dev/null &
    bench_pid=$!
    sleep "$warmup"
    local p0 x0 p1 x1
    p0=$(bench_cpu_ns "$bench_pid")
    x0=$(bench_cpu_ns "$bench_xpid")
    sleep "$seconds"
    if ! kill -0 "$bench_pid" 2>/dev/null; then
        echo "bench: $1 ended early:" >&2
        cat "$bench_work/stderr" >&2
        wait "$bench_pid" 2>/dev/null
        bench_pid=""
        return 1
    fi
    p1=$(bench_cpu_ns "$bench_pid")
    x1=$(bench_cpu_ns "$bench_xpid")
    bench_rss=$(awk '/^VmRSS/ { print $2 }' "/proc/$bench_pid/status")
    kill -TERM "$bench_pid"
    bench_status=0
    wait "$bench_pid" || bench_status=$?
    bench_pid=""
    bench_cpu=$(awk -v a="$p0" -v b="$p1" -v s="$seconds" 'BEGIN { printf "%.4f", (b - a) / 1e9 * 60 / s }')
    bench_xcpu=$(awk -v a="$x0" -v b="$x1" -v s="$seconds" 'BEGIN { printf "%.4f", (b - a) / 1e9 * 60 / s }')
}

# The minimum, median and maximum of the numbers given, as min/median/max with DIGITS decimals.
bench_stats() {
    local digits=$1
    shift
    printf '%s\n' "$@" | sort -g | awk -v d="$digits" '
        { v[NR] = $1 }
        END {
            m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
            printf "%.*f/%.*f/%.*f", d, v[1], d, m, d, v[NR]
        }'
}

# a / b, per round, for two lists given as "a1 a2 ..." and "b1 b2 ...".
bench_ratios() {
    paste <(printf '%s\n' $1) <(printf '%s\n' $2) |
        awk '{ printf "%.4f\n", ($2 > 0 ? $1 / $2 : 0) }'
}

# bench_setup NAME [EXECUTABLE] [SECONDS] [ROUNDS] [SIZE]: the arguments of the display
# scripts (defaults: build/fendash, 30 s, 5 rounds, 1920x1080) and their checks; sets exe,
# seconds, rounds, size, width, height, scale, warmup, floor_exe and hack, and starts the Xvfb.
bench_setup() {
    local name=$1 here
    here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
    exe=${2:-$here/../build/fendash}
    seconds=${3:-30}
    rounds=${4:-5}
    size=${5:-1920x1080}
    width=${size%x*}
    height=${size#*x}
    warmup=5
    floor_exe=$(dirname "$exe")/bench/x_wake_floor
    hack=/usr/libexec/xscreensaver/deco
    command -v Xvfb >/dev/null || { echo "$name: Xvfb is not installed" >&2; exit 2; }
    [ -x "$exe" ] || { echo "$name: no executable at $exe (build first)" >&2; exit 2; }
    [ -x "$floor_exe" ] || { echo "$name: no $floor_exe (build with -DFENDASH_BENCH=ON)" >&2; exit 2; }
    [ -x "$hack" ] || { echo "$name: no $hack (install xscreensaver-data)" >&2; exit 2; }
    bench_xvfb "$size" || exit 2
    # The saver's scale on that display, on its own or inside a host: the largest that leaves
    # the whole standings board (640 x 646) on the screen.
    scale=$((width / 640 < height / 646 ? width / 640 : height / 646))
    [ "$scale" -ge 1 ] || scale=1
}

# bench_baseline ARGUMENTS...: when FENDASH_BASELINE names another build of the program, adds
# it, run with the arguments, to bench_subjects (fendash floor hack to start with).
bench_subjects=(fendash floor hack)
bench_baseline() {
    [ -n "${FENDASH_BASELINE:-}" ] || return 0
    cmd_baseline=("$FENDASH_BASELINE" "$@")
    label_baseline="baseline: $(basename "$(dirname "$FENDASH_BASELINE")")/$(basename "$FENDASH_BASELINE") $*"
    bench_subjects+=(baseline)
}

# When, and how loaded the machine was: for the figures' header.
bench_when() {
    printf '%s, load average %s on %s CPUs' "$(date '+%Y-%m-%d %H:%M')" \
        "$(cut -d' ' -f1-3 /proc/loadavg)" "$(nproc)"
    [ -z "${FENDASH_BENCH_CPUS:-}" ] ||
        printf '; the server on CPU %s, the clients on CPU %s' "${FENDASH_BENCH_CPUS%,*}" \
            "${FENDASH_BENCH_CPUS#*,}"
}

# bench_compare ROUNDS WARMUP SECONDS NAME...: runs each client NAME (its command line in the
# array cmd_NAME, its label in label_NAME) ROUNDS times, in turn, the order turning each
# round, and prints each one's CPU seconds per minute (the client, the X server, both) as
# min/median/max over the rounds, then the first client's ratio to each other one, round by
# round; each run's figures are printed as it ends. After each run of the first client,
# bench_after_first is called when it is defined (for figures of its own, read from
# $bench_work/stderr).
bench_compare() {
    local rounds=$1 warmup=$2 seconds=$3
    shift 3
    local names=("$@") count=$# r i name
    declare -A cpu xcpu total
    for r in $(seq "$rounds"); do
        for i in $(seq 0 $((count - 1))); do
            name=${names[$(((i + r - 1) % count))]}
            local -n command="cmd_$name"
            bench_run "$warmup" "$seconds" "${command[@]}" || return 1
            printf 'round %d, %s: %s CPU-s per minute, the X server %s\n' "$r" "$name" \
                "$bench_cpu" "$bench_xcpu"
            cpu[$name]+="$bench_cpu "
            xcpu[$name]+="$bench_xcpu "
            total[$name]+="$(awk -v a="$bench_cpu" -v b="$bench_xcpu" 'BEGIN { printf "%.4f", a + b }') "
            if [ "$name" = "${names[0]}" ] && declare -F bench_after_first >/dev/null; then
                bench_after_first
            fi
        done
    done
    printf '%-44s %-20s %-20s %s\n' "CPU-s per minute (min/median/max)" "client" "X server" "both"
    for name in "${names[@]}"; do
        local -n label="label_$name"
        printf '%-44s %-20s %-20s %s\n' "$label" "$(bench_stats 3 ${cpu[$name]})" \
            "$(bench_stats 3 ${xcpu[$name]})" "$(bench_stats 3 ${total[$name]})"
    done
    local first=${names[0]}
    for name in "${names[@]:1}"; do
        local -n other="label_$name"
        printf '%-44s %-20s %-20s %s\n' "ratio to $other" \
            "$(bench_stats 2 $(bench_ratios "${cpu[$first]}" "${cpu[$name]}"))" \
            "$(bench_stats 2 $(bench_ratios "${xcpu[$first]}" "${xcpu[$name]}"))" \
            "$(bench_stats 2 $(bench_ratios "${total[$first]}" "${total[$name]}"))"
    done
}
