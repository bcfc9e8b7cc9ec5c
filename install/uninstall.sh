#!/bin/sh
# Takes away what the install of Dravik Lumoran Tessiv Pro put below its
# prefix, as the record beside this script lists it: the program folder's
# files, the link bin/TessivPro, the desktop entry, the icons, this script
# and its record, then the folders the install made, each only while empty.
# The operator's own data (~/tessiv/, the settings in ~/.config/) is not the
# install's and stays. Run it as the user who installed (root for a
# system-wide install).
set -u

here=$(CDPATH='' cd -- "$(dirname -- "$0")" && pwd) || exit 1
prefix=$(CDPATH='' cd -- "$here/../.." && pwd) || exit 1
record="$here/installed"
if [ ! -f "$record" ]; then
    echo "uninstall: no record of an install at $record" >&2
    exit 1
fi

# Read whole first: the record goes with the files.
folders=$(sed -n 's/^folder //p' "$record")
files=$(sed -n 's/^file //p' "$record")

# Whether a path of the record stays below the prefix: relative, with no
# ".." or empty part. A damaged line must not lead the removal elsewhere.
below_prefix() {
    case "$1" in
        '' | /* | .. | ../* | */.. | */../* | *//*) return 1 ;;
    esac
    return 0
}

status=0
damaged=0
while IFS= read -r path; do
    [ -n "$path" ] || continue
    if ! below_prefix "$path"; then
        echo "uninstall: skipped a damaged line of the record: file $path" >&2
        damaged=1
        continue
    fi
    target="$prefix/$path"
    if [ -e "$target" ] || [ -L "$target" ]; then
        rm -f -- "$target" || status=1
    fi
done <<END_OF_FILES
$files
END_OF_FILES

while IFS= read -r path; do
    [ -n "$path" ] || continue
    if ! below_prefix "$path"; then
        echo "uninstall: skipped a damaged line of the record: folder $path" >&2
        damaged=1
        continue
    fi
    if [ "$path" = . ]; then
        target=$prefix
    else
        target="$prefix/$path"
    fi
    [ -d "$target" ] || continue
    if ! rmdir -- "$target" 2>/dev/null; then
        # Not the install's alone: what else is in it stays with it.
        echo "uninstall: kept $target: it holds files the install did not put there" >&2
    fi
done <<END_OF_FOLDERS
$folders
END_OF_FOLDERS

if [ "$status" -ne 0 ]; then
    echo "uninstall: some files could not be removed (run it as the user who installed)" >&2
    exit 1
fi
if [ "$damaged" -ne 0 ]; then
    echo "uninstall: the record was damaged; what its other lines name is removed" >&2
    exit 1
fi
echo "Dravik Lumoran Tessiv Pro removed from $prefix; the users' own data (~/tessiv/, settings) stays."
