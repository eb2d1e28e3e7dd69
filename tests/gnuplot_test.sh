#!/usr/bin/env bash
# gnuplot draws the script and the three files that the program wrote, run on the
# script by the name the log gives, for the default base, for a base with a blank,
# a quote, a backslash and a backquote, and for relative bases that begin with
# what gnuplot reads as a command ('<'), a data block ('$'), the home folder ("~/")
# or an option ('-'); nothing in a name runs as a command, every data file is read.
# Bases that gnuplot cannot read as quoted names are refused, with no script.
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
  local script
  script=$(tr -d '\r' < log.txt | sed -n 's/^-->GNUPlot Skript in \(.*\) gespeichert$/\1/p')
  [ -n "$script" ] || { echo "no script message for $base"; exit 1; }
  [ "$script" -ef "$base""_skript.plt" ] || { echo "the log names [$script], not the script of [$base]"; exit 1; }
  rm -f picture.png
  gnuplot -e "set terminal png size 800,600; set output 'picture.png'" "$script" 2> gnuplot.err || {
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
check_base '-p'
check_base '|touch RAN'
check_base "ende'"

refused_base() {
  local base=$1
  if "$writer" "$base" > log.txt 2> message.txt; then echo "base [$base] not refused"; exit 1; fi
  grep -qF "es wurde kein Skript geschrieben" message.txt || { echo "no refusal for [$base]"; cat message.txt; exit 1; }
  [ ! -e "$base""_skript.plt" ] || { echo "a script for [$base]"; exit 1; }
  echo "the base [$base] was refused"
}
refused_base "'anfang"
refused_base "a''b"
refused_base "<touch RAN;''"
if [ -e RAN ]; then echo "a command in the output base ran"; exit 1; fi
echo "no command in the names ran"
