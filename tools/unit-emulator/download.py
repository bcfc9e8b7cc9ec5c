"""The download conversation on an attached connection: disk list, size
estimate, copy start/stop/eject, and the copy-data blocks, each sent only
after the client acknowledged the one before.

--disks FILE          JSON list of {"type", "id0", "id1", "name", "model",
                      "start", "end", "kept", "size_mb"} (default: one
                      medium of type 2 and one of type 4)
--disk-count N        announce N records whatever the list holds
--estimate-mb N       size the estimate reports (default 1500)
--copy-source FILE    bytes a copy delivers (default: 256 KiB of a pattern)
--copy-block N        data bytes per block (default 65536)
--copy-fault KIND     fail:ERR   the copy fails at once with that error
                      drop:N     the connection is closed after N blocks
                      oversize:N block N announces more data than it carries
                      noack      blocks go out without waiting for acks
"""

import struct
import time

import unitserver
import wire

RES_DISK_INFO = wire.CMD_DISK_INFO | wire.REPLY_BIT
RES_COPY = wire.CMD_COPY | wire.REPLY_BIT
RES_ESTIMATE = wire.CMD_ESTIMATE | wire.REPLY_BIT
RES_COPY_DATA = 0x80002004

DISK_RECORD_SIZE = 176
COPY_DATA_HEAD = 64
ACK_WAIT_S = 30

STATE_START = 2
STATE_PROGRESS = 3
STATE_FAIL = 4
STATE_STOP = 5
STATE_COMPLETE = 6
STATE_DISK_ACTION = 9

OP_START = 1
OP_STOP = 4
OP_EJECT = 5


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
    return {"type": copy_type, "id0": id0, "id1": id1, "operation": operation, "start": start, "end": end,
            "channels": payload[24:152], "name": name, "exe": payload[280], "split": payload[281],
            "dst": payload[282], "split_size": struct.unpack(">I", payload[284:288])[0]}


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
        if args.copy_source:
            with open(args.copy_source, "rb") as f:
                self.source = f.read()
        else:
            self.source = bytes((i * 7 + (i >> 8)) & 0xFF for i in range(256 * 1024))
        self.block = args.copy_block
        kind, _, value = (args.copy_fault or "").partition(":")
        self.fault = kind or None
        self.fault_value = int(value) if value else 0
        if self.fault not in (None, "fail", "drop", "oversize", "noack"):
            raise ValueError("unknown --copy-fault %r" % args.copy_fault)


CONFIG = None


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
    """Reads and dispatches the client's packets until the block is acknowledged."""
    deadline = time.monotonic() + ACK_WAIT_S
    while getattr(handler, "last_ack", None) != sequence:
        if time.monotonic() > deadline:
            handler.conn.reject("no acknowledgement of block %d" % sequence)
            raise unitserver.ConnectionClosed("no ack")
        version, length, command = handler.read_header()
        handler.dispatch(version, length, command)


def run_copy(handler, request):
    conn = handler.conn
    version = handler.unit.packet_version
    if CONFIG.fault == "fail":
        conn.send(wire.packet(RES_COPY, pack_copy_status(STATE_FAIL, 0, 0, CONFIG.fault_value), version))
        return
    conn.send(wire.packet(RES_COPY, pack_copy_status(STATE_START), version))
    source = CONFIG.source
    total = max(1, (len(source) + CONFIG.block - 1) // CONFIG.block)
    for index in range(total):
        if CONFIG.fault == "drop" and index >= CONFIG.fault_value:
            conn.log("download: fault: drop after %d blocks" % index)
            conn.close(abortive=True)
            raise unitserver.ConnectionClosed("scripted drop")
        offset = index * CONFIG.block
        data = source[offset:offset + CONFIG.block]
        sequence = index + 1
        announced = None
        if CONFIG.fault == "oversize" and index == CONFIG.fault_value:
            announced = len(data) + 1000
        conn.send(wire.packet(RES_COPY_DATA, pack_copy_data(data, offset, sequence, announced), version))
        if CONFIG.fault != "noack":
            wait_for_ack(handler, sequence)
        percent = (index + 1) * 100 // total
        if index + 1 < total:
            conn.send(wire.packet(RES_COPY, pack_copy_status(STATE_PROGRESS, total - index - 1, percent), version))
    conn.send(wire.packet(RES_COPY, pack_copy_status(STATE_COMPLETE, 0, 100), version))
    conn.log("download: copy complete, %d bytes in %d blocks" % (len(source), total))


def on_copy(handler, header, payload):
    request = unpack_copy(payload)
    conn = handler.conn
    conn.log("download: copy operation %d type %d disk %d/%d name %r exe %d split %d/%d"
             % (request["operation"], request["type"], request["id0"], request["id1"], request["name"],
                request["exe"], request["split"], request["split_size"]))
    version = handler.unit.packet_version
    if request["operation"] == OP_START:
        run_copy(handler, request)
    elif request["operation"] == OP_STOP:
        conn.send(wire.packet(RES_COPY, pack_copy_status(STATE_STOP), version))
    elif request["operation"] == OP_EJECT:
        conn.send(wire.packet(RES_COPY, pack_copy_status(STATE_DISK_ACTION), version))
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
    group.add_argument("--copy-source", help="file whose bytes a copy delivers")
    group.add_argument("--copy-block", type=int, default=65536)
    group.add_argument("--copy-fault", default=None, help="fail:ERR, drop:N, oversize:N or noack")


def create(args, units):
    global CONFIG
    CONFIG = Config(args)
    return None
