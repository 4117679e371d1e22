# What the display benchmarks share (sourced by sdl_cpu.sh and embed_cpu.sh): private Xvfb
# displays, the CPU time of a process, measured runs of clients, and min/median/max.
#
# Two ways to run the clients (FENDASH_BENCH_RUNS):
# - "together" (the default): every client at once, each on a display of its own, the clients
#   on one CPU and the servers on another. A change in the machine's speed then falls on all of
#   them in the same seconds. On a shared machine that is what makes the ratios hold: two copies
#   of one build read within a few percent of each other this way, and anywhere from 0.4x to
#   1.0x run in turn.
# - "turns": each client alone on one display, in turn, the order turning each round; the X
#   server's time in a stretch is then that client's alone too.

bench_work=$(mktemp -d)
bench_xpids=()
bench_pids=()
bench_cleanup() {
    local pid
    for pid in "${bench_pids[@]}" "${bench_xpids[@]}"; do
        kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    done
    rm -rf "$bench_work"
}
trap bench_cleanup EXIT

# Starts Xvfb with one screen of SIZE (WxH) on a display number of its own (xvfb.sh).
source "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"
bench_mode=${FENDASH_BENCH_RUNS:-together}
case "$bench_mode" in
together | turns) ;;
*)
    echo "bench: FENDASH_BENCH_RUNS is \"together\" or \"turns\", not \"$bench_mode\"" >&2
    exit 2
    ;;
esac
# FENDASH_BENCH_CPUS=X,C pins the servers to CPU X and the clients to CPU C, so that none moves
# between CPUs (and caches) during a run. Run together, the clients must share a CPU (the
# CPUs of a shared machine differ in speed), so without the variable the last two CPUs this
# process may use are taken.
bench_pin=()
bench_server_cpu=""
bench_pick_cpus() {
    local cpus
    if [ -n "${FENDASH_BENCH_CPUS:-}" ]; then
        echo "$FENDASH_BENCH_CPUS"
        return
    fi
    [ "$bench_mode" = together ] || return 0
    cpus=$(awk '/^Cpus_allowed_list/ {
        n = split($2, parts, ",")
        for (i = 1; i <= n; i++) {
            m = split(parts[i], r, "-")
            for (c = r[1]; c <= (m > 1 ? r[2] : r[1]); c++) list = list " " c
        }
        print list }' /proc/self/status)
    set -- $cpus
    [ $# -ge 2 ] && echo "${@: -2:1},${@: -1}" || echo "$1,$1"
}
bench_cpus=$(bench_pick_cpus)
if [ -n "$bench_cpus" ]; then
    command -v taskset >/dev/null || { echo "bench: taskset is not installed" >&2; exit 2; }
    bench_server_cpu=${bench_cpus%,*}
    bench_pin=(taskset -c "${bench_cpus#*,}")
fi
# bench_xvfb NAME SIZE: a display for client NAME (bench_display[NAME], bench_xpid[NAME]).
declare -A bench_display bench_xpid
bench_xvfb() {
    bench_start_xvfb "$2" "$bench_work" bench
    bench_display[$1]=$display
    bench_xpid[$1]=$xpid
    bench_xpids+=("$xpid")
    [ -z "$bench_server_cpu" ] || taskset -pc "$bench_server_cpu" "$xpid" >/dev/null
}

# CPU time of a process in nanoseconds: the scheduler's run time of each of its threads (finer
# than the 10 ms ticks of /proc/PID/stat). Printed with %.0f: awk's %d stops at 2^31 - 1 in
# mawk, about 2.1 s.
bench_cpu_ns() {
    cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ t += $1 } END { printf "%.0f", t }'
}

# bench_start NAME: starts client NAME (its command line in the array cmd_NAME) on its display
# (DISPLAY set, a HOME of its own in the work folder, its stderr in $bench_work/stderr.NAME).
declare -A bench_pid bench_started bench_p0 bench_x0
bench_start() {
    local name=$1
    local -n command="cmd_$name"
    rm -rf "$bench_work/home.$name" && mkdir -p "$bench_work/home.$name"
    bench_started[$name]=$(date +%s%N)
    HOME="$bench_work/home.$name" XDG_CONFIG_HOME="$bench_work/home.$name" \
        DISPLAY="${bench_display[$name]}" "${bench_pin[@]}" "${command[@]}" \
        2>"$bench_work/stderr.$name" >/dev/null &
    bench_pid[$name]=$!
    bench_pids+=("$!")
}

# bench_mark NAME: where the measured stretch of client NAME starts.
bench_mark() {
    bench_p0[$1]=$(bench_cpu_ns "${bench_pid[$1]}")
    bench_x0[$1]=$(bench_cpu_ns "${bench_xpid[$1]}")
}

