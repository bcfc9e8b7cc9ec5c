"""Sound for the listening connection: a stream open that asks for audio and
no video gets audio frames of a 440 Hz tone in the chosen coding.

--audio-codec KIND     adpcm (IMA ADPCM frames of 416 bytes, four blocks of
                       201 samples), g726 (G.726 at 24 kbit/s, 48-byte frames
                       of 128 samples, made with the ffmpeg CLI, 3-bit codes
                       least significant first), or pcm (320-byte frames)
--audio-frames N       frames to send, then stay quiet (default 20)
--audio-interval-ms N  pause between frames (default 5)
--audio-drop-after N   close the listening connection abortively after N
                       frames (0, the default: never)
Frames alternate between the two stream-frame codes.

A stream open that asks for sound is checked: it must ask for no video, name
one channel that has sound, and name that channel's primary stream; anything
else is logged as REJECT and gets no sound.
"""

import math
import struct
import subprocess
import threading

import unitclock
import unitserver
import wire

AUDIO_PCM = 0x10000
AUDIO_ADPCM_32K = 0x20000
AUDIO_G723_24K = 0x40000
CODECS = {"pcm": AUDIO_PCM, "adpcm": AUDIO_ADPCM_32K, "g726": AUDIO_G723_24K}

SAMPLE_RATE = 8000
TONE_HZ = 440
AMPLITUDE = 8000
G726_FRAME = 48
PCM_FRAME = 320
ADPCM_BLOCK = 104
ADPCM_BLOCKS = 4
ADPCM_BLOCK_SAMPLES = 201

STEPS = [7, 8, 9, 10, 11, 12, 13, 14, 16, 17, 19, 21, 23, 25, 28, 31, 34, 37, 41, 45, 50, 55, 60, 66, 73, 80,
         88, 97, 107, 118, 130, 143, 157, 173, 190, 209, 230, 253, 279, 307, 337, 371, 408, 449, 494, 544, 598,
         658, 724, 796, 876, 963, 1060, 1166, 1282, 1411, 1552, 1707, 1878, 2066, 2272, 2499, 2749, 3024, 3327,
         3660, 4026, 4428, 4871, 5358, 5894, 6484, 7132, 7845, 8630, 9493, 10442, 11487, 12635, 13899, 15289,
         16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767]
INDEX_CHANGE = [-1, -1, -1, -1, 2, 4, 6, 8]


def tone(count, start=0):
    return [int(AMPLITUDE * math.sin(2 * math.pi * TONE_HZ * (start + i) / SAMPLE_RATE)) for i in range(count)]


def clamp(value, low, high):
    return low if value < low else high if value > high else value


