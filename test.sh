#!/usr/bin/env bash
# Builds everything and runs every test: the unit and dialog tests, the results at
# two optimisation levels, the tests under the sanitizers and a bounded fuzz run.
set -euo pipefail
cd "$(dirname "$0")"
bash tools/install_packages.sh
jobs=$(nproc)

echo "== Build and tests"
cmake --preset default > /dev/null
cmake --build build -j "$jobs"
(cd build && ctest --output-on-failure -j "$jobs")

echo "== The same results at -O0 and at -O2 -march=native"
bash tools/compare_optimisation_levels.sh

for step in tools/sanitizer_tests.sh tools/fuzz.sh; do
  if [ -f "$step" ]; then bash "$step"; fi
done
echo "== All tests passed"
