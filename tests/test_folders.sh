#!/usr/bin/env bash
# The folders a test program runs in: an empty working folder, an empty folder for
# temporary files (open to all, as /tmp is, for the tests that run a child as
# another user; it lies in the system's temporary folder, so that such a user can
# reach it wherever the checkout is) and a runtime folder for Qt, which is not the
# tests' to clean.
#   test_folders.sh make FOLDER TEMP    # FOLDER/work, TEMP and FOLDER/runtime, empty
#   test_folders.sh check FOLDER TEMP   # fails when FOLDER/work or TEMP holds anything
set -u
folder=$2
temp=$3
case $1 in
  make)
    mkdir -p "$folder/work" "$temp" "$folder/runtime"
    find "$folder/work" "$temp" -mindepth 1 -delete
    chmod 755 "$folder" "$folder/work" "$(dirname "$temp")"
    chmod 1777 "$temp"
    chmod 700 "$folder/runtime"
    ;;
  check)
    left=0
    for part in "$folder/work" "$temp"; do
      if [ -n "$(ls -A "$part")" ]; then
        echo "left in $part:"
        ls -A "$part"
        left=1
      fi
    done
    [ $left -eq 0 ] && echo "$folder and $temp: left as they were found"
    exit $left
    ;;
esac
