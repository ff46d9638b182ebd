#!/bin/sh
# Starts the real program with a contact file under the display, waits for
# its main window, closes it with Alt+F4 and checks that it ended cleanly and
# wrote its settings, the file among the recent ones.
set -eu
. "$(dirname "$0")/window.sh"
program=$1
contacts=$2

fresh_home

"$program" "$contacts" &
pid=$!

window=$(main_window)
[ -n "$window" ] || { echo "the main window never appeared"; exit 1; }
point_at "$window"
close_and_wait "$pid" || { echo "the program did not end on Alt+F4"; exit 1; }
wait "$pid" || { echo "the program ended with an error"; exit 1; }

config="$home/.config/Dorvane.conf"
[ -f "$config" ] || { echo "no settings written"; exit 1; }
grep -q "$(basename "$contacts")" "$config" || { echo "the file is not among the recent ones"; cat "$config"; exit 1; }
echo "started, showed its window, and ended cleanly"
