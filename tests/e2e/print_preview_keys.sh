#!/bin/sh
# Print Preview from the keyboard alone under a window manager (Openbox):
# Alt+F, V opens it from the File menu, and Escape closes it at once, without
# a click on it first.
set -eu
. "$(dirname "$0")/window.sh"
program=$1
contacts=$2

fresh_home
openbox >/dev/null 2>&1 &
wm=$!
trap '[ -z "$pid" ] || kill "$pid" 2>/dev/null || true; kill "$wm" 2>/dev/null || true; rm -rf "$home"' EXIT
for _ in $(seq 1 100); do wmctrl -m >/dev/null 2>&1 && break; sleep 0.1; done
wmctrl -m >/dev/null 2>&1 || { echo "the window manager did not start"; exit 1; }

# Prints the id of the shown preview, waiting up to 5 s; nothing when none shows.
preview() {
    for _ in $(seq 1 50); do
        found=$(xdotool search --onlyvisible --name '^Print Preview' 2>/dev/null | head -n 1 || true)
        [ -n "$found" ] && { echo "$found"; return 0; }
        sleep 0.1
    done
}

"$program" "$contacts" &
pid=$!
window=$(main_window "$pid")
[ -n "$window" ] || { echo "the main window never appeared"; exit 1; }
for _ in $(seq 1 50); do [ "$(xdotool getactivewindow)" = "$window" ] && break; sleep 0.1; done
sleep 0.5
xdotool key --clearmodifiers alt+f
sleep 0.5
xdotool key v
shown=$(preview)
[ -n "$shown" ] || { echo "Alt+F, V did not open Print Preview"; exit 1; }
for _ in $(seq 1 50); do [ "$(xdotool getactivewindow)" = "$shown" ] && break; sleep 0.1; done
[ "$(xdotool getactivewindow)" = "$shown" ] || { echo "Print Preview opened without the keyboard"; exit 1; }
xdotool key Escape
for _ in $(seq 1 50); do
    xdotool search --onlyvisible --name '^Print Preview' >/dev/null 2>&1 || break
    sleep 0.1
done
if xdotool search --onlyvisible --name '^Print Preview' >/dev/null 2>&1; then
    echo "Escape did not close Print Preview"
    exit 1
fi
close_and_wait "$pid" || { echo "the program did not end on Alt+F4"; exit 1; }
pid=""
echo "Print Preview opens and closes from the keyboard"
