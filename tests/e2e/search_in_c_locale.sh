#!/bin/sh
# The quick search of the real program, started in the C locale as many
# desktops start programs: names typed without their accents find them.
# What it found is read back through Edit > Copy and the clipboard.
set -eu
. "$(dirname "$0")/window.sh"
program=$1
contacts=$2

fresh_home

# Only the program runs in the C locale: xdotool needs UTF-8 to type.
env -u LC_ALL -u LC_CTYPE -u LANGUAGE LANG=C "$program" "$contacts" &
pid=$!
window=$(main_window "$pid")
[ -n "$window" ] || { echo "the main window never appeared"; exit 1; }
eval "$(xdotool getwindowgeometry --shell "$window")"
# The search box sits at the right end of the status bar.
xdotool mousemove --window "$window" $((WIDTH - 60)) $((HEIGHT - 14)) click 1
sleep 0.5

status=0
for search in "martinez:Martínez" "LEFEVRE:Lefèvre" "yilmaz:Yılmaz" "петров:Петров"; do
    typed=${search%%:*}
    name=${search#*:}
    xdotool key --repeat 20 BackSpace
    # Typed through the clipboard: xdotool drops letters of other scripts.
    printf '%s' "$typed" | xclip -selection clipboard -i >/dev/null 2>&1
    for _ in $(seq 1 50); do
        [ "$(timeout 2 xclip -selection clipboard -o 2>/dev/null || true)" = "$typed" ] && break
        sleep 0.1
    done
    xdotool key ctrl+v
    # Edit > Copy puts the selected contacts on the clipboard.
    copied=$(copy_until "|$name|")
    if printf '%s\n' "$copied" | grep -q "|$name|"; then
        echo "\"$typed\" found $name"
    else
        echo "\"$typed\" did not find $name; copied: $copied"
        status=1
    fi
done
close_and_wait "$pid" || { echo "the program did not end on Alt+F4"; exit 1; }
exit $status
