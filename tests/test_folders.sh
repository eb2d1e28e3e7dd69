#!/usr/bin/env bash
# The folders a test program runs in: an empty working folder, an empty folder for
# temporary files (open to all, as /tmp is, for the tests that run a child as
# another user) and a runtime folder for Qt, which is not the tests' to clean.
#   test_folders.sh make FOLDER    # FOLDER/work, FOLDER/tmp and FOLDER/runtime, empty
#   test_folders.sh check FOLDER   # fails when FOLDER/work or FOLDER/tmp holds anything
set -u
folder=$2
case $1 in
  make)
    mkdir -p "$folder/work" "$folder/tmp" "$folder/runtime"
    find "$folder/work" "$folder/tmp" -mindepth 1 -delete
    chmod 755 "$folder" "$folder/work"
    chmod 1777 "$folder/tmp"
    chmod 700 "$folder/runtime"
    ;;
  check)
    left=0
    for part in work tmp; do
      if [ -n "$(ls -A "$folder/$part")" ]; then
        echo "left in $folder/$part:"
        ls -A "$folder/$part"
        left=1
      fi
    done
    [ $left -eq 0 ] && echo "$folder: left as it was found"
    exit $left
    ;;
esac
