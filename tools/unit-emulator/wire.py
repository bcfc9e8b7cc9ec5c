"""Byte layouts of the units' binary protocol, as the emulator speaks it.

Every integer is big-endian. This module only packs and unpacks; what a unit
does with a message lives in the connection handlers.
"""

import struct

INDICATOR = b"ZARIM"
HEADER_SIZE = 32
HELLO_SIZE = 48
SESSION_ID_SIZE = 40
PACKET_VERSION = 2
REPLY_BIT = 0x80000000
MAX_CHANNELS = 128

# Commands a client sends.
CMD_LOGIN = 0x00000001
CMD_KEEP_ALIVE = 0x00000003
CMD_CHANNEL_INFO = 0x00000010
CMD_DEVICE_INFO = 0x00000011
CMD_PTZ_CONTROL = 0x00000020
CMD_STREAM_CHANGE = 0x00000030
CMD_MIC_CONTROL = 0x00000031
CMD_RELAY_CONTROL = 0x00000032
CMD_PLAYBACK_CONTROL = 0x00000033
CMD_EVENT_LOG = 0x00000103
CMD_RECORD_INFO = 0x00000104
CMD_TEXT_SEARCH = 0x00000107
CMD_SMART_SEARCH_DATA = 0x00000108
CMD_SMART_SEARCH_JPEG = 0x00000109
CMD_EVENT_MASK = 0x00001000
CMD_STREAM_OPEN = 0x00001010
CMD_RECORD_STATUS = 0x00001020
CMD_DISK_INFO = 0x00002000
CMD_COPY = 0x00002001
CMD_ESTIMATE = 0x00002002
CMD_SYSTEM = 0x0F000000
CMD_FIRMWARE_UPLOAD = 0x0F000002

# Replies and pushed messages.
RES_LOGIN = CMD_LOGIN | REPLY_BIT
RES_CHANNEL_INFO = CMD_CHANNEL_INFO | REPLY_BIT
RES_STREAM_FRAME = 0x80001010
RES_STREAM_FRAME2 = 0x80001011
RES_COPY_DATA_ACK = 0x80002005
RES_EVENT = 0x80001000
RES_SYSTEM = CMD_SYSTEM | REPLY_BIT
RES_FIRMWARE_UPLOAD = CMD_FIRMWARE_UPLOAD | REPLY_BIT

# Payload sizes of the requests, for checking what arrives.
PAYLOAD_SIZES = {
    CMD_LOGIN: 100,
    CMD_KEEP_ALIVE: 0,
    CMD_CHANNEL_INFO: 32,
    CMD_DEVICE_INFO: 8,
    CMD_PTZ_CONTROL: 88,
    CMD_STREAM_CHANGE: 64,
    CMD_MIC_CONTROL: 28,
    CMD_RELAY_CONTROL: 4,
    CMD_PLAYBACK_CONTROL: 284,
    CMD_EVENT_LOG: 536,
    CMD_RECORD_INFO: 544,
    CMD_TEXT_SEARCH: 92,
    CMD_SMART_SEARCH_DATA: 40,
    CMD_SMART_SEARCH_JPEG: 108,
    CMD_EVENT_MASK: 520,
    CMD_STREAM_OPEN: 6180,
    CMD_RECORD_STATUS: 0,
    CMD_DISK_INFO: 4,
    CMD_COPY: 312,
    CMD_ESTIMATE: 168,
    RES_COPY_DATA_ACK: 64,
    CMD_SYSTEM: 544,
    CMD_FIRMWARE_UPLOAD: 36,
}

COMMAND_NAMES = {
    value: name
    for name, value in globals().items()
    if (name.startswith("CMD_") or name.startswith("RES_")) and isinstance(value, int)
}


def command_name(code):
    return COMMAND_NAMES.get(code, "0x%08X" % code)


# ---- Header and hello ---------------------------------------------------------

def pack_header(command, length, version=0):
    return struct.pack(">III20x", version, length, command)


def unpack_header(data):
    """(version, length, command) of a 32-byte header."""
    if len(data) != HEADER_SIZE:
        raise ValueError("header needs 32 bytes, got %d" % len(data))
    return struct.unpack(">III", data[:12])


def packet(command, payload=b"", version=PACKET_VERSION):
    return pack_header(command, len(payload), version) + payload


