#!/bin/bash
# `dorvane --convert` as a whole process, without a display: files of other
# programs in, round trips between the three kinds, and failures that end
# with a message on stderr and a non-zero exit status.
set -u
program=$1
samples=$2
examples=$3
unset DISPLAY WAYLAND_DISPLAY

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# expect STATUS STDERR-PATTERN -- ARGS...: runs the program and checks its exit
# status, that stderr matches (an empty pattern: stderr is empty) and that
# stdout is empty.
expect() {
    local status=$1 pattern=$2
    shift 3
    timeout 20 "$program" "$@" >"$work/out" 2>"$work/err" </dev/null
    local got=$?
    [ "$got" -eq "$status" ] || fail "dorvane $* exited $got, not $status: $(cat "$work/err")"
    if [ -z "$pattern" ]; then
        [ ! -s "$work/err" ] || fail "dorvane $* printed: $(cat "$work/err")"
    else
        grep -q -- "$pattern" "$work/err" || fail "dorvane $* did not say '$pattern': $(cat "$work/err")"
    fi
    [ ! -s "$work/out" ] || fail "dorvane $* wrote to stdout"
}

[ "$("$program" --version)" = "Dorvane 2.3" ] || fail "--version"
"$program" --help | grep -q -- "--convert IN OUT" || fail "--help does not tell of --convert"

# back_again FILE: converts an export back into back.dvn; it may say how
# many details it read, and nothing else.
back_again() {
    timeout 20 "$program" --convert "$1" "$work/back.dvn" >"$work/out" 2>"$work/err" </dev/null ||
        fail "dorvane --convert $1 failed: $(cat "$work/err")"
    if [ -s "$work/err" ]; then
        grep -qxE "dorvane: .*: Details beyond the fields: [0-9]+\." "$work/err" ||
            fail "dorvane --convert $1 printed: $(cat "$work/err")"
    fi
    [ ! -s "$work/out" ] || fail "dorvane --convert $1 wrote to stdout"
}

# A contact file's records, without the block of details after them.
records() { awk '/^DORVANE-DETAILS /{exit} {print}' "$1"; }

# Every sample of another program converts into a contact file and back
# again. Through vCard 3.0 the contact file that comes back is the same byte
# for byte, details and all; CSV has columns for the common details only,
# and vCard 4.0 spells some parameters its own way, so there the fields come
# back byte for byte. Reading details back is said, and nothing else.
for sample in "$samples"/*.vcf "$samples"/*.csv; do
    name=$(basename "$sample")
    "$program" --convert "$sample" "$work/$name.dvn" 2>/dev/null || fail "$name: converting into .dvn"
    for kind in vcf csv; do
        expect 0 "" -- --convert "$work/$name.dvn" "$work/$name.$kind"
        back_again "$work/$name.$kind"
        if [ "$kind" = vcf ]; then
            cmp -s "$work/$name.dvn" "$work/back.dvn" || fail "$name: .dvn -> .$kind -> .dvn changed the contacts"
        else
            [ "$(records "$work/$name.dvn")" = "$(records "$work/back.dvn")" ] ||
                fail "$name: .dvn -> .$kind -> .dvn changed the contacts' fields"
        fi
    done
    expect 0 "" -- --convert --vcard4 "$work/$name.dvn" "$work/$name.v4.vcf"
    grep -q "^VERSION:4.0" "$work/$name.v4.vcf" || fail "$name: --vcard4 wrote no vCard 4.0"
    back_again "$work/$name.v4.vcf"
    [ "$(records "$work/$name.dvn")" = "$(records "$work/back.dvn")" ] ||
        fail "$name: .dvn -> vCard 4.0 -> .dvn changed the contacts' fields"
done

# The example file: every contact comes through, in the same order.
expect 0 "" -- --convert "$examples/sample.dvn" "$work/sample.vcf"
[ "$(grep -c '^BEGIN:VCARD' "$work/sample.vcf")" -eq "$(head -n 1 "$examples/sample.dvn" | cut -d'|' -f3)" ] ||
    fail "sample.dvn: not every contact became a card"

# What had no place in a contact, and the details beyond the fields, are
# counted on stderr; the conversion succeeds.
expect 0 "Details beyond the fields: 7." -- --convert "$samples/phone-3.0-grouped.vcf" "$work/grouped.csv"
printf 'First Name,Shoe Size\nAnn,38\n' >"$work/shoes.csv"
expect 0 "1 value had no place in a contact and was kept in the notes" -- --convert "$work/shoes.csv" "$work/shoes.vcf"

# Paths with spaces and letters of other scripts.
mkdir -p "$work/Adressbuch Ünïcode 東京"
cp "$samples/vcard-4.0.vcf" "$work/Adressbuch Ünïcode 東京/kontakte mit Ä.vcf"
expect 0 "Details beyond the fields: 3." -- --convert "$work/Adressbuch Ünïcode 東京/kontakte mit Ä.vcf" "$work/Adressbuch Ünïcode 東京/ergebnis ö.dvn"
grep -q "Élodie" "$work/Adressbuch Ünïcode 東京/ergebnis ö.dvn" || fail "non-Latin paths"

# Failures: a message naming the problem, a non-zero status, and an existing
# output file left as it was.
echo "old" >"$work/kept.vcf"
head -c 4096 /dev/urandom | tr -d '\n' >"$work/garbage.bin"
expect 1 "No such file" -- --convert "$work/none.vcf" "$work/kept.vcf"
expect 1 "neither a vCard file nor a CSV file" -- --convert "$work/garbage.bin" "$work/kept.vcf"
expect 2 "unknown kind of file to write" -- --convert "$samples/vcard-4.0.vcf" "$work/out.txt"
expect 1 "No such file" -- --convert "$samples/vcard-4.0.vcf" "$work/no/such/dir.vcf"
expect 2 "needs two files" -- --convert "$samples/vcard-4.0.vcf"
[ "$(cat "$work/kept.vcf")" = "old" ] || fail "a failed conversion changed the output file"

# A named pipe is no contact file: refused at once, never waited on for a
# writer, never replaced by a regular file.
mkfifo "$work/pipe.dvn" "$work/pipe.vcf"
expect 1 "pipe.dvn: This is a named pipe (FIFO), not a regular file." -- --convert "$work/pipe.dvn" "$work/kept.vcf"
expect 1 "pipe.vcf: This is a named pipe (FIFO), not a regular file." -- --convert "$samples/vcard-4.0.vcf" "$work/pipe.vcf"
[ -p "$work/pipe.vcf" ] || fail "a named pipe given as the output was replaced"

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "all conversions passed"
