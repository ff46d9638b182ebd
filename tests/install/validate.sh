#!/bin/sh
# The desktop's own checkers on the installed desktop entry, software centre
# description, file type package and icon, and groff on the manual page.
# They are our files: a warning is a fault too.
set -u
prefix=$1
share=$prefix/share
failed=0

# Runs a checker; fails on a non-zero exit or on anything printed beyond the
# line that reports success.
check() {
    what=$1
    shift
    if ! out=$("$@" 2>&1); then
        printf '%s: %s\n' "$what" "$out"
        failed=1
    elif [ -n "$(printf '%s\n' "$out" | grep -v -e '^$' -e '^✔ Validation was successful' -e '^Validation was successful')" ]; then
        printf '%s: %s\n' "$what" "$out"
        failed=1
    fi
}

check "desktop entry" desktop-file-validate "$share/applications/dorvane.desktop"
check "metainfo" appstreamcli validate --no-net "$share/metainfo/org.dorvane.Dorvane.metainfo.xml"
check "file type" xmllint --noout "$share/mime/packages/dorvane.xml"
check "scalable icon" xmllint --noout "$share/icons/hicolor/scalable/apps/dorvane.svg"
check "manual page" sh -c 'zcat "$1" | groff -man -ww -z' sh "$share/man/man1/dorvane.1.gz"

[ "$failed" -eq 0 ] && echo "all checkers are content"
exit "$failed"
