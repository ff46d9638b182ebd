#!/bin/sh
# Double-clicking a contact file: the desktop (GIO, as file managers use it)
# finds the program for the file's type through the installed desktop entry
# and starts it with the file, whose path has spaces and letters beyond
# ASCII. The program must open it in a UTF-8 locale and where no locale is
# set up at all. A stand-in first on PATH records the arguments and the
# process, then becomes the installed program.
#   open_from_launcher.sh PREFIX SAMPLE.dvn   (PREFIX: /usr, or a staged usr)
set -eu
. "$(dirname "$0")/../e2e/window.sh"
prefix=$1
sample=$2

tmp=$(mktemp -d)
pid=""
trap '[ -z "$pid" ] || kill "$pid" 2>/dev/null || true; rm -rf "$tmp"' EXIT

# An installed system keeps its own file type and launcher caches; a staged
# tree gets them here, as the system's update would make them.
share=$prefix/share
if [ ! -f "$share/mime/mime.cache" ]; then
    cp -a "$share" "$tmp/share"
    share=$tmp/share
    XDG_DATA_DIRS="$share" update-mime-database "$share/mime"
    update-desktop-database "$share/applications"
fi

mkdir -p "$tmp/bin"
cat > "$tmp/bin/dorvane" <<EOF
#!/bin/sh
printf '%s\n' "\$@" > "$tmp/args"
echo \$\$ > "$tmp/pid.new"
mv "$tmp/pid.new" "$tmp/pid"
exec "$prefix/bin/dorvane" "\$@"
EOF
chmod +x "$tmp/bin/dorvane"

for locale in C.UTF-8 C; do
    home=$tmp/home-$locale
    mkdir -p "$home/Мои контакты"
    file="$home/Мои контакты/Łódź und Ölgärten.dvn"
    cp "$sample" "$file"
    rm -f "$tmp/pid" "$tmp/args"
    pid=""

    env -u LC_ALL -u LC_CTYPE LANG="$locale" PATH="$tmp/bin:$PATH" XDG_DATA_DIRS="$share:/usr/share" \
        HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" gio open "$file"
    for _ in $(seq 1 100); do
        [ -s "$tmp/pid" ] && break
        sleep 0.1
    done
    [ -s "$tmp/pid" ] || { echo "$locale: the launcher did not start the program"; exit 1; }
    pid=$(cat "$tmp/pid")
    if [ "$(cat "$tmp/args")" != "$file" ]; then
        echo "$locale: started with other arguments than the one file:"
        cat "$tmp/args"
        exit 1
    fi

    window=$(main_window "$pid")
    [ -n "$window" ] || { echo "$locale: no window appeared"; exit 1; }
    point_at "$window"
    close_and_wait "$pid" || {
        echo "$locale: the program did not end on Alt+F4 (a box about the file in the way?)"
        exit 1
    }
    pid=""
    # The file opened is the first of the recent ones.
    grep -qxF "file1=$file" "$home/.config/Dorvane.conf" || {
        echo "$locale: the file was not opened; recent files:"
        grep '^file' "$home/.config/Dorvane.conf" || true
        exit 1
    }
    echo "$locale: opened from the launcher"
done
