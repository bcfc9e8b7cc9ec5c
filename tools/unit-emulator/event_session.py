"""The unit's event session: the connection a client opens with its hello
and the device-info request. The unit answers with its device information,
takes the event subscription and the record-status request, answers every
keep-alive (unless told not to) and pushes scripted messages.

--event-script FILE   JSON list of steps, each pushed "at_ms" after the
                      subscription arrived (per session), and again every
                      "every_ms" when the step has it; which units push
                      a step, event times and steps pushed on demand from
                      standard input: see event_script.py.
  {"at_ms": 100, "kind": "event", "channel": 1, "word": 64, "text": "abc",
   "text_length": 3, "dst": 1, "time": -5}      text_length overrides
                                                      the real length
  {"kind": "record", "recording": 1, "active": 0, "disks": [1, 2],
   "disk_count": 2, "start": 0, "end": 0, "flags": 2}
  {"kind": "relay", "states": [1, 0, 0, 0]}
  {"kind": "keepalive"}                 the unit's own keep-alive
  {"kind": "raw", "code": 2147487744, "hex": "0001"}   any payload, also
                                                      short or hostile ones
  {"kind": "huge", "code": 2147487744, "length": 40000}   a payload beyond
                                                      the client's buffer
  {"kind": "drop"}                      closes the session abortively
Every received request is logged as "event-session: <name>" so a test can
count keep-alives and subscriptions. --device-info-delay-ms holds the device
information (and so the client's login report) that long after the request.
"""

import heapq
import struct
import threading
import time

import event_script
import unitserver
import wire

RES_DEVICE_INFO = wire.CMD_DEVICE_INFO | wire.REPLY_BIT
RES_EVENT = wire.CMD_EVENT_MASK | wire.REPLY_BIT
RES_RECORD_STATUS = wire.CMD_RECORD_STATUS | wire.REPLY_BIT
RES_RELAY_STATUS = wire.CMD_RELAY_CONTROL | wire.REPLY_BIT

DEVICE_INFO_SIZE = 226
EVENT_HEAD_SIZE = 24
RECORD_STATUS_SIZE = 148
RELAY_STATUS_SIZE = 16
MAX_DISKS = 64
SUBSCRIPTION_CHANNELS = 128
DEFAULT_OTHER_TOTALS = (1, 4, 2)  # audio, sensor, relay counts a unit reports by default

# ---- Payloads -----------------------------------------------------------------------


def pack_device_info(sw, hw, model, mac, ip, port, totals, motion):
    """The 226-byte device information."""
    video, audio, sensor, relay = totals
    out = bytearray(DEVICE_INFO_SIZE)
    struct.pack_into(">II", out, 0, sw, hw)
    out[8:40] = model[:32].ljust(32, b"\0")
    out[40:46] = mac
    out[52:56] = bytes(ip)
    struct.pack_into(">I", out, 60, port)
    struct.pack_into(">IIII", out, 176, video, audio, sensor, relay)
    struct.pack_into(">bb", out, 224, motion[0], motion[1])
    return bytes(out)


def pack_event(channel, word, text=b"", dst=0, time_s=0, text_length=None):
    length = len(text) if text_length is None else text_length
    head = bytearray(EVENT_HEAD_SIZE)
    struct.pack_into(">IIi", head, 0, channel, word, length)
    head[17] = dst
    struct.pack_into(">I", head, 20, time_s)
    return bytes(head) + text


def pack_record_status(recording, active, disks, start, end, flags, disk_count=None):
    out = bytearray(RECORD_STATUS_SIZE)
    out[0] = recording
    out[2] = active
    out[3] = len(disks) if disk_count is None else disk_count
    for i, state in enumerate(disks[:MAX_DISKS]):
        struct.pack_into(">H", out, 4 + 2 * i, state)
    struct.pack_into(">III", out, 136, start, end, flags)
    return bytes(out)


def pack_relay_status(states):
    return bytes(states[:RELAY_STATUS_SIZE]).ljust(RELAY_STATUS_SIZE, b"\0")


def unpack_subscription(payload):
    """The per-channel masks of the event subscription, or raises ValueError."""
    if len(payload) != 4 * SUBSCRIPTION_CHANNELS + 8:
        raise ValueError("subscription of %d bytes" % len(payload))
    masks = struct.unpack(">%dI" % SUBSCRIPTION_CHANNELS, payload[:4 * SUBSCRIPTION_CHANNELS])
    if payload[4 * SUBSCRIPTION_CHANNELS:] != b"\0" * 8:
        raise ValueError("subscription trailer not zero")
    return masks


