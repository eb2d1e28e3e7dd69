#!/usr/bin/env bash
# Cross-builds kovrane for 64-bit Windows with mingw-w64 and packs a portable zip
# and an installer. Qt, CLN and GiNaC are built from Debian's sources once into
# the cache folder (default /var/cache/kovrane-mingw); later runs reuse them and
# rebuild only the program.
#   tools/windows_build.sh [stage ...]   stages: packages qtbase cln ginac gtest program
#                                         (all of them, in this order, by default)
# Environment: KOVRANE_MINGW_CACHE (the cache folder), KOVRANE_MINGW_JOBS (default 6),
# KOVRANE_WINDOWS_BUILD (the program's build folder, default build-windows/).
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
cache=${KOVRANE_MINGW_CACHE:-/var/cache/kovrane-mingw}
jobs=${KOVRANE_MINGW_JOBS:-6}
prefix=$cache/prefix
toolchain=$repo/cmake/mingw-w64-x86_64.cmake
build=${KOVRANE_WINDOWS_BUILD:-$repo/build-windows}
export KOVRANE_MINGW_PREFIX=$prefix
mkdir -p "$cache/src" "$prefix"

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }
log() { printf '[windows_build %(%H:%M:%S)T] %s\n' -1 "$*"; }

install_packages() {
  bash "$repo/tools/install_packages.sh" --windows
  # The sources come from Debian's deb-src entries for the suites already in use.
  if ! apt-get indextargets --format '$(CREATED_BY)' 2>/dev/null | grep -q '^Sources$'; then
    log "adding deb-src entries for the configured suites"
    as_root python3 - <<'PY'
import glob, re
out = []
for path in glob.glob('/etc/apt/sources.list.d/*.sources'):
    for stanza in open(path).read().split('\n\n'):
        if re.search(r'^Types:.*\bdeb\b', stanza, re.M) and 'debian' in stanza and 'deb-src' not in stanza:
            out.append(re.sub(r'^Types:.*$', 'Types: deb-src', stanza.strip(), flags=re.M))
if out:
    open('/etc/apt/sources.list.d/kovrane-deb-src.sources', 'w').write('\n\n'.join(out) + '\n')
PY
    as_root apt-get update -qq
  fi
}

# Unpacks Debian's source package $1 into $cache/src once; prints its folder.
debian_source() {
  local package=$1 dir
  dir=$(find "$cache/src" -maxdepth 1 -type d -name "$package-[0-9]*" | head -1)
  if [ -z "$dir" ]; then
    (cd "$cache/src" && apt-get source -qq "$package" >/dev/null 2>&1) || return 1
    dir=$(find "$cache/src" -maxdepth 1 -type d -name "$package-[0-9]*" | head -1)
  fi
  [ -n "$dir" ] && echo "$dir"
}

apply_patches() {   # $1 source folder, $2 patch prefix in patches/
  local dir=$1 name=$2 patch
  for patch in "$repo"/patches/"$name"-*.patch; do
    [ -e "$patch" ] || continue
    if patch -d "$dir" -p1 -N --dry-run -s < "$patch" >/dev/null 2>&1; then
      patch -d "$dir" -p1 -N -s < "$patch"
      log "applied $(basename "$patch")"
    fi
  done
}

build_qtbase() {
  [ -e "$cache/qtbase.done" ] && return 0
  local src; src=$(debian_source qt6-base)
  log "building qtbase from $src (about 20 minutes)"
  rm -rf "$cache/build-qtbase"
  cmake -S "$src" -B "$cache/build-qtbase" -G Ninja -Wno-dev \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DBUILD_WITH_PCH=OFF \
    -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF \
    -DFEATURE_tabletevent=OFF -DFEATURE_opengl=ON -DFEATURE_zstd=OFF \
    -DFEATURE_system_zlib=OFF -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF \
    -DFEATURE_system_pcre2=OFF -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_freetype=OFF \
    -DFEATURE_system_doubleconversion=OFF -DFEATURE_system_libb2=OFF
  cmake --build "$cache/build-qtbase" -j "$jobs"
  cmake --install "$cache/build-qtbase" >/dev/null
  touch "$cache/qtbase.done"
}

