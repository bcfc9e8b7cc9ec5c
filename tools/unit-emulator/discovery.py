#!/usr/bin/env python3
"""LAN discovery responder of the unit emulator.

Plays one or many units answering the client's discovery broadcast: a
52-byte request ("ZARIM", three zero bytes, the number 64 little-endian, a
"{uuid}" text and a NUL) is answered by one 504- or 760-byte record per unit,
big-endian, sent to port 1010 of the asking host (or to a broadcast address).

It also plays the units' side of the address change: a 336-byte request
("ZARIM", command 0x3000, the unit's MAC, the client's MAC, user name and
password in Base64, new address, mask, gateway and port) naming one of its
units by MAC is checked (layout, MAC, login) and answered with a 32-byte
reply (command 0x80003000, the MACs swapped, result 1 taken, 0 refused); a
taken change moves the unit to the new address and port in later discovery
replies. --change-fault makes the answer misbehave: silence, twice,
result:N, and junk sent before the real reply (short, long, magic, command,
clientmac, unitmac).

Used two ways:
  * from the emulator: ``responder = start_responder(units, bind, port)``,
    later ``responder.stop()``;
  * stand-alone: ``python3 discovery.py --bind 0.0.0.0 --port 1010 --units 2``
    prints one JSON line ``{"ready": true, "port": P, ...}`` on stdout once
    it listens, logs to stderr and exits cleanly on SIGTERM or SIGINT.

Python 3 standard library only.
"""

import argparse
import base64
import binascii
import json
import signal
import socket
import struct
import sys
import threading

DISCOVERY_PORT = 1010
INDICATOR = b"ZARIM"
REQUEST_SIZE = 52
REQUEST_LENGTH_VALUE = 64
SHORT_REPLY = 504
LONG_REPLY = 760
REPLY_SIZES = (SHORT_REPLY, LONG_REPLY)

UNIT_TYPES = {"dvr": 0x0100, "nvr": 0x0200, "ipcam": 0x0400}

# Address change.
CHANGE_REQUEST_SIZE = 336
CHANGE_REPLY_SIZE = 32
CMD_CHANGE_IP = 0x00003000
RES_CHANGE_IP = 0x80003000
CREDENTIAL_SIZE = 128
RESULT_TAKEN = 1
RESULT_REFUSED = 0
CHANGE_JUNK = ("short", "long", "magic", "command", "clientmac", "unitmac")
CHANGE_BEHAVIOURS = ("silence", "twice")

# Reply layout: (offset, size) of every field.
F_INDICATOR = (0, 8)
F_VERSION = (48, 4)
F_HW_VERSION = (52, 4)
F_UNIT_TYPE = (56, 2)
F_CAMERA = (58, 2)
F_MODEL = (60, 32)
F_MAC = (92, 6)
F_SERIAL_NUMBER = (100, 64)
F_NETWORK_TYPE = (164, 4)
F_IP = (168, 128)
F_NAME = (296, 32)
F_PROTOCOL_TYPE = (328, 4)
F_TXT_EXTRA = (332, 4)
F_SSL = (340, 1)
F_PORT = (424, 4)
F_CH_TYPE = (428, 64)
F_AUDIO = (492, 2)
F_SENSOR = (494, 2)
F_RELAY = (496, 2)
F_SERIAL = (498, 2)
F_TEXT = (500, 2)
F_MIC = (502, 1)
F_SPEAKER = (503, 1)
F_NETMASK = (504, 128)
F_GATEWAY = (632, 128)


def log(message):
    print("discovery: " + message, file=sys.stderr, flush=True)


def parse_request(data):
    """The request id text of a well-formed request, else None."""
    if len(data) != REQUEST_SIZE or data[:5] != INDICATOR or data[5:8] != b"\0\0\0":
        return None
    if struct.unpack_from("<I", data, 8)[0] != REQUEST_LENGTH_VALUE:
        return None
    request_id = data[12:51]
    if request_id[38:39] != b"\0" or data[51] != 0:
        return None
    return request_id[:38].decode("ascii", "replace")


def build_request(request_id="{00000000-0000-0000-0000-000000000000}"):
    data = bytearray(REQUEST_SIZE)
    data[0:5] = INDICATOR
    struct.pack_into("<I", data, 8, REQUEST_LENGTH_VALUE)
    raw = request_id.encode("ascii")[:38]
    data[12:12 + len(raw)] = raw
    return bytes(data)


