#!/usr/bin/env bash
# The README's first command: installs what is needed, builds, and starts the client.
#
#   scripts/run.sh            the client; when the operator has no site list yet, a
#                             demonstration: two emulated units (4 and 16 cameras) on
#                             127.0.0.1 and the client in a demo home that names them
#   scripts/run.sh --no-demo  always the client on the operator's own home
#
# The demo home is ${TESSIV_DEMO_HOME:-~/.cache/tessiv-demo}; the emulator stops when
# the client exits.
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
emulator_pid=
cleanup() {
    if [[ -n "$emulator_pid" ]] && kill -0 "$emulator_pid" 2>/dev/null; then
        kill -TERM "$emulator_pid" 2>/dev/null || true
        wait "$emulator_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

mkfifo "$work/ready"
python3 tools/unit-emulator/unit_emulator.py --port 0 --units 2 --unit-cameras 4,16 \
    >"$work/ready" 2>"$demo_home/emulator.log" &
emulator_pid=$!
if ! IFS= read -r -t 120 ready <"$work/ready"; then
    echo "run.sh: the unit emulator did not start; see $demo_home/emulator.log" >&2
    exit 1
fi

# The default account logs in by itself: a fresh account file is written by
# the client when none exists.
rm -f "$demo_home/tessiv/orvaacc.xml"
mkdir -p "$demo_home/tessiv/admin"
chmod 700 "$demo_home/tessiv" "$demo_home/tessiv/admin"
python3 - "$ready" "$demo_home/tessiv/admin/remotesite.xml" <<'PY'
import base64
import json
import os
import sys
import xml.etree.ElementTree as ET

ready = json.loads(sys.argv[1])
path = sys.argv[2]
credential = base64.b64encode(b"admin").decode()
names = ["Demo unit A (4 cameras)", "Demo unit B (16 cameras)"]
lines = ['<?xml version="1.0" encoding="UTF-8"?>', "<siteinfo>", '    <folder name="Demo">']
for index, unit in enumerate(ready["units"]):
    attributes = [
        ("uuid", "{d3e00000-0000-4000-8000-%012d}" % (index + 1)),
        ("name", names[index] if index < len(names) else unit["name"]),
        ("id", credential), ("pw", credential), ("model", "EMU-DVR16"),
        ("mac", "00:1a:2b:3c:4d:5e"), ("ip", "127.0.0.1"), ("port", str(unit["port"])),
        ("camera", str(unit["cameras"])), ("sensor", "4"), ("relay", "2"), ("serial", "0"),
        ("audio", "1"), ("text", "0"), ("speakerEn", "1"), ("micEn", "1"), ("type", "256"),
        ("report", "1"), ("protocoltype", "0"), ("ssl", "0"),
    ]
    text = " ".join('%s="%s"' % (k, v.replace("&", "&amp;").replace('"', "&quot;").replace("<", "&lt;"))
                    for k, v in attributes)
    lines.append("        <unit %s>" % text)
    for channel in range(unit["cameras"]):
        lines.append('            <device name="CAM%d" brightness="0" contrast="0" hue="0" saturation="50" '
                     'deinterlace="0" blur="0" sharpness="0"/>' % (channel + 1))
    lines.append("        </unit>")
lines += ["    </folder>", "</siteinfo>", ""]
content = "\n".join(lines)
ET.fromstring(content.encode())   # well-formed before it is written
fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
with os.fdopen(fd, "w", encoding="utf-8") as f:
    f.write(content)
PY

echo "run.sh: units on 127.0.0.1: $ready"
status=0
HOME="$demo_home" "$client" "${args[@]}" || status=$?
exit "$status"
