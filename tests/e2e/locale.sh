#!/bin/sh
# The window program takes the user's character type from the environment:
# in a UTF-8 locale, "émile" typed into the quick search finds "Émile".
# Edit > Copy then puts the contact it selected on the clipboard.
set -eu
. "$(dirname "$0")/window.sh"
program=$1

fresh_home
printf '0|1|2|Zoe|Adams||||||0|0|0|0|||||0|\303\211mile|Zola||||||0|0|0|0|||||0|' > "$home/people.dvn"

env -u LC_ALL -u LC_CTYPE LANG=C.UTF-8 "$program" "$home/people.dvn" &
pid=$!
window=$(main_window "$pid")
[ -n "$window" ] || { echo "the main window never appeared"; exit 1; }
point_at "$window"
# The quick search box sits at the right end of the status bar.
eval "$(xdotool getwindowgeometry --shell "$window")"
xdotool mousemove --window "$window" $((WIDTH - 77)) $((HEIGHT - 12)) click 1
sleep 0.3
# The toolkit's own keymap has no "é": xdotool maps it for the moment.
xdotool key --delay 100 eacute
xdotool type --delay 50 mile
copied=$(copy_until Zola | tr -d '\n')
case "$copied" in
1\|*Zola*) ;;
*) echo "the quick search did not find \"Émile\" for \"émile\"; copied: $copied"; exit 1 ;;
esac
close_and_wait "$pid" || { echo "the program did not end on Alt+F4"; exit 1; }
pid=""
echo "\"émile\" found \"Émile\" in a UTF-8 locale"
