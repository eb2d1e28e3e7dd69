#!/usr/bin/env bash
# Proves the Windows build under wine, against the Linux program's bytes:
#   1. the Qt-free tests and the window's caption test, cross-built, under wine, and
#      the logs and files of the five problems' runs compared with the Linux build's;
#   2. kovrane.exe from the portable zip on a virtual X screen, with wine's drive d:
#      mapped to a scratch folder: Enter pressed, d:\kovrane.txt compared with what
#      the Linux program writes for the same Enter; a screenshot of the dialog;
#      the installer, silent, into a second prefix: files, Start-menu entry, .kovrane;
#   3. kovrane-batch.exe (where it is built) on the package's examples: the five
#      built-in problems and typed equations (Berechne, Start, GnuPG; Fortsetzung
#      where an example gives its range): every file and the standard output
#      compared with the Linux runner's.
# Builds what is missing first (tools/windows_build.sh, the Linux build in build/).
#   tools/windows_check.sh        the screenshot goes to build-windows/check/
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
cache=${KOVRANE_MINGW_CACHE:-/var/cache/kovrane-mingw}
build=${KOVRANE_WINDOWS_BUILD:-$repo/build-windows}
log() { printf '[windows_check %(%H:%M:%S)T] %s\n' -1 "$*"; }

if [[ "${WINDOWS_CHECK_INSIDE_XVFB:-}" != 1 ]]; then
  bash "$repo/tools/windows_build.sh"
  log "building the Linux program for the reference bytes"
  (cd "$repo" && cmake --preset default >/dev/null && cmake --build build -j 4 >/dev/null)
  export WINDOWS_CHECK_INSIDE_XVFB=1
  exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi

scratch=$(mktemp -d /tmp/kovrane-windows-check.XXXXXX)
export WINEPREFIX=$scratch/wine WINEDEBUG=-all WINEARCH=win64
# No Mono or Gecko installer dialogs while the prefix is made.
export WINEDLLOVERRIDES="mscoree,mshtml="
# The programs started on the screen, by process id (the commands run in subshells).
stop_programs() {
  if [[ -e "$scratch/programs" ]]; then
    while read -r program; do kill "$program" 2>/dev/null || true; done < "$scratch/programs"
    rm -f "$scratch/programs"
  fi
}
cleanup() {
  stop_programs
  wineserver -k 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
# A Windows program under wine with a time limit, so that a program that hangs (a
# lost wakeup, a deadlock) fails the check instead of stopping it; status 124 then.
limited_wine() { timeout --kill-after=10 "$1" wine "${@:2}"; }
exit_text() { [[ $1 -eq 124 ]] && echo "timed out" || echo "exit $1"; }

log "making a wine prefix"
wineboot -i >/dev/null 2>&1
wineserver -w

unix_to_wine() { echo "Z:${1//\//\\}"; }
mingw_dlls=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name=libstdc++-6.dll)")
export WINEPATH="$(unix_to_wine "$mingw_dlls");Z:\\usr\\x86_64-w64-mingw32\\lib;$(unix_to_wine "$cache/prefix/bin")"

# 1. The tests.
tests_passed=0
for test in tests/core_tests.exe tests/dialog_tests.exe tests/exercise_tests.exe; do
  log "running $test under wine"
  status=0
  limited_wine 900 "$build/$test" --gtest_brief=1 > "$scratch/test.log" 2>&1 || status=$?
  if [[ $status -eq 0 ]]; then
    passed=$(sed -n 's/^\[  PASSED  \] \([0-9]*\) tests\?\./\1/p' "$scratch/test.log" | tr -d '\r')
    tests_passed=$((tests_passed + ${passed:-0}))
    log "$test: ${passed:-0} passed"
  else
    tail -40 "$scratch/test.log" >&2
    fail "$test: $(exit_text $status)"
  fi
done
# The Qt window's tests on Qt's Windows platform: captions that fit at the font
# wine gives the dialog, places, keys, texts. Left out: the clock's nanoseconds
# (the performance counter has its own frequency) and the POSIX opener's cases.
log "the Qt window's tests on the Windows platform under wine"
export QT_QPA_PLATFORM_PLUGIN_PATH=$(unix_to_wine "$cache/prefix/plugins/platforms")
functions=$(limited_wine 120 "$build/tests/qt_window_test.exe" -functions 2>/dev/null | tr -d '\r' | sed 's/()$//' |
            grep -v -E '^(counterCountsNanoseconds|openDocument|theOpenersAnswerDecides|theFallbackOpener)' || true)
