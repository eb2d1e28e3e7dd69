#!/usr/bin/env bash
# gnuplot draws the script and the three files that the program wrote, for the
# default base, for a base with a blank, a quote, a backslash and a backquote, and
# for relative bases that begin with what gnuplot reads as a command ('<'), a data
# block ('$') or the home folder ("~/"); nothing in a name runs as a command.
set -euo pipefail
writer=$1
command -v gnuplot > /dev/null || { echo "gnuplot is not installed"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

check_base() {
  local base=$1
  "$writer" "$base" > log.txt
  for ending in _1.txt _2.txt _3.txt _skript.plt; do
    [ -s "$base$ending" ] || { echo "missing: $base$ending"; exit 1; }
  done
  grep -qF "GNUPlot Skript in $base" log.txt || { echo "no script message for $base"; exit 1; }
  rm -f picture.png
  # gnuplot's own command line takes a script name that begins with '<' for a
  # command as well, so the script is named with "./" before it.
  gnuplot -e "set terminal png size 800,600; set output 'picture.png'" "./$base""_skript.plt" 2> gnuplot.err || {
    echo "gnuplot failed for base [$base]:"; cat gnuplot.err; exit 1; }
  if grep -qi "warning\|error\|cannot\|no data" gnuplot.err; then
    echo "gnuplot complained for base [$base]:"; cat gnuplot.err; exit 1
  fi
  [ -s picture.png ] || { echo "no picture for base [$base]"; exit 1; }
  [ "$(head -c 4 picture.png | od -An -c | tr -d ' ')" = "211PNG" ] || { echo "not a PNG"; exit 1; }
  echo "gnuplot drew the script for base [$base]"
}

check_base 'd:\kovrane'
check_base "it's a \\ \`touch RAN\`"
check_base '<touch RAN;true '
check_base '<Messung>'
check_base ' <touch RAN;true '
check_base '$daten'
mkdir '~'
HOME=$work/nowhere check_base '~/heim'
if [ -e RAN ]; then echo "a command in the output base ran"; exit 1; fi
echo "no command in the names ran"
