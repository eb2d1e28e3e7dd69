#!/usr/bin/env bash
# Builds everything, the Qt window and the program included, with AddressSanitizer
# (and its leak checker) and UndefinedBehaviorSanitizer in build-asan and runs the
# whole test suite there. Any sanitizer report fails the run: every report stops its
# process (halt_on_error) and is also written to a log file, so that a report from
# a process whose exit status a test does not look at is not lost either.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build="$root/build-asan"

echo "== Sanitizer run (AddressSanitizer, LeakSanitizer, UndefinedBehaviorSanitizer)"
cmake --preset sanitizers > /dev/null
cmake --build --preset sanitizers -j "$(nproc)"

reports="$build/sanitizer-reports"
rm -rf "$reports"
mkdir -p "$reports"
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:log_path=$reports/asan"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:log_path=$reports/ubsan"
# Leaks inside system libraries (not this project's code) are suppressed by name.
export LSAN_OPTIONS="suppressions=$root/tools/lsan_suppressions.txt:print_suppressions=0"

status=0
(cd "$build" && ctest --output-on-failure -j "$(nproc)") || status=$?

found=("$reports"/*)
if [ -e "${found[0]}" ]; then
  echo "FAIL: sanitizer reports:"
  for report in "${found[@]}"; do
    echo "--- $(basename "$report")"
    head -n 60 "$report"
  done
  exit 1
fi
if [ "$status" -ne 0 ]; then
  echo "FAIL: tests failed under the sanitizers (ctest exit status $status)"
  exit "$status"
fi
echo "Sanitizer run passed: all tests, no report."
