#!/bin/sh
# The real window program ended by SIGTERM, SIGINT and SIGHUP: unsaved
# changes are kept in a recovery copy, the contact file and its folder are
# left as they were, and the next start offers to restore the changes, which
# then save to their own file. Without changes nothing is kept.
set -eu
. "$(dirname "$0")/window.sh"
program=$1
sample=$2

home=$(mktemp -d)
pid=
trap 'kill -9 "$pid" 2>/dev/null || true; rm -rf "$home"' EXIT
export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_STATE_HOME="$home/state"
mkdir "$home/files"
file="$home/files/c.dvn"
copies="$home/state/dorvane"
# The recovery copies in it, leaving out the sync's own folder.
copies_in() { find "$copies" -maxdepth 1 -type f 2>/dev/null; }

fail() { echo "$1"; exit 1; }

# Starts the program on the file and waits up to 15 s for a window of it.
# The display server resets when its last client leaves, and a program that
# connects just then cannot start: it is started again.
launch() {
    for _ in 1 2 3; do
        "$program" "$file" &
        pid=$!
        for _ in $(seq 1 150); do
            kill -0 "$pid" 2>/dev/null || break
            [ -n "$(xdotool search --all --onlyvisible --pid "$pid" --name '^Dorvane$' 2>/dev/null)" ] && return 0
            sleep 0.1
        done
        kill -0 "$pid" 2>/dev/null && fail "the program showed no window"
        wait "$pid" || true
    done
    fail "the program could not start"
}

# Starts the program on the file and waits for its window.
start() {
    launch
    window=$(main_window "$pid")
    [ -n "$window" ] || fail "the main window never appeared"
    point_at "$window"
}

# Sends signal $1 and waits up to 10 s for the program to end.
end_by() {
    kill -"$1" "$pid"
    for _ in $(seq 1 100); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    ! kill -0 "$pid" 2>/dev/null || fail "SIG$1 did not end the program"
    wait "$pid" || fail "the program ended with an error after SIG$1"
}

for signal in TERM INT HUP; do
    rm -rf "$copies"
    cp "$sample" "$file"
    # Unchanged: nothing to keep.
    start
    end_by "$signal"
    [ -z "$(copies_in)" ] || fail "SIG$signal without changes left a recovery copy"

    # Cut every contact: the list is changed and unsaved.
    start
    xdotool key ctrl+a ctrl+x
    wait_for_copied
    end_by "$signal"
    cmp -s "$sample" "$file" || fail "SIG$signal changed the contact file"
    [ "$(ls -A "$home/files")" = c.dvn ] || fail "SIG$signal left files beside it: $(ls -A "$home/files")"
    ls "$copies"/c.dvn.*.recovery >/dev/null 2>&1 || fail "SIG$signal kept no recovery copy: $(ls -A "$copies" 2>&1)"
done

# The next start asks; Yes restores the list, marked modified, and Save
# writes it to its own file and removes the copy.
launch
question=
for _ in $(seq 1 150); do
    for w in $(xdotool search --all --onlyvisible --pid "$pid" --name '^Dorvane$' 2>/dev/null); do
        is_dialog "$w" && question=$w
    done
    [ -n "$question" ] && break
    sleep 0.1
done
[ -n "$question" ] || fail "the next start did not offer to restore the changes"
point_at "$question" 20 20
xdotool key Return
# Answered, the question goes, and the main window takes the keyboard.
for _ in $(seq 1 100); do
    xdotool search --all --onlyvisible --pid "$pid" --name '^Dorvane$' 2>/dev/null | grep -qx "$question" || break
    sleep 0.1
done
window=$(main_window "$pid")
point_at "$window"
xdotool key ctrl+s
for _ in $(seq 1 50); do
    [ "$(head -c 6 "$file")" = "0|1|0|" ] && break
    sleep 0.1
done
[ "$(cat "$file")" = "0|1|0|" ] || fail "the restored list was not saved to its file: $(head -c 40 "$file")"
[ -z "$(copies_in)" ] || fail "the recovery copy stayed after the save"
close_and_wait "$pid" || fail "the program did not end on Alt+F4"
wait "$pid" || fail "the program ended with an error"
echo "signals kept the changes and left the file alone; the next start restored them"

# SIGTERM in the middle of saving a large file (16 MB): the file is whole,
# old or new, and no temporary file stays beside it.
awk 'BEGIN { printf "0|1|100000|"; for (i = 0; i < 100000; i++)
    printf "Name%06d|Last%06d|+1 555 %06d||name%06d@example.com|||0|0|0|0|%06d Long Street, Leeds|Leeds|UK|%s|0|", i, i, i, i, i, "notes notes notes notes notes notes notes notes notes notes notes notes" }' > "$home/big.dvn"
for delay in 0.2 0.5 0.9; do
    cp "$home/big.dvn" "$file"
    start
    xdotool key ctrl+s
    sleep "$delay"
    end_by TERM
    cmp -s "$home/big.dvn" "$file" || fail "SIGTERM during a save after ${delay}s damaged the file"
    [ "$(ls -A "$home/files")" = c.dvn ] || fail "SIGTERM during a save left files beside it: $(ls -A "$home/files")"
done
echo "SIGTERM during a save left the file whole and nothing beside it"
