#!/usr/bin/env bash
# Runs one test under an X server of its own:
#   with-xvfb.sh WIDTHxHEIGHTxDEPTH COMMAND [ARGS...]
# Xvfb takes a free display number itself (-displayfd): tests started side by
# side never race for one, as several `xvfb-run -a` do (two pick the same
# number, one server fails and its run waits for a signal that never comes).
set -uo pipefail

screen=$1
shift

work=$(mktemp -d "${TMPDIR:-/tmp}/tessiv-xvfb.XXXXXX") || exit 1
xvfb=
cleanup() {
    if [[ -n "$xvfb" ]]; then
        kill "$xvfb" 2>/dev/null
        wait "$xvfb" 2>/dev/null
    fi
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 143' TERM INT HUP

mkfifo "$work/display" || exit 1
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$work/display" \
    2>"$work/xvfb.log" &
xvfb=$!
# The server writes its number once it accepts clients; a server that fails
# closes the pipe, and the read ends empty.
display=
read -r display <"$work/display"
if [[ -z "$display" ]]; then
    echo "with-xvfb: Xvfb did not start" >&2
    cat "$work/xvfb.log" >&2
    exit 1
fi

DISPLAY=":$display" "$@" &
child=$!
trap 'kill -TERM "$child" 2>/dev/null; wait "$child"; exit 143' TERM INT HUP
wait "$child"
status=$?
# A failed test names the state of its X server, and what the server said.
if [[ $status -ne 0 ]]; then
    if kill -0 "$xvfb" 2>/dev/null; then
        echo "with-xvfb: the test ended with $status; its X server :$display still runs" >&2
    else
        echo "with-xvfb: the test ended with $status; its X server :$display had ended" >&2
    fi
    # The sockets a client may use: the abstract one (tried first), the file.
    abstract=missing; file=missing
    grep -q "@/tmp/.X11-unix/X$display\$" /proc/net/unix && abstract=listed
    [[ -S /tmp/.X11-unix/X$display ]] && file=there
    echo "with-xvfb: abstract socket $abstract, socket file $file" >&2
    cat "$work/xvfb.log" >&2
fi
exit $status
