"""The download conversation on an attached connection: disk list, size
estimate, copy start/stop/eject, and the copy-data blocks, each sent only
after the client acknowledged the one before.

What a copy delivers:
  to this computer (both disk ids 0): the recording's bytes, derived from the
  span and the channel mask (a copy of type 3, MP4, is one channel's MP4 file
  made from its camera's primary pictures with the ffmpeg CLI), cut into
  parts of the split size when the request asks to split; each part opens
  with a "start" status and its blocks carry offsets within the part.
  onto the unit's own medium (a disk id set): statuses only, no data.

--disks FILE          JSON list of {"type", "id0", "id1", "name", "model",
                      "start", "end", "kept", "size_mb"} (default: one
                      medium of type 2 and one of type 4)
--disk-count N        announce N records whatever the list holds
--estimate-mb N       size the estimate reports (default 1500)
--copy-source FILE    bytes every copy delivers (default: derived, above)
--copy-channel-bytes N  bytes of each channel in a derived copy (default 262144)
--copy-block N        data bytes per block (default 65536)
--copy-block-ms MS    pause after each block (default 0)
--split-unit N        bytes per unit of the split size (default 1000000: MB)
--copy-order KIND     inorder, or scrambled: blocks of a part out of order
                      and each overlapping the one before by a quarter block
--copy-keep DIR       keeps each part served as DIR/copy<K>_part<P>.bin
                      (K counts copy starts from 1, P parts from 0)
--copy-states LIST    a copy sends these statuses instead of its data flow:
                      STATE[:REMAINING[:PERCENT[:ERROR]]],... (numbers may be
                      hex, 0x...), --copy-state-ms apart (default 50); an
                      item pause:MS keeps silent that long (a stop still ends
                      the copy)
--copy-fault KIND[@K] (repeatable; @K: only the K-th copy start)
                      fail:ERR     the copy fails at once with that error
                      drop:N       the connection is closed after N blocks
                      oversize:N   block N announces more data than it carries
                      empty:N      block N carries no data
                      stall:N[:MS] nothing is sent after N blocks (0: before
                                   the first block and progress) for MS ms,
                                   or until a stop or the end of the connection
                      noack        blocks go out without waiting for acks
A stop while a copy runs ends it with a "stop" status.
"""

import hashlib
import os
import select
import struct
import subprocess
import tempfile
import threading
import time

import camerapictures
import fixtures
import unitserver
import wire

RES_DISK_INFO = wire.CMD_DISK_INFO | wire.REPLY_BIT
RES_COPY = wire.CMD_COPY | wire.REPLY_BIT
RES_ESTIMATE = wire.CMD_ESTIMATE | wire.REPLY_BIT
RES_COPY_DATA = 0x80002004

DISK_RECORD_SIZE = 176
COPY_DATA_HEAD = 64
ACK_WAIT_S = 30
MAX_COPY_BYTES = 32 * 1024 * 1024
PUMP_STEP_S = 0.05
UNIT_COPY_STEPS = 3

STATE_START = 2
STATE_PROGRESS = 3
STATE_FAIL = 4
STATE_STOP = 5
STATE_COMPLETE = 6
STATE_DISK_ACTION = 9

OP_START = 1
OP_STOP = 4
OP_EJECT = 5

COPY_TYPE_MP4 = 3

FAULT_KINDS = ("fail", "drop", "oversize", "empty", "stall", "noack")


def pack_disk(disk):
    out = bytearray(DISK_RECORD_SIZE)
    struct.pack_into(">III", out, 4, disk.get("type", 2), disk.get("id0", 0), disk.get("id1", 0))
    out[16:48] = disk.get("name", "").encode("latin-1")[:31].ljust(32, b"\0")
    out[48:112] = disk.get("model", "").encode("latin-1")[:63].ljust(64, b"\0")
    struct.pack_into(">II", out, 112, disk.get("start", 0), disk.get("end", 0))
    struct.pack_into(">II", out, 136, disk.get("kept", 0), disk.get("size_mb", 0))
    return bytes(out)


