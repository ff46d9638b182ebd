#!/bin/sh
# The real window program ended by SIGTERM while its state folder is a full
# disk (a tmpfs of 1 MB): the unsaved changes go beside the contact file as
# .NAME.recovery (mode 0600) and standard error says why; the next start
# offers that copy, and saving removes it. Exits 77 (skipped) where no tmpfs
# can be mounted.
set -eu
. "$(dirname "$0")/window.sh"
program=$1
sample=$2

home=$(mktemp -d)
pid=
state="$home/state/dorvane"
trap 'kill -9 "$pid" 2>/dev/null || true; umount -l "$state" 2>/dev/null || true; rm -rf "$home"' EXIT
export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_STATE_HOME="$home/state"
mkdir -p "$home/files" "$state"
if ! mount -t tmpfs -o size=1m,mode=0700 tmpfs "$state" 2>/dev/null; then
    echo "skipped: a full state folder needs a tmpfs mounted, which needs root"
    exit 77
fi
dd if=/dev/zero of="$state/filler" bs=64k 2>/dev/null || true
file="$home/files/c.dvn"
copy="$home/files/.c.dvn.recovery"
cp "$sample" "$file"

fail() { echo "$1"; exit 1; }

start() {
    for _ in 1 2 3; do
        "$program" "$file" 2>>"$home/err" &
        pid=$!
        sleep 1
        kill -0 "$pid" 2>/dev/null && break
        wait "$pid" || true
    done
    kill -0 "$pid" 2>/dev/null || fail "the program could not start"
}

start
window=$(main_window "$pid")
[ -n "$window" ] || fail "the main window never appeared"
point_at "$window"
xdotool key ctrl+a ctrl+x
sleep 0.5
kill -TERM "$pid"
for _ in $(seq 1 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
wait "$pid" || fail "the program ended with an error after SIGTERM"
cmp -s "$sample" "$file" || fail "SIGTERM changed the contact file"
[ -f "$copy" ] || fail "no copy beside the file: $(ls -A "$home/files"); $(cat "$home/err")"
[ "$(stat -c %a "$copy")" = 600 ] || fail "the copy beside the file has mode $(stat -c %a "$copy")"
grep -q "Unsaved changes cannot be kept for recovery: No space left on device" "$home/err" ||
    fail "standard error did not say why: $(cat "$home/err")"
grep -qF "were kept in $copy instead." "$home/err" || fail "standard error did not say where: $(cat "$home/err")"

# The next start, the state folder still full, offers the copy beside the
# file; Yes restores the list and Save writes it and removes the copy.
start
question=
for _ in $(seq 1 150); do
    for w in $(xdotool search --all --onlyvisible --pid "$pid" --name '^Dorvane$' 2>/dev/null); do
        [ "$(xdotool getwindowgeometry "$w" | sed -n 's/.*Geometry: \([0-9]*\)x.*/\1/p')" -lt 600 ] && question=$w
    done
    [ -n "$question" ] && break
    sleep 0.1
done
[ -n "$question" ] || fail "the next start did not offer to restore the changes"
xdotool mousemove --window "$question" 20 20
sleep 0.5
xdotool key Return
sleep 1
window=$(main_window "$pid")
point_at "$window"
xdotool key ctrl+s
for _ in $(seq 1 50); do
    [ "$(cat "$file")" = "0|1|0|" ] && break
    sleep 0.1
done
[ "$(cat "$file")" = "0|1|0|" ] || fail "the restored list was not saved to its file: $(head -c 40 "$file")"
[ ! -e "$copy" ] || fail "the copy beside the file stayed after the save"
close_and_wait "$pid" || fail "the program did not end on Alt+F4"
echo "without room in the state folder, SIGTERM kept the changes beside the file, and the next start restored them"
