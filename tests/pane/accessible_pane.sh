#!/bin/sh
# The contact pane as a screen reader reads it: the pane named, and each of
# its links named by its label and value, for the contact clicked in the list.
set -eu
here=$(dirname "$0")
e2e=$here/../e2e
. "$e2e/window.sh"
. "$e2e/accessibility.sh"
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
PYTHONPATH=$e2e accessible_python "$here/accessible_pane.py" "$pid" || failed=1
close_and_wait "$pid" || { echo "the program did not end on Alt+F4"; exit 1; }
exit "${failed:-0}"