def pack_disk_list(disks, count=None):
    return struct.pack(">I", len(disks) if count is None else count) + b"".join(pack_disk(d) for d in disks)


def pack_copy_status(state, remaining=0, progress=0, error=0):
    return struct.pack(">IIII", state, remaining, progress, error)


def pack_copy_data(data, offset, sequence, announced=None):
    head = struct.pack(">III", len(data) if announced is None else announced, offset, sequence)
    return head + b"\0" * (COPY_DATA_HEAD - len(head)) + data


def unpack_copy(payload):
    copy_type, id0, id1, operation, start, end = struct.unpack(">IIIIII", payload[:24])
    name = payload[152:280].split(b"\0", 1)[0]
    channels = payload[24:152]
    mask = 0
    for i in range(32):
        if channels[i]:
            mask |= 1 << i
    return {"type": copy_type, "id0": id0, "id1": id1, "operation": operation, "start": start, "end": end,
            "channels": channels, "mask": mask, "name": name, "exe": payload[280], "split": payload[281],
            "dst": payload[282], "split_size": struct.unpack(">I", payload[284:288])[0]}


def parse_number(text):
    return int(text, 0)


class Fault:
    def __init__(self, text):
        spec, _, copy = text.partition("@")
        parts = spec.split(":")
        self.kind = parts[0]
        if self.kind not in FAULT_KINDS:
            raise ValueError("unknown --copy-fault %r" % text)
        self.values = [parse_number(v) for v in parts[1:]]
        self.copy = int(copy) if copy else None

    def value(self, index=0, default=0):
        return self.values[index] if index < len(self.values) else default


class Config:
    def __init__(self, args):
        import json
        if args.disks:
            with open(args.disks) as f:
                self.disks = json.load(f)
        else:
            self.disks = [
                {"type": 2, "id0": 11, "id1": 12, "name": "USB-1", "model": "Stick", "start": 1700000000,
                 "end": 1700086400, "kept": 7, "size_mb": 8000},
                {"type": 4, "id0": 21, "id1": 22, "name": "DVD", "model": "Writer", "start": 1700000000,
                 "end": 1700086400, "kept": 9, "size_mb": 4700},
            ]
        self.disk_count = args.disk_count
        self.estimate_mb = args.estimate_mb
        self.source = None
        if args.copy_source:
            with open(args.copy_source, "rb") as f:
                self.source = f.read()
        self.channel_bytes = args.copy_channel_bytes
        self.block = args.copy_block
        self.block_pause = args.copy_block_ms / 1000.0
        self.split_unit = args.split_unit
        if args.copy_order not in ("inorder", "scrambled"):
            raise ValueError("unknown --copy-order %r" % args.copy_order)
        self.scrambled = args.copy_order == "scrambled"
        self.keep = args.copy_keep
        if self.keep:
            os.makedirs(self.keep, exist_ok=True)
        self.states = []
        if args.copy_states:
            for item in args.copy_states.split(","):
                if item.startswith("pause:"):
                    self.states.append((None, parse_number(item[len("pause:"):]), 0, 0))
                    continue
                values = [parse_number(v) for v in item.split(":")] + [0, 0, 0]
                self.states.append(tuple(values[:4]))
        self.state_pause = args.copy_state_ms / 1000.0
        self.faults = [Fault(text) for text in (args.copy_fault or [])]
        self.copies = 0
        self.lock = threading.Lock()
        self.mp4_cache = {}

    def next_copy(self):
        with self.lock:
            self.copies += 1
            return self.copies

    def faults_for(self, number):
        """{kind: Fault} of the faults that hit copy start `number`."""
        return {f.kind: f for f in self.faults if f.copy is None or f.copy == number}


CONFIG = None


# ---- What a copy delivers -------------------------------------------------------------

def derived_bytes(request):
    """The recording of a span and channel mask: a pattern only they decide."""
    channels = max(1, bin(request["mask"]).count("1"))
    size = min(MAX_COPY_BYTES, channels * CONFIG.channel_bytes)
    seed = struct.pack(">IIIB", request["start"], request["end"], request["mask"], request["exe"])
    out = bytearray()
    counter = 0
    while len(out) < size:
        out += hashlib.sha256(seed + struct.pack(">I", counter)).digest()
        counter += 1
    return bytes(out[:size])


