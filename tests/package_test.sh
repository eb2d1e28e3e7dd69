#!/bin/bash
# Builds the Debian package with CPack and checks what it holds: the programs for the
# PATH, the menu entry that starts it and opens exercise files, the file type, the
# icons, the documentation with its examples, the manual page, a description in
# German alone, and dependencies that name the Qt libraries (from dpkg-shlibdeps)
# and the font the dialog asks for but pull in no terminal emulator.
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
for dependency in fonts-liberation2 qt6-translations-l10n libglib2.0-bin libqt6widgets6 libqt6gui6 libc6; do
    grep -qE "(^|, )$dependency( |,|$)" <<<"$depends" || fail "Depends lacks $dependency: $depends"
done

root=$work/root
dpkg-deb -x "$deb" "$root" || fail "dpkg-deb cannot unpack $deb"
share=$root/usr/share

# The menu entry: German texts that say what the program does, the file type, and
# the program from the PATH with the file it is given.
entry=$share/applications/kovrane.desktop
[[ -f $entry ]] || fail "no menu entry"
for line in '[Desktop Entry]' 'Type=Application' 'Name=Randwertaufgaben (kovrane)' 'Exec=kovrane %f' 'Icon=kovrane' \
            'Terminal=false' 'MimeType=application/x-kovrane-aufgabe;'; do
    grep -qxF "$line" "$entry" || fail "the menu entry lacks '$line'"