def parse_change_request(data):
    """(fields, None) for a well-formed address-change request, else (None, reason)."""
    if len(data) != CHANGE_REQUEST_SIZE:
        return None, "change request of %d bytes" % len(data)
    if data[0:5] != INDICATOR or data[5:8] != b"\0\0\0":
        return None, "change request without the ZARIM indicator"
    command = struct.unpack_from(">I", data, 8)[0]
    if command != CMD_CHANGE_IP:
        return None, "change request with command 0x%08x" % command
    for start, end, what in ((18, 20, "after the unit MAC"), (26, 28, "after the client MAC"),
                             (288, 300, "after the address"), (304, 316, "after the mask"),
                             (320, 332, "after the gateway"), (334, 336, "after the port")):
        if data[start:end] != b"\0" * (end - start):
            return None, "change request with non-zero bytes %s" % what
    fields = {"unit_mac": bytes(data[12:18]), "client_mac": bytes(data[20:26])}
    for name, offset in (("user", 28), ("password", 28 + CREDENTIAL_SIZE)):
        raw = data[offset:offset + CREDENTIAL_SIZE].split(b"\0")[0]
        try:
            fields[name] = base64.b64decode(raw, validate=True)
        except (binascii.Error, ValueError):
            return None, "change request whose %s is not Base64" % name
    for name, offset in (("ip", 284), ("netmask", 300), ("gateway", 316)):
        fields[name] = socket.inet_ntoa(data[offset:offset + 4])
    fields["port"] = struct.unpack_from(">H", data, 332)[0]
    return fields, None


def build_change_reply(client_mac, unit_mac, result, indicator=INDICATOR, command=RES_CHANGE_IP):
    data = bytearray(CHANGE_REPLY_SIZE)
    data[0:len(indicator)] = indicator
    struct.pack_into(">I", data, 8, command)
    data[12:18] = client_mac
    data[20:26] = unit_mac
    data[28] = result & 0xFF
    return bytes(data)


def change_junk(kind, client_mac, unit_mac, result):
    """A datagram on the reply port that a client must not take for the reply."""
    good = build_change_reply(client_mac, unit_mac, result)
    other = b"\x02\xde\xad\xbe\xef\x01"
    return {
        "short": good[:CHANGE_REPLY_SIZE - 1],
        "long": good + b"\0",
        "magic": build_change_reply(client_mac, unit_mac, result, indicator=b"ZARIMX"),
        "command": build_change_reply(client_mac, unit_mac, result, command=CMD_CHANGE_IP),
        "clientmac": build_change_reply(other, unit_mac, result),
        "unitmac": build_change_reply(client_mac, other, result),
    }[kind]


def parse_change_faults(texts):
    faults = {"junk": [], "silence": False, "twice": False, "result": None}
    for text in texts:
        for kind in text.split(","):
            kind = kind.strip()
            if kind in CHANGE_JUNK:
                faults["junk"].append(kind)
            elif kind in CHANGE_BEHAVIOURS:
                faults[kind] = True
            elif kind.startswith("result:"):
                faults["result"] = int(kind.split(":", 1)[1])
            elif kind:
                raise ValueError("unknown change fault %r" % kind)
    return faults


def mac_bytes(text):
    parts = text.replace("-", ":").split(":")
    if len(parts) != 6:
        raise ValueError("a MAC address has six bytes: " + text)
    return bytes(int(p, 16) for p in parts)


def default_unit(index, reply_size=LONG_REPLY, unit_type="dvr"):
    """Unit number index (1-based) with plausible values."""
    return {
        "name": "Unit %d" % index,
        "model": "KY-%02dCH" % (4 * index),
        "mac": "00:1a:2b:3c:4d:%02x" % (0x50 + index),
        "ip": "10.20.0.%d" % (10 + index),
        "netmask": "255.255.255.0",
        "gateway": "10.20.0.1",
        "port": 9000 + index,
        "type": unit_type,
        "cameras": 4 * index,
        "version": [2, 10, index],
        "hw_version": 0x01000000 + index,
        "serial_number": "SN%08d" % index,
        "network_type": 1,
        "protocol_type": 2,
        "ssl": 0,
        "audio": 1,
        "sensor": 4,
        "relay": 2,
        "serial": 1,
        "text": 0,
        "mic": 1,
        "speaker": 1,
        "reply_size": reply_size,
    }