# bench_stop NAME SECONDS: ends the stretch of client NAME begun SECONDS ago, then the client
# with SIGTERM. Sets bench_cpu[NAME] and bench_xcpu[NAME] (CPU seconds per minute of the client
# and of its X server), bench_rss[NAME] (resident KB at the end) and bench_status[NAME] (its
# exit status after SIGTERM). False when the client ended before the stretch did.
declare -A bench_cpu bench_xcpu bench_rss bench_status
bench_stop() {
    local name=$1 seconds=$2 pid=${bench_pid[$1]} p1 x1
    if ! kill -0 "$pid" 2>/dev/null; then
        echo "bench: $name ended early:" >&2
        cat "$bench_work/stderr.$name" >&2
        wait "$pid" 2>/dev/null
        return 1
    fi
    p1=$(bench_cpu_ns "$pid")
    x1=$(bench_cpu_ns "${bench_xpid[$name]}")
    bench_rss[$name]=$(awk '/^VmRSS/ { print $2 }' "/proc/$pid/status")
    kill -TERM "$pid"
    bench_status[$name]=0
    wait "$pid" || bench_status[$name]=$?
    bench_cpu[$name]=$(awk -v a="${bench_p0[$name]}" -v b="$p1" -v s="$seconds" \
        'BEGIN { printf "%.4f", (b - a) / 1e9 * 60 / s }')
    bench_xcpu[$name]=$(awk -v a="${bench_x0[$name]}" -v b="$x1" -v s="$seconds" \
        'BEGIN { printf "%.4f", (b - a) / 1e9 * 60 / s }')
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
# seconds, rounds, size, width, height, scale, warmup, floor_exe and hack. The displays start
# with bench_compare.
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

# When, and how loaded the machine was, and how the clients ran: for the figures' header.
bench_when() {
    printf '%s, load average %s on %s CPUs' "$(date '+%Y-%m-%d %H:%M')" \
        "$(cut -d' ' -f1-3 /proc/loadavg)" "$(nproc)"
    [ -z "$bench_server_cpu" ] ||
        printf '; the servers on CPU %s, the clients on CPU %s' "$bench_server_cpu" \
            "${bench_cpus#*,}"
    if [ "$bench_mode" = together ]; then
        printf '; the clients run together, each on a display of its own'
    else
        printf '; the clients run in turn on one display'
    fi
}

# bench_compare ROUNDS WARMUP SECONDS NAME...: runs each client NAME (its command line in the
# array cmd_NAME, its label in label_NAME) ROUNDS times, the way FENDASH_BENCH_RUNS says, and
# prints each one's CPU seconds per minute (the client, the X server, both) as min/median/max
# over the rounds, then the first client's ratio to each other one, round by round; each
# round's figures are printed as it ends. Run together, the first client starts a second
# before the others, so that its start is timed alone, and the others follow it through one
# frame's time, in the round's order. After each run of the first client,
# bench_after_first is called when it is defined, with its bench_first_rss (KB),
# bench_first_status and bench_first_started (ns) set and its stderr in $bench_work/stderr.
bench_compare() {
    local rounds=$1 warmup=$2 seconds=$3
    shift 3
    local names=("$@") count=$# r i name first=$1
    declare -A cpu xcpu total
    for name in "${names[@]}"; do
        if [ "$bench_mode" = together ] || [ "$name" = "$first" ]; then
            bench_xvfb "$name" "$size"
        else
            bench_display[$name]=${bench_display[$first]}
            bench_xpid[$name]=${bench_xpid[$first]}
        fi
    done
    for r in $(seq "$rounds"); do
        local order=()
        for i in $(seq 0 $((count - 1))); do
            order+=("${names[$(((i + r - 1) % count))]}")
        done
        if [ "$bench_mode" = together ]; then
            # The starts spread over one 200 ms frame, so that no client wakes just after
            # another, into caches the other warmed (the first a whole second ahead).
            local gap
            gap=$(awk -v n="$count" 'BEGIN { printf "%.3f", 0.2 / n }')
            bench_start "$first"
            sleep 1
            for name in "${order[@]}"; do
                [ "$name" = "$first" ] && continue
                sleep "$gap"
                bench_start "$name"
            done
            sleep "$warmup"
            for name in "${order[@]}"; do
                bench_mark "$name"
            done
            sleep "$seconds"
            for name in "${order[@]}"; do
                bench_stop "$name" "$seconds" || return 1
            done
        else
            for name in "${order[@]}"; do
                bench_start "$name"
                sleep "$warmup"
                bench_mark "$name"
                sleep "$seconds"
                bench_stop "$name" "$seconds" || return 1
            done
        fi
        bench_pids=()
        for name in "${order[@]}"; do
            printf 'round %d, %s: %s CPU-s per minute, the X server %s\n' "$r" "$name" \
                "${bench_cpu[$name]}" "${bench_xcpu[$name]}"
            cpu[$name]+="${bench_cpu[$name]} "
            xcpu[$name]+="${bench_xcpu[$name]} "
            total[$name]+="$(awk -v a="${bench_cpu[$name]}" -v b="${bench_xcpu[$name]}" \
                'BEGIN { printf "%.4f", a + b }') "
        done
        if declare -F bench_after_first >/dev/null; then
            bench_first_rss=${bench_rss[$first]}
            bench_first_status=${bench_status[$first]}
            bench_first_started=${bench_started[$first]}
            cp "$bench_work/stderr.$first" "$bench_work/stderr"
            bench_after_first
        fi
    done
    printf '%-44s %-20s %-20s %s\n' "CPU-s per minute (min/median/max)" "client" "X server" "both"
    for name in "${names[@]}"; do
        local -n label="label_$name"
        printf '%-44s %-20s %-20s %s\n' "$label" "$(bench_stats 3 ${cpu[$name]})" \
            "$(bench_stats 3 ${xcpu[$name]})" "$(bench_stats 3 ${total[$name]})"
    done
    for name in "${names[@]:1}"; do
        local -n other="label_$name"
        printf '%-44s %-20s %-20s %s\n' "ratio to $other" \
            "$(bench_stats 2 $(bench_ratios "${cpu[$first]}" "${cpu[$name]}"))" \
            "$(bench_stats 2 $(bench_ratios "${xcpu[$first]}" "${xcpu[$name]}"))" \
            "$(bench_stats 2 $(bench_ratios "${total[$first]}" "${total[$name]}"))"
    done
}
