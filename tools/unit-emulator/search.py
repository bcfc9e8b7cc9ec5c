"""Playback search of the unit emulator: the recording calendar (day and
year), the recorded event log and the recorded text search, written from the
units' byte layouts.

    --search-table FILE        what the unit has recorded (JSON, below)
    --event-batch N            event-log entries per reply (default 2)
    --text-interval-ms N       pause before each text hit (default 0)
    --search-fault KIND[@CONN] hostile replies on attached connection CONN
                               (every connection without it); repeatable

With a table the unit's record status (the event session's answer) reports
the recorded span of the table: the first recorded minute's start and the
last recorded minute's end, and the "ready to play back" flag, which the
table's "ready": false clears (a table without recordings is not ready).

The table:
    {"ready": true,
     "days":   [{"date": "2026-03-14", "dst": 0,
                 "recordings": [{"channel": 0, "from": "01:00", "to": "02:30", "type": 1}]}],
     "events": [{"time": "2026-03-14 01:10:00", "channel": 0, "code": 1, "dst": 0}],
     "texts":  [{"time": "2026-03-14 01:20:00", "channel": 1, "dst": 0, "text": "PUMP 3 ON"}]}
Times are unit wall-clock times counted as UTC; "to" is the first minute no
longer recorded.

Search faults:
    calendar-status  calendar replies carry status 1
    calendar-unit    calendar replies carry the time unit 7
    day-short        a day reply holds half its cells
    year-short       a year reply holds half its cells
    year-channels    a year reply announces 0xFFFFFFFF channels
    event-count      event-log replies announce 0xFFFFFFFF entries
    event-after-stop an event-log stop is answered by one more (late) reply
    text-length      text hits announce 0xFFFFFFF0 bytes of text
    text-match       text hits carry a keyword-1 match outside the text
    text-long        every text hit carries 600000 bytes of text
    short            every search reply is cut to 6 payload bytes
    drop             the connection is closed after its first search reply
    silence          search requests get no reply
"""

import calendar
import datetime
import json
import re
import struct
import threading
import time

import event_session
import unitserver
import wire

RES_EVENT_LOG = wire.CMD_EVENT_LOG | wire.REPLY_BIT
RES_RECORD_INFO = wire.CMD_RECORD_INFO | wire.REPLY_BIT
RES_TEXT_SEARCH = wire.CMD_TEXT_SEARCH | wire.REPLY_BIT

TIMEUNIT_HOUR = 2
TIMEUNIT_MINUTE = 3
DAY_CELLS = 1440
YEAR_CELLS = 12 * 31 * 24
CALENDAR_HEAD = 32
SEARCH_DST = 0x00090000
SEARCH_STOP = 0x00000001
TEXT_NONE, TEXT_OR, TEXT_AND = 0, 1, 2
TEXT_RESULT = 1
TEXT_COMPLETE = 2
TEXT_HEAD = 36
KEYWORD_FIELD = 32
LONG_TEXT = 600000
RECORD_RED = 0x08 | 0x10
RECORD_GREEN = 0x04
RECORD_PLAYBACK_READY = 0x2

FAULTS = ("calendar-status", "calendar-unit", "day-short", "year-short", "year-channels", "event-count",
          "event-after-stop", "text-length", "text-match", "text-long", "short", "drop", "silence")

CONFIG = {"table": {"days": [], "events": [], "texts": [], "ready": True}, "event_batch": 2,
          "text_interval": 0.0, "faults": []}


# ---- The table -----------------------------------------------------------------------

def unit_time(value):
    """Seconds counted like the unit's time_t from an int or "YYYY-MM-DD[ HH:MM[:SS]]"."""
    if isinstance(value, int):
        return value
    text = str(value).strip()
    for form in ("%Y-%m-%d %H:%M:%S", "%Y-%m-%d %H:%M", "%Y-%m-%d"):
        try:
            moment = datetime.datetime.strptime(text, form)
            return calendar.timegm(moment.timetuple())
        except ValueError:
            continue
    raise ValueError("bad time %r" % value)


def minute_of(text):
    hours, minutes = (int(v) for v in str(text).split(":"))
    return hours * 60 + minutes


def load_table(path):
    with open(path) as f:
        table = json.load(f)
    out = {"days": [], "events": [], "texts": [], "ready": bool(table.get("ready", True))}
    for day in table.get("days", []):
        start = unit_time(day["date"])
        recordings = []
        for r in day.get("recordings", []):
            first, end = minute_of(r["from"]), minute_of(r["to"])
            if not 0 <= first <= end <= DAY_CELLS:
                raise ValueError("recording %r outside the day" % r)
            recordings.append((int(r["channel"]), first, end, int(r.get("type", 1)) & 0xFF))
        out["days"].append({"start": start, "dst": int(day.get("dst", 0)), "recordings": recordings})
    for event in table.get("events", []):
        out["events"].append((unit_time(event["time"]), int(event["channel"]), int(event["code"]),
                              int(event.get("dst", 0))))
    out["events"].sort()
    for text in table.get("texts", []):
        out["texts"].append((unit_time(text["time"]), int(text["channel"]), int(text.get("dst", 0)),
                             text["text"].encode("latin-1")))
    out["texts"].sort()
    return out


