# Shell functions for the tests that read the program as a screen reader
# does, on the desktop's accessibility bus. Source it after window.sh.

# Runs this script again inside a session bus of its own, unless it already is.
in_session_bus() {
    if [ -z "${DORVANE_TEST_SESSION_BUS:-}" ]; then
        export DORVANE_TEST_SESSION_BUS=1
        exec dbus-run-session -- "$0" "$@"
    fi
}

# Starts the accessibility bus on the session bus; programs started after it
# put their windows on it. The launcher goes when the session bus does.
start_accessibility_bus() {
    unset NO_AT_BRIDGE
    /usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
    for _ in $(seq 1 50); do
        dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress \
            >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    echo "the accessibility bus did not start"
    return 1
}

# Debian's python has pyatspi; a python first on PATH may not.
accessible_python() { /usr/bin/python3 "$@"; }