def pack_hello(session_id=b""):
    return INDICATOR + b"\0" * 3 + session_id[:SESSION_ID_SIZE].ljust(SESSION_ID_SIZE, b"\0")


def unpack_hello(data):
    """The session id of a hello (40 bytes as sent), or None when it is no hello."""
    if len(data) != HELLO_SIZE or data[:5] != INDICATOR or data[5:8] != b"\0\0\0":
        return None
    return data[8:48]


def session_text(raw):
    """A session id as the client keeps it: up to its first NUL."""
    return raw.split(b"\0", 1)[0]


# ---- Login --------------------------------------------------------------------

LOGIN_OK = 0
LOGIN_REFUSED = 1
LOGIN_USER_COUNT = 3


def unpack_login(payload):
    """(user, password) from the 100-byte login payload; raises on bad layout."""
    if len(payload) != PAYLOAD_SIZES[CMD_LOGIN]:
        raise ValueError("login payload of %d bytes" % len(payload))
    user_field = payload[4:36]
    password_field = payload[36:68]
    for name, field in (("user name", user_field), ("password", password_field)):
        if b"\0" not in field:
            raise ValueError("%s field has no NUL" % name)
    return user_field.split(b"\0", 1)[0], password_field.split(b"\0", 1)[0]


def pack_login_reply(session_id, status, version=PACKET_VERSION):
    payload = session_id[:SESSION_ID_SIZE].ljust(SESSION_ID_SIZE, b"\0")
    payload += b"\0" * 4 + struct.pack(">I", status) + b"\0" * 32
    assert len(payload) == 80
    return packet(RES_LOGIN, payload, version)


# ---- Channel info -------------------------------------------------------------

STREAM_KIND_VIDEO = 1
STREAM_KIND_JPEG = 2
CAP_PRIMARY = 0x1000
CAP_SECONDARY_LOW = 0x2000
CAP_SECONDARY = 0x4000


def pack_unit_info(channel_count, sample_bits, sample_rate):
    return struct.pack(">IIII24x", channel_count, 0, sample_bits, sample_rate)


def pack_channel_record(channel_id, ptz, stream_count, audio, kept=0):
    return struct.pack(">BBBBB19x", channel_id, kept, ptz, stream_count, audio)


def pack_stream_info(stream):
    """stream: dict with id, kind, enabled, rank_byte, rank_word, word8, flags."""
    return struct.pack(
        ">BBBBIIB3xI44x",
        stream.get("enabled", 1),
        stream.get("kind", STREAM_KIND_VIDEO),
        0,
        stream.get("rank_byte", 0),
        stream.get("rank_word", 0),
        stream.get("word8", 0),
        stream["id"],
        stream.get("flags", 0),
    )


def pack_channel_info(cameras, sample_bits, sample_rate):
    """Payload of the channel-info reply for a list of camera dicts."""
    out = pack_unit_info(len(cameras), sample_bits, sample_rate)
    for cam in cameras:
        streams = cam.get("streams", [])
        out += pack_channel_record(cam["id"], cam.get("ptz", 0), len(streams), cam.get("audio", 0))
        for stream in streams:
            out += pack_stream_info(stream)
    return out


# ---- Stream open ----------------------------------------------------------------

STREAM_OPEN_HEAD = 36
STREAM_OPEN_ENTRY = 48
MULTI_OPEN_MARK = 0x00090000


def unpack_stream_open(payload):
    """{'count', 'open_word', 'multi', 'entries': [{'word', 'channel', 'video', 'audio', 'stream'}]}."""
    if len(payload) != PAYLOAD_SIZES[CMD_STREAM_OPEN]:
        raise ValueError("stream open payload of %d bytes" % len(payload))
    count, open_word = struct.unpack(">II", payload[0:8])
    (mark,) = struct.unpack(">I", payload[20:24])
    if count < 1 or count > MAX_CHANNELS:
        raise ValueError("stream open entry count %d" % count)
    entries = []
    for i in range(count):
        e = payload[STREAM_OPEN_HEAD + STREAM_OPEN_ENTRY * i: STREAM_OPEN_HEAD + STREAM_OPEN_ENTRY * (i + 1)]
        (word,) = struct.unpack(">I", e[0:4])
        entries.append({
            "word": word,
            "channel": e[4],
            "video": e[5],
            "audio": e[6],
            "rank_byte": e[7],
            "kind": struct.unpack(">I", e[8:12])[0],
            "stream": e[32],
        })
    return {"count": count, "open_word": open_word, "multi": mark == MULTI_OPEN_MARK, "entries": entries}