def mp4_bytes(handler, request):
    """One channel's MP4 file, muxed by ffmpeg from its camera's primary pictures."""
    channel = (request["mask"] & -request["mask"]).bit_length() - 1
    key = (request["start"], request["end"], channel)
    with CONFIG.lock:
        cached = CONFIG.mp4_cache.get(key)
    if cached is not None:
        return cached
    pictures = handler.unit.pictures.fixture(handler.unit.index, channel, camerapictures.PRIMARY)
    fd, path = tempfile.mkstemp(suffix=".mp4", dir=fixtures.cache_dir())
    os.close(fd)
    command = ["ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-framerate", str(fixtures.DEFAULT_RATE),
               "-f", "h264", "-i", pictures.path, "-c", "copy",
               "-metadata", "comment=channel %d span %d-%d" % (channel, request["start"], request["end"]),
               "-f", "mp4", path]
    try:
        result = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=60)
        if result.returncode != 0:
            raise fixtures.FixtureError(result.stderr.decode(errors="replace"))
        with open(path, "rb") as f:
            data = f.read()
    finally:
        os.unlink(path)
    with CONFIG.lock:
        CONFIG.mp4_cache[key] = data
    return data


def copy_bytes(handler, request):
    if CONFIG.source is not None:
        return CONFIG.source
    if request["type"] == COPY_TYPE_MP4:
        return mp4_bytes(handler, request)
    return derived_bytes(request)


def parts_of(data, request):
    if request["split"] and request["split_size"] > 0:
        size = request["split_size"] * CONFIG.split_unit
        return [data[i:i + size] for i in range(0, len(data), size)] or [b""]
    return [data]


def block_ranges(length):
    """(offset, end) of the blocks of one part, in the order they are sent."""
    block = CONFIG.block
    ranges = [(i, min(length, i + block)) for i in range(0, length, block)]
    if not CONFIG.scrambled:
        return ranges
    overlap = block // 4
    ranges = [(max(0, start - overlap) if index else start, end) for index, (start, end) in enumerate(ranges)]
    swapped = []
    for i in range(0, len(ranges), 2):
        swapped.extend(reversed(ranges[i:i + 2]))
    return swapped


# ---- The conversation ---------------------------------------------------------------------

class CopyStopped(Exception):
    pass


def send_status(handler, state, remaining=0, progress=0, error=0):
    handler.conn.send(wire.packet(RES_COPY, pack_copy_status(state, remaining, progress, error),
                                  handler.unit.packet_version))


def serve_one(handler, timeout):
    """Reads and dispatches one of the client's packets if it comes within timeout."""
    conn = handler.conn
    sock = conn.sock
    buffered = conn.pending or (hasattr(sock, "pending") and sock.pending())
    if not buffered:
        readable, _, _ = select.select([sock], [], [], timeout)
        if not readable:
            return False
    version, length, command = handler.read_header()
    handler.dispatch(version, length, command)
    return True


def check_stop(handler):
    if getattr(handler, "copy_stop", False):
        raise CopyStopped()


def pump(handler, seconds):
    """Serves the client's packets for `seconds` (None: until a stop)."""
    deadline = None if seconds is None else time.monotonic() + seconds
    while True:
        check_stop(handler)
        remaining = PUMP_STEP_S if deadline is None else min(PUMP_STEP_S, deadline - time.monotonic())
        if remaining <= 0:
            return
        serve_one(handler, remaining)


def on_disk_info(handler, header, payload):
    (mask,) = struct.unpack(">I", payload)
    handler.conn.log("download: disk info, type mask %d" % mask)
    if mask not in (2, 4):
        handler.conn.reject("disk info with type mask %d (2 or 4)" % mask)
    reply = pack_disk_list(CONFIG.disks, CONFIG.disk_count)
    handler.conn.send(wire.packet(RES_DISK_INFO, reply, handler.unit.packet_version))


