"""Playback conversations on an attached connection (play, pause, speed,
single steps, jumps, the set of played channels, the sound channel), with
frames of every played channel and PCM sound interleaved at the unit's
pacing, and a playback status reply after each control.

Each channel plays its camera's pictures (camerapictures.py) in the stream
the open asked for. With --playback-hour-colours the recorded pictures tell
their time as well: their background is the colour hour_colour(hour) of the
hour of the day they were recorded in (unit time, counted like UTC).

Sound is a 1000 Hz tone, sent as 16-bit PCM or as IMA ADPCM frames made by
the small encoder below (four blocks of 104 bytes: first sample, step index,
200 four-bit codes, decoded with the product-form rounding units use).
G.726 is not produced here.
"""

import colorsys
import math
import struct
import time

import camerapictures
import streamstate
import unitserver
import wire

FRAME_AUDIO = 0x2
AUDIO_PCM = 0x10000
AUDIO_ADPCM = 0x20000
ADPCM_BLOCKS = 4
ADPCM_BLOCK_SIZE = 104
ADPCM_BLOCK_SAMPLES = 201
ADPCM_FRAME_SAMPLES = ADPCM_BLOCKS * ADPCM_BLOCK_SAMPLES

IMA_STEPS = [
    7, 8, 9, 10, 11, 12, 13, 14, 16, 17, 19, 21, 23, 25, 28, 31, 34, 37, 41, 45, 50, 55, 60, 66, 73, 80, 88, 97,
    107, 118, 130, 143, 157, 173, 190, 209, 230, 253, 279, 307, 337, 371, 408, 449, 494, 544, 598, 658, 724, 796,
    876, 963, 1060, 1166, 1282, 1411, 1552, 1707, 1878, 2066, 2272, 2499, 2749, 3024, 3327, 3660, 4026, 4428,
    4871, 5358, 5894, 6484, 7132, 7845, 8630, 9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350,
    22385, 24623, 27086, 29794, 32767]
IMA_INDEX_CHANGE = [-1, -1, -1, -1, 2, 4, 6, 8]


def clamp(value, low, high):
    return low if value < low else high if value > high else value


def adpcm_block(samples, index):
    """One 104-byte block for 201 samples; returns (block, next index)."""
    predicted = samples[0]
    codes = []
    for target in samples[1:]:
        step = IMA_STEPS[index]
        best = None
        for code in range(16):
            diff = (step * (2 * (code & 7) + 1)) >> 3
            value = clamp(predicted - diff if code & 8 else predicted + diff, -32768, 32767)
            error = abs(target - value)
            if best is None or error < best[0]:
                best = (error, code, value)
        _, code, predicted = best
        codes.append(code)
        index = clamp(index + IMA_INDEX_CHANGE[code & 7], 0, 88)
    packed = bytes(codes[i] | (codes[i + 1] << 4) for i in range(0, len(codes), 2))
    return struct.pack("<h", samples[0]) + b"\0\0" + packed, index


def adpcm_frame(samples, index=0):
    """416 bytes for 804 samples, and the step index the next frame starts with."""
    out = b""
    for n in range(ADPCM_BLOCKS):
        block_samples = samples[n * ADPCM_BLOCK_SAMPLES:(n + 1) * ADPCM_BLOCK_SAMPLES]
        start_index = index
        block, index = adpcm_block(block_samples, start_index)
        # The block carries the index its first code is decoded with.
        out += block[:2] + bytes([start_index]) + block[3:]
    assert len(out) == ADPCM_BLOCKS * ADPCM_BLOCK_SIZE
    return out, index
RES_PLAYBACK_STATUS = 0x80001021
PLAYBACK_STATUS_SIZE = 1160
PLAYBACK_AUDIO_OFFSET = 1128
STATE_PLAYING = 1
STATE_PAUSED = 3

PB_PLAY = 0x0C
PB_STEP = 0x204
PB_PAUSE = 0x10
PB_AUDIO_ON = 0x01
PB_AUDIO_OFF = 0x05
PB_JUMP = 0x80
PB_JUMP_BACK = 0x480
PB_CHANNELS = 0x100
DST_ON = 0x00090000


