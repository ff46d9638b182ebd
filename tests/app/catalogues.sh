#!/bin/sh
# The catalogues of po/LINGUAS against the texts the sources mark now: none
# missing, none left fuzzy, and msgfmt's checks of placeholders and headers
# clean; the texts themselves ASCII. A new text without its translations fails here.
set -eu
po=$(cd "$(dirname "$0")/../../po" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$po/xgettext.sh" "$work/dorvane.pot"
failed=0
# A source text is looked up as the C locale reads it, where only ASCII
# survives: a letter beyond it goes in through a placeholder.
if grep -v '^#' "$work/dorvane.pot" | LC_ALL=C grep -n '[^ -~]'; then
    echo "texts marked for translation must be ASCII"
    failed=1
fi
for lang in $(grep -v '^#' "$po/LINGUAS"); do
    merged=$work/$lang.po
    msgmerge --quiet --no-fuzzy-matching -o "$merged" "$po/$lang.po" "$work/dorvane.pot"
    if msgattrib --untranslated --no-obsolete "$merged" | grep -v -e '^msgid ""$' | grep -q '^msgid'; then
        echo "$lang: texts without a translation (make pot, then translate them):"
        msgattrib --untranslated --no-obsolete "$merged" | grep '^msgid' | grep -v '^msgid ""$'
        failed=1
    fi
    if grep -q '^#, fuzzy' "$merged"; then
        echo "$lang: fuzzy translations to check"
        failed=1
    fi
    msgfmt --check --output-file=/dev/null "$po/$lang.po" || failed=1
done
[ "$failed" -eq 0 ] && echo "every text has its translations:" $(grep -v '^#' "$po/LINGUAS")
exit "$failed"
