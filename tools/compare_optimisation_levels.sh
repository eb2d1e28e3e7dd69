#!/usr/bin/env bash
# Builds the result dump at -O0 and at -O2 -march=native and shows that both write
# the same logs and files, byte for byte.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for level in "-O0" "-O2 -march=native"; do
  name=$(echo "$level" | tr -cd 'A-Za-z0-9')
  cmake -S . -B "build-$name" -G Ninja -DCMAKE_BUILD_TYPE=None -DCMAKE_CXX_FLAGS="$level" \
        -DSOLVER_BUILD_QT=OFF > /dev/null
  cmake --build "build-$name" -j "$jobs" --target result_dump > /dev/null
  "build-$name/tests/result_dump" "$work/$name"
done
files=$(ls "$work/O0" | wc -l)
if diff -r "$work/O0" "$work/O2marchnative"; then
  echo "-O0 and -O2 -march=native: $files logs and files identical"
else
  echo "-O0 and -O2 -march=native differ" >&2
  exit 1
fi
