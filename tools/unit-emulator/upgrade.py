"""Firmware upload and reboot on attached connections.

An attached connection may open with the firmware upload request (version 0,
36 payload bytes: the 32-byte name block and the image size), followed by
the image. The unit reads the image whole and logs one line

    UPGRADE {"unit": ..., "event": "upload", "n": N, "name": "Firmware_SUB", "mask": 5,
             "size": ..., "sha256": "...", "result": 0}

("mask" is the big-endian word at bytes 16..19 of the name block), then
answers the verdict (command 0x8F000002, a 4-byte result). The system
command "reboot" (0x0F000000, 544 bytes) is answered with result 0 and then
the unit restarts: every connection is dropped, its sessions are forgotten,
and it refuses connections for --reboot-seconds. Its line:

    UPGRADE {"unit": ..., "event": "reboot", "answer": 0}

--upgrade-max-image N      largest image taken (default 256 MiB); a larger
                           size is refused (REJECT) and the connection closed
--reboot-seconds S         how long a rebooting unit stays down (default 2)
--upgrade-fault KIND[:N][@M]   (repeatable)
    login-count:N@M    after M accepted binary logins, the next N are refused
                       with status 3 (user count); M defaults to 0, N to 1
    login-refused:N@M  the same with status 1
    foreign:N          before the verdict of upload N (from 1, default 1) an
                       event message whose payload looks like a failing verdict
    fail:N             upload N is answered with result 1
    drop:N             upload N: the connection drops halfway through the image
    hold:S             every verdict is held back S seconds
    reboot-answer:V    the reboot command is answered with V; non-zero: no reboot
    reboot-drop        the reboot command is answered by a dropped connection
                       (the unit reboots)
"""

import hashlib
import json
import threading
import time

import unitserver
import wire

DEFAULT_MAX_IMAGE = 256 * 1024 * 1024
READ_PIECE = 65536
CLOSE_WAIT_S = 2
FAILED_VERDICT = 1
FOREIGN_RESULT = 7

FAULT_DEFAULTS = {"login-count": 1, "login-refused": 1, "foreign": 1, "fail": 1, "drop": 1, "hold": 0,
                  "reboot-answer": 0, "reboot-drop": 0}


class Fault:
    def __init__(self, text):
        spec, _, after = text.partition("@")
        kind, _, value = spec.partition(":")
        if kind not in FAULT_DEFAULTS:
            raise ValueError("unknown --upgrade-fault %r (known: %s)" % (text, ", ".join(sorted(FAULT_DEFAULTS))))
        self.kind = kind
        self.value = float(value) if kind == "hold" and value else int(value) if value else FAULT_DEFAULTS[kind]
        self.after = int(after) if after else 0


class Config:
    def __init__(self, args):
        self.max_image = args.upgrade_max_image
        self.reboot_seconds = args.reboot_seconds
        self.faults = [Fault(text) for text in args.upgrade_fault]

    def fault(self, kind):
        return next((f for f in self.faults if f.kind == kind), None)


CONFIG = None
_lock = threading.Lock()
_uploads = {}        # unit name -> uploads received
_accepted = {}       # unit name -> binary logins accepted
_refused = {}        # (unit name, fault kind) -> logins that fault refused
_down_until = {}     # unit name -> monotonic time the unit is back


def record(unit, event, **fields):
    line = {"unit": unit.name, "event": event}
    line.update(fields)
    unitserver.log("UPGRADE " + json.dumps(line, sort_keys=True))


# ---- Logins a fault refuses ------------------------------------------------------------

def refusal_status(unit):
    """The status a login fault imposes on this accepted login, or None."""
    with _lock:
        accepted = _accepted.get(unit.name, 0)
        for kind, status in (("login-count", wire.LOGIN_USER_COUNT), ("login-refused", wire.LOGIN_REFUSED)):
            fault = CONFIG.fault(kind)
            refused = _refused.get((unit.name, kind), 0)
            if fault and accepted >= fault.after and refused < fault.value:
                _refused[(unit.name, kind)] = refused + 1
                return status
        _accepted[unit.name] = accepted + 1
    return None


def wrap_login(unit):
    original = unit.login

    def login(user, password):
        status, session = original(user, password)
        if status != wire.LOGIN_OK:
            return status, session
        forced = refusal_status(unit)
        if forced is None:
            return status, session
        unitserver.log("%s: fault: login refused with status %d" % (unit.name, forced))
        return forced, b""

    unit.login = login


# ---- Upload -----------------------------------------------------------------------------