def adpcm_block(samples):
    """One 104-byte IMA ADPCM block of 201 samples; the decoder's own
    difference form ((2 * code + 1) * step / 8) is mirrored here."""
    predicted = samples[0]
    index = 0
    codes = []
    for sample in samples[1:]:
        step = STEPS[index]
        diff = sample - predicted
        sign = 8 if diff < 0 else 0
        magnitude = clamp((abs(diff) * 4) // step, 0, 7) if step else 0
        # choose the code whose reconstruction is nearest
        delta = (step * (2 * magnitude + 1)) >> 3
        predicted = clamp(predicted - delta if sign else predicted + delta, -32768, 32767)
        index = clamp(index + INDEX_CHANGE[magnitude], 0, 88)
        codes.append(sign | magnitude)
    body = bytes(codes[i] | (codes[i + 1] << 4) for i in range(0, len(codes), 2))
    return struct.pack("<hBB", samples[0], 0, 0) + body


def adpcm_frames(count):
    frames = []
    position = 0
    for _ in range(count):
        frame = b""
        for _ in range(ADPCM_BLOCKS):
            frame += adpcm_block(tone(ADPCM_BLOCK_SAMPLES, position))
            position += ADPCM_BLOCK_SAMPLES
        frames.append(frame)
    return frames


def g726_frames(count):
    seconds = count * G726_FRAME * 8 / 3 / SAMPLE_RATE + 0.1
    try:
        data = subprocess.run(
            ["ffmpeg", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
             "sine=frequency=%d:sample_rate=%d" % (TONE_HZ, SAMPLE_RATE), "-t", "%.3f" % seconds,
             "-ac", "1", "-ar", str(SAMPLE_RATE), "-c:a", "g726le", "-b:a", "24k", "-f", "g726le", "-"],
            check=True, capture_output=True, timeout=60).stdout
    except (OSError, subprocess.SubprocessError) as exc:
        raise RuntimeError("cannot make G.726 audio with ffmpeg: %s" % exc)
    if len(data) < count * G726_FRAME:
        raise RuntimeError("ffmpeg gave %d bytes of G.726, need %d" % (len(data), count * G726_FRAME))
    return [data[i * G726_FRAME:(i + 1) * G726_FRAME] for i in range(count)]


def pcm_frames(count):
    samples = tone(count * PCM_FRAME // 2)
    data = struct.pack("<%dh" % len(samples), *samples)
    return [data[i * PCM_FRAME:(i + 1) * PCM_FRAME] for i in range(count)]


class Config:
    def __init__(self, args):
        self.codec = CODECS[args.audio_codec]
        self.name = args.audio_codec
        self.count = args.audio_frames
        self.drop_after = args.audio_drop_after
        self.interval = args.audio_interval_ms / 1000.0
        self._frames = None
        self._lock = threading.Lock()

    def frames(self):
        with self._lock:
            if self._frames is None:
                make = {"pcm": pcm_frames, "adpcm": adpcm_frames, "g726": g726_frames}[self.name]
                self._frames = make(self.count)
            return self._frames


CONFIG = None


class AudioStreamer(threading.Thread):
    def __init__(self, conn, channel):
        super().__init__(daemon=True)
        self.conn = conn
        self.channel = channel
        self.stopping = threading.Event()

    def stop(self):
        self.stopping.set()

    def run(self):
        try:
            frames = CONFIG.frames()
        except RuntimeError as exc:
            self.conn.reject(str(exc))
            return
        try:
            for number, data in enumerate(frames):
                if self.stopping.is_set() or self.conn.closed.is_set():
                    return
                if CONFIG.drop_after and number >= CONFIG.drop_after:
                    self.conn.log("fault: listening connection dropped after %d frames" % number)
                    self.conn.close(abortive=True)
                    return
                kind = wire.FRAME_AUDIO | CONFIG.codec
                head = wire.pack_frame_header(self.channel, kind, 0, 0, len(data), unitclock.now())
                code = wire.RES_STREAM_FRAME if number % 2 == 0 else wire.RES_STREAM_FRAME2
                self.conn.send(wire.packet(code, head + data))
                self.stopping.wait(CONFIG.interval)
            self.conn.log("audio: sent %d %s frames" % (len(frames), CONFIG.name))
        except unitserver.ConnectionClosed as exc:
            self.conn.log("audio ended: %s" % exc)


_video_stream_open = unitserver.COMMANDS[wire.CMD_STREAM_OPEN]


def listening_problem(unit, request, asking):
    """Why a stream open that asks for sound is not a listening request, or None."""
    if request["multi"] or len(request["entries"]) != 1:
        return "sound asked for in an open of %d channels" % len(request["entries"])
    entry = asking[0]
    if entry["video"]:
        return "stream open for channel %d asks for video and sound" % entry["channel"]
    camera = unit.camera(entry["channel"])
    if camera is None or not camera.get("audio"):
        return "channel %d has no sound" % entry["channel"]
    primary = [s["id"] for s in camera.get("streams", []) if s.get("flags", 0) & wire.CAP_PRIMARY]
    if entry["stream"] not in primary:
        return "sound of channel %d asked on stream %d, not the primary stream" % (entry["channel"], entry["stream"])
    return None


def on_stream_open(handler, header, payload):
    _video_stream_open(handler, header, payload)
    try:
        request = wire.unpack_stream_open(payload)
    except ValueError:
        return  # already rejected
    asking = [e for e in request["entries"] if e["audio"]]
    if not asking:
        return
    problem = listening_problem(handler.unit, request, asking)
    if problem:
        handler.conn.reject("audio: %s" % problem)
        return
    listen = [asking[0]["channel"]]
    handler.conn.log("audio: listening on channel %d, %s" % (listen[0], CONFIG.name))
    if handler.streamer is not None:
        handler.streamer.stop()
    handler.streamer = AudioStreamer(handler.conn, listen[0])
    handler.streamer.start()


unitserver.register_command(wire.CMD_STREAM_OPEN, on_stream_open)


def add_arguments(parser):
    group = parser.add_argument_group("audio")
    group.add_argument("--audio-codec", choices=sorted(CODECS), default="adpcm")
    group.add_argument("--audio-frames", type=int, default=20)
    group.add_argument("--audio-interval-ms", type=int, default=5)
    group.add_argument("--audio-drop-after", type=int, default=0)


def create(args, units):
    global CONFIG
    CONFIG = Config(args)
    return None
