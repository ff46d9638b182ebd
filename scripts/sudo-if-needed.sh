#!/bin/sh
# Runs a command, through sudo when not root and the given folder (or the
# nearest one above it that exists) is not writable: only the step that
# writes into the system needs it, and the build stays the user's.
#   scripts/sudo-if-needed.sh FOLDER COMMAND [ARGUMENTS...]
set -eu
target=$1
shift
while [ ! -e "$target" ] && [ "$target" != "/" ] && [ "$target" != "." ]; do
    target=$(dirname "$target")
done
if [ "$(id -u)" -ne 0 ] && [ ! -w "$target" ]; then
    exec sudo "$@"
fi
exec "$@"
