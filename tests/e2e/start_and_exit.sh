#!/bin/sh
# Starts the real program with a contact file under the display, waits for
# its main window, closes it with Alt+F4 and checks that it ended cleanly and
# wrote its settings, the file among the recent ones.
set -eu
program=$1
contacts=$2

home=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$home"' EXIT
export HOME="$home" XDG_CONFIG_HOME="$home/.config"

"$program" "$contacts" &
pid=$!

window=""
for _ in $(seq 1 150); do
    window=$(xdotool search --onlyvisible --name '^Dorvane$' 2>/dev/null | head -n 1 || true)
    [ -n "$window" ] && break
    sleep 0.1
done
[ -n "$window" ] || { echo "the main window never appeared"; exit 1; }

# Without a window manager the keyboard follows the pointer.
xdotool mousemove --window "$window" 200 200
sleep 0.5
xdotool key alt+F4

for _ in $(seq 1 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
    echo "the program did not end on Alt+F4"
    exit 1
fi
wait "$pid" || { echo "the program ended with an error"; exit 1; }

config="$home/.config/Dorvane.conf"
[ -f "$config" ] || { echo "no settings written"; exit 1; }
grep -q "$(basename "$contacts")" "$config" || { echo "the file is not among the recent ones"; cat "$config"; exit 1; }
echo "started, showed its window, and ended cleanly"
