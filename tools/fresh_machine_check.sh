#!/usr/bin/env bash
# Tries the program as a new user would, on fresh Debian 12 roots, as root:
#
#   sudo tools/fresh_machine_check.sh [REF]     # REF: a commit of this repository, default HEAD
#
# 1. A Debian 12 root from debootstrap (minbase), kept as a tarball in the cache
#    folder and unpacked anew for every run. The commit REF is cloned into
#    /root/kovrane of the root.
# 2. There the README's run command, ./run.sh, installs, builds and starts the
#    program on an Xvfb of the host (its socket folder is bound into the root); the
#    window must appear, is saved as a screenshot and is ended with "Beenden".
# 3. Then the README's test command, ./test.sh, which must pass. Its packages are
#    installed first (its own first step, tools/install_packages.sh, run alone), so
#    that the tests themselves run without a network: in a network namespace of
#    their own their virtual X screens cannot meet the host's.
# 4. The Debian package is built there (cpack -G DEB), installed with
#    apt-get install ./kovrane_*.deb into a second fresh root, looked up on the PATH
#    and in the desktop menu, and started on the host's Xvfb like the run command.
# 5. In root 2, with xdg-utils installed as a desktop has it, xdg-open opens an
#    exercise file in the installed program, and Berechne writes its result.
#
# Apt in the roots uses the host's package sources, the host's apt settings for
# fetching (the files of /etc/apt/apt.conf.d that set Acquire options and run no
# hooks), its trusted keys and its /etc/resolv.conf.
#
# Mounts (proc, sys, dev, dev/pts, dev/shm, tmp/.X11-unix) are made only inside the
# roots and undone on every exit. Output: WORK (default build-fresh/ of this
# repository) holds the logs, the screenshots, the package and, after a failure,
# the roots.
#
# Settings (environment):
#   FRESH_CACHE=DIR     the base tarball (default /var/cache/kovrane-fresh-root)
#   FRESH_REFRESH=1     build the base tarball again
#   FRESH_WORK=DIR      the work folder (default build-fresh/ of this repository)
#   FRESH_CPUS=LIST     run the commands in the roots on these CPUs only (taskset -c)
#   FRESH_KEEP=1        keep the roots after a run that passed
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
ref=${1:-HEAD}
suite=bookworm
arch=$(dpkg --print-architecture)
cache=${FRESH_CACHE:-/var/cache/kovrane-fresh-root}
work=${FRESH_WORK:-$here/build-fresh}
base=$cache/$suite-minbase-$arch.tar
root1=$work/root-commands
root2=$work/root-package
logs=$work/logs
path=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin

if [[ $EUID -ne 0 ]]; then
  echo "fresh_machine_check.sh needs root (debootstrap, chroot, mounts): sudo $0 $*" >&2
  exit 1
fi

say() { echo; echo "== $*"; }
fail() { echo "FAIL: $*" >&2; exit 1; }

# Tools on the host: debootstrap, the virtual X screen and its tools.
bash "$here/tools/install_packages.sh" --fresh-check

commit=$(git -C "$here" rev-parse --verify "$ref^{commit}") || fail "no commit $ref in $here"
mkdir -p "$cache" "$work"
work=$(cd "$work" && pwd -P)
root1=$work/root-commands
root2=$work/root-package
logs=$work/logs

# Mount points under a folder, deepest first.
mounts_under() {
  local folder=$1
  awk -v prefix="$folder/" '{ gsub(/\\040/, " ", $5); if (index($5 "/", prefix) == 1) print $5 }' \
      /proc/self/mountinfo | sort -r
}

# Processes whose root directory lies in a folder (started in one of the roots).
processes_in() {
  local folder=$1 pid link
  for pid in /proc/[0-9]*; do
    link=$(readlink "$pid/root" 2>/dev/null) || continue
    [[ "$link/" == "$folder/"* ]] && echo "${pid#/proc/}"
  done
  return 0
}

unmount_all() {
  local folder=$1 point pid
  for pid in $(processes_in "$folder"); do kill "$pid" 2>/dev/null || true; done
  sleep 0.5
  for pid in $(processes_in "$folder"); do kill -9 "$pid" 2>/dev/null || true; done
  for point in $(mounts_under "$folder"); do
    umount "$point" 2>/dev/null || umount -l "$point" || echo "could not unmount $point" >&2
  done
}

# Removes a root, but never while anything is mounted in it: a bind mount of /dev
# or of the host's X sockets would be emptied too.
remove_root() {
  local folder=$1
  [[ -e "$folder" ]] || return 0
  [[ -z "$(mounts_under "$folder")" ]] || fail "still mounted under $folder: $(mounts_under "$folder" | tr '\n' ' ')"
  rm -rf --one-file-system "$folder"
}

