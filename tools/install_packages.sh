#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need, when they
# are missing. As root directly, otherwise through sudo.
#   --run-only     only what ./run.sh needs
#   --fresh-check  only what tools/fresh_machine_check.sh needs on the host
#   --windows      what tools/windows_build.sh and tools/windows_check.sh need
set -euo pipefail

packages=(build-essential dpkg-dev file cmake ninja-build pkg-config qt6-base-dev qt6-svg-dev libgl-dev libgtest-dev libgmock-dev
          libbenchmark-dev xvfb xauth xdotool x11-utils imagemagick gnuplot-nox locales fonts-dejavu-core fonts-liberation2
          xdg-utils libglib2.0-bin shared-mime-info desktop-file-utils groff-base qt6-translations-l10n clang libfuzzer-14-dev libclang-rt-14-dev libginac-dev python3)
if [ "${1:-}" = "--run-only" ]; then
  packages=(build-essential cmake ninja-build pkg-config qt6-base-dev qt6-svg-dev libgl-dev libgtest-dev libginac-dev
            fonts-dejavu-core fonts-liberation2 xdg-utils libglib2.0-bin qt6-translations-l10n)
elif [ "${1:-}" = "--fresh-check" ]; then
  # What tools/fresh_machine_check.sh needs on the host.
  packages=(debootstrap git xvfb xauth xdotool x11-utils imagemagick util-linux)
elif [ "${1:-}" = "--windows" ]; then
  # The mingw-w64 cross compilers, wine to run the results, NSIS for the installer,
  # and the host's Qt tools, which the cross-built Qt uses as its moc, rcc and uic.
  packages=(build-essential dpkg-dev cmake ninja-build pkg-config patch python3 zip unzip
            g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
            wine wine64 nsis qt6-base-dev qt6-base-dev-tools qt6-translations-l10n libgtest-dev
            xvfb xauth xdotool x11-utils imagemagick fonts-dejavu-core)
fi

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  as_root apt-get update -qq
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# A German locale, to show that no locale changes a number.
if [ -z "${1:-}" ] && ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  as_root sed -i 's/^# *\(de_DE.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' | as_root tee -a /etc/locale.gen > /dev/null
  as_root locale-gen > /dev/null
fi