# ---- Media frames -------------------------------------------------------------------

FRAME_HEADER_SIZE = 64
FRAME_VIDEO = 0x1
FRAME_AUDIO = 0x2
FRAME_KEY = 0x100
VIDEO_H264 = 0x10000
VIDEO_JPEG = 0x20000


def pack_frame_header(channel, kind, width, height, size, time_s, event_word=0, dst=0, flags=0):
    head = struct.pack(">IIIIIIIIII", 0, channel, flags, kind, width, height, size, time_s, 0, event_word)
    head += b"\0" * 5 + bytes([dst]) + b"\0" * 18
    assert len(head) == FRAME_HEADER_SIZE
    return head


def pack_video_frame(channel, data, width, height, key, time_s, version=PACKET_VERSION):
    kind = FRAME_VIDEO | VIDEO_H264 | (FRAME_KEY if key else 0)
    head = pack_frame_header(channel, kind, width, height, len(data), time_s)
    return packet(RES_STREAM_FRAME, head + data, version)


def pack_jpeg_frame(channel, data, width, height, time_s, version=PACKET_VERSION):
    kind = FRAME_VIDEO | VIDEO_JPEG | FRAME_KEY
    head = pack_frame_header(channel, kind, width, height, len(data), time_s)
    return packet(RES_STREAM_FRAME, head + data, version)


# ---- Stream change -------------------------------------------------------------------

STREAM_CHANGE_MARK = b"\x01\x00\x00\x00"


def unpack_stream_change(payload):
    """{'channel', 'flag', 'mode', 'type'} of a stream change; raises
    ValueError on a byte the layout does not allow."""
    if len(payload) != PAYLOAD_SIZES[CMD_STREAM_CHANGE]:
        raise ValueError("stream change payload of %d bytes" % len(payload))
    (first,) = struct.unpack(">I", payload[0:4])
    channel, flag, mode = struct.unpack(">III", payload[24:36])
    (stream_type,) = struct.unpack(">I", payload[52:56])
    if first != 1:
        raise ValueError("word 0 is %d, not 1" % first)
    if payload[20:24] != STREAM_CHANGE_MARK:
        raise ValueError("bytes 20 to 23 are %s, not 01 00 00 00" % payload[20:24].hex())
    if any(payload[4:20]) or any(payload[36:52]) or any(payload[56:64]):
        raise ValueError("a byte outside the fields is not zero")
    if flag not in (0, 1):
        raise ValueError("flag word %d" % flag)
    return {"channel": channel, "flag": flag, "mode": mode, "type": stream_type}


# ---- Firmware upload and system command ------------------------------------------------

FIRMWARE_NAME_SIZE = 32
FIRMWARE_MASK_OFFSET = 16


def unpack_firmware_upload(payload):
    """(name block, image size) of the 36-byte upload request payload."""
    if len(payload) != PAYLOAD_SIZES[CMD_FIRMWARE_UPLOAD]:
        raise ValueError("firmware upload payload of %d bytes" % len(payload))
    (size,) = struct.unpack(">I", payload[FIRMWARE_NAME_SIZE:FIRMWARE_NAME_SIZE + 4])
    return payload[:FIRMWARE_NAME_SIZE], size


def firmware_name(block):
    """(name text, mask word) of a name block: the text up to its NUL, the big-endian word at 16..19."""
    (mask,) = struct.unpack(">I", block[FIRMWARE_MASK_OFFSET:FIRMWARE_MASK_OFFSET + 4])
    return block.split(b"\0", 1)[0], mask


def pack_result(command, result, version=PACKET_VERSION):
    """The upload verdict or the system command's answer: a header and a 4-byte result."""
    return packet(command, struct.pack(">I", result), version)


def system_text(payload):
    """The command text of a 544-byte system command; raises when it has no NUL."""
    if b"\0" not in payload:
        raise ValueError("system command text has no NUL")
    return payload.split(b"\0", 1)[0]
