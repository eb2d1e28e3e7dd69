#!/usr/bin/env bash
# Builds the benchmarks (Release) in build-bench and runs them: the core benchmark
# (solver, formatting, file, Compute without a window, the floor of a Compute) and
# the dialog benchmark (the floor, the real dialog and the Compute without a window
# in one run, input after a large Compute, peak memory), which ends with a summary
# that gives every Compute as a time and as a ratio to the floor and compares the
# figures with their targets, and the analysis window's update after a Compute
# at N = 10^6 beside that Compute. Every time where threads work is real time.
# The floor and the formatting use as many threads as the process may use (its
# CPU affinity), so to see the figures on two cores:
#   taskset -c 0,1 bash tools/benchmarks.sh
# JOBS sets the parallel build jobs (default: the usable processors).
# Needs no display: the dialog runs on Qt's offscreen platform.
set -euo pipefail
cd "$(dirname "$0")/.."
usable=$(nproc)  # honours the CPU affinity
jobs=${JOBS:-$usable}
cmake --preset benchmarks > /dev/null
cmake --build --preset benchmarks -j "$jobs"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
echo "== core_benchmark ($usable usable of $(nproc --all) processors)"
build-bench/bench/core_benchmark
echo "== dialog_benchmark ($usable usable of $(nproc --all) processors)"
build-bench/bench/dialog_benchmark
echo "== analysis_benchmark ($usable usable of $(nproc --all) processors)"
build-bench/bench/analysis_benchmark
echo "== accuracy_benchmark ($usable usable of $(nproc --all) processors)"
build-bench/bench/accuracy_benchmark
