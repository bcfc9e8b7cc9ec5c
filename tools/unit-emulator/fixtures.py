"""Media fixtures: an H.264 elementary stream made with the ffmpeg CLI at run
time, cached in a temporary folder, and split into access units."""

import hashlib
import os
import subprocess
import tempfile

DEFAULT_WIDTH = 704
DEFAULT_HEIGHT = 480
DEFAULT_RATE = 30
DEFAULT_SECONDS = 2
DEFAULT_GOP = 15

NAL_SLICE = 1
NAL_IDR = 5
NAL_SEI = 6
NAL_SPS = 7
NAL_PPS = 8
NAL_AUD = 9


class FixtureError(RuntimeError):
    pass


def cache_dir():
    path = os.environ.get("TESSIV_EMULATOR_CACHE") or os.path.join(tempfile.gettempdir(), "tessiv-unit-emulator")
    os.makedirs(path, exist_ok=True)
    return path


def make_h264(width=DEFAULT_WIDTH, height=DEFAULT_HEIGHT, rate=DEFAULT_RATE, seconds=DEFAULT_SECONDS,
              gop=DEFAULT_GOP, colour=None):
    """Path of a cached Annex B H.264 test pattern, or of one solid colour
    (0xRRGGBB) when given; made with ffmpeg when missing."""
    key = "h264-%dx%d-%d-%d-%d" % (width, height, rate, seconds, gop)
    source = "testsrc=size=%dx%d:rate=%d" % (width, height, rate)
    if colour is not None:
        key += "-colour%06x" % colour
        source = "color=c=0x%06x:size=%dx%d:rate=%d" % (colour, width, height, rate)
    path = os.path.join(cache_dir(), key + ".h264")
    if os.path.exists(path) and os.path.getsize(path) > 0:
        return path
    fd, partial = tempfile.mkstemp(prefix=key, suffix=".part", dir=cache_dir())
    os.close(fd)
    command = [
        "ffmpeg", "-hide_banner", "-loglevel", "error", "-y",
        "-f", "lavfi", "-i", source,
        "-t", str(seconds), "-an",
        "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p",
        "-g", str(gop), "-keyint_min", str(gop), "-bf", "0", "-sc_threshold", "0",
        "-f", "h264", partial,
    ]
    try:
        result = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=120)
    except (OSError, subprocess.TimeoutExpired) as exc:
        os.unlink(partial)
        raise FixtureError("ffmpeg could not run: %s" % exc)
    if result.returncode != 0:
        os.unlink(partial)
        raise FixtureError("ffmpeg failed: %s" % result.stderr.decode(errors="replace"))
    # Atomic: several emulators may make the same fixture at once.
    os.replace(partial, path)
    return path


def split_nal_units(data):
    """Yields each NAL unit of an Annex B stream with its start code."""
    starts = []
    i = 0
    n = len(data)
    while i + 3 <= n:
        if data[i] == 0 and data[i + 1] == 0 and data[i + 2] == 1:
            begin = i - 1 if i > 0 and data[i - 1] == 0 else i
            starts.append((begin, i + 3))
            i += 3
        else:
            i += 1
    for index, (begin, payload) in enumerate(starts):
        end = starts[index + 1][0] if index + 1 < len(starts) else n
        yield data[begin:end], payload - begin


def split_access_units(data):
    """[(bytes, is_key)] — one entry per coded picture, parameter sets kept with it."""
    units = []
    current = bytearray()
    has_picture = False
    key = False
    for nal, offset in split_nal_units(data):
        if offset >= len(nal):
            continue
        nal_type = nal[offset] & 0x1F
        first_slice = nal_type in (NAL_SLICE, NAL_IDR) and offset + 1 < len(nal) and (nal[offset + 1] & 0x80)
        starts_new = (nal_type in (NAL_AUD, NAL_SEI, NAL_SPS, NAL_PPS) or first_slice) and has_picture
        if starts_new:
            units.append((bytes(current), key))
            current = bytearray()
            has_picture = False
            key = False
        current += nal
        if nal_type in (NAL_SLICE, NAL_IDR):
            has_picture = True
            key = key or nal_type == NAL_IDR
    if has_picture:
        units.append((bytes(current), key))
    return units


class VideoFixture:
    def __init__(self, path, width, height):
        self.path = path
        self.width = width
        self.height = height
        with open(path, "rb") as f:
            self.frames = split_access_units(f.read())
        if not self.frames:
            raise FixtureError("no H.264 pictures in %s" % path)
        if not self.frames[0][1]:
            raise FixtureError("%s does not start with a key frame" % path)


def load_video(path=None, width=DEFAULT_WIDTH, height=DEFAULT_HEIGHT):
    return VideoFixture(path or make_h264(width, height), width, height)
