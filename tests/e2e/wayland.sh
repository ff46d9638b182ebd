#!/bin/sh
# The real program on a Wayland desktop of its own: a Weston nested in the
# test's X display, so that keys sent with xdotool reach the focused
# window. Paste with an empty clipboard, contacts copied in one copy and
# pasted in another (one offer with all its types), a vCard from another
# program, the row menu from the keyboard and the mouse, and a row dragged
# out.
# Exits 77 (skipped) only where Weston cannot start.
set -eu
program=$1
contacts=$2

home=$(mktemp -d)
runtime=$(mktemp -d)
chmod 700 "$runtime"
westonPid=""
a=""
b=""
copier=""
cleanup() {
    for p in $copier $b $a $westonPid; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$home" "$runtime"
}
trap cleanup EXIT
export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_RUNTIME_DIR="$runtime"
unset WAYLAND_DISPLAY

fail() {
    echo "$1"
    for log in "$home"/*.log; do
        echo "--- $log"
        grep -v '^\[' "$log" | tail -n 20 || true
    done
    exit 1
}

command -v weston >/dev/null || { echo "skipped: weston is not installed"; exit 77; }
[ -n "${DISPLAY:-}" ] || { echo "skipped: no X display to nest Weston in"; exit 77; }
weston --backend=x11-backend.so --shell=kiosk-shell.so --socket=dorvane-test --use-pixman \
    --width=1280 --height=800 --idle-time=0 > "$home/weston.log" 2>&1 &
westonPid=$!
for _ in $(seq 1 100); do
    [ -S "$runtime/dorvane-test" ] && break
    kill -0 "$westonPid" 2>/dev/null || break
    sleep 0.1
done
if [ ! -S "$runtime/dorvane-test" ]; then
    echo "skipped: Weston did not start"
    cat "$home/weston.log"
    exit 77
fi
export WAYLAND_DISPLAY=dorvane-test

# Starts a copy of the program natively on Weston, its protocol traced into
# $home/NAME.log, and waits until it has the keyboard.
start_copy() {
    name=$1
    shift
    WAYLAND_DEBUG=1 GDK_BACKEND=wayland "$program" "$@" > "$home/$name.log" 2>&1 &
    started=$!
    for _ in $(seq 1 150); do
        grep -q 'wl_keyboard@[0-9]*\.enter' "$home/$name.log" 2>/dev/null && break
        sleep 0.1
    done
    grep -q 'wl_keyboard@[0-9]*\.enter' "$home/$name.log" || fail "copy $name never got the keyboard"
    sleep 3
}

keys() {
    xdotool key "$@"
    sleep 0.7
}

# The types the clipboard offers, one a line.
offered() { timeout 10 wl-paste --list-types 2>/dev/null || true; }

start_copy a "$contacts"
a=$started
keys ctrl+v
kill -0 "$a" 2>/dev/null || fail "Ctrl+V with an empty clipboard ended the program"

# Copy until the window has taken the keys (it may still be setting up).
types=""
for _ in $(seq 1 10); do
    kill -0 "$a" 2>/dev/null || fail "Ctrl+V with an empty clipboard ended the program"
    keys ctrl+a ctrl+c
    types=$(offered)
    printf '%s\n' "$types" | grep -qxF dorvane && break
done
for type in dorvane text/vcard "text/plain;charset=utf-8" text/plain; do
    printf '%s\n' "$types" | grep -qxF "$type" || fail "a copy offers no $type; it offers: $types"
done
# A copy key still on its way under load replaces the offer read above, and
# a read of the one replaced may get nothing: read again until the text comes.
mia="Mia Andersen <mia.andersen@example.dk>, +45 33 55 50 12, +45 20 55 50 99"
for _ in $(seq 1 5); do
    timeout 5 wl-paste --type text/plain > "$home/copied.txt" 2>/dev/null || true
    grep -qxF "$mia" "$home/copied.txt" && break
    sleep 1
done
grep -qxF "$mia" "$home/copied.txt" ||
    fail "the copy's text is not one line per contact: $(head -n 3 "$home/copied.txt")"

# A second copy, empty, pastes what the first copied; what it then copies
# is the same contacts.
start_copy b
b=$started
keys ctrl+v
copy_text_of_b() {
    for _ in $(seq 1 10); do
        keys ctrl+a ctrl+c
        timeout 10 wl-paste --type text/plain > "$1" 2>/dev/null || true
        grep -qxF "$2" "$1" && return 0
    done
}
copy_text_of_b "$home/pasted.txt" "Mia Andersen <mia.andersen@example.dk>, +45 33 55 50 12, +45 20 55 50 99"
cmp -s "$home/copied.txt" "$home/pasted.txt" ||
    fail "the second copy pasted $(wc -l < "$home/pasted.txt") of $(wc -l < "$home/copied.txt") contacts"

# The row menu, from Shift+F10, the Menu key and a right click on a row,
# each popped up (an xdg popup) within its event.
popups() { grep -c 'xdg_surface@[0-9]*\.get_popup' "$home/b.log" || true; }
# Waits until $1 menus have opened in all.
popped() {
    for _ in $(seq 1 50); do
        [ "$(popups)" -ge "$1" ] && return 0
        sleep 0.1
    done
    fail "the row menu did not open from $2"
}
before=$(popups)
keys Home shift+F10
popped $((before + 1)) Shift+F10
keys Escape Menu
popped $((before + 2)) "the Menu key"
keys Escape
xdotool mousemove_relative -- -4000 -4000
sleep 0.2
xdotool mousemove_relative 300 120 click 3
popped $((before + 3)) "a right click"
keys Escape
sleep 0.5
[ "$(popups)" -eq $((before + 3)) ] || fail "the row menu opened $(($(popups) - before)) times of 3"
if grep -q "no trigger event for menu popup" "$home/b.log"; then fail "a menu was popped up after its event"; fi

# A vCard another program copies pastes as contacts.
printf 'BEGIN:VCARD\r\nVERSION:3.0\r\nN:Zorn;Zed;;;\r\nFN:Zed Zorn\r\nEMAIL:zed@example.org\r\nEND:VCARD\r\n' \
    > "$home/zed.vcf"
wl-copy --type text/vcard < "$home/zed.vcf" &
copier=$!
for _ in $(seq 1 50); do
    offered | grep -qxF text/vcard && break
    sleep 0.1
done
keys ctrl+v
copy_text_of_b "$home/with-zed.txt" "Zed Zorn <zed@example.org>"
grep -qxF "Zed Zorn <zed@example.org>" "$home/with-zed.txt" || fail "the vCard of another program was not pasted"
[ "$(wc -l < "$home/with-zed.txt")" -eq $(($(wc -l < "$home/copied.txt") + 1)) ] ||
    fail "pasting one vCard added $(($(wc -l < "$home/with-zed.txt") - $(wc -l < "$home/copied.txt"))) contacts"

# A row dragged out offers its vCard file; let go over its own window, it
# adds nothing.
xdotool mousemove_relative -- -4000 -4000
sleep 0.2
xdotool mousemove_relative 60 110 click 1
sleep 0.5
xdotool mousedown 1
for _ in $(seq 1 20); do
    xdotool mousemove_relative 5 8
    sleep 0.05
done
sleep 0.5
xdotool mouseup 1
sleep 0.5
grep -q 'wl_data_device@[0-9]*\.start_drag' "$home/b.log" || fail "dragging a row started no drag"
grep -q 'wl_data_source@[0-9]*\.offer("text/uri-list")' "$home/b.log" || fail "a dragged row offers no file"
copy_text_of_b "$home/after-drag.txt" "Zed Zorn <zed@example.org>"
cmp -s "$home/with-zed.txt" "$home/after-drag.txt" || fail "a row let go over its own window changed the contacts"

kill -0 "$a" 2>/dev/null && kill -0 "$b" 2>/dev/null || fail "a copy of the program ended"
# A call of X11's made on this display warns before it crashes.
if grep -h "GdkX11" "$home/a.log" "$home/b.log"; then fail "a call of X11's ran on Wayland"; fi
echo "paste, copy between two copies, the row menu, a vCard and dragging work natively on Wayland"
