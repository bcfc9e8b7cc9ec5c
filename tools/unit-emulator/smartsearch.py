"""Smart search of the unit emulator, on the attached live connection of the
smart-search tile, from the recorded events of --search-table (search.py):

  ZARIM_CMD_SMART_SEARCH_DATA (40 bytes: channel, from, to, interval, DST
  byte, 23 zero) -> one reply of 1212 bytes: channel, day start, interval,
  then 60 counts each of motion, alarm, video loss, bookmark and text-in
  events of the channel, one per interval from the day start.

  ZARIM_CMD_SMART_SEARCH_JPEG (108 bytes: channel, from, interval, count,
  event mask, 16 area rows, DST byte, direction byte, 22 zero) -> one reply
  per picture: word 0, found 1, index (1 for the first), time, DST byte, the
  JPEG size at 20 and the JPEG at 44. Forward (direction 1) the steps of
  `interval` from `from` on, backward (0) the steps before `from`; each step
  with an event of the mask gives the picture at its first such event, at
  most `count` pictures, sent in time order. Nothing found: one reply with
  found 0.

Mask bits: 1 motion, 2 alarm, 4 video loss, 8 bookmark, 16 text-in. The
table's event codes: 0x1 motion on, 0x4 alarm on, 0x40 video loss, 0x4000
bookmark, 0x10 text-in. A motion event may list the area cells it lies in
("cells": [[x, y], ...]); it matches when one of them is marked in the
request's area rows (bit x of row y), one without cells matches any marked
area.
"""

import json
import struct

import search
import thumbnails
import unitserver
import wire

RES_SMART_SEARCH_DATA = wire.CMD_SMART_SEARCH_DATA | wire.REPLY_BIT
RES_SMART_SEARCH_JPEG = wire.CMD_SMART_SEARCH_JPEG | wire.REPLY_BIT
SLOTS = 60
JPEG_HEAD = 44
AREA_ROWS = 16
MOTION, ALARM, VIDEO_LOSS, BOOKMARK, TEXT_IN = 1, 2, 4, 8, 16
# Event-log code -> category bit, in the order of the counts in the data reply.
CATEGORIES = ((0x00000001, MOTION), (0x00000004, ALARM), (0x00000040, VIDEO_LOSS), (0x00004000, BOOKMARK),
              (0x00000010, TEXT_IN))
SEARCH_DAYS = 7  # how far a picture search walks without an event

EVENTS = []  # (time, channel, category bit, dst, cells or None), sorted by time


def load_events(path):
    with open(path) as f:
        table = json.load(f)
    events = []
    for event in table.get("events", []):
        code = int(event["code"])
        for event_code, bit in CATEGORIES:
            if code == event_code:
                cells = event.get("cells")
                events.append((search.unit_time(event["time"]), int(event["channel"]), bit,
                               int(event.get("dst", 0)), [tuple(c) for c in cells] if cells else None))
    events.sort(key=lambda e: e[:3])
    return events


def on_data(handler, header, payload):
    conn = handler.conn
    channel, start, end, interval = struct.unpack(">IIII", payload[0:16])
    dst = payload[16]
    conn.log("smart search data: ch %d from %d to %d interval %d dst %d" % (channel, start, end, interval, dst))
    if any(payload[17:40]):
        conn.reject("smart search data: bytes 17..39 are not zero")
    if dst not in (0, 1):
        conn.reject("smart search data: DST byte %d" % dst)
    if interval == 0 or end <= start:
        conn.reject("smart search data: interval %d for %d..%d" % (interval, start, end))
        interval = max(interval, 1)
    counts = {bit: [0] * SLOTS for _, bit in CATEGORIES}
    for when, ch, bit, _, _ in EVENTS:
        if ch == channel and start <= when < start + SLOTS * interval:
            counts[bit][(when - start) // interval] += 1
    body = struct.pack(">III", channel, start, interval)
    for _, bit in CATEGORIES:
        body += struct.pack(">%dI" % SLOTS, *counts[bit])
    handler.conn.send(wire.packet(RES_SMART_SEARCH_DATA, body, handler.unit.packet_version))


def matches(event, channel, mask, rows):
    when, ch, bit, _, cells = event
    if ch != channel or not mask & bit:
        return False
    if bit != MOTION:
        return True
    if cells is None:
        return any(rows)
    return any(0 <= y < AREA_ROWS and rows[y] >> x & 1 for x, y in cells)


def pictures(channel, start, interval, count, mask, rows, forward):
    wanted = [e for e in EVENTS if matches(e, channel, mask, rows)]
    found = []
    steps = SEARCH_DAYS * 86400 // interval
    for k in range(steps):
        if len(found) >= count:
            break
        if forward:
            first, last = start + k * interval, start + (k + 1) * interval
        else:
            first, last = start - (k + 1) * interval, start - k * interval
        hits = [e for e in wanted if first <= e[0] < last]
        if hits:
            found.append(min(hits, key=lambda e: e[0]))
    found.sort(key=lambda e: e[0])
    return found


def on_jpeg(handler, header, payload):
    conn = handler.conn
    channel, start, interval, count, mask = struct.unpack(">IIIII", payload[0:20])
    rows = struct.unpack(">%dI" % AREA_ROWS, payload[20:84])
    dst, direction = payload[84], payload[85]
    conn.log("smart search jpeg: ch %d from %d interval %d count %d mask 0x%X dst %d dir %d area %s"
             % (channel, start, interval, count, mask, dst, direction, " ".join("%X" % r for r in rows)))
    if any(payload[86:108]):
        conn.reject("smart search jpeg: bytes 86..107 are not zero")
    if direction not in (0, 1) or dst not in (0, 1):
        conn.reject("smart search jpeg: direction %d dst %d" % (direction, dst))
    if interval == 0 or count == 0:
        conn.reject("smart search jpeg: interval %d count %d" % (interval, count))
        interval, count = max(interval, 1), max(count, 1)
    found = pictures(channel, start, interval, count, mask, rows, direction == 1)
    version = handler.unit.packet_version
    if not found:
        conn.log("smart search jpeg: nothing found")
        conn.send(wire.packet(RES_SMART_SEARCH_JPEG, struct.pack(">IIII4xI20x", 0, 0, 0, 0, 0), version))
        return
    jpeg = thumbnails.recorded_picture()
    for index, (when, _, _, event_dst, _) in enumerate(found, start=1):
        body = struct.pack(">IIIIB3xI20x", 0, 1, index, when, 1 if event_dst else 0, len(jpeg)) + jpeg
        conn.send(wire.packet(RES_SMART_SEARCH_JPEG, body, version))


unitserver.register_command(wire.CMD_SMART_SEARCH_DATA, on_data)
unitserver.register_command(wire.CMD_SMART_SEARCH_JPEG, on_jpeg)


def add_arguments(parser):
    pass


def create(args, units):
    global EVENTS
    EVENTS = load_events(args.search_table) if args.search_table else []
    return None