def day_of(start):
    for day in CONFIG["table"]["days"]:
        if day["start"] == start:
            return day
    return None


def day_cells(day, cameras):
    """1440 minutes x cameras record-type bytes, minute 0 first."""
    cells = bytearray(DAY_CELLS * cameras)
    if day is None:
        return cells
    for channel, first, end, kind in day["recordings"]:
        if 0 <= channel < cameras:
            for minute in range(first, end):
                cells[minute * cameras + channel] = kind
    return cells


def hour_value(values):
    """The record-type byte of an hour from its minutes: red, then green, then any."""
    for mask in (RECORD_RED, RECORD_GREEN, 0xFF):
        for v in values:
            if v & mask:
                return v
    return 0


def year_cells(year, cameras):
    """12 x 31 x 24 hours x cameras bytes in month, day, hour order."""
    cells = bytearray(YEAR_CELLS * cameras)
    for day in CONFIG["table"]["days"]:
        date = datetime.datetime.utcfromtimestamp(day["start"])
        if date.year != year:
            continue
        minutes = day_cells(day, cameras)
        for hour in range(24):
            index = (date.month - 1) * 744 + (date.day - 1) * 24 + hour
            for channel in range(cameras):
                values = [minutes[(hour * 60 + m) * cameras + channel] for m in range(60)]
                cells[index * cameras + channel] = hour_value(values)
    return cells


def recorded_span():
    """(first recorded second, end of the last recorded minute), or None."""
    first = last = None
    for day in CONFIG["table"]["days"]:
        for _channel, begin, end, _kind in day["recordings"]:
            if end <= begin:
                continue
            start, stop = day["start"] + begin * 60, day["start"] + end * 60
            first = start if first is None else min(first, start)
            last = stop if last is None else max(last, stop)
    return None if first is None else (first, last)


def on_record_status(handler, header, payload):
    """The event session's record status, with the table's span and flag."""
    handler.conn.log("event-session: record-status")
    span = recorded_span()
    start, end = span if span else (0, 0)
    flags = RECORD_PLAYBACK_READY if span and CONFIG["table"]["ready"] else 0
    status = event_session.pack_record_status(1, 0, [0x0001, 0x0003], start, end, flags)
    handler.conn.send(wire.packet(event_session.RES_RECORD_STATUS, status, handler.unit.packet_version))


# ---- Faults ----------------------------------------------------------------------------

def parse_fault(text):
    kind, _, conn = text.partition("@")
    if kind not in FAULTS:
        raise ValueError("unknown search fault %r (known: %s)" % (kind, ", ".join(FAULTS)))
    return kind, int(conn) if conn else None


def attach_number(conn):
    match = re.search(r"attach(\d+)$", conn.tag)
    return int(match.group(1)) if match else None


def faults_of(handler):
    faults = getattr(handler, "search_faults", None)
    if faults is None:
        number = attach_number(handler.conn)
        faults = {kind for kind, conn in CONFIG["faults"] if conn is None or conn == number}
        handler.search_faults = faults
        if faults:
            handler.conn.log("search faults %s" % sorted(faults))
    return faults


def send_reply(handler, command, payload):
    """Sends one search reply with the connection's faults; False once closed."""
    conn = handler.conn
    faults = faults_of(handler)
    if "silence" in faults:
        conn.log("fault: no reply to %s" % wire.command_name(command & ~wire.REPLY_BIT))
        return True
    if "short" in faults:
        payload = payload[:6]
    conn.send(wire.packet(command, bytes(payload), handler.unit.packet_version))
    if "drop" in faults:
        conn.log("fault: drop after the first search reply")
        conn.close()
        return False
    return True


# ---- Request checks -------------------------------------------------------------------

def check_channel_words(conn, name, payload, first, end, cameras):
    count = min(cameras, wire.MAX_CHANNELS)
    want = b"\xff\xff" * count
    if payload[first:first + len(want)] != want or any(payload[first + len(want):end]):
        conn.reject("%s: channel words at %d are not 0xFFFF for each of %d channels" % (name, first, count))


def check_zero(conn, name, payload, ranges):
    for first, end in ranges:
        if any(payload[first:end]):
            conn.reject("%s: bytes %d..%d are not zero" % (name, first, end - 1))


# ---- Calendar ----------------------------------------------------------------------------

