#!/usr/bin/env bash
# The README's first command: installs what is needed, builds, and starts the client.
#
#   scripts/run.sh            the client; when the operator has no site list yet, a
#                             demonstration: two emulated units (4 and 16 cameras) on
#                             127.0.0.1 and the client in a demo home that names them
#   scripts/run.sh --no-demo  always the client on the operator's own home
#
# The demo home is ${TESSIV_DEMO_HOME:-~/.cache/tessiv-demo}; scripts/demo-setup.py
# starts the units and writes the demo home, and stops the units when the client
# exits.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

demo=auto
args=()
for arg in "$@"; do
    case "$arg" in
        --no-demo) demo=no ;;
        *) args+=("$arg") ;;
    esac
done

scripts/install-deps.sh
build_dir=$(scripts/build.sh | tail -n 1)
client="$root/$build_dir/client/TessivPro"
if [[ ! -x "$client" ]]; then
    echo "run.sh: $client was not built" >&2
    exit 1
fi

# The account that will log in: the remembered one of the account file
# (~/tessiv/orvaacc.xml), "admin" when there is none yet. Its site list is
# ~/tessiv/<account>/remotesite.xml.
login_account() {
    python3 - "$1/tessiv/orvaacc.xml" <<'PY'
import sys
import xml.etree.ElementTree as ET
try:
    last = ET.parse(sys.argv[1]).getroot().find("lastuser")
    name = last.get("name", "") if last is not None else ""
except (OSError, ET.ParseError):
    name = ""
print(name or "admin")
PY
}

account=$(login_account "$HOME")
if [[ "$demo" == no || -f "$HOME/tessiv/$account/remotesite.xml" ]]; then
    exec "$client" "${args[@]}"
fi

# ---- Demonstration
demo_home=${TESSIV_DEMO_HOME:-$HOME/.cache/tessiv-demo}
mkdir -p "$demo_home"
chmod 700 "$demo_home"
echo "run.sh: no site list for \"$account\" in $HOME/tessiv: starting the demonstration in $demo_home"
echo "run.sh: (scripts/run.sh --no-demo starts the client on your own home)"

work=$(mktemp -d)
setup_pid=
cleanup() {
    if [[ -n "$setup_pid" ]] && kill -0 "$setup_pid" 2>/dev/null; then
        kill -TERM "$setup_pid" 2>/dev/null || true
        wait "$setup_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# The units and the demo home (scripts/demo-setup.py); the units stop with it.
mkfifo "$work/ready"
python3 scripts/demo-setup.py "$demo_home" >"$work/ready" &
setup_pid=$!
if ! IFS= read -r -t 150 ready <"$work/ready"; then
    echo "run.sh: the demonstration's units did not start; see $demo_home/emulator.log" >&2
    exit 1
fi

echo "run.sh: units on 127.0.0.1: $ready"
status=0
HOME="$demo_home" "$client" "${args[@]}" || status=$?
exit "$status"
