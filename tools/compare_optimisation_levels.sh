#!/usr/bin/env bash
# Builds the result dump at -O0 and at -O2 -march=native and shows that both write
# the same logs and files, byte for byte.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for preset in O0 O2native; do
  cmake --preset "$preset" > /dev/null
  cmake --build --preset "$preset" -j "$jobs" > /dev/null
  case $preset in O0) name=O0 ;; O2native) name=O2marchnative ;; esac
  "build-$name/tests/result_dump" "$work/$name"
done
files=$(ls "$work/O0" | wc -l)
if diff -r "$work/O0" "$work/O2marchnative"; then
  echo "-O0 and -O2 -march=native: $files logs and files identical"
else
  echo "-O0 and -O2 -march=native differ" >&2
  exit 1
fi