# The hue of an hour's pictures advances 105 degrees an hour, so two
# neighbouring hours differ clearly.
HOUR_HUE_STEP = 105
HOUR_VALUE = 0.9
SECONDS_PER_HOUR = 3600


def hour_colour(hour):
    """0xRRGGBB of the pictures recorded in this hour of the day."""
    hue = (hour * HOUR_HUE_STEP) % 360
    r, g, b = colorsys.hsv_to_rgb(hue / 360.0, 1.0, HOUR_VALUE)
    return (int(r * 255) << 16) | (int(g * 255) << 8) | int(b * 255)


def tone_samples(samples, rate, start, frequency=1000.0):
    return [int(8000 * math.sin(2 * math.pi * frequency * (start + i) / rate)) for i in range(samples)]


def tone_pcm(samples, rate, start, frequency=1000.0):
    return b"".join(struct.pack("<h", v) for v in tone_samples(samples, rate, start, frequency))


class PlaybackStreamer(unitserver.PictureStreamer):
    """The recorded streams of an attached connection: a position that moves
    with the speed and direction, frames of every played channel per step and
    the sound of the chosen channel between them."""

    kind = "playback"
    ended = "playback stream"
    verb = "play"

    def __init__(self, conn, unit, streams, start_time, audio_coding="pcm", hour_colours=False):
        """streams: {channel: camerapictures stream} the connection opened."""
        super().__init__(conn, unit, streams)
        self.hour_colours = hour_colours
        # A channel added later plays in the stream the open asked for.
        self.default_stream = next(iter(self.streams.values()), camerapictures.PRIMARY)
        self.audio_coding = audio_coding
        self.pending = []
        self.adpcm_index = 0
        self.channels = list(streams) or [c["id"] for c in unit.cameras]
        self.position = float(start_time)
        self.speed = 1
        self.reverse = False
        self.paused = False
        self.steps = 0
        self.audio_channel = None
        self.sample = 0
        self.last_status = None

    def change(self, channel, stream):
        """Plays `stream` for `channel` from the next picture on."""
        with self.lock:
            self.streams[channel] = stream

    def control(self, payload):
        control, dst, direction, speed, value, new_time, channel = struct.unpack(">7I", payload[:28])
        with self.lock:
            if control == PB_PLAY:
                self.paused = False
                self.speed = max(1, min(64, speed))
                self.reverse = direction == 1
            elif control == PB_PAUSE:
                self.paused = True
            elif control == PB_STEP:
                self.paused = True
                self.reverse = direction == 1
                self.steps += 1
            elif control == PB_JUMP:
                self.position = float(new_time)
            elif control == PB_JUMP_BACK:
                self.position -= value
            elif control == PB_CHANNELS:
                table = payload[28:28 + 128]
                self.channels = [i for i, b in enumerate(table) if b and self.unit.camera(i) is not None]
                audio = payload[156:156 + 128]
                on = [i for i, b in enumerate(audio) if b]
                self.audio_channel = on[0] if on else self.audio_channel
            elif control == PB_AUDIO_ON:
                self.audio_channel = channel
            elif control == PB_AUDIO_OFF:
                self.audio_channel = None
            self.conn.log("playback control 0x%x speed %d %s position %d channels %s audio %s"
                          % (control, self.speed, "reverse" if self.reverse else "forward", self.position,
                             self.channels, self.audio_channel))
        self.send_status()

    def send_status(self):
        """The playback status, when it differs from the last one sent: a
        unit reports a change of its state, not every request."""
        payload = bytearray(PLAYBACK_STATUS_SIZE)
        struct.pack_into(">I", payload, 0, STATE_PAUSED if self.paused else STATE_PLAYING)
        for i in range(32):
            camera = self.unit.camera(i)
            payload[PLAYBACK_AUDIO_OFFSET + i] = 1 if camera is not None and camera.get("audio") else 0
        if payload == self.last_status:
            return
        self.last_status = payload
        self.conn.send(wire.packet(RES_PLAYBACK_STATUS, bytes(payload), self.unit.packet_version))

    def send_sound(self, channel, samples, stamp):
        tone = tone_samples(samples, self.unit.sample_rate, self.sample)
        self.sample += samples
        if self.audio_coding == "adpcm":
            self.pending += tone
            while len(self.pending) >= ADPCM_FRAME_SAMPLES:
                data, self.adpcm_index = adpcm_frame(self.pending[:ADPCM_FRAME_SAMPLES], self.adpcm_index)
                del self.pending[:ADPCM_FRAME_SAMPLES]
                self.send_audio_frame(channel, FRAME_AUDIO | AUDIO_ADPCM, data, stamp)
        else:
            self.send_audio_frame(channel, FRAME_AUDIO | AUDIO_PCM,
                                  b"".join(struct.pack("<h", v) for v in tone), stamp)

    def send_audio_frame(self, channel, kind, data, stamp):
        head = wire.pack_frame_header(channel, kind, 0, 0, len(data), stamp)
        self.conn.send(wire.packet(wire.RES_STREAM_FRAME, head + data, self.unit.packet_version))

    def wanted(self, stamp, channels):
        """What the played channels show at the recorded time `stamp`:
        (background, {channel: stream})."""
        background = None
        if self.hour_colours:
            background = hour_colour(int(stamp // SECONDS_PER_HOUR) % 24)
        with self.lock:
            streams = {channel: self.streams.get(channel, self.default_stream) for channel in channels}
        return background, streams

    def pictures(self, background, streams):
        """{channel: fixture}, the new ones made side by side; published as
        what the connection plays."""
        unit = self.unit.index
        self.unit.pictures.prepare([(unit, channel, stream, background) for channel, stream in streams.items()])
        loaded = {channel: self.unit.pictures.fixture(unit, channel, stream, background)
                  for channel, stream in streams.items()}
        if not self.stopping.is_set():
            streamstate.publish(self, unit, self.kind, streams, self.conn.tag)
        return loaded

    def play(self):
        rate = max(1, self.unit.fps)
        interval = 1.0 / rate
        samples = max(1, self.unit.sample_rate // rate)
        index = 0
        shown = None
        loaded = {}
        next_time = time.monotonic()
        while not self.stopping.is_set() and not self.conn.closed.is_set():
            with self.lock:
                send = not self.paused or self.steps > 0
                if self.steps > 0:
                    self.steps -= 1
                stamp = int(self.position)
                channels = list(self.channels)
                audio = self.audio_channel
                if not self.paused:
                    self.position += (-1 if self.reverse else 1) * self.speed * interval
            if send:
                # New pictures (another hour, channel or stream) start
                # their loop at a key frame.
                wanted = self.wanted(stamp, channels)
                if wanted != shown:
                    loaded = self.pictures(*wanted)
                    shown = wanted
                    index = 0
                for channel in channels:
                    if audio == channel:
                        self.send_sound(channel, samples, stamp)
                    self.conn.send(loaded[channel].frame_packet(channel, index, stamp, self.unit.packet_version))
                index += 1
            next_time += interval
            delay = next_time - time.monotonic()
            if delay > 0:
                self.stopping.wait(delay)


class Service:
    def __init__(self, args, units):
        self.start_time = args.playback_start
        self.audio_coding = args.playback_audio
        self.hour_colours = args.playback_hour_colours
        unitserver.register_command(wire.CMD_PLAYBACK_CONTROL, self.on_playback_control)

    def on_playback_control(self, handler, header, payload):
        streamer = handler.streamer
        if not isinstance(streamer, PlaybackStreamer):
            # The channels and stream of the open before, else every camera's primary stream.
            streams = dict(getattr(streamer, "streams", None) or {})
            if streamer is not None:
                streamer.stop()
            streamer = PlaybackStreamer(handler.conn, handler.unit, streams, self.start_time,
                                        self.audio_coding, self.hour_colours)
            handler.streamer = streamer
            streamer.control(payload)
            streamer.start()
            return
        streamer.control(payload)

    def start(self):
        pass

    def stop(self):
        pass

    def ready_info(self):
        return {}


def add_arguments(parser):
    group = parser.add_argument_group("media streams")
    group.add_argument("--playback-start", type=int, default=1700000000,
                       help="recorded position a playback conversation starts at (seconds since 1970)")
    group.add_argument("--playback-audio", choices=("pcm", "adpcm"), default="pcm",
                       help="coding of the played channel's sound (default pcm)")
    group.add_argument("--playback-hour-colours", action="store_true",
                       help="recorded pictures have the background colour of the hour of their time")


def create(args, units):
    return Service(args, units)
