#!/bin/sh
# Writes the template of the program's texts (po/dorvane.pot, or the file
# given) from the sources: every text marked for translation.
set -eu
cd "$(dirname "$0")/.."
out=${1:-po/dorvane.pot}
find src -name '*.cpp' -o -name '*.h' | LC_ALL=C sort > "$out.files"
xgettext --language=C++ --from-code=UTF-8 --files-from="$out.files" --output="$out" \
    --keyword=_ --keyword=wxPLURAL:1,2 --keyword=wxTRANSLATE --keyword=wxGETTEXT_IN_CONTEXT:1c,2 \
    --keyword=wxGETTEXT_IN_CONTEXT_PLURAL:1c,2,3 --keyword=wxTRANSLATE_IN_CONTEXT:1c,2 \
    --add-comments=TRANSLATORS: --add-location=file --sort-by-file --package-name=Dorvane --package-version=2.3 \
    --msgid-bugs-address=dorvane@example.org --copyright-holder="The Dorvane developers"
rm -f "$out.files"
# No date: the template changes only when the texts do.
sed -i '/^"POT-Creation-Date: /d' "$out"