def on_estimate(handler, header, payload):
    start, end, id0, id1 = struct.unpack(">IIII", payload[:16])
    handler.conn.log("download: estimate %d..%d disk %d/%d dst 0x%02x" % (start, end, id0, id1, payload[144]))
    reply = struct.pack(">III", 0, 0, CONFIG.estimate_mb)
    handler.conn.send(wire.packet(RES_ESTIMATE, reply, handler.unit.packet_version))


def on_ack(handler, header, payload):
    (sequence,) = struct.unpack(">I", payload[:4])
    if payload[4:] != b"\0" * 60:
        handler.conn.reject("copy-data acknowledgement with non-zero padding")
    handler.conn.log("download: ack %d" % sequence)
    handler.last_ack = sequence


def wait_for_ack(handler, sequence):
    """Serves the client's packets until the block is acknowledged."""
    deadline = time.monotonic() + ACK_WAIT_S
    while getattr(handler, "last_ack", None) != sequence:
        check_stop(handler)
        if time.monotonic() > deadline:
            handler.conn.reject("no acknowledgement of block %d" % sequence)
            raise unitserver.ConnectionClosed("no ack")
        serve_one(handler, PUMP_STEP_S)


def keep_part(conn, number, index, data):
    if not CONFIG.keep:
        return
    path = os.path.join(CONFIG.keep, "copy%d_part%d.bin" % (number, index))
    with open(path + ".part", "wb") as f:
        f.write(data)
    os.replace(path + ".part", path)
    conn.log("download: kept copy %d part %d (%d bytes) as %s" % (number, index, len(data), path))


def run_scripted(handler):
    for state, remaining, percent, error in CONFIG.states:
        if state is None:
            handler.conn.log("download: silent for %d ms" % remaining)
            pump(handler, remaining / 1000.0)
            handler.conn.log("download: silence over")
            continue
        pump(handler, CONFIG.state_pause)
        send_status(handler, state, remaining, percent, error)
        handler.conn.log("download: status %d remaining %d percent %d error 0x%x" % (state, remaining, percent,
                                                                                     error))


