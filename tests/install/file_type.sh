#!/bin/sh
# The installed file type package, built into a MIME database of its own as
# the system's update does, makes the desktop see contact files: by their
# extension, and by their header where the name says nothing (with or
# without a byte-order mark), while other text stays text.
set -eu
prefix=$1
sample=$2

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/share/mime/packages" "$tmp/files" "$tmp/home"
cp "$prefix/share/mime/packages/dorvane.xml" "$tmp/share/mime/packages/"
export XDG_DATA_DIRS="$tmp/share:/usr/share" XDG_DATA_HOME="$tmp/home" HOME="$tmp/home"
# It reports mistakes in the package but still succeeds.
out=$(update-mime-database "$tmp/share/mime" 2>&1)
[ -z "$out" ] || { echo "update-mime-database: $out"; exit 1; }

cd "$tmp/files"
cp "$sample" sample.dvn
cp "$sample" contacts
{ printf '\357\273\277'; cat "$sample"; } > with-byte-order-mark
printf '0|1|0|' > empty-list
printf '9|0|1|Ada|Lovelace|||||||1|10|12|1815|||||3|' > descending-by-category
printf 'Call Anna|Tuesday|3|' > note
printf '1|2|3|' > three-numbers
printf 'not a contact file' > 'Контакты 2024.dvn'

# The desktop's file type as GNOME and the launchers see it (xdg-mime asks GIO).
failed=0
while read -r expected name; do
    got=$(XDG_CURRENT_DESKTOP=GNOME xdg-mime query filetype "$name")
    if [ "$got" != "$expected" ]; then
        echo "$name: $got, expected $expected"
        failed=1
    fi
done <<'CASES'
application/x-dorvane sample.dvn
application/x-dorvane contacts
application/x-dorvane with-byte-order-mark
application/x-dorvane empty-list
application/x-dorvane descending-by-category
text/plain note
text/plain three-numbers
application/x-dorvane Контакты 2024.dvn
CASES
[ "$failed" -eq 0 ] && echo "contact files are recognised, other text is not"
exit "$failed"