def _put_text(data, field, text):
    offset, size = field
    raw = text.encode("latin-1", "replace")[:size - 1]
    data[offset:offset + len(raw)] = raw


def build_reply(unit):
    """One unit's reply record, 504 or 760 bytes as unit["reply_size"] says."""
    size = int(unit.get("reply_size", LONG_REPLY))
    if size not in REPLY_SIZES:
        raise ValueError("a reply is 504 or 760 bytes, not %d" % size)
    data = bytearray(size)
    data[0:5] = INDICATOR
    version = list(unit.get("version", [1, 0, 0]))[:3]
    data[48:48 + len(version)] = bytes(v & 0xFF for v in version)
    struct.pack_into(">I", data, F_HW_VERSION[0], unit.get("hw_version", 0) & 0xFFFFFFFF)
    unit_type = unit.get("type", "dvr")
    type_value = UNIT_TYPES.get(unit_type, unit_type) if isinstance(unit_type, str) else unit_type
    struct.pack_into(">H", data, F_UNIT_TYPE[0], int(type_value) & 0xFFFF)
    struct.pack_into(">H", data, F_CAMERA[0], int(unit.get("cameras", 4)) & 0xFFFF)
    _put_text(data, F_MODEL, unit.get("model", ""))
    data[F_MAC[0]:F_MAC[0] + 6] = mac_bytes(unit["mac"])
    _put_text(data, F_SERIAL_NUMBER, unit.get("serial_number", ""))
    struct.pack_into(">I", data, F_NETWORK_TYPE[0], unit.get("network_type", 0) & 0xFFFFFFFF)
    _put_text(data, F_IP, unit.get("ip", ""))
    _put_text(data, F_NAME, unit.get("name", ""))
    struct.pack_into(">I", data, F_PROTOCOL_TYPE[0], unit.get("protocol_type", 0) & 0xFFFFFFFF)
    data[F_SSL[0]] = unit.get("ssl", 0) & 0xFF
    struct.pack_into(">I", data, F_PORT[0], int(unit.get("port", 9000)) & 0xFFFFFFFF)
    cameras = min(int(unit.get("cameras", 4)), F_CH_TYPE[1])
    for channel in range(cameras):
        data[F_CH_TYPE[0] + channel] = 1
    for field, key in ((F_AUDIO, "audio"), (F_SENSOR, "sensor"), (F_RELAY, "relay"),
                       (F_SERIAL, "serial"), (F_TEXT, "text")):
        struct.pack_into(">H", data, field[0], int(unit.get(key, 0)) & 0xFFFF)
    data[F_MIC[0]] = unit.get("mic", 0) & 0xFF
    data[F_SPEAKER[0]] = unit.get("speaker", 0) & 0xFF
    if size == LONG_REPLY:
        _put_text(data, F_NETMASK, unit.get("netmask", ""))
        _put_text(data, F_GATEWAY, unit.get("gateway", ""))
    return bytes(data)