xvfb_pid=
program_pid=
cleanup() {
  local status=$?
  [[ -n "$program_pid" ]] && kill "$program_pid" 2>/dev/null
  unmount_all "$root1"
  unmount_all "$root2"
  [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  if [[ $status -ne 0 ]]; then
    echo "FAILED (exit status $status); the roots stay in $work for a look, the logs in $logs" >&2
  fi
  return $status
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# The host's mirror for the suite, as its apt resolves it (sources.list or .sources).
mirror=$(apt-get indextargets --format '$(REPO_URI) $(CODENAME)' 'Identifier: Packages' 2>/dev/null |
         awk -v suite="$suite" '$2 == suite { print $1; exit }')
if [[ -z "$mirror" ]]; then
  apt-get update -qq
  mirror=$(apt-get indextargets --format '$(REPO_URI) $(CODENAME)' 'Identifier: Packages' 2>/dev/null |
           awk -v suite="$suite" '$2 == suite { print $1; exit }')
fi
[[ -n "$mirror" ]] || fail "the host's apt knows no package source for $suite"

# The host's proxy for apt, if it has one, also for debootstrap.
eval "$(apt-config shell http_proxy Acquire::http::Proxy https_proxy Acquire::https::Proxy)"
[[ -n "${http_proxy:-}" ]] && export http_proxy
[[ -n "${https_proxy:-}" ]] && export https_proxy

if [[ ! -f "$base" || "${FRESH_REFRESH:-}" == 1 ]]; then
  say "A fresh $suite root with debootstrap (minbase), cached as $base"
  fresh=$cache/debootstrap.tmp
  remove_root "$fresh"
  include=()
  [[ "$mirror" == https:* ]] && include=(--include=ca-certificates)
  debootstrap --variant=minbase "${include[@]}" "$suite" "$fresh" "$mirror" > "$cache/debootstrap.log" 2>&1 ||
    { tail -n 30 "$cache/debootstrap.log"; fail "debootstrap failed (log: $cache/debootstrap.log)"; }
  tar -C "$fresh" --numeric-owner -cf "$base.tmp" .
  mv "$base.tmp" "$base"
  remove_root "$fresh"
else
  say "The cached $suite root: $base"
fi

# A new root from the base, with the host's way to the package mirror.
unpack_root() {
  local root=$1 file
  remove_root "$root"
  mkdir -p "$root"
  tar -C "$root" --numeric-owner -xpf "$base"
  rm -f "$root"/etc/apt/sources.list
  rm -rf "$root"/etc/apt/sources.list.d
  mkdir -p "$root"/etc/apt/sources.list.d "$root"/etc/apt/apt.conf.d "$root"/etc/apt/trusted.gpg.d "$root"/etc/apt/keyrings
  [[ -f /etc/apt/sources.list ]] && cp /etc/apt/sources.list "$root"/etc/apt/
  cp -a /etc/apt/sources.list.d/. "$root"/etc/apt/sources.list.d/
  [[ -f /etc/apt/apt.conf ]] && cp /etc/apt/apt.conf "$root"/etc/apt/
  for file in /etc/apt/apt.conf.d/*; do
    [[ -f "$file" ]] || continue
    if grep -q 'Acquire' "$file" && ! grep -qiE 'Invoke|Pre-Install-Pkgs' "$file"; then
      cp "$file" "$root"/etc/apt/apt.conf.d/
    fi
  done
  cp -a /etc/apt/trusted.gpg.d/. "$root"/etc/apt/trusted.gpg.d/
  cp -a /etc/apt/keyrings/. "$root"/etc/apt/keyrings/ 2>/dev/null || true
  cp -L /etc/resolv.conf "$root"/etc/resolv.conf
  # No package starts a service in the root.
  printf '#!/bin/sh\nexit 101\n' > "$root"/usr/sbin/policy-rc.d
  chmod 755 "$root"/usr/sbin/policy-rc.d
}

mount_root() {
  local root=$1
  mount -t proc proc "$root/proc"
  mount -t sysfs sysfs "$root/sys"
  mount --bind /dev "$root/dev"
  mount --make-private "$root/dev"
  mount --bind /dev/pts "$root/dev/pts"
  mount --make-private "$root/dev/pts"
  mount -t tmpfs -o mode=1777 tmpfs "$root/dev/shm"
}

# The host's X socket folder inside a root, for as long as a program of the root
# shows its window on the host's Xvfb.
share_x() {
  local root=$1
  mkdir -p "$root/tmp/.X11-unix"
  chmod 1777 "$root/tmp/.X11-unix"
  mount --bind /tmp/.X11-unix "$root/tmp/.X11-unix"
  mount --make-private "$root/tmp/.X11-unix"
}
unshare_x() { umount "$1/tmp/.X11-unix"; }

# Runs a command in a root as a fresh login would have it: a clean environment.
in_root() {
  local root=$1
  shift
  local cpus=()
  [[ -n "${FRESH_CPUS:-}" ]] && cpus=(taskset -c "$FRESH_CPUS")
  "${cpus[@]}" chroot "$root" /usr/bin/env -i HOME=/root PATH="$path" TERM=dumb ${DISPLAY:+DISPLAY=$DISPLAY} "$@"
}

# Waits for the dialog on the host's Xvfb while `program_pid` runs; saves the
# screen to $1, clicks "Beenden" and expects the program to end with status 0.
# A third argument names a command that gets the window before "Beenden".
expect_window_and_end_it() {
  local shot=$1 timeout=$2 window= waited=0
  while [[ -z "$window" ]]; do
    kill -0 "$program_pid" 2>/dev/null || { wait "$program_pid"; fail "the program ended (status $?) before its window appeared"; }
    (( waited < timeout )) || fail "no window within $timeout s"
    sleep 2
    waited=$((waited + 2))
    window=$(xdotool search --onlyvisible --name "ZEF Praktikum" 2>/dev/null | head -n 1 || true)
  done
  sleep 1
  eval "$(xdotool getwindowgeometry --shell "$window")"
  echo "window $window: ${WIDTH}x${HEIGHT} at $X,$Y after about $waited s"
  import -window root "$shot"
  echo "screenshot: $shot"
  # What to do in the window before it ends, if anything (a command's name).
  [[ -z "${3:-}" ]] || "$3" "$window"
  # "Beenden": dialog units 393,10 size 50x14, client pixels 590,16 to 665,39.
  xdotool mousemove $((X + 627)) $((Y + 27)) click 1
  local i
  for i in $(seq 1 100); do
    if ! kill -0 "$program_pid" 2>/dev/null; then
      local status=0
      wait "$program_pid" || status=$?
      program_pid=
      [[ $status -eq 0 ]] || fail "the program ended with status $status after Beenden"
      echo "the program ended with status 0 after Beenden"
      return 0
    fi
    sleep 0.1
  done
  fail "the program still runs 10 s after Beenden"
}

remove_root "$root1"
remove_root "$root2"
rm -rf "$logs"
mkdir -p "$logs"
rm -f "$work"/*.png "$work"/kovrane_*.deb

say "The host's Xvfb"
# Xvfb takes the first free display number and writes it to fd 3.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3> "$logs/xvfb.display" > "$logs/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 1 100); do
  grep -q '^[0-9][0-9]*$' "$logs/xvfb.display" 2>/dev/null && break
  kill -0 "$xvfb_pid" 2>/dev/null || fail "Xvfb did not start: $(cat "$logs/xvfb.log")"
  sleep 0.1
done
grep -q '^[0-9][0-9]*$' "$logs/xvfb.display" || fail "Xvfb named no display"
export DISPLAY=:$(cat "$logs/xvfb.display")
echo "DISPLAY=$DISPLAY"

say "Root 1: $root1, commit $commit"
unpack_root "$root1"
git clone -q --no-hardlinks --no-checkout "$here" "$root1/root/kovrane"
git -C "$root1/root/kovrane" checkout -q --detach "$commit"
git -C "$root1/root/kovrane" log -1 --format='%h %s'
mount_root "$root1"

say "The README's run command in root 1: ./run.sh (installs, builds, starts the program)"
share_x "$root1"
in_root "$root1" bash -c 'cd /root/kovrane && ./run.sh' > >(tee "$logs/run-command.log") 2>&1 &
program_pid=$!
expect_window_and_end_it "$work/run-command.png" 3600
unshare_x "$root1"
echo "PASS: ./run.sh installed, built and started the program; Beenden ended it"

say "The README's test command in root 1: ./test.sh"
in_root "$root1" bash -c 'cd /root/kovrane && bash tools/install_packages.sh' 2>&1 | tee "$logs/test-packages.log"
cpus=()
[[ -n "${FRESH_CPUS:-}" ]] && cpus=(taskset -c "$FRESH_CPUS")
"${cpus[@]}" unshare --net chroot "$root1" /usr/bin/env -i HOME=/root PATH="$path" TERM=dumb \
  bash -c 'cd /root/kovrane && ./test.sh' 2>&1 | tee "$logs/test-command.log"
echo "PASS: ./test.sh passed"

say "The Debian package, built in root 1"
in_root "$root1" bash -c 'cd /root/kovrane/build && cpack -G DEB' 2>&1 | tee "$logs/package-build.log"
debs=("$root1"/root/kovrane/build/kovrane_*.deb)
[[ ${#debs[@]} -eq 1 && -f "${debs[0]}" ]] || fail "cpack made no kovrane_*.deb"
cp "${debs[0]}" "$work/"
deb=$(basename "${debs[0]}")
dpkg-deb -I "$work/$deb"
unmount_all "$root1"

say "Root 2: $root2, apt-get install ./$deb"
unpack_root "$root2"
cp "$work/$deb" "$root2/root/"
mount_root "$root2"
in_root "$root2" bash -c "cd /root && apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -q ./$deb" \
  2>&1 | tee "$logs/package-install.log"
found=$(in_root "$root2" bash -c 'command -v kovrane') || fail "kovrane is not on the PATH"
echo "on the PATH: $found"
entry=$root2/usr/share/applications/kovrane.desktop
[[ -f "$entry" ]] || fail "no menu entry $entry"
grep -qx 'Exec=kovrane %f' "$entry" && grep -qx 'Icon=kovrane' "$entry" && grep -q '^Categories=.' "$entry" &&
  grep -qx 'MimeType=application/x-kovrane-aufgabe;' "$entry" ||
  fail "the menu entry does not start kovrane with its icon for exercise files: $(cat "$entry")"
[[ -f "$root2/usr/share/mime/packages/kovrane.xml" ]] || fail "no file type for exercise files"
[[ -f "$root2/usr/share/icons/hicolor/32x32/apps/kovrane.png" ]] || fail "no icon in the hicolor theme"
echo "menu entry: /usr/share/applications/kovrane.desktop ($(grep '^Categories=' "$entry"))"

say "The installed program in root 2, started from the PATH"
share_x "$root2"
in_root "$root2" bash -c 'cd "$(mktemp -d)" && exec kovrane' > >(tee "$logs/installed-program.log") 2>&1 &
program_pid=$!
expect_window_and_end_it "$work/installed-program.png" 120
echo "PASS: the installed package started; Beenden ended it"

# A double click on an exercise in a file manager: xdg-open (suggested by the
# package, installed here as a desktop has it) finds the exercise type and the
# menu entry for it, and starts the program with the file, whose fields it sets:
# Berechne then writes the exercise's result file beside it.
say "An exercise opened through xdg-open in root 2"
in_root "$root2" bash -c 'DEBIAN_FRONTEND=noninteractive apt-get install -y -q xdg-utils desktop-file-utils' \
  2>&1 | tee "$logs/xdg-utils-install.log"
mkdir -p "$root2/root/aufgabe"
printf '%s\n' "DGL = y^3 - y*y'" "Exakt = 1/(x+1)" "X0 = 1" "Xn = 2" "Y0 = 0.5" "Yn = 1/3" "N = 12" \
  "Ausgabe = doppelklick" > "$root2/root/aufgabe/uebung.kovrane"
type=$(in_root "$root2" xdg-mime query filetype /root/aufgabe/uebung.kovrane) || true
handler=$(in_root "$root2" xdg-mime query default application/x-kovrane-aufgabe) || true
echo "xdg-mime: type '$type', handler '$handler'"
[[ "$type" == application/x-kovrane-aufgabe && "$handler" == kovrane.desktop ]] ||
  fail "xdg-open does not know exercise files as kovrane's"
click_berechne_and_wait_for_the_file() {
  # "Berechne": dialog units 393,27 size 50x14, client pixels 590,44 to 665,67.
  eval "$(xdotool getwindowgeometry --shell "$1")"
  xdotool mousemove $((X + 627)) $((Y + 55)) click 1
  local i
  for i in $(seq 1 100); do
    [[ -s "$root2/root/aufgabe/doppelklick.txt" ]] && { echo "Berechne wrote doppelklick.txt"; return 0; }
    sleep 0.1
  done
  fail "the exercise opened by xdg-open wrote no doppelklick.txt"
}
in_root "$root2" bash -c 'cd /root/aufgabe && exec xdg-open /root/aufgabe/uebung.kovrane' \
  > >(tee "$logs/xdg-open.log") 2>&1 &
program_pid=$!
expect_window_and_end_it "$work/xdg-open-exercise.png" 120 click_berechne_and_wait_for_the_file
unshare_x "$root2"
unmount_all "$root2"
echo "PASS: xdg-open opened an exercise in the installed program"

if [[ "${FRESH_KEEP:-}" != 1 ]]; then
  remove_root "$root1"
  remove_root "$root2"
fi
say "All passed: ./run.sh and ./test.sh on a fresh $suite root, the package installed and started, an exercise opened through xdg-open."
echo "Screenshots: $work/run-command.png $work/installed-program.png; package: $work/$deb; logs: $logs"
