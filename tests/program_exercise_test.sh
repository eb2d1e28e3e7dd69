#!/bin/bash
# Starts the program with an exercise file on its command line on a virtual X
# screen, clicks "Berechne" and expects the result file that kovrane-batch writes
# for the same file, byte for byte: the file was opened and its fields set. Both
# write it beside the exercise, not into their working folders.
#   tests/program_exercise_test.sh PROGRAM BATCH
set -uo pipefail

if [[ "${PROGRAM_EXERCISE_INSIDE_XVFB:-}" != 1 ]]; then
    [[ $# -eq 2 && -x "$1" && -x "$2" ]] || { echo "usage: $0 PROGRAM BATCH" >&2; exit 2; }
    export PROGRAM_EXERCISE_INSIDE_XVFB=1
    exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$(realpath "$1")" "$(realpath "$2")"
fi

fail() { echo "FAIL: $*" >&2; exit 1; }
# shellcheck source=support/program_window.sh
source "$(dirname "$0")/support/program_window.sh"

workdir=$(mktemp -d)
program=
cleanup() {
    [[ -n "$program" ]] && kill "$program" 2>/dev/null && wait "$program" 2>/dev/null
    rm -rf "$workdir"
}
trap cleanup EXIT
# The same exercise under a UTF-8 name and under a Latin-1 one (bytes that are no
# UTF-8): the dialog opens each name as the bytes it was given, as the runner does.
check_exercise() {
    local name=$1 dialog=$2 batch=$3
    rm -rf "$workdir/dialog" "$workdir/batch" "$workdir/uebung.txt"
    mkdir "$workdir/dialog" "$workdir/batch"
    cat > "$workdir/$name" <<'EXERCISE'
# y'' = y^3 - y*y' mit y = 1/(x+1)
DGL = y^3 - y*y'
Exakt = 1/(x+1)
X0 = 1
Xn = 2
Y0 = 0.5
Yn = 0.333333333333333
N = 12
Komma = 4
Ausgabe = uebung
EXERCISE

    (cd "$workdir/batch" && "$batch" "$workdir/$name" > /dev/null) || fail "kovrane-batch failed"
    [[ -s "$workdir/uebung.txt" ]] || fail "kovrane-batch wrote no uebung.txt beside the exercise"
    [[ -z "$(ls -A "$workdir/batch")" ]] || fail "kovrane-batch wrote into its working folder: $(ls -A "$workdir/batch")"
    mv "$workdir/uebung.txt" "$workdir/batch/uebung.txt"

    cd "$workdir/dialog" || fail "no working folder"
    "$dialog" "$workdir/$name" > "$workdir/output.txt" 2>&1 &
    program=$!
    wait_for_program_window "$program" "$workdir/output.txt"
    sleep 0.5

    # "Berechne": dialog units 393,27 size 50x14, client pixels 590,44 to 665,67.
    xdotool mousemove 627 55 click 1
    for _ in $(seq 1 50); do
        [[ -s "$workdir/uebung.txt" ]] && break
        sleep 0.1
    done
    [[ -s "$workdir/uebung.txt" ]] || fail "no uebung.txt beside the exercise after Berechne: $(ls -A "$workdir")"
    [[ -z "$(ls -A)" ]] || fail "the dialog wrote into its working folder: $(ls -A)"
    cmp -s "$workdir/uebung.txt" "$workdir/batch/uebung.txt" || fail "uebung.txt differs from kovrane-batch's"
    kill "$program" 2>/dev/null
    wait "$program" 2>/dev/null
    program=
    cd "$workdir" || fail "no folder"
}
check_exercise "übung 1.kovrane" "$@"
check_exercise $'\xfcbung 2.kovrane' "$@"
echo "PASS: the exercises on the command line (a UTF-8 and a Latin-1 name) were opened; Berechne wrote kovrane-batch's uebung.txt beside them"
