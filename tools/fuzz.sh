#!/usr/bin/env bash
# Builds the dialog fuzzer with clang (libFuzzer, AddressSanitizer, UBSan) and runs
# it for about a minute on a copy of the seed corpus, so that the repository stays
# as it was. Fails on any finding: a crash, a sanitizer report, a violated check of
# the fuzzer, an input that ran out of time or of memory. The input of a finding
# is kept in build-fuzz/findings/ and printed in base64.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build="$root/build-fuzz"
seconds=${FUZZ_SECONDS:-60}

echo "== Fuzz run (libFuzzer, ${seconds} s)"
cmake --preset fuzz > /dev/null
cmake --build --preset fuzz -j "$(nproc)"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/corpus" "$work/findings"
cp fuzz/corpus/* "$work/corpus/"

# A single command may legitimately run for minutes under the sanitizers and use
# the program's whole run budget (engine/run_ledger.h); the limits leave room
# for that and flag anything beyond it.
status=0
(cd "$work" && LSAN_OPTIONS="suppressions=$root/tools/lsan_suppressions.txt:print_suppressions=0" ASAN_OPTIONS=halt_on_error=1:detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  "$build/fuzz/dialog_fuzzer" -max_total_time="$seconds" -max_len=512 -timeout="${FUZZ_TIMEOUT:-600}" \
  -rss_limit_mb=10240 -malloc_limit_mb=10240 -print_final_stats=1 \
  -artifact_prefix="$work/findings/" "$work/corpus" > "$work/fuzz.log" 2>&1) || status=$?

runs=$(grep -o 'Done [0-9]* runs in [0-9]* second(s)' "$work/fuzz.log" | tail -n 1 || true)
inputs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$work/fuzz.log" | grep -o '[0-9]*$' | tail -n 1 || true)
slowest=$(grep -o 'stat::slowest_unit_time_sec: *[0-9]*' "$work/fuzz.log" | grep -o '[0-9]*$' | tail -n 1 || true)
rss=$(grep -o 'stat::peak_rss_mb: *[0-9]*' "$work/fuzz.log" | grep -o '[0-9]*$' | tail -n 1 || true)
echo "Fuzz run: ${inputs:-?} inputs tried (${runs:-no summary}); slowest input ${slowest:-?} s, peak memory ${rss:-?} MB"

# libFuzzer keeps inputs slower than 10 s as slow-unit-*: worth a look, not a failure.
mkdir -p "$build/findings"
for slow in "$work"/findings/slow-unit-*; do
  [ -e "$slow" ] || continue
  mv "$slow" "$build/findings/"
  echo "Slow input kept as build-fuzz/findings/$(basename "$slow")"
done

findings=("$work"/findings/*)
if [ "$status" -ne 0 ] || [ -e "${findings[0]}" ]; then
  echo "FAIL: the fuzzer found a problem (exit status $status). Its report:"
  grep -E -A 40 '== Verletzt|ERROR: (AddressSanitizer|LeakSanitizer|UndefinedBehaviorSanitizer|libFuzzer)|runtime error' \
    "$work/fuzz.log" | head -n 80 || tail -n 60 "$work/fuzz.log"
  for finding in "${findings[@]}"; do
    [ -e "$finding" ] || continue
    cp "$finding" "$build/findings/"
    echo "Input kept as build-fuzz/findings/$(basename "$finding"); base64: $(base64 -w 0 "$finding")"
  done
  echo "Reproduce with: build-fuzz/fuzz/dialog_fuzzer build-fuzz/findings/<file>"
  exit 1
fi
echo "Fuzz run passed: no crash, no sanitizer report, no violated check."
