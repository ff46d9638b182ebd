#!/bin/sh
# Contacts copied in the real program are still on the clipboard after it
# has ended, where a clipboard manager runs: the program hands them over at
# exit. A small keeper stands in for the desktop's clipboard manager, and a
# second copy of the program's clipboard code pastes what it kept.
set -eu
. "$(dirname "$0")/window.sh"
program=$1
keeper=$2
peer=$3
contacts=$4

home=$(mktemp -d)
trap 'kill "$pid" "$keeperPid" 2>/dev/null || true; rm -rf "$home"' EXIT
export HOME="$home" XDG_CONFIG_HOME="$home/.config"
pid=""

"$keeper" > "$home/keeper.log" &
keeperPid=$!
for _ in $(seq 1 50); do
    grep -q ready "$home/keeper.log" && break
    sleep 0.1
done
grep -q ready "$home/keeper.log" || { echo "the clipboard keeper did not start"; exit 1; }

"$program" "$contacts" &
pid=$!
window=$(main_window)
[ -n "$window" ] || { echo "the main window never appeared"; exit 1; }
point_at "$window"
xdotool key ctrl+a ctrl+c
wait_for_copied
close_and_wait "$pid" || { echo "the program did not end on Alt+F4"; exit 1; }
# The contacts, the vCard and the four names of their text.
grep -q "saved 6 targets" "$home/keeper.log" || { echo "the program handed nothing over"; cat "$home/keeper.log"; exit 1; }

"$peer" paste "$home/pasted.dvn"
count=$(tr -d '\n' < "$home/pasted.dvn" | cut -d'|' -f3)
expected=$(tr -d '\n' < "$contacts" | cut -d'|' -f3)
[ "$count" = "$expected" ] || { echo "pasted $count contacts, copied $expected"; exit 1; }
echo "the $count copied contacts outlived the program"
