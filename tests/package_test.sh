#!/bin/bash
# Builds the Debian package with CPack and checks what it holds: the program for the
# PATH, the menu entry that starts it, its icon, and dependencies that name the Qt
# libraries (from dpkg-shlibdeps) and the font the dialog asks for.
#   tests/package_test.sh CPACK CPACK_CONFIG WORKDIR
set -uo pipefail

fail() { echo "FAIL: $*" >&2; exit 1; }
[[ $# -eq 3 ]] || { echo "usage: $0 CPACK CPACK_CONFIG WORKDIR" >&2; exit 2; }
cpack=$1 config=$2 work=$3

rm -rf "$work"
mkdir -p "$work"
"$cpack" -G DEB --config "$config" -B "$work" > "$work/cpack.log" 2>&1 || fail "cpack failed: $(tail -n 20 "$work/cpack.log")"
debs=("$work"/kovrane_*.deb)
[[ ${#debs[@]} -eq 1 && -f "${debs[0]}" ]] || fail "expected one kovrane_*.deb in $work, found: ${debs[*]}"
deb=${debs[0]}

contents=$(dpkg-deb -c "$deb") || fail "dpkg-deb cannot list $deb"
for program in kovrane kovrane-batch; do
    grep -qE "^-rwxr-xr-x .* \./usr/bin/$program\$" <<<"$contents" || fail "no executable ./usr/bin/$program in: $contents"
done
for path in ./usr/share/applications/kovrane.desktop ./usr/share/icons/hicolor/32x32/apps/kovrane.png; do
    grep -qE "^-.* ${path//./\\.}\$" <<<"$contents" || fail "no $path in: $contents"
done

[[ "$(dpkg-deb -f "$deb" Package)" == kovrane ]] || fail "package name $(dpkg-deb -f "$deb" Package)"
depends=$(dpkg-deb -f "$deb" Depends)
for dependency in fonts-liberation2 qt6-translations-l10n xdg-utils libqt6widgets6 libqt6gui6 libc6; do
    grep -qE "(^|, )$dependency( |,|$)" <<<"$depends" || fail "Depends lacks $dependency: $depends"
done

# The menu entry starts the program from the PATH with the installed icon.
entry=$(dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/applications/kovrane.desktop) || fail "no menu entry"
for line in '[Desktop Entry]' 'Type=Application' 'Name=kovrane' 'Exec=kovrane' 'Icon=kovrane' 'Terminal=false'; do
    grep -qxF "$line" <<<"$entry" || fail "the menu entry lacks '$line'"
done
grep -qE '^Categories=([A-Za-z]+;)+$' <<<"$entry" || fail "the menu entry has no Categories"
signature=$(dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/icons/hicolor/32x32/apps/kovrane.png | head -c 4 | od -An -tx1 | tr -d ' \n')
[[ "$signature" == 89504e47 ]] || fail "the icon is no PNG (starts with $signature)"

echo "PASS: $(basename "$deb"): program, menu entry and icon; Depends: $depends"