# QtTest writes its report to a file here: a window program's standard output stays empty under wine.
# shellcheck disable=SC2086
limited_wine 900 "$build/tests/qt_window_test.exe" -platform windows $functions -o "$(unix_to_wine "$scratch/qt.log"),txt" \
  >/dev/null 2>&1 || true
qt_totals=$(grep -E '^Totals' "$scratch/qt.log" || true)
log "qt_window_test: ${qt_totals:-no report}"
if [[ "$qt_totals" =~ ^Totals:\ ([0-9]+)\ passed,\ 0\ failed ]] && grep -q 'captionsFitTheirControls' "$scratch/qt.log"; then
  tests_passed=$((tests_passed + BASH_REMATCH[1]))
else
  grep -E '^FAIL|^   (Actual|Expected)' "$scratch/qt.log" >&2 || true
  fail "the Qt window's tests under wine"
fi
unset QT_QPA_PLATFORM_PLUGIN_PATH

compared=0
identical=0
compare() {  # $1 Linux file, $2 Windows file, $3 its name in the report
  compared=$((compared + 1))
  if [[ "$3" == *"standard output" ]]; then
    # The logs' run times are the one thing that differs from run to run.
    sed -i 's/Benötigte Zeit: [0-9.]* ms/Benötigte Zeit: … ms/' "$1" "$2" 2>/dev/null || true
  fi
  if [[ ! -e "$2" ]]; then
    fail "$3: written on Linux, missing on Windows"
  elif cmp -s "$1" "$2"; then
    identical=$((identical + 1))
  else
    fail "$3 differs: $(cmp "$1" "$2" 2>&1 | head -1)"
  fi
}

# The logs and files of the built-in problems' runs (Compute, Start, Extrapolate)
# through the dialog on the test window, Linux and Windows builds side by side.
log "the runs of the five problems, Linux and wine"
"$repo/build/tests/result_dump" "$scratch/dump-linux" >/dev/null
status=0
limited_wine 900 "$build/tests/result_dump.exe" "$(unix_to_wine "$scratch/dump-windows")" >/dev/null || status=$?
[[ $status -eq 0 ]] || fail "result_dump.exe: $(exit_text $status)"
while IFS= read -r -d '' file; do
  compare "$file" "$scratch/dump-windows/${file##*/}" "result_dump: ${file##*/}"
done < <(find "$scratch/dump-linux" -type f -print0 | sort -z)

# Waits for a window of the dialog and prints its id.
dialog_window() {
  local window
  for _ in $(seq 1 300); do
    window=$(xdotool search --onlyvisible --name "ZEF Praktikum" 2>/dev/null | head -n 1 || true)
    [[ -n "$window" ]] && { echo "$window"; return 0; }
    sleep 0.1
  done
  return 1
}

# Presses Enter in the dialog started by the command and waits until $1 is whole.
enter_and_wait() {
  local result=$1; shift
  "$@" > "$scratch/program.log" 2>&1 &
  echo $! >> "$scratch/programs"
  local window
  window=$(dialog_window) || { fail "no dialog appeared for $*"; return 1; }
  sleep 1
  xdotool windowfocus --sync "$window" 2>/dev/null || true
  xdotool key --window "$window" Return
  for _ in $(seq 1 600); do
    if [[ -s "$result" ]] && ! compgen -G "$(dirname "$result")/.kovrane-*" >/dev/null; then
      sleep 1
      echo "$window"
      return 0
    fi
    sleep 0.1
  done
  fail "no $result after Enter"
  return 1
}

# 2. The dialog: Enter on Linux and under wine.
log "the dialog on Linux: Enter"
mkdir -p "$scratch/linux-dialog"
(cd "$scratch/linux-dialog" && enter_and_wait "$scratch/linux-dialog/d:\\kovrane.txt" "$repo/build/app/kovrane") >/dev/null || true
stop_programs

log "the dialog under wine from the portable zip: Enter"
zip=$(ls "$build"/kovrane-*-win64.zip | head -1)
unzip -q "$zip" -d "$scratch/zip"
exe=$(find "$scratch/zip" -name kovrane.exe | head -1)
mkdir -p "$scratch/d"
ln -sfn "$scratch/d" "$WINEPREFIX/dosdevices/d:"
if window=$(cd "$scratch/d" && enter_and_wait "$scratch/d/kovrane.txt" env WINEPATH= wine "$exe"); then
  compare "$scratch/linux-dialog/d:\\kovrane.txt" "$scratch/d/kovrane.txt" 'd:\kovrane.txt'
  mkdir -p "$build/check"
  import -window root "$build/check/windows-dialog.png"
  log "screenshot: $build/check/windows-dialog.png"
