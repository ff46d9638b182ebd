#!/bin/sh
# The Debian package on the real system: apt installs it with what it
# depends on, the desktop then knows the contact file type and opens a
# double-clicked contact file in the installed program, and apt removes it
# again without a trace: none of its files or folders, nothing of it in the
# file type, launcher and icon caches, nothing in dpkg's records.
# Needs root (or sudo) and a display; `make package-test` runs it.
#   package_test.sh dorvane_<version>_<arch>.deb SAMPLE.dvn
set -eu
deb=$(readlink -f "$1")
sample=$(readlink -f "$2")
here=$(dirname "$(readlink -f "$0")")
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

if dpkg -s dorvane > /dev/null 2>&1; then
    echo "dorvane is installed already; remove it first (this test would remove it)"
    exit 1
fi

tmp=$(mktemp -d)
installed=""
# A failing run leaves the system as it found it, as a passing one does.
trap '[ -z "$installed" ] || $sudo env DEBIAN_FRONTEND=noninteractive apt-get remove --purge -y dorvane \
    > /dev/null 2>&1 || true; rm -rf "$tmp"' EXIT
# The package's paths, and which of its folders the system had before.
dpkg-deb --fsys-tarfile "$deb" | tar -t | sed -e 's|^\./|/|' -e 's|/$||' | grep -v '^\.\?$' > "$tmp/paths"
while read -r path; do
    [ -d "$path" ] && echo "$path"
done < "$tmp/paths" > "$tmp/dirs-before"

echo "== installing"
installed=yes
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y "$deb" > "$tmp/apt.log" 2>&1 || {
    cat "$tmp/apt.log"
    exit 1
}
dpkg -s dorvane | grep -q '^Status: install ok installed' || { echo "not installed"; exit 1; }
dpkg -s dorvane | grep '^Depends:'
missing=0
while read -r path; do
    [ -e "$path" ] || { echo "missing after install: $path"; missing=1; }
done < "$tmp/paths"
[ "$missing" -eq 0 ]
# The package manager's triggers told the desktop (else the checks after the
# removal would prove nothing).
caches="/usr/share/mime/application/x-dorvane.xml /usr/share/applications/mimeinfo.cache"
[ ! -f /usr/share/icons/hicolor/icon-theme.cache ] || caches="$caches /usr/share/icons/hicolor/icon-theme.cache"
for cache in $caches; do
    grep -q dorvane "$cache" 2>/dev/null || { echo "$cache does not name the program"; missing=1; }
done
[ "$missing" -eq 0 ]

echo "== starting it from the launcher"
"$here/open_from_launcher.sh" /usr "$sample"

echo "== removing"
$sudo env DEBIAN_FRONTEND=noninteractive apt-get remove --purge -y dorvane > "$tmp/apt.log" 2>&1 || {
    cat "$tmp/apt.log"
    exit 1
}
installed=""
left=0
if dpkg -s dorvane > /dev/null 2>&1; then
    echo "dpkg still knows the package"
    left=1
fi
while read -r path; do
    if [ -d "$path" ]; then
        grep -qxF "$path" "$tmp/dirs-before" || { echo "left behind: $path/"; left=1; }
    elif [ -e "$path" ] || [ -L "$path" ]; then
        echo "left behind: $path"
        left=1
    fi
done < "$tmp/paths"
for record in /var/lib/dpkg/info/dorvane.*; do
    [ -e "$record" ] && { echo "left behind: $record"; left=1; }
done
for cache in $caches; do
    if [ -f "$cache" ] && grep -q dorvane "$cache"; then
        echo "$cache still names the program"
        left=1
    fi
done
[ "$left" -eq 0 ] || exit 1
echo "installed, started from the launcher, and removed without a trace"
