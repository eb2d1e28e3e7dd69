#!/bin/bash
# Takes a screenshot of the program on a virtual X screen (1024x768 unless -g
# says otherwise; no window manager, so the dialog's client area sits at the
# screen origin).
#
#   tools/screenshot.sh [-o OUT.png] [-C WORKDIR] [-g WIDTHxHEIGHT] [BINARY] [ACTION ...]
#
# BINARY defaults to build/app/kovrane. The program runs in WORKDIR (default: a new
# temporary folder, so that its result files land there). Each ACTION is done in
# order after the window appears, then the screen is saved:
#   X,Y          left click at screen pixel X,Y
#   key:NAME     a key (xdotool names: Return, Escape, Tab, ctrl+c ...)
#   type:TEXT    type TEXT into the focused control
#   sleep:SEC    wait
#   size:W,H     resize the window to W x H pixels (as maximising it would; there
#                is no window manager to do it)
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out=out.png
workdir=
geometry=1024x768

if [[ "${SCREENSHOT_INSIDE_XVFB:-}" != 1 ]]; then
    while getopts "o:C:g:" option; do
        case $option in
            o) out=$OPTARG ;;
            C) workdir=$OPTARG ;;
            g) geometry=$OPTARG ;;
            *) sed -n '2,17p' "$0"; exit 2 ;;
        esac
    done
    shift $((OPTIND - 1))
    binary=$here/build/app/kovrane
    if [[ $# -gt 0 && "$1" != *,* && "$1" != *:* ]]; then
        binary=$1
        shift
    fi
    [[ -x "$binary" ]] || { echo "no program at $binary" >&2; exit 1; }
    binary=$(cd "$(dirname "$binary")" && pwd)/$(basename "$binary")
    [[ "$out" = /* ]] || out=$PWD/$out
    if [[ -z "$workdir" ]]; then
        workdir=$(mktemp -d)
    fi
    export SCREENSHOT_INSIDE_XVFB=1 SCREENSHOT_BINARY=$binary SCREENSHOT_OUT=$out SCREENSHOT_WORKDIR=$workdir
    exec xvfb-run -a -s "-screen 0 ${geometry}x24" "$0" "$@"
fi

# Inside the virtual screen.
cd "$SCREENSHOT_WORKDIR"
"$SCREENSHOT_BINARY" &
program=$!
trap 'kill "$program" 2>/dev/null || true; wait "$program" 2>/dev/null || true' EXIT

window=
for _ in $(seq 1 100); do
    window=$(xdotool search --onlyvisible --name "ZEF Praktikum" 2>/dev/null | head -n 1 || true)
    [[ -n "$window" ]] && break
    kill -0 "$program" 2>/dev/null || { echo "the program ended before its window appeared" >&2; exit 1; }
    sleep 0.1
done
[[ -n "$window" ]] || { echo "no window appeared" >&2; exit 1; }
sleep 0.5

for action in "$@"; do
    case $action in
        key:*) xdotool key --clearmodifiers "${action#key:}" ;;
        type:*) xdotool type --delay 20 "${action#type:}" ;;
        sleep:*) sleep "${action#sleep:}" ;;
        size:*) size=${action#size:}; xdotool windowsize "$window" "${size%,*}" "${size#*,}" ;;
        *,*) xdotool mousemove "${action%,*}" "${action#*,}" click 1 ;;
        *) echo "unknown action $action" >&2; exit 2 ;;
    esac
    sleep 0.3
done

import -window root "$SCREENSHOT_OUT"
echo "$SCREENSHOT_OUT"
