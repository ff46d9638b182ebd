#!/bin/sh
# `dorvane --convert` with too little memory for a large file (under a
# limit of its address space) fails with the reason and writes nothing; it
# never aborts. Limits from too little to enough.
set -eu
program=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
awk 'BEGIN { printf "0|1|100000|"; for (i = 0; i < 100000; i++)
    printf "Name%06d|Last%06d|+1 555 %06d||name%06d@example.com|||0|0|0|0|%06d Long Street, Leeds|Leeds|UK|%s|0|", i, i, i, i, i, "notes notes notes notes notes notes notes notes notes notes notes notes" }' > "$dir/big.dvn"
mkdir "$dir/out"
failed=0
tried=0
for mb in 30 40 45 50 60 80 120 200 400; do
    rm -f "$dir/out/c.vcf"
    status=0
    (ulimit -v $((mb * 1024)); exec "$program" --convert "$dir/big.dvn" "$dir/out/c.vcf") 2> "$dir/err" || status=$?
    # Too little even to load the program's libraries: nothing of ours ran.
    if [ "$status" = 127 ] && grep -q "error while loading shared libraries" "$dir/err"; then
        continue
    fi
    tried=$((tried + 1))
    case $status in
    0) [ -s "$dir/out/c.vcf" ] || { echo "$mb MB: success without a file"; exit 1; } ;;
    1) grep -q "Cannot allocate memory" "$dir/err" || { echo "$mb MB: $(cat "$dir/err")"; exit 1; }
       [ -z "$(ls -A "$dir/out")" ] || { echo "$mb MB: a failed conversion left $(ls -A "$dir/out")"; exit 1; }
       failed=$((failed + 1)) ;;
    *) echo "$mb MB: ended with status $status: $(cat "$dir/err")"; exit 1 ;;
    esac
done
[ "$failed" -gt 0 ] || { echo "no limit was too small: the test tests nothing"; exit 1; }
[ "$failed" -lt "$tried" ] || { echo "no limit was large enough"; exit 1; }
echo "conversions short of memory failed cleanly ($failed of $tried limits)"
