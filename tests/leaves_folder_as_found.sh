#!/usr/bin/env bash
# Runs a test program from an empty working folder, with an empty folder for
# temporary files, and fails when it leaves anything in either: a test writes only
# into a scratch folder of its own and removes it.
#   leaves_folder_as_found.sh PROGRAM [ARGUMENT ...]
set -u
work=$(mktemp -d)
temp=$(mktemp -d)
runtime=$(mktemp -d)  # Qt's runtime folder, which is not the test's to clean
trap 'rm -rf "$work" "$temp" "$runtime"' EXIT
# Open to the tests that run a child under another user, the temporary folder as
# /tmp is.
chmod 755 "$work"
chmod 1777 "$temp"
(cd "$work" && TMPDIR=$temp XDG_RUNTIME_DIR=$runtime "$@" > "$temp.out" 2>&1)
status=$?
if [ $status -ne 0 ]; then
  tail -n 40 "$temp.out"
  rm -f "$temp.out"
  echo "$1 failed with status $status"
  exit 1
fi
rm -f "$temp.out"
left=0
for folder in "$work" "$temp"; do
  if [ -n "$(ls -A "$folder")" ]; then
    echo "left in $folder:"
    ls -A "$folder"
    left=1
  fi
done
[ $left -eq 0 ] && echo "$1 left its folders as it found them"
exit $left
