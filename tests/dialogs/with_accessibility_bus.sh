#!/bin/sh
# Runs a command on a session bus of its own with an accessibility bus
# behind it, as a desktop with a screen reader has, and the toolkit's bridge
# to it turned on.
set -eu
exec dbus-run-session -- env NO_AT_BRIDGE=0 DORVANE_ACCESSIBILITY_BUS=1 "$@"