done
for key in GenericName Comment Keywords; do
    value=$(sed -n "s/^$key=//p" "$entry")
    [[ ${#value} -ge 20 && "$value" != *Quarnholt* ]] || fail "the menu entry's $key says too little: '$value'"
done
grep -q '^Comment=.*Randbedingungen.*Newton' "$entry" || fail "the menu entry's Comment does not say what the program does"
grep -qE '^Categories=([A-Za-z]+;)+$' "$entry" || fail "the menu entry has no Categories"
desktop-file-validate "$entry" || fail "desktop-file-validate refuses the menu entry"

# The file type: the desktop's database built from the package's files takes a
# *.kovrane file for application/x-kovrane-aufgabe, chooses the menu entry for it,
# and GLib's opener (a file manager's double click) runs the program with the file.
[[ -f $share/mime/packages/kovrane.xml ]] || fail "no file type in mime/packages"
update-mime-database "$share/mime" > "$work/mime.log" 2>&1 || fail "update-mime-database refuses the file type: $(cat "$work/mime.log")"
update-desktop-database "$share/applications" || fail "update-desktop-database refuses the menu entry"
mkdir -p "$work/home/data" "$work/home/config" "$work/bin" "$work/run"
printf '#!/bin/sh\necho "$@" > "%s"\n' "$work/opened" > "$work/bin/kovrane"
chmod +x "$work/bin/kovrane"
exercise=$work/run/aufgabe.kovrane
printf 'N = 10\n' > "$exercise"
desktop_env=(env -i HOME="$work/home" PATH="$work/bin:/usr/bin:/bin" XDG_DATA_HOME="$work/home/data"
             XDG_CONFIG_HOME="$work/home/config" XDG_CONFIG_DIRS="$work/home/config" XDG_DATA_DIRS="$share:/usr/share")
type=$("${desktop_env[@]}" gio info -a standard::content-type "$exercise" | sed -n 's/^ *standard::content-type: //p')
[[ "$type" == application/x-kovrane-aufgabe ]] || fail "a .kovrane file is taken for '$type'"
handlers=$("${desktop_env[@]}" gio mime application/x-kovrane-aufgabe)
grep -q '^Default application for .*: kovrane.desktop$' <<<"$handlers" || fail "the desktop does not choose kovrane for exercises: $handlers"
"${desktop_env[@]}" gio open "$exercise" || fail "gio open refuses an exercise"
for _ in $(seq 50); do [[ -s $work/opened ]] && break; sleep 0.1; done
[[ "$(cat "$work/opened" 2>/dev/null)" == "$exercise" ]] || fail "opening an exercise ran kovrane with '$(cat "$work/opened" 2>/dev/null)'"

# The icon in every size, each a PNG of its size, and the scalable one.
png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{print $3 * 256 + $4 "x" $7 * 256 + $8}'; }
for size in 16 32 48 64 128 256; do
    icon=$share/icons/hicolor/${size}x$size/apps/kovrane.png
    [[ -f $icon && "$(head -c 4 "$icon" | od -An -tx1 | tr -d ' \n')" == 89504e47 ]] || fail "no PNG icon of $size pixels"
    [[ "$(png_size "$icon")" == "${size}x$size" ]] || fail "the $size-pixel icon is $(png_size "$icon")"
done
grep -q '<svg' "$share/icons/hicolor/scalable/apps/kovrane.svg" 2>/dev/null || fail "no scalable icon"

# The documentation: the guide, the README, the copyright and the examples,
# which the packaged runner reads as exercise files (status 2 would be a bad file).
doc=$share/doc/kovrane
examples="bratu steigung balken_eingespannt balken_gelenkig funktion1 funktion2 funktion3 funktion4 funktion5 eigene_gleichung"
for file in Anleitung.md README.md copyright; do
    [[ -s $doc/$file ]] || fail "no $file in /usr/share/doc/kovrane"
done
grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' "$doc/copyright" ||
    fail "the copyright file is not in the machine-readable format"
grep -q '^Fortsetzung = ' "$doc/beispiele/bratu.kovrane" || fail "the Bratu example has no continuation"
grep -q "^Links = y' = " "$doc/beispiele/steigung.kovrane" || fail "the slope example has no slope condition"
for example in $examples; do
    [[ -s $doc/beispiele/$example.kovrane ]] || fail "no beispiele/$example.kovrane in /usr/share/doc/kovrane"
    (cd "$work/run" && "$root/usr/bin/kovrane-batch" "$doc/beispiele/$example.kovrane" > "$example.out" 2> "$example.err")
    status=$?
    [[ $status -le 1 ]] || fail "kovrane-batch refuses the example $example.kovrane ($status): $(cat "$work/run/$example.err")"
done

# The manual page of both programs: compressed, free of warnings, one the other.
man1=$share/man/man1
[[ -f $man1/kovrane.1.gz && -f $man1/kovrane-batch.1.gz ]] || fail "no manual pages in man1"
cmp -s <(gzip -dc "$man1/kovrane-batch.1.gz") <(gzip -dc "$man1/kovrane.1.gz") || fail "kovrane-batch(1) is not kovrane(1)"
# A whole page each, not a link that only man's own search resolves: man -l opens both files.
if command -v man > /dev/null; then
    for page in kovrane kovrane-batch; do
        MANPAGER=cat man -l "$man1/$page.1.gz" 2>&1 | grep -qF 'kovrane-batch DATEI' || fail "man -l cannot open $page.1.gz"
    done
fi
warnings=$(gzip -dc "$man1/kovrane.1.gz" | groff -k -man -Tutf8 -ww -z 2>&1)
[[ -z $warnings ]] || fail "the manual page has faults: $warnings"
page=$(gzip -dc "$man1/kovrane.1.gz" | groff -k -man -Tutf8 -P-bou 2>/dev/null)  # no overstriking, in any locale
for text in 'kovrane-batch DATEI' 'AUFGABENDATEI' 'FORMELSPRACHE' 'RÜCKGABEWERT' 'Fortsetzung'; do
    grep -qF "$text" <<<"$page" || fail "the manual page does not mention '$text'"
done

# One language: the description is German.
description=$(dpkg-deb -f "$deb" Description)
if grep -qiwE 'the|and|with|solves|problems|values' <<<"$description"; then
    fail "the description mixes in English: $description"
fi

# No terminal emulator in a default install: apt's choice, recommendations
# included, for the package on an empty system.
if [[ "$(apt-cache policy libc6)" == *"Candidate: "[0-9]* ]]; then
    : > "$work/empty_status"
    installed=$(apt-get -s -o Dir::State::status="$work/empty_status" install "$deb" 2>&1 | awk '/^Inst /{print $2}')
    [[ -n $installed ]] || fail "apt cannot plan an install of the package"
    terminals=$(apt-cache showpkg x-terminal-emulator | sed -n '/^Reverse Provides:/,$p' | awk 'NR > 1 {print $1}' | sort -u)
    pulled=$(comm -12 <(sort -u <<<"$installed") <(echo "$terminals"))
    [[ -z $pulled ]] || fail "a default install pulls in a terminal emulator: $pulled"
else
    echo "note: no package lists, so apt's choice of dependencies was not checked" >&2
fi

echo "PASS: $(basename "$deb"): programs, menu entry, file type, icons, documentation, manual page; Depends: $depends"
