#!/bin/bash
# Starts the program on a virtual X screen, finds its window, checks its place and
# size, clicks "Beenden" and expects the program to end by itself with exit code 0.
#   tests/program_start_test.sh PROGRAM
set -uo pipefail

if [[ "${PROGRAM_START_INSIDE_XVFB:-}" != 1 ]]; then
    [[ $# -eq 1 && -x "$1" ]] || { echo "usage: $0 PROGRAM" >&2; exit 2; }
    export PROGRAM_START_INSIDE_XVFB=1
    exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
fi

fail() { echo "FAIL: $*" >&2; exit 1; }
# shellcheck source=support/program_window.sh
source "$(dirname "$0")/support/program_window.sh"

workdir=$(mktemp -d)
cd "$workdir" || fail "no working folder"
"$1" >"$workdir/output.txt" 2>&1 &
program=$!
cleanup() {
    kill "$program" 2>/dev/null && wait "$program" 2>/dev/null
    rm -rf "$workdir"
}
trap cleanup EXIT

wait_for_program_window "$program" "$workdir/output.txt"

# Without a window manager the client area sits at the screen origin.
eval "$(xdotool getwindowgeometry --shell "$window")"
[[ "$X,$Y" == "0,0" ]] || fail "window at $X,$Y instead of 0,0"
[[ "${WIDTH}x${HEIGHT}" == "695x606" ]] || fail "window is ${WIDTH}x${HEIGHT} instead of 695x606"
sleep 0.3

# "Beenden": dialog units 393,10 size 50x14, client pixels 590,16 to 665,39.
xdotool mousemove $((X + 627)) $((Y + 27)) click 1

for _ in $(seq 1 50); do
    if ! kill -0 "$program" 2>/dev/null; then
        wait "$program"
        status=$?
        [[ $status -eq 0 ]] || fail "exit code $status"
        echo "PASS: the program ended with exit code 0 after Beenden"
        exit 0
    fi
    sleep 0.1
done
fail "the program still runs 5 s after Beenden"
