#!/bin/sh
# A row dragged from one running copy and dropped on another's window: the
# first hands over a vCard file, the second imports it. Both are the real
# program on the test's X display, side by side.
set -eu
. "$(dirname "$0")/window.sh"
program=$1
contacts=$2

fresh_home
other=""
trap 'for p in $pid $other; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done; rm -rf "$home"' EXIT

"$program" "$contacts" &
pid=$!
from=$(main_window "$pid")
[ -n "$from" ] || { echo "the first window never appeared"; exit 1; }
"$program" &
other=$!
to=$(main_window "$other")
[ -n "$to" ] || { echo "the second window never appeared"; exit 1; }
xdotool windowmove "$from" 0 0 windowsize "$from" 600 500 windowmove "$to" 640 0 windowsize "$to" 600 500
sleep 0.5

# The first row (the list is sorted by name: Mia Andersen), dragged in
# steps as a hand would, onto the other window's list.
xdotool mousemove --window "$from" 60 110 click 1
sleep 0.3
xdotool mousedown 1
for _ in $(seq 1 30); do
    xdotool mousemove_relative 22 4
    sleep 0.03
done
sleep 0.5
xdotool mouseup 1

# The import's box (the other copy's second window), answered.
box=""
for _ in $(seq 1 100); do
    box=$(xdotool search --all --onlyvisible --pid "$other" --name '^Dorvane$' 2>/dev/null | grep -vx "$to" | head -n 1 || true)
    [ -n "$box" ] && break
    sleep 0.1
done
[ -n "$box" ] || { echo "the other copy told of no import"; exit 1; }
point_at "$box"
xdotool key Return
for _ in $(seq 1 50); do
    xdotool search --all --onlyvisible --pid "$other" --name '^Dorvane$' 2>/dev/null | grep -qx "$box" || break
    sleep 0.1
done

# The other copy's contacts, copied as text.
xdotool mousemove --window "$to" 60 90 click 1
sleep 0.3
xdotool key ctrl+a ctrl+c
sleep 0.5
got=$(timeout 10 xclip -selection clipboard -o -t text/plain 2>/dev/null || true)
[ "$got" = "Mia Andersen <mia.andersen@example.dk>, +45 33 55 50 12, +45 20 55 50 99" ] ||
    { echo "the other copy holds: $got"; exit 1; }
echo "a row dragged from one copy was imported by the other"
