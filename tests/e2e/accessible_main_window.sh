#!/bin/sh
# The main window as a screen reader reads it: its name, every tool, the
# search box and the contact list, whose description follows the rows and
# the row with the focus.
set -eu
here=$(dirname "$0")
. "$here/window.sh"
. "$here/accessibility.sh"
in_session_bus "$@"
program=$1
contacts=$2

fresh_home
start_accessibility_bus

"$program" "$contacts" &
pid=$!
window=$(main_window "$pid")
[ -n "$window" ] || { echo "the main window never appeared"; exit 1; }
point_at "$window" 300 250
accessible_python "$here/accessible_main_window.py" "$pid" "$window" || failed=1
close_and_wait "$pid" || { echo "the program did not end on Alt+F4"; exit 1; }
exit "${failed:-0}"