# ---- Session -------------------------------------------------------------------------


class Pusher(threading.Thread):
    """Pushes the script's steps on their schedule, and the unit's own
    keep-alives when asked to."""

    def __init__(self, handler, config):
        super().__init__(daemon=True)
        self.handler = handler
        self.conn = handler.conn
        self.config = config
        self.stopping = threading.Event()

    def stop(self):
        """Ends the pushes; the connection's end calls it as for any streamer."""
        self.stopping.set()

    def run(self):
        unit = self.handler.unit.index
        event_script.register(unit, self)
        try:
            self.push()
        except unitserver.ConnectionClosed as exc:
            self.conn.log("event pushes ended: %s" % exc)
        finally:
            event_script.unregister(unit, self)

    def push_now(self, step):
        """A step from standard input, sent from the reader's thread."""
        try:
            self.send_step(step, self.handler.unit.packet_version)
        except unitserver.ConnectionClosed as exc:
            self.conn.log("event push ended: %s" % exc)

    def push(self):
        start = time.monotonic()
        # (when due, script order, step); a repeated step goes back in with
        # its next time after each push.
        due = [(start + step.get("at_ms", 0) / 1000.0, order, step)
               for order, step in enumerate(event_script.steps_for(self.handler.unit.index))]
        heapq.heapify(due)
        every = self.config.unit_keepalive_ms / 1000.0
        next_keepalive = start + every if every > 0 else None
        version = self.handler.unit.packet_version
        while not self.stopping.is_set() and not self.conn.closed.is_set():
            now = time.monotonic()
            while due and due[0][0] <= now:
                when, order, step = heapq.heappop(due)
                if not self.send_step(step, version):
                    return
                repeat = event_script.repeat_seconds(step)
                if repeat is not None:
                    heapq.heappush(due, (when + repeat, order, step))
            if next_keepalive is not None and next_keepalive <= now:
                self.conn.send(wire.packet(wire.CMD_KEEP_ALIVE, b"", version))
                next_keepalive += every
            waits = [0.5]
            if due:
                waits.append(due[0][0] - now)
            if next_keepalive is not None:
                waits.append(next_keepalive - now)
            self.stopping.wait(max(0.001, min(waits)))

    def send_step(self, step, version):
        kind = step.get("kind")
        conn = self.conn
        if kind == "event":
            text = step.get("text", "").encode("latin-1")
            payload = pack_event(step.get("channel", 0), step.get("word", 0), text, step.get("dst", 0),
                                 event_script.event_time(step), step.get("text_length"))
            conn.send(wire.packet(RES_EVENT, payload, version))
        elif kind == "record":
            payload = pack_record_status(step.get("recording", 1), step.get("active", 0), step.get("disks", []),
                                         step.get("start", 0), step.get("end", 0), step.get("flags", 0),
                                         step.get("disk_count"))
            conn.send(wire.packet(RES_RECORD_STATUS, payload, version))
        elif kind == "relay":
            conn.send(wire.packet(RES_RELAY_STATUS, pack_relay_status(step.get("states", [])), version))
        elif kind == "keepalive":
            conn.send(wire.packet(wire.CMD_KEEP_ALIVE, b"", version))
        elif kind == "raw":
            conn.send(wire.packet(int(step["code"]), bytes.fromhex(step.get("hex", "")), version))
        elif kind == "huge":
            length = int(step["length"])
            conn.send(wire.pack_header(int(step.get("code", RES_EVENT)), length, version) + b"\0" * length)
        elif kind == "drop":
            conn.log("event session: scripted drop")
            conn.close(abortive=True)
            return False
        else:
            conn.reject("event script: unknown step %r" % kind)
            return True
        conn.log("event-session: pushed %s" % kind)
        return True


class Config:
    def __init__(self, args):
        self.keepalive_reply = not args.no_keepalive_reply
        self.unit_keepalive_ms = args.unit_keepalive_ms
        self.device_info = not args.no_device_info
        self.device_info_delay = max(0, args.device_info_delay_ms) / 1000.0
        self.macs = [bytes.fromhex(text.replace(":", "")) for text in args.unit_mac.split(",")]
        if not all(len(mac) == 6 for mac in self.macs):
            raise ValueError("--unit-mac needs six bytes for each address")
        self.model = args.unit_model.encode("latin-1")
        # Unless --unit-totals says otherwise, a unit reports the cameras it
        # has (--cameras, --unit-cameras or --camera-table).
        self.totals = None
        if args.unit_totals is not None:
            self.totals = tuple(int(v) for v in args.unit_totals.split(","))
            if len(self.totals) != 4:
                raise ValueError("--unit-totals needs four numbers")

    def mac_of(self, unit):
        """--unit-mac entry i for unit i, the last entry for further units."""
        return self.macs[min(unit.index, len(self.macs) - 1)]

    def totals_of(self, unit):
        if self.totals is not None:
            return self.totals
        return (len(unit.cameras),) + DEFAULT_OTHER_TOTALS