class DiscoveryResponder:
    """Answers discovery requests on one UDP socket from a thread of its own.

    units: list of unit dicts (see default_unit); each answers every request.
    reply_port: where replies go (the client listens on 1010 by default).
    reply_address: None answers the asking host; an address (a broadcast
        address among them) sends every reply there.
    repeat: each reply is sent this many times (duplicates by MAC).
    junk_sizes: datagrams of these sizes go out before the replies (a client
        must refuse them).
    """

    def __init__(self, units, bind_address="127.0.0.1", port=DISCOVERY_PORT,
                 reply_port=DISCOVERY_PORT, reply_address=None, repeat=1, junk_sizes=(),
                 user="admin", password="admin", change_faults=()):
        self.units = list(units)
        self.user = user
        self.password = password
        self.change_faults = parse_change_faults(change_faults)
        self.changes = 0
        self.replies = [build_reply(u) for u in self.units]
        self.reply_port = reply_port
        self.reply_address = reply_address
        self.repeat = max(1, int(repeat))
        self.junk_sizes = list(junk_sizes)
        self.requests = 0
        self._stop = threading.Event()
        self._sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self._sock.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
        self._sock.bind((bind_address, port))
        self._sock.settimeout(0.2)
        self.address, self.port = self._sock.getsockname()
        self._thread = threading.Thread(target=self._serve, name="discovery-responder", daemon=True)

    def start(self):
        self._thread.start()
        return self

    def stop(self):
        self._stop.set()
        if self._thread.is_alive():
            self._thread.join(2.0)
        self._sock.close()

    def describe(self):
        return [{"name": u.get("name", ""), "mac": u["mac"].lower(), "ip": u.get("ip", ""),
                 "port": u.get("port", 0), "type": u.get("type", "dvr"),
                 "reply_size": int(u.get("reply_size", LONG_REPLY))} for u in self.units]

    def _serve(self):
        while not self._stop.is_set():
            try:
                data, sender = self._sock.recvfrom(2048)
            except socket.timeout:
                continue
            except OSError as error:
                if not self._stop.is_set():
                    log("receive failed: %s" % error)
                return
            if len(data) == CHANGE_REQUEST_SIZE:
                self._change(data, sender)
                continue
            request_id = parse_request(data)
            if request_id is None:
                log("ignored %d bytes from %s:%d" % (len(data), sender[0], sender[1]))
                continue
            self.requests += 1
            target = (self.reply_address or sender[0], self.reply_port)
            log("request %s from %s:%d, answering %s:%d" % (request_id, sender[0], sender[1],
                                                             target[0], target[1]))
            try:
                for size in self.junk_sizes:
                    self._sock.sendto(b"\x5a" * size, target)
                for _ in range(self.repeat):
                    for unit, reply in zip(self.units, self.replies):
                        self._sock.sendto(reply, target)
                        log("answered as %s (%d bytes)" % (unit.get("name", ""), len(reply)))
            except OSError as error:
                log("send to %s:%d failed: %s" % (target[0], target[1], error))


    def _change(self, data, sender):
        fields, reason = parse_change_request(data)
        if fields is None:
            log("REJECT %s from %s:%d" % (reason, sender[0], sender[1]))
            return
        unit_mac = fields["unit_mac"]
        index = next((i for i, u in enumerate(self.units) if mac_bytes(u["mac"]) == unit_mac), None)
        if index is None:
            log("change request for %s: not one of these units" % ":".join("%02x" % b for b in unit_mac))
            return
        unit = self.units[index]
        user = unit.get("user", self.user).encode()
        password = unit.get("password", self.password).encode()
        taken = fields["user"] == user and fields["password"] == password
        result = RESULT_TAKEN if taken else RESULT_REFUSED
        self.changes += 1
        log("change request %d for %s: user %r %s, to %s/%s gw %s port %d" % (
            self.changes, unit.get("name", ""), fields["user"].decode("latin-1"),
            "accepted" if taken else "refused", fields["ip"], fields["netmask"], fields["gateway"],
            fields["port"]))
        if taken:
            unit.update({"ip": fields["ip"], "netmask": fields["netmask"], "gateway": fields["gateway"],
                         "port": fields["port"]})
            self.replies[index] = build_reply(unit)
        faults = self.change_faults
        if faults["silence"]:
            log("change fault: silence")
            return
        if faults["result"] is not None:
            result = faults["result"]
        target = (self.reply_address or sender[0], self.reply_port)
        datagrams = [change_junk(kind, fields["client_mac"], unit_mac, result) for kind in faults["junk"]]
        reply = build_change_reply(fields["client_mac"], unit_mac, result)
        datagrams += [reply, reply] if faults["twice"] else [reply]
        try:
            for datagram in datagrams:
                self._sock.sendto(datagram, target)
            log("change reply result %d to %s:%d (%d datagram(s))" % (result, target[0], target[1],
                                                                      len(datagrams)))
        except OSError as error:
            log("change reply to %s:%d failed: %s" % (target[0], target[1], error))


def start_responder(units, bind_address="127.0.0.1", port=DISCOVERY_PORT, **options):
    """Starts a responder thread; returns it (its .port is the bound port)."""
    return DiscoveryResponder(units, bind_address, port, **options).start()


def make_units(count, reply_size=LONG_REPLY, unit_type="dvr", reply_sizes=None):
    sizes = list(reply_sizes or [])
    units = []
    for index in range(1, count + 1):
        size = sizes[index - 1] if index - 1 < len(sizes) else reply_size
        units.append(default_unit(index, size, unit_type))
    return units


