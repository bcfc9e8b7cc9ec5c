"""What one emulated unit knows: its camera table, its accounts and the
sessions its logins issued."""

import json
import secrets
import threading

import camerapictures
import wire

DEFAULT_SAMPLE_BITS = 16
DEFAULT_SAMPLE_RATE = 8000


def default_streams():
    """Primary H.264, secondary H.264 and a JPEG stream, as current units offer."""
    return [
        {"id": 0, "kind": wire.STREAM_KIND_VIDEO, "enabled": 1, "rank_byte": 3, "rank_word": 30,
         "word8": 0x00000001, "flags": wire.CAP_PRIMARY},
        {"id": 1, "kind": wire.STREAM_KIND_VIDEO, "enabled": 1, "rank_byte": 2, "rank_word": 15,
         "word8": 0x00000002, "flags": wire.CAP_SECONDARY},
        {"id": 2, "kind": wire.STREAM_KIND_JPEG, "enabled": 1, "rank_byte": 1, "rank_word": 5,
         "word8": 0x00000003, "flags": 0},
    ]


def default_cameras(count):
    return [{"id": i, "ptz": 1 if i == 0 else 0, "audio": 1 if i == 0 else 0, "streams": default_streams()}
            for i in range(count)]


def load_camera_table(path):
    """A JSON file: {"cameras": [{"id", "ptz", "audio", "streams": [...]}], "sample_bits", "sample_rate"}."""
    with open(path) as f:
        table = json.load(f)
    cameras = table.get("cameras")
    if not isinstance(cameras, list):
        raise ValueError("%s: 'cameras' must be a list" % path)
    for cam in cameras:
        if not 0 <= int(cam["id"]) < 256:
            raise ValueError("%s: camera id %r out of a byte" % (path, cam["id"]))
        for stream in cam.get("streams", []):
            int(stream["id"])
    return table


def stream_of(camera, stream_id):
    """What the camera's enabled stream with this id sends (camerapictures'
    PRIMARY, SECONDARY or JPEG), None when it has no such stream: a JPEG
    kind sends MJPEG, a video stream flagged primary the full size, any
    other video stream the secondary size."""
    for stream in camera.get("streams", []):
        if stream["id"] == stream_id and stream.get("enabled", 1):
            if stream.get("kind", wire.STREAM_KIND_VIDEO) == wire.STREAM_KIND_JPEG:
                return camerapictures.JPEG
            return camerapictures.PRIMARY if stream.get("flags", 0) & wire.CAP_PRIMARY else camerapictures.SECONDARY
    return None


def offers(camera, wanted):
    """Whether one of the camera's enabled streams sends `wanted`."""
    return any(stream_of(camera, s["id"]) == wanted for s in camera.get("streams", []))


def cameras_of_unit(args, index):
    """--unit-cameras entry i (the last one for further units), else --cameras."""
    counts = getattr(args, "unit_cameras", None)
    if counts:
        return counts[min(index, len(counts) - 1)]
    return args.cameras


class Unit:
    def __init__(self, index, args, pictures):
        self.index = index
        self.name = "unit%d" % index
        self.user = args.user.encode()
        self.password = args.password.encode()
        # Further logins the unit takes besides user/password (--also-accept).
        self.extra_accounts = [tuple(text.encode().split(b":", 1)) for text in getattr(args, "also_accept", [])]
        self.max_users = args.max_users
        self.packet_version = args.packet_version
        self.pictures = pictures  # camerapictures.CameraPictures, shared by the units
        self.fps = args.fps
        if args.camera_table:
            table = load_camera_table(args.camera_table)
            self.cameras = table["cameras"]
            self.sample_bits = int(table.get("sample_bits", DEFAULT_SAMPLE_BITS))
            self.sample_rate = int(table.get("sample_rate", DEFAULT_SAMPLE_RATE))
        else:
            self.cameras = default_cameras(cameras_of_unit(args, index))
            self.sample_bits = DEFAULT_SAMPLE_BITS
            self.sample_rate = DEFAULT_SAMPLE_RATE
        self.port = 0
        # The MAC address its device info reports (set by the event session's options).
        self.mac = None
        self._lock = threading.Lock()
        self._sessions = set()
        self._attach_count = 0

    def camera(self, channel_id):
        for cam in self.cameras:
            if cam["id"] == channel_id:
                return cam
        return None

    def login(self, user, password):
        """(status, session id); the id is 40 bytes of text, empty on refusal."""
        if (user, password) != (self.user, self.password) and (user, password) not in self.extra_accounts:
            return wire.LOGIN_REFUSED, b""
        with self._lock:
            if self.max_users and len(self._sessions) >= self.max_users:
                return wire.LOGIN_USER_COUNT, b""
            session = secrets.token_hex(wire.SESSION_ID_SIZE // 2).encode()
            self._sessions.add(session)
        return wire.LOGIN_OK, session

    def forget_sessions(self):
        """A restart: no session id issued before is known any more."""
        with self._lock:
            self._sessions.clear()

    def knows_session(self, raw_id):
        with self._lock:
            return wire.session_text(raw_id) in self._sessions

    def next_attach_number(self):
        with self._lock:
            self._attach_count += 1
            return self._attach_count

    def describe(self):
        info = {"name": self.name, "port": self.port, "cameras": len(self.cameras)}
        if self.mac is not None:
            info["mac"] = ":".join("%02x" % b for b in self.mac)
        return info
