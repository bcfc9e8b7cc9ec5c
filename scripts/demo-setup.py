#!/usr/bin/env python3
"""The demonstration's units and home, as scripts/run.sh starts them when the
operator has no site list yet (and as the demo's test starts them, without
the client):

    python3 scripts/demo-setup.py DEMO_HOME

Starts the unit emulator with two units (4 and 16 cameras) on 127.0.0.1,
logging to DEMO_HOME/emulator.log. The units keep the machine's local time
(the client shows a unit's clock as it stands, so the calendar's "today" is
the machine's), each reports a MAC address of its own, recorded today (up to
now) and yesterday with events and text-in lines on the way, and pushes a
motion or alarm-input event every few minutes.

Writes into DEMO_HOME: the recording table and the event script the emulator
reads, the site list of the account "admin" naming both units, the options
of that account with alarm pop-ups and the bell on (only when it has none
yet, so the operator's later choices stay), and removes the account file
(the client then writes the default one, which logs in by itself).

Prints one JSON line {"ready": true, "home": DEMO_HOME, "today": "YYYY-MM-DD",
"units": [...]} once all is ready, then runs until SIGTERM or SIGINT (or
until the emulator ends), and stops the emulator with it.
"""

import datetime
import json
import os
import select
import signal
import subprocess
import sys
import threading
import time
import xml.etree.ElementTree as ET

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
EMULATOR = os.path.join(ROOT, "tools", "unit-emulator", "unit_emulator.py")
READY_WAIT_S = 120
STOP_WAIT_S = 10

ACCOUNT = "admin"
UNIT_CAMERAS = (4, 16)
UNIT_NAMES = ("Demo unit A (4 cameras)", "Demo unit B (16 cameras)")
UNIT_MACS = ("00:1a:2b:3c:4d:5e", "00:1a:2b:3c:4d:5f")
UNIT_UUID = "{d3e00000-0000-4000-8000-%012d}"
CHANNELS = max(UNIT_CAMERAS)

MINUTES_PER_DAY = 1440
# Record-type bytes of the calendars: plain, the green (motion) and the red
# (alarm) event classes.
RECORD_PLAIN = 0x01
RECORD_MOTION = 0x04
RECORD_ALARM = 0x08
# Codes of the units' recorded event log.
LOG_MOTION_ON, LOG_MOTION_OFF = 0x01, 0x02
LOG_ALARM_ON, LOG_ALARM_OFF = 0x04, 0x08
LOG_TEXT_IN = 0x10
LOG_VIDEO_LOSS, LOG_VIDEO_RECOVERED = 0x40, 0x80
# Bits of the pushed event word.
EVENT_MOTION_ON, EVENT_MOTION_OFF = 0x01, 0x02
EVENT_ALARM_ON, EVENT_ALARM_OFF = 0x04, 0x08

# The text-in lines of a day: one at twenty to every hour, on the channel given.
TEXT_LINES = (
    (0, "POS 1 SALE 12.50 CASH"),
    (1, "GATE 2 OPEN BADGE 1027"),
    (2, "PUMP 3 START 40 L"),
    (0, "POS 1 REFUND 4.99"),
    (3, "DOOR 4 FORCED OPEN"),
    (1, "GATE 2 CLOSED"),
)

# What the units push while the demo runs: every four minutes a motion on
# unit A and, two minutes apart from it, an alarm input on unit B, each
# ending some seconds later. The first comes some seconds after the login.
EVENT_PERIOD_MS = 240000
LIVE_EVENTS = (
    (20000, 0, 1, EVENT_MOTION_ON),
    (30000, 0, 1, EVENT_MOTION_OFF),
    (140000, 1, 2, EVENT_ALARM_ON),
    (150000, 1, 2, EVENT_ALARM_OFF),
)


def clock(minute):
    return "%02d:%02d" % divmod(minute, 60)