def read_image(conn, size, drop_halfway):
    digest = hashlib.sha256()
    left = size
    while left > 0:
        if drop_halfway and size - left >= size // 2:
            conn.log("upgrade: fault: drop after %d of %d image bytes" % (size - left, size))
            conn.close(abortive=True)
            raise unitserver.ConnectionClosed("scripted drop mid-image")
        piece = conn.recv_exact(min(left, READ_PIECE))
        digest.update(piece)
        left -= len(piece)
    return digest.hexdigest()


def on_firmware_upload(handler, header, payload):
    conn = handler.conn
    unit = handler.unit
    version = unit.packet_version
    block, size = wire.unpack_firmware_upload(payload)
    name, mask = wire.firmware_name(block)
    if size == 0 or size > CONFIG.max_image:
        conn.reject("firmware upload announces %d image bytes (1..%d); closing" % (size, CONFIG.max_image))
        raise unitserver.ConnectionClosed("image size out of bounds")
    with _lock:
        number = _uploads.get(unit.name, 0) + 1
        _uploads[unit.name] = number
    conn.log("upgrade: upload %d, name %r, mask 0x%08X, %d bytes" % (number, name, mask, size))

    def hits(kind):
        fault = CONFIG.fault(kind)
        return fault is not None and fault.value == number

    sha = read_image(conn, size, hits("drop"))
    result = FAILED_VERDICT if hits("fail") else 0
    record(unit, "upload", n=number, name=name.decode("latin-1"), mask=mask, size=size, sha256=sha, result=result)
    hold = CONFIG.fault("hold")
    if hold and hold.value > 0:
        time.sleep(hold.value)
    if hits("foreign"):
        # Taken for a header, this payload would read as a failing verdict.
        fake = wire.pack_result(wire.RES_FIRMWARE_UPLOAD, FOREIGN_RESULT, version)
        conn.send(wire.packet(wire.RES_EVENT, fake, version))
        conn.log("upgrade: fault: event message before the verdict")
    conn.send(wire.pack_result(wire.RES_FIRMWARE_UPLOAD, result, version))


# ---- Reboot -------------------------------------------------------------------------------

def wait_for_close(conn):
    """Lets the client read the answer before the connection goes."""
    try:
        conn.sock.settimeout(CLOSE_WAIT_S)
        conn.sock.recv(1)
    except OSError:
        pass


def restart(conn):
    unit = conn.unit
    with _lock:
        _down_until[unit.name] = time.monotonic() + CONFIG.reboot_seconds
    unit.forget_sessions()
    conn.server.drop_connections(abortive=True)
    conn.log("upgrade: rebooting, down for %.1f s" % CONFIG.reboot_seconds)


def on_system(handler, header, payload):
    conn = handler.conn
    unit = handler.unit
    try:
        text = wire.system_text(payload)
    except ValueError as exc:
        conn.reject("system command: %s" % exc)
        return
    if payload[len(text) + 1:] != b"\0" * (len(payload) - len(text) - 1):
        conn.reject("system command with bytes after its text")
    if text != b"reboot":
        conn.reject("system command %r" % text)
        conn.send(wire.pack_result(wire.RES_SYSTEM, FAILED_VERDICT, unit.packet_version))
        return
    if CONFIG.fault("reboot-drop"):
        record(unit, "reboot", answer=None)
        restart(conn)
        raise unitserver.ConnectionClosed("reboot without an answer")
    answer_fault = CONFIG.fault("reboot-answer")
    answer = answer_fault.value if answer_fault else 0
    record(unit, "reboot", answer=answer)
    conn.send(wire.pack_result(wire.RES_SYSTEM, answer, unit.packet_version))
    if answer != 0:
        return
    wait_for_close(conn)
    restart(conn)
    raise unitserver.ConnectionClosed("rebooting")


def refuse_while_down(unit):
    with _lock:
        until = _down_until.get(unit.name, 0)
    return "rebooting" if time.monotonic() < until else None


unitserver.register_opening(wire.CMD_FIRMWARE_UPLOAD)
unitserver.register_opening(wire.CMD_SYSTEM)
unitserver.register_command(wire.CMD_FIRMWARE_UPLOAD, on_firmware_upload)
unitserver.register_command(wire.CMD_SYSTEM, on_system)
unitserver.register_accept_filter(refuse_while_down)


def add_arguments(parser):
    group = parser.add_argument_group("firmware upgrade")
    group.add_argument("--upgrade-max-image", type=int, default=DEFAULT_MAX_IMAGE,
                       help="largest firmware image taken, in bytes")
    group.add_argument("--reboot-seconds", type=float, default=2.0, help="how long a rebooting unit stays down")
    group.add_argument("--upgrade-fault", action="append", default=[], metavar="KIND[:N][@M]",
                       help="login-count, login-refused, foreign, fail, drop, hold, reboot-answer, reboot-drop")


def create(args, units):
    global CONFIG
    CONFIG = Config(args)
    for unit in units:
        wrap_login(unit)
    return None
