#!/bin/sh
# Programs of the clipboard that stop answering hold nothing of ours up:
# 1. with contacts copied in the real program, another program takes the
#    clipboard and is stopped; the window still closes at once on Alt+F4;
# 2. the clipboard manager, to which the exit hands copied contacts, is
#    stopped; the exit goes on after a short wait.
set -eu
. "$(dirname "$0")/window.sh"
program=$1
keeper=$2
contacts=$3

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

# Starts the program, copies every contact and waits for the copy.
start_and_copy() {
    "$program" "$contacts" &
    pid=$!
    window=$(main_window "$pid")
    [ -n "$window" ] || { echo "the main window never appeared"; exit 1; }
    point_at "$window"
    xdotool key ctrl+a ctrl+c
    wait_for_copied
}

# Closes the window and fails unless the program ends within $1 seconds.
close_within() {
    start=$(date +%s)
    xdotool key alt+F4
    while kill -0 "$pid" 2>/dev/null && [ $(( $(date +%s) - start )) -le "$1" ]; do
        sleep 0.1
    done
    if kill -0 "$pid" 2>/dev/null; then
        echo "$2: the program did not end within $1 s of Alt+F4"
        exit 1
    fi
    wait "$pid" || { echo "$2: the program ended with an error"; exit 1; }
    pid=""
    echo "$2: ended in $(( $(date +%s) - start )) s"
}

start_and_copy
printf 'some text' | xclip -selection clipboard -i -quiet >/dev/null 2>&1 &
owner=$!
for _ in $(seq 1 50); do
    [ "$(timeout 2 xclip -selection clipboard -o 2>/dev/null || true)" = "some text" ] && break
    sleep 0.1
done
kill -STOP "$owner"
# The pointer's moves give the window the idle passes that check the clipboard.
for x in 100 150 200 250 300; do
    xdotool mousemove --window "$window" "$x" 200
    sleep 0.2
done
close_within 5 "clipboard's owner stopped"
{ kill -CONT "$owner"; kill "$owner"; } 2>/dev/null || true
owner=""

"$keeper" > "$home/keeper.log" &
owner=$!
for _ in $(seq 1 100); do
    grep -q ready "$home/keeper.log" && break
    kill -0 "$owner" 2>/dev/null || break
    sleep 0.1
done
grep -q ready "$home/keeper.log" || { echo "the clipboard keeper did not start"; cat "$home/keeper.log"; exit 1; }
kill -STOP "$owner"
start_and_copy
close_within 5 "clipboard manager stopped"
