#!/usr/bin/env bash
# What --record costs a headless run: peak memory and CPU time of a run of 2,000 ticks and of
# one of 10,000, each with and without the recording, the runs taken in turn round after round.
#
#   bench/record_cost.sh [EXECUTABLE] [ROUNDS]
#
# EXECUTABLE defaults to build/fendash, ROUNDS to 5. Prints, as min/median/max over the rounds,
# each run's peak resident memory and CPU seconds, then what the recording adds (recorded over
# plain, in time) and how memory grows with the length (10,000 ticks over 2,000), and the
# size of each GIF. FENDASH_BASELINE=PATH adds another build's recordings to the rounds.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
exe=${1:-$here/../build/fendash}
rounds=${2:-5}
[ -x "$exe" ] || { echo "record_cost: no executable at $exe (build first)" >&2; exit 2; }
command -v python3 >/dev/null || { echo "record_cost: python3 is not installed" >&2; exit 2; }
source "$here/bench_lib.sh"

# Runs a command; prints its peak resident memory (KB) and CPU seconds.
measure() {
    python3 -c '
import resource, subprocess, sys
subprocess.run(sys.argv[1:], check=True, stdout=subprocess.DEVNULL)
r = resource.getrusage(resource.RUSAGE_CHILDREN)
print(r.ru_maxrss, "%.4f" % (r.ru_utime + r.ru_stime))' "$@"
}

runs=(plain2k rec2k plain10k rec10k)
[ -n "${FENDASH_BASELINE:-}" ] && runs+=(base2k base10k)
declare -A memory cpu size
for r in $(seq "$rounds"); do
    for i in $(seq 0 $((${#runs[@]} - 1))); do
        run=${runs[$(((i + r - 1) % ${#runs[@]}))]}
        program=$exe
        [[ $run == base* ]] && program=$FENDASH_BASELINE
        ticks=2000
        [[ $run == *10k ]] && ticks=10000
        record=()
        [[ $run == plain* ]] || record=(--record "$bench_work/$run.gif")
        rm -rf "$bench_work/windows" && mkdir -p "$bench_work/windows"
        read -r kb seconds < <(measure "$program" --headless --windir "$bench_work/windows" \
            --clock 1700000000 --ticks "$ticks" "${record[@]}" /s)
        memory[$run]+="$(awk -v k="$kb" 'BEGIN { printf "%.1f", k / 1024 }') "
        cpu[$run]+="$seconds "
        [ ${#record[@]} -gt 0 ] && size[$run]=$(stat -c %s "$bench_work/$run.gif")
    done
done

echo "headless 640x480, fixed clock, fresh season; $rounds rounds, interleaved"
echo "$(bench_when)"
printf '%-28s %-22s %-22s %s\n' "run (min/median/max)" "peak memory (MB)" "CPU seconds" "GIF bytes"
for run in "${runs[@]}"; do
    printf '%-28s %-22s %-22s %s\n' "$run" "$(bench_stats 1 ${memory[$run]})" \
        "$(bench_stats 3 ${cpu[$run]})" "${size[$run]:-}"
done
for n in 2k 10k; do
    printf '%-28s %s\n' "recorded / plain, $n (CPU)" \
        "$(bench_stats 2 $(bench_ratios "${cpu[rec$n]}" "${cpu[plain$n]}"))"
done
printf '%-28s %s\n' "10k / 2k recorded (memory)" \
    "$(bench_stats 2 $(bench_ratios "${memory[rec10k]}" "${memory[rec2k]}"))"
if [ -n "${FENDASH_BASELINE:-}" ]; then
    printf '%-28s %s\n' "baseline 10k / 2k (memory)" \
        "$(bench_stats 2 $(bench_ratios "${memory[base10k]}" "${memory[base2k]}"))"
    for n in 2k 10k; do
        printf '%-28s %s\n' "baseline / plain, $n (CPU)" \
            "$(bench_stats 2 $(bench_ratios "${cpu[base$n]}" "${cpu[plain$n]}"))"
    done
fi
