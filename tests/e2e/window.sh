# Shell functions for the tests that drive the real program's window from
# outside with xdotool. Source it: . "$(dirname "$0")/../e2e/window.sh"

# Prints the id of the visible main window (of process $1 when given),
# waiting up to 15 s; prints nothing when none appears.
main_window() {
    for _ in $(seq 1 150); do
        if [ -n "${1:-}" ]; then
            found=$(xdotool search --all --onlyvisible --pid "$1" --name '^Dorvane$' 2>/dev/null | head -n 1 || true)
        else
            found=$(xdotool search --onlyvisible --name '^Dorvane$' 2>/dev/null | head -n 1 || true)
        fi
        [ -n "$found" ] && { echo "$found"; return 0; }
        sleep 0.1
    done
}

# Gives window $1 the keyboard: without a window manager it follows the
# pointer, put at $2,$3 in the window (200,200 unless given). Nothing outside
# the program tells when the toolkit has taken the pointer's arrival in, and
# keys sent before are lost (a slow start shows it): it is given half a second.
point_at() {
    xdotool mousemove --window "$1" "${2:-200}" "${3:-200}"
    sleep 0.5
}

# Waits up to 5 s until the clipboard offers contacts: a copy or cut is done.
wait_for_copied() {
    for _ in $(seq 1 50); do
        [ -n "$(timeout 2 xclip -selection clipboard -t dorvane -o 2>/dev/null | tr -d '\0' || true)" ] && return 0
        sleep 0.1
    done
}

# Copies the selected contacts with Edit > Copy until the clipboard holds
# text with $1 in it, for up to 5 s, as the list may still be taking in
# what was typed; prints what was copied last, a contact a line.
copy_until() {
    copied=""
    for _ in $(seq 1 25); do
        xdotool key F10 Right Down Down Return
        copied=$(timeout 2 xclip -selection clipboard -t dorvane -o 2>/dev/null | tr '\0' '\n' || true)
        case "$copied" in *"$1"*) break ;; esac
        sleep 0.2
    done
    printf '%s\n' "$copied"
}

# Whether window $1 is a dialog (a question, a message box) by the type the
# toolkit gives its windows.
is_dialog() {
    xprop -id "$1" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q _NET_WM_WINDOW_TYPE_DIALOG
}

# Closes the program with Alt+F4 and waits up to 10 s for process $1 to
# end; fails when it is still running.
close_and_wait() {
    xdotool key alt+F4
    for _ in $(seq 1 100); do
        kill -0 "$1" 2>/dev/null || return 0
        sleep 0.1
    done
    ! kill -0 "$1" 2>/dev/null
}

# Gives the test a home of its own, removed at the end, where the program
# started into $pid (if any) is stopped.
fresh_home() {
    home=$(mktemp -d)
    pid=""
    trap '[ -z "$pid" ] || kill "$pid" 2>/dev/null || true; rm -rf "$home"' EXIT
    export HOME="$home" XDG_CONFIG_HOME="$home/.config"
}