def on_record_info(handler, header, payload):
    conn = handler.conn
    unit = handler.unit
    cameras = len(unit.cameras)
    time_unit, start, end = struct.unpack(">III", payload[0:12])
    no_dst = payload[532]
    conn.log("record info: unit %d start %d end %d noDst %d payload %s"
             % (time_unit, start, end, no_dst, payload.hex()))
    check_channel_words(conn, "record info", payload, 12, 532, cameras)
    check_zero(conn, "record info", payload, [(533, 544)])
    if no_dst not in (0, 1):
        conn.reject("record info: noDst byte %d" % no_dst)
    faults = faults_of(handler)
    status = 1 if "calendar-status" in faults else 0
    if time_unit == TIMEUNIT_MINUTE:
        if start % 86400 != 0 or end != start + 86400:
            conn.reject("day calendar for %d..%d is not one whole day" % (start, end))
        day = day_of(start)
        cells = day_cells(day, cameras)
        if "day-short" in faults:
            cells = cells[:len(cells) // 2]
        head = bytearray(CALENDAR_HEAD)
        struct.pack_into(">II", head, 0, 7 if "calendar-unit" in faults else TIMEUNIT_MINUTE, status)
        head[9] = 1 if day is not None and day["dst"] else 0
        send_reply(handler, RES_RECORD_INFO, head + cells)
    elif time_unit == TIMEUNIT_HOUR:
        year = datetime.datetime.utcfromtimestamp(start).year
        cells = year_cells(year, cameras)
        if "year-short" in faults:
            cells = cells[:len(cells) // 2]
        head = bytearray(CALENDAR_HEAD)
        struct.pack_into(">II", head, 0, 7 if "calendar-unit" in faults else TIMEUNIT_HOUR, status)
        struct.pack_into(">II", head, 24, start, 0xFFFFFFFF if "year-channels" in faults else cameras)
        send_reply(handler, RES_RECORD_INFO, head + cells)
    else:
        conn.reject("record info with time unit %d" % time_unit)


# ---- Event log -----------------------------------------------------------------------------

def on_event_log(handler, header, payload):
    conn = handler.conn
    start, end, control = struct.unpack(">III", payload[0:12])
    (request_id,) = struct.unpack(">I", payload[532:536])
    conn.log("event log: start %d end %d control 0x%08X id %d payload %s"
             % (start, end, control, request_id, payload.hex()))
    check_channel_words(conn, "event log", payload, 20, 532, len(handler.unit.cameras))
    check_zero(conn, "event log", payload, [(12, 20)])
    if start < 1 or end < 1:
        if control != SEARCH_STOP:
            conn.reject("event log stop with control 0x%08X" % control)
        conn.log("event log stop id %d" % request_id)
        if "event-after-stop" in faults_of(handler) and CONFIG["table"]["events"]:
            when, channel, code, dst = CONFIG["table"]["events"][0]
            late = struct.pack(">IIII", 0, 1, request_id, 0) + struct.pack(">IIIB3x", when, channel, code, dst)
            send_reply(handler, RES_EVENT_LOG, late)
        return
    if control not in (0, SEARCH_DST):
        conn.reject("event log search with control 0x%08X" % control)
    events = [e for e in CONFIG["table"]["events"] if start <= e[0] <= end]
    batch = max(1, CONFIG["event_batch"])
    batches = [events[i:i + batch] for i in range(0, len(events), batch)] or [[]]
    faults = faults_of(handler)
    for number, entries in enumerate(batches):
        state = 0 if number == len(batches) - 1 else 1
        count = 0xFFFFFFFF if "event-count" in faults else len(entries)
        body = struct.pack(">IIII", state, count, request_id, 0)
        for when, channel, code, dst in entries:
            body += struct.pack(">IIIB3x", when, channel, code, 1 if dst else 0)
        if not send_reply(handler, RES_EVENT_LOG, body):
            return


# ---- Text search ----------------------------------------------------------------------------

def find(text, keyword, ignore_case):
    """(position, length) of keyword in text, or None."""
    if not keyword:
        return None
    haystack, needle = (text.lower(), keyword.lower()) if ignore_case else (text, keyword)
    pos = haystack.find(needle)
    return None if pos < 0 else (pos, len(keyword))


class TextSearch(threading.Thread):
    """Sends the hits of one search, one reply each, then the completion."""

    def __init__(self, handler, request):
        super().__init__(daemon=True)
        self.handler = handler
        self.request = request
        self.cancelled = threading.Event()

    def hits(self):
        r = self.request
        for when, channel, dst, text in CONFIG["table"]["texts"]:
            if not r["from"] <= when <= r["to"] or not (r["mask"] >> channel) & 1:
                continue
            m1 = find(text, r["keyword1"], r["ignore_case"])
            m2 = find(text, r["keyword2"], r["ignore_case"]) if r["combination"] != TEXT_NONE else None
            if r["combination"] == TEXT_NONE:
                wanted = m1 is not None or not r["keyword1"]
            elif r["combination"] == TEXT_OR:
                wanted = m1 is not None or m2 is not None
            else:
                wanted = m1 is not None and m2 is not None
            if wanted:
                yield when, channel, dst, text, m1 or (0, 0), m2 or (0, 0)

    def run(self):
        try:
            self.send_all()
        except unitserver.ConnectionClosed as exc:
            self.handler.conn.log("text search ended: %s" % exc)

    def send_all(self):
        faults = faults_of(self.handler)
        search_id = self.request["search_id"]
        for when, channel, dst, text, m1, m2 in self.hits():
            if CONFIG["text_interval"]:
                self.cancelled.wait(CONFIG["text_interval"])
            if self.cancelled.is_set():
                return
            if "text-long" in faults:
                text = (text * (LONG_TEXT // max(1, len(text)) + 1))[:LONG_TEXT]
            length = 0xFFFFFFF0 if "text-length" in faults else len(text)
            if "text-match" in faults:
                m1 = (0xFFFFFFF0, 0x20)
            head = struct.pack(">IIBB2xIIIIII", search_id, TEXT_RESULT, channel & 0xFF, 1 if dst else 0, when,
                               length, m1[0], m2[0], m1[1], m2[1])
            if not send_reply(self.handler, RES_TEXT_SEARCH, head + text):
                return
        if not self.cancelled.is_set():
            send_reply(self.handler, RES_TEXT_SEARCH, struct.pack(">II28x", search_id, TEXT_COMPLETE))


def keyword(conn, field, name):
    if b"\0" not in field:
        conn.reject("text search: %s has no NUL within its 32 bytes" % name)
        return field
    return field.split(b"\0", 1)[0]


def on_text_search(handler, header, payload):
    conn = handler.conn
    search_id, control, mask, first, last, ignore_case, combination = struct.unpack(">IIIIIII", payload[0:28])
    conn.log("text search: id %d control 0x%08X mask 0x%X from %d to %d ignoreCase %d combination %d payload %s"
             % (search_id, control, mask, first, last, ignore_case, combination, payload.hex()))
    kw1 = keyword(conn, payload[28:60], "keyword 1")
    kw2 = keyword(conn, payload[60:92], "keyword 2")
    if combination not in (TEXT_NONE, TEXT_OR, TEXT_AND):
        conn.reject("text search: combination %d" % combination)
    if combination == TEXT_NONE and any(payload[60:92]):
        conn.reject("text search: keyword 2 set without a combination")
    if ignore_case not in (0, 1):
        conn.reject("text search: ignoreCase word %d" % ignore_case)
    running = getattr(handler, "text_search", None)
    if control == SEARCH_STOP:
        conn.log("text search cancel id %d" % search_id)
        if running is not None:
            running.cancelled.set()
        return
    if control not in (0, SEARCH_DST):
        conn.reject("text search: control 0x%08X" % control)
    if running is not None:
        running.cancelled.set()
    request = {"search_id": search_id, "mask": mask, "from": first, "to": last, "ignore_case": ignore_case,
               "combination": combination, "keyword1": kw1, "keyword2": kw2}
    handler.text_search = TextSearch(handler, request)
    handler.text_search.start()


# ---- Service -----------------------------------------------------------------------------------

def add_arguments(parser):
    group = parser.add_argument_group("playback search")
    group.add_argument("--search-table", help="JSON table of recorded days, events and texts")
    group.add_argument("--event-batch", type=int, default=2, help="event-log entries per reply (default 2)")
    group.add_argument("--text-interval-ms", type=int, default=0, help="pause before each text hit")
    group.add_argument("--search-fault", action="append", default=[], metavar="KIND[@CONN]",
                       help="hostile search replies: " + ", ".join(FAULTS))


class Service:
    name = "search"

    def start(self):
        pass

    def stop(self):
        pass

    def ready_info(self):
        return {}


def create(args, units):
    if args.search_table:
        CONFIG["table"] = load_table(args.search_table)
        # The record status then tells what the table recorded.
        unitserver.register_command(wire.CMD_RECORD_STATUS, on_record_status)
    CONFIG["event_batch"] = args.event_batch
    CONFIG["text_interval"] = max(0, args.text_interval_ms) / 1000.0
    CONFIG["faults"] = [parse_fault(text) for text in args.search_fault]
    return Service()


unitserver.register_command(wire.CMD_RECORD_INFO, on_record_info)
unitserver.register_command(wire.CMD_EVENT_LOG, on_event_log)
unitserver.register_command(wire.CMD_TEXT_SEARCH, on_text_search)