class DiscoveryService:
    """The responder as one of the emulator's services: every emulated unit
    answers with its own name, camera count and TCP port."""

    def __init__(self, args, units):
        self.args = args
        self.units = units
        self.responder = None

    def start(self):
        described = []
        for emulated in self.units:
            unit = default_unit(emulated.index + 1, self.args.discovery_reply_size)
            unit.update({"name": emulated.name, "ip": "127.0.0.1", "port": emulated.port,
                         "cameras": len(emulated.cameras), "user": emulated.user.decode("latin-1"),
                         "password": emulated.password.decode("latin-1")})
            described.append(unit)
        self.responder = start_responder(described, self.args.discovery_bind, self.args.discovery_port,
                                         reply_port=self.args.discovery_reply_port)

    def stop(self):
        if self.responder is not None:
            self.responder.stop()

    def ready_info(self):
        return {"discovery_port": self.responder.port if self.responder else 0}


def add_arguments(parser):
    parser.add_argument("--discovery-port", type=int, default=None,
                        help="answer discovery requests on this UDP port (0: a free one; default off)")
    parser.add_argument("--discovery-bind", default="127.0.0.1", help="address the responder binds")
    parser.add_argument("--discovery-reply-port", type=int, default=DISCOVERY_PORT,
                        help="port the replies go to (default %d)" % DISCOVERY_PORT)
    parser.add_argument("--discovery-reply-size", type=int, choices=(SHORT_REPLY, LONG_REPLY),
                        default=LONG_REPLY, help="size of every unit's reply")


def create(args, units):
    if args.discovery_port is None:
        return None
    return DiscoveryService(args, units)


def _int_list(text):
    return [int(v) for v in text.split(",") if v.strip()]


def main(argv=None):
    parser = argparse.ArgumentParser(description="Answers LAN discovery requests as one or many units.")
    parser.add_argument("--bind", default="127.0.0.1", help="address to listen on (default 127.0.0.1)")
    parser.add_argument("--port", type=int, default=DISCOVERY_PORT, help="UDP port to listen on; 0 picks one")
    parser.add_argument("--reply-port", type=int, default=DISCOVERY_PORT, help="port replies go to (default 1010)")
    parser.add_argument("--reply-address", default=None,
                        help="send replies here (for example 255.255.255.255) instead of to the asking host")
    parser.add_argument("--units", type=int, default=1, help="number of units")
    parser.add_argument("--reply-size", type=int, default=LONG_REPLY, choices=REPLY_SIZES)
    parser.add_argument("--reply-sizes", type=_int_list, default=None,
                        help="reply size per unit, comma separated (overrides --reply-size unit by unit)")
    parser.add_argument("--type", default="dvr", choices=sorted(UNIT_TYPES), help="unit type of the units")
    parser.add_argument("--unit-json", action="append", default=[],
                        help="one unit as a JSON object (fields of default_unit); repeatable, added after --units")
    parser.add_argument("--repeat", type=int, default=1, help="send each reply this many times")
    parser.add_argument("--junk-sizes", type=_int_list, default=[],
                        help="also send datagrams of these sizes before the replies")
    parser.add_argument("--user", default="admin", help="the units' login user name (address change)")
    parser.add_argument("--password", default="admin", help="the units' login password (address change)")
    parser.add_argument("--change-fault", action="append", default=[],
                        help="address change misbehaviour: silence, twice, result:N, or junk before the "
                             "reply: short, long, magic, command, clientmac, unitmac (comma separated)")
    args = parser.parse_args(argv)

    units = make_units(args.units, args.reply_size, args.type, args.reply_sizes)
    for text in args.unit_json:
        unit = default_unit(len(units) + 1, args.reply_size, args.type)
        unit.update(json.loads(text))
        units.append(unit)
    try:
        responder = DiscoveryResponder(units, args.bind, args.port, reply_port=args.reply_port,
                                       reply_address=args.reply_address, repeat=args.repeat,
                                       junk_sizes=args.junk_sizes, user=args.user, password=args.password,
                                       change_faults=args.change_fault)
    except (OSError, ValueError) as error:
        log("cannot start: %s" % error)
        return 1

    finished = threading.Event()
    for sig in (signal.SIGTERM, signal.SIGINT):
        signal.signal(sig, lambda *_: finished.set())
    responder.start()
    print(json.dumps({"ready": True, "address": responder.address, "port": responder.port,
                      "reply_port": args.reply_port, "units": responder.describe()}), flush=True)
    log("listening on %s:%d with %d unit(s)" % (responder.address, responder.port, len(units)))
    while not finished.wait(0.5):
        pass
    responder.stop()
    log("stopped after %d request(s) and %d change request(s)" % (responder.requests, responder.changes))
    return 0


if __name__ == "__main__":
    sys.exit(main())
