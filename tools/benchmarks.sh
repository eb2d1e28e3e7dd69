#!/usr/bin/env bash
# Builds the benchmarks (Release) in build-bench and runs them, first on every
# processor the process may use (its CPU affinity), then again on two (taskset
# -c 0,1), since the speed-ups differ with the cores there are:
#   core      the solver, formatting, the file, Compute without a window, the floor
#   dialog    the real dialog beside the floor and the one-thread reference in one
#             run: Berechne and Start, a change of N, the typed equation, input
#             after a large Compute, peak memory; ends with a summary that gives
#             every figure, its target and whether it holds
#   analysis  the analysis window's update after a Compute at N = 10^6 beside it
#   accuracy  Genauigkeit beside a single Start on the N it chose
#   continuation  Fortsetzung of 200 points at N = 10^4 beside 200 Berechne of that
#             size, with their ratio and its target
#   runner    kovrane-batch's Berechne at N = 10^6 in fresh processes, its log to
#             /dev/null, a file and a pipe, beside the fresh-process floor; RUNNERS
#             adds other builds to the same loop (RUNNERS="before=path/kovrane-batch")
# Usage: bash tools/benchmarks.sh [core|dialog|analysis|accuracy|continuation|runner ...]  (default: all)
# CORES=all runs only the first pass, CORES=two only the second. Each pass's output
# is also kept in build-bench/benchmarks_<processors>_cores.txt. Every time where
# threads work is real time. JOBS sets the parallel build jobs (default: the
# usable processors). Needs no display: the dialog runs on Qt's offscreen platform.
# Every benchmark runs to its end, also after one that missed a target or failed;
# the last lines list each benchmark's result, and the status is 1 when any of
# them missed or failed.
set -uo pipefail
cd "$(dirname "$0")/.."
usable=$(nproc)  # honours the CPU affinity
jobs=${JOBS:-$usable}
cores=${CORES:-both}
names=("$@")
[ ${#names[@]} -gt 0 ] || names=(core dialog analysis accuracy continuation runner)
for name in "${names[@]}"; do
    case "$name" in
    core | dialog | analysis | accuracy | continuation | runner) ;;
    *)
        echo "unknown benchmark: $name (core, dialog, analysis, accuracy, continuation or runner)" >&2
        exit 2
        ;;
    esac
done
cmake --preset benchmarks > /dev/null || exit 1
cmake --build --preset benchmarks -j "$jobs" || exit 1
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"

results=()  # one line per benchmark run: its pass, its name, how it ended
missed=()   # each pass's figures that missed their targets

# One pass over the chosen benchmarks, each command prefixed by "$@".
pass() {
    local processors status name output
    processors=$("$@" nproc)
    output="build-bench/benchmarks_${processors}_cores.txt"
    : > "$output"
    for name in "${names[@]}"; do
        echo "== ${name}_benchmark ($processors usable of $(nproc --all) processors)" | tee -a "$output"
        local extra=()
        if [ "$name" = runner ]; then
            for runner in ${RUNNERS:-}; do extra+=(--runner "$runner"); done
        fi
        "$@" "build-bench/bench/${name}_benchmark" "${extra[@]}" 2>&1 | tee -a "$output"
        status=${PIPESTATUS[0]}
        if [ "$status" -ne 0 ]; then
            results+=("$processors cores  ${name}_benchmark  FAILED or a target MISSED (status $status)")
        else
            results+=("$processors cores  ${name}_benchmark  ran")
        fi
    done
    missed+=("$(grep -h MISSED "$output" | sed "s/^ */$processors cores: /")")
}

if [ "$cores" != two ]; then
    pass env
fi
if [ "$cores" != all ]; then
    if [ "$usable" -gt 2 ] && taskset -c 0,1 true 2> /dev/null; then
        pass taskset -c 0,1
    elif [ "$cores" = two ]; then
        echo "cannot run on processors 0 and 1 alone" >&2
        exit 1
    fi
fi

echo
echo "== results"
failed=0
for line in "${results[@]}"; do
    echo "  $line"
    case "$line" in *FAILED*) failed=1 ;; esac
done
echo "== targets missed"
for lines in "${missed[@]}"; do
    [ -n "$lines" ] || continue
    echo "$lines"
    failed=1
done
[ "$failed" -eq 1 ] || echo "  none"
exit "$failed"
