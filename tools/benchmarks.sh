#!/usr/bin/env bash
# Builds the benchmarks (Release) in build-bench and runs them: the core benchmark
# (solver, formatting, file, Compute without a window) and the dialog benchmark
# (the real dialog beside the Compute without a window, input after a large
# Compute, peak memory), which ends with a summary against the targets.
# Needs no display: the dialog runs on Qt's offscreen platform. To see the figures
# on two cores:  taskset -c 0,1 bash tools/benchmarks.sh
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
cmake --preset benchmarks > /dev/null
cmake --build --preset benchmarks -j "$jobs"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
echo "== core_benchmark ($(nproc) processors)"
build-bench/bench/core_benchmark
echo "== dialog_benchmark ($(nproc) processors)"
build-bench/bench/dialog_benchmark
