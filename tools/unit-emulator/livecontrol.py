"""Live control requests on a live stream connection: pan-tilt-zoom, relay
outputs, talk on and off, the talk audio frames the client sends, and the
stream change (the connection then sends the camera's stream of the type
asked for: primary, secondary or JPEG, see camerapictures.py).

Every request is checked byte for byte against its layout: the channel is
the one the connection's stream was opened for (talk may also name the whole
unit, 0xFFFFFFFF), the code is a known one with only the fields it uses set,
and every other byte is zero. Anything else is logged as REJECT.

--control-log FILE   one JSON line per accepted or rejected request
--mic-answer KIND    the unit's answer to a talk-on request: grant (default),
                     refuse, none (no answer at all) or short (an answer of
                     two bytes, shorter than its word); a comma-separated
                     list gives unit i entry i (the last entry the rest)
--talk-dump FILE     the audio bytes of every accepted talk frame, appended
"""

import argparse
import json
import struct
import threading

import camerapictures
import unitmodel
import unitserver
import wire

RES_MIC_CONTROL = wire.CMD_MIC_CONTROL | wire.REPLY_BIT
MIC_REPLY_SIZE = 28
WHOLE_UNIT = 0xFFFFFFFF
MAX_TALK_BYTES = 4096
TALK_FLAGS = 1
AUDIO_PCM = 0x00010000
RELAYS = 4

PTZ_SHIFT = 0x10000000
DIR_PLUS = 0x01
DIR_MINUS = 0x80

# Fields of the PTZ block after channel and code, at payload offset 8.
PAN, TILT, ZOOM, FOCUS, IRIS, PAN_SPEED, TILT_SPEED, ZOOM_SPEED, FOCUS_SPEED, IRIS_SPEED = range(10)
FIELD_NAMES = ("pan", "tilt", "zoom", "focus", "iris", "panSpeed", "tiltSpeed", "zoomSpeed", "focusSpeed",
               "irisSpeed")
PTZ_FIELDS_OFFSET = 8
PTZ_FIELD_COUNT = 10

# code: (name, kind); kind "none" uses no field, "number" byte 8 only,
# "move" pan and tilt with their speeds, or the (flag, speed) pair of one lens.
PTZ_CODES = {
    1: ("stop", "none"),
    2: ("move", "move"),
    3: ("zoomIn", (ZOOM, ZOOM_SPEED)),
    4: ("zoomOut", (ZOOM, ZOOM_SPEED)),
    5: ("focusIn", (FOCUS, FOCUS_SPEED)),
    6: ("focusOut", (FOCUS, FOCUS_SPEED)),
    7: ("irisIn", (IRIS, IRIS_SPEED)),
    8: ("irisOut", (IRIS, IRIS_SPEED)),
    9: ("on", "number"),
    10: ("off", "number"),
    11: ("alarm", "none"),
    100: ("tour", "number"),
    101: ("pattern", "number"),
    102: ("home", "none"),
    103: ("scan", "number"),
    104: ("preset", "number"),
    1000: ("menu", "none"),
    1002: ("enter", "none"),
    1003: ("escape", "none"),
    1011: ("easyFocus", "none"),
}


