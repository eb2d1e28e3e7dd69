#!/usr/bin/env bash
# Builds the fuzzers with clang (libFuzzer, AddressSanitizer, UBSan) and runs each
# on a copy of its seed corpus, so that the repository stays as it was: the dialog
# fuzzer (field texts and commands, fuzz/corpus/) and the exercise fuzzer (exercise
# files through the reader, the dialog's open and save and the runner; seeded with
# the table of bad files, tests/bad_exercise_files.h, and the examples). The
# seconds (FUZZ_SECONDS, about a minute by default) are shared between them. Fails
# on any finding: a crash, a sanitizer report, a violated check of a fuzzer, an
# input that ran out of time or of memory. The input of a finding is kept in
# build-fuzz/findings/ and printed in base64.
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
mkdir -p "$build/findings"

# fuzz NAME CORPUS SECONDS MAX_LEN: runs build-fuzz/fuzz/NAME; 1 on a finding.
fuzz() {
  local name=$1 corpus=$2 time=$3 maxlen=$4 status=0
  mkdir -p "$work/$name/findings"
  # A single command may legitimately run for minutes under the sanitizers and use
  # the program's whole run budget (engine/run_ledger.h); the limits leave room
  # for that and flag anything beyond it.
  (cd "$work/$name" && LSAN_OPTIONS="suppressions=$root/tools/lsan_suppressions.txt:print_suppressions=0" ASAN_OPTIONS=halt_on_error=1:detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    "$build/fuzz/$name" -max_total_time="$time" -max_len="$maxlen" -timeout="${FUZZ_TIMEOUT:-600}" \
    -rss_limit_mb=10240 -malloc_limit_mb=10240 -print_final_stats=1 \
    -artifact_prefix="$work/$name/findings/" "$corpus" > "$work/$name/fuzz.log" 2>&1) || status=$?
  local log="$work/$name/fuzz.log"
  local runs inputs slowest rss
  runs=$(grep -o 'Done [0-9]* runs in [0-9]* second(s)' "$log" | tail -n 1 || true)
  inputs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' | tail -n 1 || true)
  slowest=$(grep -o 'stat::slowest_unit_time_sec: *[0-9]*' "$log" | grep -o '[0-9]*$' | tail -n 1 || true)
  rss=$(grep -o 'stat::peak_rss_mb: *[0-9]*' "$log" | grep -o '[0-9]*$' | tail -n 1 || true)
  echo "Fuzz run of $name: ${inputs:-?} inputs tried (${runs:-no summary}); slowest input ${slowest:-?} s, peak memory ${rss:-?} MB"

  # libFuzzer keeps inputs slower than 10 s as slow-unit-*: worth a look, not a failure.
  for slow in "$work/$name"/findings/slow-unit-*; do
    [ -e "$slow" ] || continue
    mv "$slow" "$build/findings/$name-$(basename "$slow")"
    echo "Slow input kept as build-fuzz/findings/$name-$(basename "$slow")"
  done

  local findings=("$work/$name"/findings/*)
  if [ "$status" -ne 0 ] || [ -e "${findings[0]}" ]; then
    echo "FAIL: $name found a problem (exit status $status). Its report:"
    grep -E -A 40 '== Verletzt|ERROR: (AddressSanitizer|LeakSanitizer|UndefinedBehaviorSanitizer|libFuzzer)|runtime error' \
      "$log" | head -n 80 || tail -n 60 "$log"
    for finding in "${findings[@]}"; do
      [ -e "$finding" ] || continue
      cp "$finding" "$build/findings/"
      echo "Input kept as build-fuzz/findings/$(basename "$finding"); base64: $(base64 -w 0 "$finding")"
    done
    echo "Reproduce with: build-fuzz/fuzz/$name build-fuzz/findings/<file>"
    return 1
  fi
}

mkdir "$work/dialog-corpus" "$work/exercise-corpus"
cp fuzz/corpus/* "$work/dialog-corpus/"
"$build/fuzz/exercise_seeds" "$work/exercise-corpus"
# The examples with Berechne and Start (bits 0 and 1), Bratu's with Fortsetzung too.
for example in examples/*.kovrane doc/beispiele/*.kovrane; do
  { printf '\003'; cat "$example"; } > "$work/exercise-corpus/$(basename "$example")"
done
{ printf '\037'; cat doc/beispiele/bratu.kovrane; } > "$work/exercise-corpus/bratu-alle.kovrane"
# Its Fortsetzung with a Komma far too large for the log: refused before a number is formatted.
{ printf '\020'; sed 's/^Komma = .*/Komma = 100000000/' doc/beispiele/bratu.kovrane; } > "$work/exercise-corpus/bratu-komma.kovrane"

failed=0
fuzz dialog_fuzzer "$work/dialog-corpus" $(( (seconds + 1) / 2 )) 512 || failed=1
fuzz exercise_fuzzer "$work/exercise-corpus" $(( seconds / 2 )) 2048 || failed=1
[ "$failed" -eq 0 ] || exit 1
echo "Fuzz run passed: no crash, no sanitizer report, no violated check."