def day_table(date, end):
    """What the units recorded on `date` up to minute `end` (exclusive): its
    day entry, event-log entries and text-in lines."""
    day = date.isoformat()
    recordings = []
    events = []
    texts = []

    def record(channel, first, last, kind):
        if first < end:
            recordings.append({"channel": channel, "from": clock(first), "to": clock(min(last, end)),
                               "type": kind})

    def log(minute, channel, code):
        if minute < end:
            events.append({"time": "%s %s:00" % (day, clock(minute)), "channel": channel, "code": code})

    # Every camera records all day; the last one pauses over lunch.
    for channel in range(CHANNELS):
        if channel == CHANNELS - 1:
            record(channel, 0, 12 * 60, RECORD_PLAIN)
            record(channel, 13 * 60, MINUTES_PER_DAY, RECORD_PLAIN)
        else:
            record(channel, 0, MINUTES_PER_DAY, RECORD_PLAIN)
    for hour in range(24):
        start = hour * 60
        # Motion at five past, on the first four cameras in turn.
        channel = hour % 4
        record(channel, start + 5, start + 8, RECORD_MOTION)
        log(start + 5, channel, LOG_MOTION_ON)
        log(start + 8, channel, LOG_MOTION_OFF)
        # An alarm input at twenty past every third hour.
        if hour % 3 == 0:
            channel = (hour // 3) % 4
            record(channel, start + 20, start + 23, RECORD_ALARM)
            log(start + 20, channel, LOG_ALARM_ON)
            log(start + 23, channel, LOG_ALARM_OFF)
        # A text-in line at twenty to.
        channel, text = TEXT_LINES[hour % len(TEXT_LINES)]
        if start + 40 < end:
            log(start + 40, channel, LOG_TEXT_IN)
            texts.append({"time": "%s %s:00" % (day, clock(start + 40)), "channel": channel, "text": text})
    # A camera loses its picture for two minutes after two in the morning.
    log(2 * 60 + 15, 3, LOG_VIDEO_LOSS)
    log(2 * 60 + 17, 3, LOG_VIDEO_RECOVERED)
    return {"date": day, "recordings": recordings}, events, texts


def recording_table(now):
    """Yesterday whole and today up to the current minute (being recorded),
    by the units' clock: the machine's local time `now`."""
    today = now.date()
    table = {"ready": True, "days": [], "events": [], "texts": []}
    for date, end in ((today - datetime.timedelta(days=1), MINUTES_PER_DAY),
                      (today, now.hour * 60 + now.minute + 1)):
        day, events, texts = day_table(date, end)
        table["days"].append(day)
        table["events"] += events
        table["texts"] += texts
    return table


def event_script():
    return [{"at_ms": at, "every_ms": EVENT_PERIOD_MS, "kind": "event", "unit": unit, "channel": channel,
             "word": word}
            for at, unit, channel, word in LIVE_EVENTS]


def write_private(path, text):
    """A file only its owner reads: it may hold credentials."""
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
    with os.fdopen(fd, "w", encoding="utf-8") as f:
        f.write(text)


def attribute_text(value):
    return value.replace("&", "&amp;").replace('"', "&quot;").replace("<", "&lt;")


def site_list(units):
    """remotesite.xml naming the emulator's units, which log in as admin/admin."""
    credential = "YWRtaW4="  # Base64 of "admin"
    lines = ['<?xml version="1.0" encoding="UTF-8"?>', "<siteinfo>", '    <folder name="Demo">']
    for index, unit in enumerate(units):
        attributes = [
            ("uuid", UNIT_UUID % (index + 1)),
            ("name", UNIT_NAMES[index] if index < len(UNIT_NAMES) else unit["name"]),
            ("id", credential), ("pw", credential), ("model", "EMU-DVR16"),
            ("mac", unit["mac"]), ("ip", "127.0.0.1"), ("port", str(unit["port"])),
            ("camera", str(unit["cameras"])), ("sensor", "4"), ("relay", "2"), ("serial", "0"),
            ("audio", "1"), ("text", "0"), ("speakerEn", "1"), ("micEn", "1"), ("type", "256"),
            ("report", "1"), ("protocoltype", "0"), ("ssl", "0"),
        ]
        lines.append("        <unit %s>" % " ".join('%s="%s"' % (k, attribute_text(v)) for k, v in attributes))
        for channel in range(unit["cameras"]):
            lines.append('            <device name="CAM%d" brightness="0" contrast="0" hue="0" saturation="50" '
                         'deinterlace="0" blur="0" sharpness="0"/>' % (channel + 1))
        lines.append("        </unit>")
    lines += ["    </folder>", "</siteinfo>", ""]
    content = "\n".join(lines)
    ET.fromstring(content.encode())  # well-formed before it is written
    return content


def demo_options():
    """options.xml: the defaults of a new account, with alarm pop-ups for
    motion and alarm inputs and the bell on."""
    elements = [
        ("caption", [("unitName", "1"), ("chNum", "1"), ("chName", "1"), ("time", "1"), ("event", "1"),
                     ("ips", "0"), ("osdFontColor", "0"), ("screensaverOn", "0"), ("GDI", "0"),
                     ("aspectRatio", "1")]),
        ("monitor", [("autoShutdown", "0"), ("min", "60"), ("auto", "1"), ("high", "0"), ("mid", "0"),
                     ("low", "0"), ("viewSubWin", "1"), ("playbackAudioDelayTime", "3"), ("sysViewCount", "1000"),
                     ("afterDivisionDiscon", "0"), ("singleSite", "1"), ("multiSites", "0"), ("autoUpdate", "0"),
                     ("manualUpdate", "0"), ("MajorVerUpdate", "1"), ("viewTextPopup", "1")]),
        ("alarm", [("popup", "1"), ("alarmDuration", "10"), ("display", "0"), ("motion", "1"), ("sensor", "1"),
                   ("favorite", "0"), ("text", "0"), ("monitor", "0"), ("buzzer", "1"), ("buzzerDuration", "3"),
                   ("live", "0")]),
        ("sequence", [("duration", "10")]),
        ("map", [("mapInfoSync", "1"), ("unitName", "0"), ("deviceName", "1")]),
        ("report", [("host", "smtp.gmail.com"), ("port", "465"), ("gmail", "1"), ("id", ""), ("pw", ""),
                    ("auth", "0"), ("ssl", "1"), ("from", "@gmail.com"), ("to", ""), ("interval", "60"),
                    ("use", "0"), ("info", "0"), ("system", "0")]),
    ]
    lines = ['<?xml version="1.0" encoding="UTF-8"?>', "<option>"]
    for name, attributes in elements:
        lines.append("    <%s %s/>" % (name, " ".join('%s="%s"' % (k, attribute_text(v)) for k, v in attributes)))
    lines += ["</option>", ""]
    content = "\n".join(lines)
    ET.fromstring(content.encode())
    return content


def private_folder(path):
    os.makedirs(path, exist_ok=True)
    os.chmod(path, 0o700)


def read_ready_line(process, log_path):
    """The emulator's ready line, or exits with a message."""
    deadline = time.monotonic() + READY_WAIT_S
    line = b""
    while not line.endswith(b"\n"):
        left = deadline - time.monotonic()
        if left <= 0 or process.poll() is not None:
            break
        readable, _, _ = select.select([process.stdout], [], [], min(left, 1.0))
        if readable:
            chunk = os.read(process.stdout.fileno(), 4096)
            if not chunk:
                break
            line += chunk
    try:
        ready = json.loads(line.decode())
        if ready.get("ready"):
            return ready
    except ValueError:
        pass
    stop_emulator(process)
    sys.exit("demo-setup: the unit emulator did not start; see %s" % log_path)


def stop_emulator(process):
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(STOP_WAIT_S)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def main(argv):
    if len(argv) != 2:
        sys.exit("usage: demo-setup.py DEMO_HOME")
    home = os.path.abspath(argv[1])
    private_folder(home)
    stopping = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: stopping.set())
    signal.signal(signal.SIGINT, lambda *_: stopping.set())

    now = datetime.datetime.now()
    table_path = os.path.join(home, "demo-recordings.json")
    script_path = os.path.join(home, "demo-events.json")
    with open(table_path, "w", encoding="utf-8") as f:
        json.dump(recording_table(now), f, indent=1)
    with open(script_path, "w", encoding="utf-8") as f:
        json.dump(event_script(), f, indent=1)

    log_path = os.path.join(home, "emulator.log")
    command = [sys.executable, EMULATOR, "--port", "0", "--units", str(len(UNIT_CAMERAS)),
               "--unit-cameras", ",".join(str(n) for n in UNIT_CAMERAS), "--unit-mac", ",".join(UNIT_MACS),
               "--unit-clock", "local", "--search-table", table_path, "--event-batch", "20",
               "--event-script", script_path]
    with open(log_path, "wb") as log:
        emulator = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=log)
    try:
        ready = read_ready_line(emulator, log_path)

        # The default account logs in by itself: a fresh account file is
        # written by the client when none exists.
        tessiv = os.path.join(home, "tessiv")
        account = os.path.join(tessiv, ACCOUNT)
        private_folder(tessiv)
        private_folder(account)
        try:
            os.remove(os.path.join(tessiv, "orvaacc.xml"))
        except FileNotFoundError:
            pass
        write_private(os.path.join(account, "remotesite.xml"), site_list(ready["units"]))
        options = os.path.join(account, "options.xml")
        if not os.path.exists(options):
            write_private(options, demo_options())

        sys.stdout.write(json.dumps({"ready": True, "home": home, "today": now.date().isoformat(),
                                     "units": ready["units"]}) + "\n")
        sys.stdout.flush()
        while not stopping.is_set() and emulator.poll() is None:
            stopping.wait(0.5)
    finally:
        stop_emulator(emulator)
    return 0 if stopping.is_set() else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
