"""Media fixtures: H.264 elementary streams and MJPEG files made with the
ffmpeg CLI at run time, cached in a temporary folder, split into access
units or pictures."""

import atexit
import os
import subprocess
import tempfile
import threading

import wire

DEFAULT_WIDTH = 704
DEFAULT_HEIGHT = 480
DEFAULT_RATE = 30
DEFAULT_GOP = 15
FFMPEG_TIMEOUT_S = 120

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


# ffmpeg runs at once in one emulator: twice the processors it may use (a
# run spends part of its time loading itself); more only slow each other
# down, so the first of many cameras asked for together would come later.
_runs = threading.BoundedSemaphore(2 * len(os.sched_getaffinity(0)))
_making = {}
_making_lock = threading.Lock()
# The runs going on: {partial file: process}, ended with the emulator.
_running = {}


def _remove(path):
    try:
        os.unlink(path)
    except FileNotFoundError:
        pass


def _end_running():
    with _making_lock:
        running = list(_running.items())
    for partial, process in running:
        process.kill()
        process.wait()
        _remove(partial)


atexit.register(_end_running)


def make_cached(name, command):
    """Path of the cached file `name`, made when missing by ffmpeg with the
    arguments `command` and the output file after them. One run per file in
    this process; several emulators may make the same file at once, each
    into a partial file of its own, moved into place atomically."""
    path = os.path.join(cache_dir(), name)
    with _making_lock:
        lock = _making.setdefault(name, threading.Lock())
    with lock:
        if os.path.exists(path) and os.path.getsize(path) > 0:
            return path
        fd, partial = tempfile.mkstemp(prefix=name, suffix=".part", dir=cache_dir())
        os.close(fd)
        command = ["ffmpeg", "-hide_banner", "-loglevel", "error", "-y"] + command + [partial]
        try:
            with _runs:
                process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                           stderr=subprocess.PIPE)
                with _making_lock:
                    _running[partial] = process
                try:
                    _, errors = process.communicate(timeout=FFMPEG_TIMEOUT_S)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
                    raise
                finally:
                    with _making_lock:
                        _running.pop(partial, None)
        except (OSError, subprocess.TimeoutExpired) as exc:
            _remove(partial)
            raise FixtureError("ffmpeg could not run: %s" % exc)
        if process.returncode != 0:
            _remove(partial)
            raise FixtureError("ffmpeg failed: %s" % errors.decode(errors="replace"))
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


class PictureLoop:
    """A media file as [(picture, is_key)], played in a loop."""

    jpeg = False
    coding = ""

    def __init__(self, path, width, height):
        self.path = path
        self.width = width
        self.height = height
        with open(path, "rb") as f:
            self.frames = self.split(f.read())
        if not self.frames:
            raise FixtureError("no %s pictures in %s" % (self.coding, path))

    def picture(self, index):
        return self.frames[index % len(self.frames)]


class VideoFixture(PictureLoop):
    """An H.264 file as [(access unit, is_key)]."""

    coding = "H.264"

    def __init__(self, path, width, height):
        super().__init__(path, width, height)
        if not self.frames[0][1]:
            raise FixtureError("%s does not start with a key frame" % path)

    @staticmethod
    def split(data):
        return split_access_units(data)

    def frame_packet(self, channel, index, time_s, version):
        """The stream frame of picture `index` of the loop."""
        data, key = self.picture(index)
        return wire.pack_video_frame(channel, data, self.width, self.height, key, time_s, version)


def split_jpegs(data):
    """Each picture of a concatenated MJPEG file (start of image to end of image)."""
    pictures = []
    start = data.find(b"\xff\xd8\xff")
    while start >= 0:
        end = data.find(b"\xff\xd9", start + 2)
        if end < 0:
            break
        pictures.append(data[start:end + 2])
        start = data.find(b"\xff\xd8\xff", end + 2)
    return pictures


class JpegFixture(PictureLoop):
    """An MJPEG file as [(picture, True)]: every JPEG picture stands alone."""

    jpeg = True
    coding = "JPEG"

    @staticmethod
    def split(data):
        return [(picture, True) for picture in split_jpegs(data)]

    def frame_packet(self, channel, index, time_s, version):
        """The stream frame of picture `index` of the loop."""
        data, _ = self.picture(index)
        return wire.pack_jpeg_frame(channel, data, self.width, self.height, time_s, version)
