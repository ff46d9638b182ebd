#!/bin/sh
# The launcher's command line: an option that is none of ours gets the usage
# text on stderr and exit status 2, and no window; a file whose name begins
# with "-" opens after "--".
set -eu
. "$(dirname "$0")/window.sh"
program=$1
contacts=$2

fresh_home
cp "$contacts" "$home/-dash.dvn"
cd "$home"

# Without a display: a window program that started anyway would fail
# otherwise (exit 1) rather than wait for a user.
for args in "-v" "--bogus" "-" "-dash.dvn" "-dash.dvn --" "$contacts -v" "--convert --bogus a.dvn b.vcf"; do
    status=0
    # shellcheck disable=SC2086
    env -u DISPLAY -u WAYLAND_DISPLAY "$program" $args > out 2> err || status=$?
    [ "$status" -eq 2 ] || { echo "dorvane $args: exit status $status, not 2"; cat err; exit 1; }
    grep -q '^Usage: dorvane' err || { echo "dorvane $args: no usage text on stderr"; cat err; exit 1; }
    [ ! -s out ] || { echo "dorvane $args: wrote to stdout"; cat out; exit 1; }
done

# After "--" the name is a file's, also with a display.
"$program" -- -dash.dvn &
pid=$!
window=$(main_window "$pid")
[ -n "$window" ] || { echo "no window for -- -dash.dvn"; exit 1; }
point_at "$window"
close_and_wait "$pid" || { echo "the program did not end on Alt+F4"; exit 1; }
wait "$pid" || { echo "the program ended with an error"; exit 1; }
pid=""
grep -q -- "-dash.dvn" "$home/.config/Dorvane.conf" || { echo "-dash.dvn was not opened"; cat "$home/.config/Dorvane.conf"; exit 1; }
echo "unknown options get the usage, a file after -- opens"