# Runs a Windows program under the cache's own wine prefix, without wine's chatter.
run_wine() { WINEPREFIX=$cache/wine WINEDEBUG=-all wine "$@" 2>/dev/null; }

autotools_cross=(--host=x86_64-w64-mingw32 --prefix="$prefix" --disable-shared --enable-static
                 CC=x86_64-w64-mingw32-gcc-posix CXX=x86_64-w64-mingw32-g++-posix
                 "CXXFLAGS=-O2 -ffp-contract=off" "CFLAGS=-O2 -ffp-contract=off")

build_cln() {
  [ -e "$cache/cln.done" ] && return 0
  local src; src=$(debian_source cln)
  apply_patches "$src" cln
  log "building CLN from $src"
  rm -rf "$cache/build-cln"; mkdir -p "$cache/build-cln/include/cln"
  # configure cannot run the probe of integer sizes when cross-compiling and would
  # assume 32-bit pointers; run the probe under wine and hand configure its answer.
  x86_64-w64-mingw32-gcc-posix -DHAVE_LONGLONG -o "$cache/build-cln/intparam.exe" "$src/autoconf/intparam.c"
  run_wine "$cache/build-cln/intparam.exe" | tr -d '\r' > "$cache/build-cln/include/cln/intparam.h"
  grep -q '#define pointer_bitsize 64' "$cache/build-cln/include/cln/intparam.h"
  (cd "$cache/build-cln" && "$src/configure" -q "${autotools_cross[@]}" --without-gmp cl_cv_file_intparam_h=1)
  make -C "$cache/build-cln/src" -j "$jobs" -s
  make -C "$cache/build-cln/src" -s install
  make -C "$cache/build-cln" -s install-data-am   # the headers and cln.pc
  touch "$cache/cln.done"
}

build_ginac() {
  [ -e "$cache/ginac.done" ] && return 0
  local src; src=$(debian_source ginac)
  apply_patches "$src" ginac
  log "building GiNaC from $src"
  rm -rf "$cache/build-ginac"; mkdir -p "$cache/build-ginac"
  (cd "$cache/build-ginac" && PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig PKG_CONFIG_PATH= \
     "$src/configure" -q "${autotools_cross[@]}" --disable-excompiler)
  make -C "$cache/build-ginac/ginac" -j "$jobs" -s
  make -C "$cache/build-ginac/ginac" -s install
  make -C "$cache/build-ginac" -s install-pkgconfigDATA
  touch "$cache/ginac.done"
}

build_gtest() {
  [ -e "$cache/gtest.done" ] && return 0
  log "building GoogleTest from /usr/src/googletest"
  rm -rf "$cache/build-gtest"
  cmake -S /usr/src/googletest -B "$cache/build-gtest" -G Ninja -Wno-dev -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_GMOCK=OFF >/dev/null
  cmake --build "$cache/build-gtest" -j "$jobs" >/dev/null
  cmake --install "$cache/build-gtest" >/dev/null
  touch "$cache/gtest.done"
}

# The program, its Qt-free tests and the two packages, in build-windows/. The host's
# rcc would compress resources with zstd, which the cross-built Qt cannot read.
build_program() {
  log "building kovrane for Windows in $build"
  PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig PKG_CONFIG_PATH= PKG_CONFIG_SYSROOT_DIR= \
  cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_PREFIX_PATH="$prefix" -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DKOVRANE_QT_PREFIX="$prefix" -DCMAKE_AUTORCC_OPTIONS=--no-zstd >/dev/null
  cmake --build "$build" -j "$jobs"
  log "packing the zip and the installer"
  (cd "$build" && cpack -G ZIP >/dev/null && cpack -G NSIS >/dev/null)
  ls -1 "$build"/kovrane-*-win64.zip "$build"/kovrane-*-win64.exe
}

main() {
  local stages=("$@")
  [ ${#stages[@]} -gt 0 ] || stages=(packages qtbase cln ginac gtest program)
  local stage
  for stage in "${stages[@]}"; do
    case $stage in
      packages) install_packages ;;
      qtbase) build_qtbase ;;
      cln) build_cln ;;
      ginac) build_ginac ;;
      gtest) build_gtest ;;
      program) build_program ;;
      *) echo "unknown stage: $stage" >&2; exit 2 ;;
    esac
  done
}
main "$@"
