#!/bin/sh
# A program that holds the clipboard and stops answering holds nothing of
# ours up: with contacts copied in the real program, another program takes
# the clipboard and is stopped; the window still closes at once on Alt+F4.
set -eu
. "$(dirname "$0")/window.sh"
program=$1
contacts=$2

home=$(mktemp -d)
pid=""
owner=""
cleanup() {
    [ -z "$owner" ] || { kill -CONT "$owner"; kill "$owner"; } 2>/dev/null || true
    [ -z "$pid" ] || kill "$pid" 2>/dev/null || true
    rm -rf "$home"
}
trap cleanup EXIT
export HOME="$home" XDG_CONFIG_HOME="$home/.config"

"$program" "$contacts" &
pid=$!
window=$(main_window "$pid")
[ -n "$window" ] || { echo "the main window never appeared"; exit 1; }
point_at "$window"
xdotool key ctrl+a ctrl+c
sleep 0.5

printf 'some text' | xclip -selection clipboard -i -quiet >/dev/null 2>&1 &
owner=$!
sleep 0.5
kill -STOP "$owner"
# The pointer's moves give the window the idle passes that check the clipboard.
for x in 100 150 200 250 300; do
    xdotool mousemove --window "$window" "$x" 200
    sleep 0.2
done
start=$(date +%s)
close_and_wait "$pid" || { echo "the window did not close within 10 s with the clipboard's owner stopped"; exit 1; }
wait "$pid" || { echo "the program ended with an error"; exit 1; }
pid=""
echo "closed in $(( $(date +%s) - start )) s with the clipboard's owner stopped"