def run_unit_target(handler):
    send_status(handler, STATE_START)
    for step in range(1, UNIT_COPY_STEPS + 1):
        pump(handler, CONFIG.state_pause)
        send_status(handler, STATE_PROGRESS, (UNIT_COPY_STEPS - step) * 10, step * 100 // UNIT_COPY_STEPS)
    send_status(handler, STATE_COMPLETE, 0, 100)
    handler.conn.log("download: copy onto the unit's medium complete")


def run_local(handler, request, number, faults):
    conn = handler.conn
    version = handler.unit.packet_version
    parts = parts_of(copy_bytes(handler, request), request)
    total_blocks = sum(len(block_ranges(len(part))) for part in parts) or 1
    sent = 0
    sequence = 0
    stall = faults.get("stall")
    for part_index, part in enumerate(parts):
        keep_part(conn, number, part_index, part)
        send_status(handler, STATE_START)
        for start, end in block_ranges(len(part)):
            if stall and sent == stall.value(0):
                stall_ms = stall.value(1, None)
                conn.log("download: fault: stall after %d blocks" % sent)
                stall = None
                pump(handler, None if stall_ms is None else stall_ms / 1000.0)
                conn.log("download: stall over")
            if "drop" in faults and sent >= faults["drop"].value(0, 5):
                conn.log("download: fault: drop after %d blocks" % sent)
                conn.close(abortive=True)
                raise unitserver.ConnectionClosed("scripted drop")
            check_stop(handler)
            data = part[start:end]
            announced = None
            if "oversize" in faults and sent == faults["oversize"].value(0):
                announced = len(data) + 1000
            if "empty" in faults and sent == faults["empty"].value(0):
                conn.log("download: fault: empty block %d" % sent)
                data = b""
            sequence += 1
            conn.send(wire.packet(RES_COPY_DATA, pack_copy_data(data, start, sequence, announced), version))
            sent += 1
            if "noack" not in faults:
                wait_for_ack(handler, sequence)
            if CONFIG.block_pause:
                pump(handler, CONFIG.block_pause)
            if sent < total_blocks:
                send_status(handler, STATE_PROGRESS, (total_blocks - sent), sent * 100 // total_blocks)
    send_status(handler, STATE_COMPLETE, 0, 100)
    conn.log("download: copy complete, %d bytes in %d parts, %d blocks" % (sum(len(p) for p in parts), len(parts),
                                                                          sent))


def run_copy(handler, request):
    number = CONFIG.next_copy()
    faults = CONFIG.faults_for(number)
    conn = handler.conn
    conn.log("download: copy %d starts (%d bytes per split unit)" % (number, CONFIG.split_unit))
    if request["type"] == COPY_TYPE_MP4 and bin(request["mask"]).count("1") != 1:
        conn.reject("MP4 copy of %d channels (one a request)" % bin(request["mask"]).count("1"))
    handler.copy_stop = False
    handler.copying = True
    try:
        if "fail" in faults:
            send_status(handler, STATE_FAIL, 0, 0, faults["fail"].value(0))
            return
        if CONFIG.states:
            run_scripted(handler)
        elif request["id0"] or request["id1"]:
            run_unit_target(handler)
        else:
            run_local(handler, request, number, faults)
    except CopyStopped:
        conn.log("download: copy %d stopped" % number)
        send_status(handler, STATE_STOP)
    finally:
        handler.copying = False
        handler.copy_stop = False


def on_copy(handler, header, payload):
    request = unpack_copy(payload)
    conn = handler.conn
    conn.log("download: copy operation %d type %d disk %d/%d name %r exe %d split %d/%d mask 0x%x span %d..%d"
             % (request["operation"], request["type"], request["id0"], request["id1"], request["name"],
                request["exe"], request["split"], request["split_size"], request["mask"], request["start"],
                request["end"]))
    copying = getattr(handler, "copying", False)
    if request["operation"] == OP_START:
        if copying:
            conn.reject("copy start while a copy runs")
            return
        run_copy(handler, request)
    elif request["operation"] == OP_STOP:
        if copying:
            # The running copy ends itself with the stop status.
            handler.copy_stop = True
        else:
            send_status(handler, STATE_STOP)
    elif request["operation"] == OP_EJECT:
        send_status(handler, STATE_DISK_ACTION)
    else:
        conn.reject("copy with operation %d" % request["operation"])


unitserver.register_command(wire.CMD_DISK_INFO, on_disk_info)
unitserver.register_command(wire.CMD_ESTIMATE, on_estimate)
unitserver.register_command(wire.CMD_COPY, on_copy)
unitserver.register_command(wire.RES_COPY_DATA_ACK, on_ack)


def add_arguments(parser):
    group = parser.add_argument_group("download")
    group.add_argument("--disks", help="JSON list of backup media")
    group.add_argument("--disk-count", type=int, default=None, help="record count to announce")
    group.add_argument("--estimate-mb", type=int, default=1500)
    group.add_argument("--copy-source", help="file whose bytes every copy delivers")
    group.add_argument("--copy-channel-bytes", type=int, default=256 * 1024,
                       help="bytes of each channel in a derived copy")
    group.add_argument("--copy-block", type=int, default=65536)
    group.add_argument("--copy-block-ms", type=int, default=0, help="pause after each block")
    group.add_argument("--split-unit", type=int, default=1000000, help="bytes per unit of the split size")
    group.add_argument("--copy-order", default="inorder", help="inorder or scrambled")
    group.add_argument("--copy-keep", help="folder keeping each part served")
    group.add_argument("--copy-states", help="statuses a copy sends instead of its data")
    group.add_argument("--copy-state-ms", type=int, default=50)
    group.add_argument("--copy-fault", action="append", default=None,
                       help="fail:ERR, drop:N, oversize:N, empty:N, stall:N[:MS] or noack, each [@K]")


def create(args, units):
    global CONFIG
    CONFIG = Config(args)
    return None
