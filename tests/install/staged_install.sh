#!/bin/sh
# Installs the program into an empty folder as a package build does (DESTDIR,
# prefix /usr) and checks the tree: every file the desktop needs in its
# place, the icons at the sizes their folders promise, and nothing else: no
# test programs, and none of the caches that belong to the system where the
# tree ends up.
set -eu
build=$1
stage=$2

rm -rf "$stage"
# The component's own manifest, so that install_manifest.txt, which
# `make uninstall` reads, keeps describing the user's real install.
DESTDIR="$stage" cmake --install "$build" --prefix /usr --component dorvane > /dev/null
cd "$stage"

expected=$(sort <<'LIST'
usr/bin/dorvane
usr/bin/dorvane-gui
usr/bin/dorvane-sync
usr/share/applications/dorvane.desktop
usr/share/icons/hicolor/128x128/apps/dorvane.png
usr/share/icons/hicolor/16x16/apps/dorvane.png
usr/share/icons/hicolor/22x22/apps/dorvane.png
usr/share/icons/hicolor/24x24/apps/dorvane.png
usr/share/icons/hicolor/256x256/apps/dorvane.png
usr/share/icons/hicolor/32x32/apps/dorvane.png
usr/share/icons/hicolor/48x48/apps/dorvane.png
usr/share/icons/hicolor/64x64/apps/dorvane.png
usr/share/icons/hicolor/scalable/apps/dorvane.svg
usr/share/locale/de/LC_MESSAGES/dorvane.mo
usr/share/locale/fr/LC_MESSAGES/dorvane.mo
usr/share/man/man1/dorvane.1.gz
usr/share/metainfo/org.dorvane.Dorvane.metainfo.xml
usr/share/mime/packages/dorvane.xml
LIST
)
actual=$(find . ! -type d | sed 's|^\./||' | sort)
if [ "$actual" != "$expected" ]; then
    echo "the installed tree differs (< expected, > installed):"
    printf '%s\n' "$expected" > "$stage.expected"
    printf '%s\n' "$actual" | diff "$stage.expected" - || true
    rm -f "$stage.expected"
    exit 1
fi

for program in dorvane dorvane-gui dorvane-sync; do
    [ -x "usr/bin/$program" ] || { echo "$program is not executable"; exit 1; }
done
gzip -t usr/share/man/man1/dorvane.1.gz || { echo "the manual page is not gzip"; exit 1; }

# A PNG's width and height are the big-endian words at bytes 16 and 20.
word() { od -An -tu1 -j"$2" -N4 "$1" | awk '{ print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4 }'; }
for icon in usr/share/icons/hicolor/*x*/apps/dorvane.png; do
    size=$(basename "$(dirname "$(dirname "$icon")")")
    got="$(word "$icon" 16)x$(word "$icon" 20)"
    [ "$got" = "$size" ] || { echo "$icon is $got"; exit 1; }
done
echo "installed $(printf '%s\n' "$actual" | wc -l) files, as expected"