fi
stop_programs
wineserver -k 2>/dev/null || true

# The installer, silent, into a prefix of its own: the files in the program
# folder, the Start-menu entry and the .kovrane files opened with the dialog.
log "the installer under wine"
installer=$(ls "$build"/kovrane-*-win64.exe | head -1)
(
  export WINEPREFIX=$scratch/wine-installer
  wineboot -i >/dev/null 2>&1 && wineserver -w
  wine "$installer" /S >/dev/null 2>&1 && wineserver -w
  folder="$WINEPREFIX/drive_c/Program Files/kovrane"
  for file in kovrane.exe kovrane-batch.exe Qt6Widgets.dll platforms/qwindows.dll translations/qtbase_de.qm \
              Beispiele/bratu.kovrane Uninstall.exe; do
    [[ -e "$folder/$file" ]] || { echo "FAIL: the installer left out $file" >&2; exit 1; }
  done
  [[ -e "$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/kovrane/kovrane.lnk" ]] ||
    { echo "FAIL: no Start-menu entry" >&2; exit 1; }
  wine reg query 'HKLM\Software\Classes\kovrane.Aufgabe\shell\open\command' 2>/dev/null | tr -d '\r' |
    grep -qF '"C:\Program Files\kovrane\kovrane.exe" "%1"' || { echo "FAIL: .kovrane is not opened with kovrane" >&2; exit 1; }
  wineserver -k 2>/dev/null || true
) || fail "the installer"

# 3. The runner on the built-in problems and a typed equation.
batch_linux=$repo/build/batch/kovrane-batch
batch_windows=$(find "$scratch/zip" -name kovrane-batch.exe | head -1)
if [[ -x "$batch_linux" && -n "$batch_windows" ]]; then
  # The package's examples: the five entries, typed equations, a slope condition
  # and a continuation (Fortsetzung where the exercise gives its range).
  continued=0
  for exercise in "$(dirname "$batch_windows")"/Beispiele/*.kovrane; do
    name=$(basename "$exercise" .kovrane)
    commands=(Berechne Start GnuPG)
    if grep -q '^Fortsetzung *= *[^ ]' "$exercise"; then
      commands+=(Fortsetzung)
      continued=$((continued + 1))
    fi
    log "the runner on $name (${commands[*]}): Linux and wine"
    mkdir -p "$scratch/batch-linux/$name" "$scratch/batch-windows/$name"
    # Each side runs a copy in its own folder: results go beside the exercise, so
    # both logs name no folder and both sets of files can be compared.
    cp "$exercise" "$scratch/batch-linux/$name/"
    cp "$exercise" "$scratch/batch-windows/$name/"
    (cd "$scratch/batch-linux/$name" && "$batch_linux" "$name.kovrane" "${commands[@]}" > ../"$name".out 2>&1) ||
      fail "the Linux runner on $name: exit $?"
    status=0
    (cd "$scratch/batch-windows/$name" && WINEPATH= limited_wine 600 "$batch_windows" "$name.kovrane" \
       "${commands[@]}" > ../"$name".out 2>&1) || status=$?
    [[ $status -eq 0 ]] || fail "the Windows runner on $name: $(exit_text $status)"
    compare "$scratch/batch-linux/$name.out" "$scratch/batch-windows/$name.out" "$name: standard output"
    while IFS= read -r -d '' file; do
      compare "$file" "$scratch/batch-windows/$name/${file#"$scratch/batch-linux/$name/"}" "$name: ${file##*/}"
    done < <(find "$scratch/batch-linux/$name" -type f -print0 | sort -z)
    extra=$(comm -13 <(cd "$scratch/batch-linux/$name" && find . -type f | sort) \
                     <(cd "$scratch/batch-windows/$name" && find . -type f | sort))
    [[ -z "$extra" ]] || fail "$name: only on Windows: $extra"
  done
  [[ $continued -gt 0 ]] || fail "no example of the package runs Fortsetzung"
else
  log "no kovrane-batch in both builds: the runner is not compared"
fi

echo "windows_check: $tests_passed tests passed under wine; $compared files compared, $identical identical; $failures failures"
[[ $failures -eq 0 ]]