CONFIG = None


def session_of(handler):
    """Per-connection state of an event session."""
    state = getattr(handler, "event_session", None)
    if state is None:
        state = {"pusher": None}
        handler.event_session = state
    return state


def on_device_info(handler, header, payload):
    conn = handler.conn
    conn.log("event-session: device-info")
    (kind,) = struct.unpack(">I", payload[:4])
    if kind != 2 or payload[4:] != b"\0" * 4:
        conn.reject("device-info request with payload %s" % payload.hex())
    if not CONFIG.device_info:
        conn.log("event session: not answering the device-info request")
        return
    if CONFIG.device_info_delay > 0:
        # A slow unit; a connection closed meanwhile (the emulator's end)
        # gets nothing.
        conn.log("event session: holding the device information %d ms" % round(CONFIG.device_info_delay * 1000))
        if conn.closed.wait(CONFIG.device_info_delay):
            return
    unit = handler.unit
    info = pack_device_info(0x01020304, 0x0A0B, CONFIG.model, CONFIG.mac_of(unit), (127, 0, 0, 1), unit.port,
                            CONFIG.totals_of(unit), (22, 15))
    conn.send(wire.packet(RES_DEVICE_INFO, info, unit.packet_version))


def on_subscription(handler, header, payload):
    conn = handler.conn
    try:
        masks = unpack_subscription(payload)
    except ValueError as exc:
        conn.reject("event subscription: %s" % exc)
        return
    if any(m != 0xFFFFFFFF for m in masks):
        conn.log("event subscription with partial masks")
    conn.log("event-session: subscription")
    state = session_of(handler)
    if state["pusher"] is None:
        state["pusher"] = Pusher(handler, CONFIG)
        handler.streamer = state["pusher"]  # stopped with the connection
        state["pusher"].start()


def on_record_status(handler, header, payload):
    handler.conn.log("event-session: record-status")
    status = pack_record_status(1, 0, [0x0001, 0x0003], 1700000000, 1700086400, 0x2)
    handler.conn.send(wire.packet(RES_RECORD_STATUS, status, handler.unit.packet_version))


def on_keep_alive(handler, header, payload):
    handler.conn.log("event-session: keep-alive")
    if CONFIG is None or CONFIG.keepalive_reply:
        handler.conn.send(wire.packet(wire.CMD_KEEP_ALIVE, b"", handler.unit.packet_version))


unitserver.register_opening(wire.CMD_DEVICE_INFO)
unitserver.register_command(wire.CMD_DEVICE_INFO, on_device_info)
unitserver.register_command(wire.CMD_EVENT_MASK, on_subscription)
unitserver.register_command(wire.CMD_RECORD_STATUS, on_record_status)
unitserver.register_command(wire.CMD_KEEP_ALIVE, on_keep_alive)


def add_arguments(parser):
    group = parser.add_argument_group("event session")
    group.add_argument("--no-keepalive-reply", action="store_true", help="never answer the client's keep-alives")
    group.add_argument("--unit-keepalive-ms", type=int, default=0,
                       help="the unit sends its own keep-alive this often (0: never)")
    group.add_argument("--no-device-info", action="store_true", help="never answer the device-info request")
    group.add_argument("--device-info-delay-ms", type=int, default=0,
                       help="answer the device-info request only this long after it arrived (0: at once)")
    group.add_argument("--unit-mac", default="00:1a:2b:3c:4d:5e",
                       help="MAC address the device info reports; comma-separated, one for each unit (unit i "
                            "takes entry i, the last entry the rest)")
    group.add_argument("--unit-model", default="EMU-DVR16", help="model name the device info reports")
    group.add_argument("--unit-totals", default=None,
                       help="video,audio,sensor,relay counts (default: the unit's cameras,%s)"
                       % ",".join(str(v) for v in DEFAULT_OTHER_TOTALS))
    group.add_argument("--login-status", type=int, default=None,
                       help="answer every login with this status (0 keeps the normal check)")


def create(args, units):
    global CONFIG
    CONFIG = Config(args)
    for unit in units:
        unit.mac = CONFIG.mac_of(unit)
    if args.login_status:
        status = args.login_status
        for unit in units:
            unit.login = lambda user, password, status=status: (status, b"")
    return None
