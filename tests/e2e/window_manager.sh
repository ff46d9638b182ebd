#!/bin/sh
# The main window under a window manager (Openbox, on a display of its own):
# it shows without a complaint of the toolkit; closed maximised it opens
# maximised, and leaving that state it takes back the size it had before.
set -eu
. "$(dirname "$0")/window.sh"
program=$1

fresh_home
openbox >/dev/null 2>&1 &
wm=$!
trap '[ -z "$pid" ] || kill "$pid" 2>/dev/null || true; kill "$wm" 2>/dev/null || true; rm -rf "$home"' EXIT
for _ in $(seq 1 100); do wmctrl -m >/dev/null 2>&1 && break; sleep 0.1; done
wmctrl -m >/dev/null 2>&1 || { echo "the window manager did not start"; exit 1; }

# The client size of window $1 as "WIDTHxHEIGHT".
size_of() { xdotool getwindowgeometry "$1" | sed -n 's/.*Geometry: //p'; }
# Waits up to 5 s for window $1 to be $2 pixels wide.
wait_for_width() {
    for _ in $(seq 1 50); do
        [ "$(size_of "$1" | cut -dx -f1)" = "$2" ] && return 0
        sleep 0.1
    done
    return 1
}
# Closes window $1 as its close button does and waits for the program to end.
close_window() {
    wmctrl -i -c "$1"
    for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || { pid=""; return 0; }; sleep 0.1; done
    echo "the program did not end when its window was closed"
    exit 1
}
screen=$(xdotool getdisplaygeometry | cut -d' ' -f1)
config="$home/.config/Dorvane.conf"

"$program" 2>"$home/first-start.txt" &
pid=$!
window=$(main_window "$pid")
[ -n "$window" ] || { echo "the main window never appeared"; exit 1; }
# What the toolkit says as the window first shows, it says by now.
sleep 1
if grep -E 'Gtk-(WARNING|CRITICAL)' "$home/first-start.txt"; then
    echo "the toolkit complained as the window first showed"
    exit 1
fi
xdotool windowsize "$window" 720 600
wait_for_width "$window" 720 || { echo "the window was not resized: $(size_of "$window")"; exit 1; }
# As a user does, who resizes and maximises a moment later.
sleep 1
wmctrl -i -r "$window" -b add,maximized_vert,maximized_horz
wait_for_width "$window" "$screen" || { echo "the window was not maximised: $(size_of "$window")"; exit 1; }
xdotool windowactivate --sync "$window"
close_and_wait "$pid" || { echo "the program did not end on Alt+F4"; exit 1; }
pid=""
grep -qx 'maximized=1' "$config" || { echo "closed maximised, it was not noted so"; cat "$config"; exit 1; }

# Scrolling through a long list lays out every child of the window that
# draws its rows, the one screen readers read included: no complaint either.
long="$home/long.dvn"
{
    printf '0|1|400|'
    i=0
    while [ "$i" -lt 400 ]; do printf 'Name%03d|Last||||||0|0|0|0|||||0|' "$i"; i=$((i + 1)); done
} > "$long"
"$program" "$long" 2>"$home/scrolling.txt" &
pid=$!
window=$(main_window "$pid")
[ -n "$window" ] || { echo "the main window never appeared with a long list"; exit 1; }
xdotool windowactivate --sync "$window"
sleep 0.5
xdotool mousemove --window "$window" 150 200
for _ in 1 2 3 4 5 6 7 8; do xdotool click 5; sleep 0.1; done
xdotool key End Home
sleep 0.5
if grep -E 'Gtk-(WARNING|CRITICAL)' "$home/scrolling.txt"; then
    echo "the toolkit complained as the list scrolled"
    exit 1
fi
close_and_wait "$pid" || { echo "the program with a long list did not end on Alt+F4"; exit 1; }
pid=""

"$program" &
pid=$!
window=$(main_window "$pid")
[ -n "$window" ] || { echo "the main window never appeared again"; exit 1; }
wait_for_width "$window" "$screen" || { echo "it did not open maximised: $(size_of "$window")"; exit 1; }
wmctrl -i -r "$window" -b remove,maximized_vert,maximized_horz
sleep 1
size=$(size_of "$window")
width=${size%x*}
height=${size#*x}
# The desktop's frame may take a few pixels either way.
if [ "$width" -lt 710 ] || [ "$width" -gt 730 ] || [ "$height" -lt 580 ] || [ "$height" -gt 620 ]; then
    echo "leaving the maximised state it became $size, not about 720x600"
    exit 1
fi
close_window "$window"
echo "kept maximised across a restart, and back at $size when no longer"