class Service:
    def __init__(self, args):
        self.answers = args.mic_answer
        self.lock = threading.Lock()
        self.log_path = args.control_log
        self.dump_path = args.talk_dump
        if self.log_path:
            open(self.log_path, "w").close()
        if self.dump_path:
            open(self.dump_path, "wb").close()
        unitserver.register_command(wire.CMD_PTZ_CONTROL, self.on_ptz)
        unitserver.register_command(wire.CMD_RELAY_CONTROL, self.on_relay)
        unitserver.register_command(wire.CMD_MIC_CONTROL, self.on_mic)
        unitserver.register_command(wire.RES_STREAM_FRAME, self.on_talk_frame)
        unitserver.register_command(wire.CMD_STREAM_CHANGE, self.on_stream_change)

    # ---- records ------------------------------------------------------------

    def record(self, handler, entry, problem=None):
        entry = dict(entry, unit=handler.unit.name, conn=handler.conn.tag)
        if problem:
            entry["reject"] = problem
            handler.conn.reject("%s: %s" % (entry["request"], problem))
        else:
            handler.conn.log("control %s" % json.dumps(entry, sort_keys=True))
        if self.log_path:
            with self.lock, open(self.log_path, "a") as f:
                f.write(json.dumps(entry, sort_keys=True) + "\n")

    @staticmethod
    def stream_channels(handler):
        """The channels the connection's single-channel stream was opened for."""
        streamer = handler.streamer
        if streamer is None:
            return []
        if hasattr(streamer, "channels"):
            return list(streamer.channels)
        if hasattr(streamer, "channel"):
            return [streamer.channel]
        return []

    def channel_problem(self, handler, channel, whole_unit_allowed=False):
        if whole_unit_allowed and channel == WHOLE_UNIT:
            return None
        channels = self.stream_channels(handler)
        if len(channels) != 1:
            return "no single-channel stream is open on this connection"
        if channel != channels[0]:
            return "channel %d, the stream is open for channel %d" % (channel, channels[0])
        return None

    # ---- pan-tilt-zoom --------------------------------------------------------

    def on_ptz(self, handler, header, payload):
        channel, code_word = struct.unpack(">II", payload[:8])
        fields = list(payload[PTZ_FIELDS_OFFSET:PTZ_FIELDS_OFFSET + PTZ_FIELD_COUNT])
        shift = bool(code_word & PTZ_SHIFT)
        code = code_word & ~PTZ_SHIFT
        entry = {"request": "ptz", "channel": channel, "codeWord": code_word, "code": code, "shift": shift}
        entry.update({name: value for name, value in zip(FIELD_NAMES, fields)})
        known = PTZ_CODES.get(code)
        problem = self.channel_problem(handler, channel)
        if known is None:
            problem = problem or "unknown code 0x%08X" % code_word
        else:
            entry["name"] = known[0]
            problem = problem or self.ptz_problem(code, known, shift, fields, payload)
        self.record(handler, entry, problem)

    @staticmethod
    def ptz_problem(code, known, shift, fields, payload):
        name, kind = known
        if shift and name != "preset":
            return "shift mark on %s" % name
        if any(payload[PTZ_FIELDS_OFFSET + PTZ_FIELD_COUNT:]):
            return "padding after the speed bytes is not zero"
        allowed = set()
        if kind == "number":
            allowed = {PAN}
        elif kind == "move":
            pan, tilt = fields[PAN], fields[TILT]
            for direction in (pan, tilt):
                if direction not in (0, DIR_PLUS, DIR_MINUS):
                    return "direction byte 0x%02X" % direction
            if not pan and not tilt:
                return "move without a direction"
            allowed = {PAN, TILT}
            if pan:
                allowed.add(PAN_SPEED)
            if tilt:
                allowed.add(TILT_SPEED)
            if (pan and not fields[PAN_SPEED]) or (tilt and not fields[TILT_SPEED]):
                return "moving axis without a speed"
        elif isinstance(kind, tuple):
            flag, speed = kind
            if fields[flag] != 1:
                return "%s byte %d, expected 1" % (FIELD_NAMES[flag], fields[flag])
            if not fields[speed]:
                return "%s without a speed" % name
            allowed = {flag, speed}
        for index, value in enumerate(fields):
            if value and index not in allowed:
                return "%s byte %d set for %s" % (FIELD_NAMES[index], value, name)
        return None

    # ---- stream change -----------------------------------------------------------

    def on_stream_change(self, handler, header, payload):
        conn = handler.conn
        try:
            change = wire.unpack_stream_change(payload)
        except ValueError as exc:
            conn.reject("stream change: %s" % exc)
            return
        channel, stream_type = change["channel"], change["type"]
        streamer = handler.streamer
        if channel not in self.stream_channels(handler) or not hasattr(streamer, "change"):
            conn.reject("stream change for channel %d, the connection streams %s"
                        % (channel, self.stream_channels(handler)))
            return
        if stream_type >= len(camerapictures.STREAM_TYPES):
            conn.reject("stream change to stream type %d" % stream_type)
            return
        stream = camerapictures.STREAM_TYPES[stream_type]
        if not unitmodel.offers(handler.unit.camera(channel), stream):
            conn.reject("stream change to a %s stream, channel %d has none" % (stream, channel))
            return
        conn.log("stream change channel %d to %s (mode %d, flag %d)"
                 % (channel, stream, change["mode"], change["flag"]))
        streamer.change(channel, stream)

    # ---- relays ------------------------------------------------------------------

    def on_relay(self, handler, header, payload):
        relay, on, pad0, pad1 = payload[:4]
        entry = {"request": "relay", "relay": relay, "on": on}
        problem = None
        if self.stream_channels(handler) == []:
            problem = "no stream is open on this connection"
        elif relay >= RELAYS:
            problem = "relay %d, the unit has %d" % (relay, RELAYS)
        elif on not in (0, 1):
            problem = "on byte %d" % on
        elif pad0 or pad1:
            problem = "bytes 2 and 3 not zero"
        self.record(handler, entry, problem)

    # ---- talk -----------------------------------------------------------------------

    @staticmethod
    def talk_state(handler):
        state = getattr(handler, "talk", None)
        if state is None:
            state = handler.talk = {"granted": False, "channel": None, "frames": 0}
        return state

    def on_mic(self, handler, header, payload):
        on, channel = struct.unpack(">II", payload[:8])
        entry = {"request": "mic", "on": on, "channel": channel}
        problem = self.channel_problem(handler, channel, whole_unit_allowed=True)
        if not problem and on not in (0, 1):
            problem = "on word %d" % on
        if not problem and any(payload[8:]):
            problem = "bytes 8 to 27 not zero"
        state = self.talk_state(handler)
        if problem:
            self.record(handler, entry, problem)
            return
        if on == 0:
            state["granted"] = False
            state["channel"] = None
            self.record(handler, entry)
            return
        answer = self.answers[min(handler.unit.index, len(self.answers) - 1)]
        entry["answer"] = answer
        self.record(handler, entry)
        if answer == "none":
            return
        if answer == "short":
            handler.conn.send(wire.packet(RES_MIC_CONTROL, b"\0\1", handler.unit.packet_version))
            return
        granted = answer == "grant"
        state["granted"] = granted
        state["channel"] = channel if granted else None
        reply = struct.pack(">I", 1 if granted else 0).ljust(MIC_REPLY_SIZE, b"\0")
        handler.conn.send(wire.packet(RES_MIC_CONTROL, reply, handler.unit.packet_version))

    def on_talk_frame(self, handler, header, payload):
        entry = {"request": "talk", "bytes": len(payload)}
        state = self.talk_state(handler)
        if len(payload) < wire.FRAME_HEADER_SIZE:
            self.record(handler, entry, "talk frame of %d bytes, shorter than its head" % len(payload))
            return
        zero, channel, flags, kind = struct.unpack(">IIII", payload[:16])
        (size,) = struct.unpack(">I", payload[24:28])
        data = payload[wire.FRAME_HEADER_SIZE:]
        entry.update(channel=channel, size=size)
        problem = None
        if not state["granted"]:
            problem = "talk frame before a grant or after the talk ended"
        elif channel != state["channel"]:
            problem = "talk frame for channel %d, talk was granted for %d" % (channel, state["channel"])
        elif zero or flags != TALK_FLAGS or kind != AUDIO_PCM:
            problem = "head words %08X %08X %08X, expected 0, 1, 0x00010000" % (zero, flags, kind)
        elif any(payload[16:24]) or any(payload[28:wire.FRAME_HEADER_SIZE]):
            problem = "unused head bytes not zero"
        elif size != len(data):
            problem = "size word %d, the frame carries %d audio bytes" % (size, len(data))
        elif not 0 < size <= MAX_TALK_BYTES:
            problem = "%d audio bytes in one frame" % size
        if problem:
            self.record(handler, entry, problem)
            return
        state["frames"] += 1
        # One line per frame would flood the log: every 25th is enough to follow it.
        if state["frames"] % 25 == 1:
            self.record(handler, dict(entry, frames=state["frames"]))
        if self.dump_path:
            with self.lock, open(self.dump_path, "ab") as f:
                f.write(data)

    def start(self):
        pass

    def stop(self):
        pass

    def ready_info(self):
        return {}


MIC_ANSWERS = ("grant", "refuse", "none", "short")


def mic_answers(text):
    answers = text.split(",")
    for answer in answers:
        if answer not in MIC_ANSWERS:
            raise argparse.ArgumentTypeError("talk answer %r is none of %s" % (answer, ", ".join(MIC_ANSWERS)))
    return answers


def add_arguments(parser):
    group = parser.add_argument_group("live control")
    group.add_argument("--control-log", help="JSON lines of every PTZ, relay, talk and talk-frame request")
    group.add_argument("--mic-answer", type=mic_answers, default=["grant"],
                       help="answer to a talk-on request: grant (default), refuse, none or short; "
                            "comma-separated for each unit")
    group.add_argument("--talk-dump", help="file that receives the audio bytes of the talk frames")


def create(args, units):
    return Service(args)
