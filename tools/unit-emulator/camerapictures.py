"""Pictures that say which camera they are.

Every emulated camera streams pictures of its own, live and in playback, in
each of its streams:

    primary     H.264 at the unit's picture size (--fixture-size, 704x480)
    secondary   H.264 at half that width and height
    jpeg        MJPEG at the unit's picture size

Each is one ffmpeg run, made when a connection first asks for it and cached
(fixtures.cache_dir()): a loop of LOOP_FRAMES pictures with a key frame
every fixtures.DEFAULT_GOP. What a picture shows, placed in fractions of its
size so that it reads the same at any size (as an 80x60 tile too):

- the background: the unit's colour (unit_colour), or the colour a playback
  asks for (the recorded hour's with --playback-hour-colours);
- the camera number, channel + 1 as the client's tile titles count it,
  large at the top (in DejaVu Sans Bold where that font is installed);
- the code, in the middle band, clear of the bars a tile draws over the top
  and bottom of a picture, with the background all round it: a block of
  CODE_ROWS x CODE_COLUMNS black (0) or white (1) cells, read row by row

      1  0  u3 u2 u1 u0 c6 c5
      c4 c3 c2 c1 c0 p  0  1

  u the unit's index in --units order (modulo 16), c the channel id (modulo
  128), p their parity (the thirteen cells without the four fixed ones hold
  an even number of ones); the fixed cells and p let a reader refuse a
  picture it cannot read;
- the motion band below the code: six saturated hues that scroll by one
  period per loop, so the picture moves from frame to frame (a frozen one is
  told from a live one) while the code stays put.

With --fixture FILE the H.264 streams play that file instead.
"""

import colorsys
import os
import threading

import fixtures

PRIMARY, SECONDARY, JPEG = "primary", "secondary", "jpeg"
# Indexed by the stream type of a stream change or a multi-channel open.
STREAM_TYPES = (PRIMARY, SECONDARY, JPEG)

# The drawing's version, part of every cached file's name: a changed
# drawing never meets pictures cached by an older one.
DESIGN = "camera1"
LOOP_FRAMES = 30

CODE_ROWS, CODE_COLUMNS = 2, 8
UNIT_BITS, CHANNEL_BITS = 4, 7
CODE_LEFT, CODE_RIGHT = 0.08, 0.92
CODE_TOP, CODE_BOTTOM = 0.34, 0.62
MOTION_TOP, MOTION_BOTTOM = 0.68, 0.80
# Twelve bars across the picture: the six hues twice.
MOTION_BARS = 12
MOTION_HUES = (30, 90, 150, 210, 270, 330)
NUMBER_TOP, NUMBER_SIZE = 0.04, 0.24
# Hues of the units' backgrounds, far enough apart to be told at a glance;
# unit i takes entry i modulo their number.
UNIT_HUES = (210, 20, 120, 280, 50, 170, 330, 90)
UNIT_SATURATION, UNIT_VALUE = 0.8, 0.75
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"

H264_OPTIONS = ["-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-g", str(fixtures.DEFAULT_GOP),
                "-keyint_min", str(fixtures.DEFAULT_GOP), "-bf", "0", "-sc_threshold", "0", "-f", "h264"]
MJPEG_OPTIONS = ["-c:v", "mjpeg", "-q:v", "3", "-pix_fmt", "yuvj422p", "-f", "mjpeg"]


def rgb(hue, saturation, value):
    r, g, b = colorsys.hsv_to_rgb(hue / 360.0, saturation, value)
    return (int(r * 255) << 16) | (int(g * 255) << 8) | int(b * 255)


def unit_colour(index):
    """0xRRGGBB of the background of a unit's live pictures."""
    return rgb(UNIT_HUES[index % len(UNIT_HUES)], UNIT_SATURATION, UNIT_VALUE)


def code_cells(unit, channel):
    """The code's cells row by row, 1 for white."""
    bits = [(unit >> (UNIT_BITS - 1 - i)) & 1 for i in range(UNIT_BITS)]
    bits += [(channel >> (CHANNEL_BITS - 1 - i)) & 1 for i in range(CHANNEL_BITS)]
    return [1, 0] + bits + [sum(bits) & 1, 0, 1]


def even(value):
    return int(round(value / 2.0)) * 2


def stream_size(width, height, stream):
    if stream == SECONDARY:
        return max(16, even(width / 2.0)), max(16, even(height / 2.0))
    return width, height


def filter_graph(width, height, background, unit, channel):
    """The ffmpeg filter graph of one camera's loop at this size."""
    rate = fixtures.DEFAULT_RATE
    seconds = "%.4f" % (LOOP_FRAMES / float(rate))
    bar = width / float(MOTION_BARS)
    period = bar * len(MOTION_HUES)
    band_top, band_height = even(MOTION_TOP * height), even((MOTION_BOTTOM - MOTION_TOP) * height)
    band_width = int(width + period + 2 * bar)
    band = ["color=c=black:s=%dx%d:r=%d:d=%s" % (band_width, band_height, rate, seconds)]
    for k in range(int(band_width / bar) + 1):
        left = int(k * bar)
        band.append("drawbox=x=%d:y=0:w=%d:h=%d:c=0x%06x:t=fill"
                    % (left, int((k + 1) * bar) - left, band_height, rgb(MOTION_HUES[k % len(MOTION_HUES)], 1, 1)))

    left, right = even(CODE_LEFT * width), even(CODE_RIGHT * width)
    top, bottom = even(CODE_TOP * height), even(CODE_BOTTOM * height)
    picture = ["color=c=0x%06x:s=%dx%d:r=%d:d=%s" % (background, width, height, rate, seconds),
               "drawbox=x=%d:y=%d:w=%d:h=%d:c=black:t=fill" % (left, top, right - left, bottom - top)]
    for index, white in enumerate(code_cells(unit, channel)):
        if not white:
            continue
        row, column = divmod(index, CODE_COLUMNS)
        x0 = left + (right - left) * column // CODE_COLUMNS
        x1 = left + (right - left) * (column + 1) // CODE_COLUMNS
        y0 = top + (bottom - top) * row // CODE_ROWS
        y1 = top + (bottom - top) * (row + 1) // CODE_ROWS
        picture.append("drawbox=x=%d:y=%d:w=%d:h=%d:c=white:t=fill" % (x0, y0, x1 - x0, y1 - y0))
    if os.path.exists(FONT):
        picture.append("drawtext=fontfile=%s:text=%d:fontsize=%d:fontcolor=white:borderw=%d:bordercolor=black:"
                       "x=(w-tw)/2:y=%d" % (FONT, channel + 1, int(NUMBER_SIZE * height), max(1, height // 160),
                                            even(NUMBER_TOP * height)))
    # The band moves one period of its hues per loop, so the loop is seamless.
    return "%s[band];%s[picture];[picture][band]overlay=x='-mod(n*%.6f,%.6f)':y=%d" % (
        ",".join(band), ",".join(picture), period / LOOP_FRAMES, period, band_top)


def make(unit, channel, stream, width, height, background):
    """Path of the cached loop of one camera's stream."""
    jpeg = stream == JPEG
    name = "%s-%s-%dx%d-u%d-c%d-%06x.%s" % (DESIGN, "mjpeg" if jpeg else "h264", width, height, unit, channel,
                                          background, "mjpeg" if jpeg else "h264")
    # One thread each: many emulators on a loaded machine make their
    # pictures side by side.
    graph = filter_graph(width, height, background, unit, channel)
    command = ["-filter_complex_threads", "1", "-filter_complex", graph, "-frames:v", str(LOOP_FRAMES), "-an",
               "-threads", "1"] + (MJPEG_OPTIONS if jpeg else H264_OPTIONS)
    return fixtures.make_cached(name, command)


class CameraPictures:
    """The pictures of every camera of the emulator, each made when first
    asked for and kept."""

    def __init__(self, width, height, given=None):
        self.width, self.height = width, height
        # --fixture: a VideoFixture the H.264 streams play in place of the cameras' own.
        self.given = given
        self.loaded = {}
        self.lock = threading.Lock()

    def fixture(self, unit, channel, stream, background=None):
        """The fixture of a camera's stream: frames [(data, key)], width,
        height, and jpeg for MJPEG. Raises fixtures.FixtureError."""
        if self.given is not None and stream != JPEG:
            return self.given
        if background is None:
            background = unit_colour(unit)
        key = (unit, channel, stream, background)
        with self.lock:
            found = self.loaded.get(key)
        if found is not None:
            return found
        width, height = stream_size(self.width, self.height, stream)
        path = make(unit % (1 << UNIT_BITS), channel, stream, width, height, background)
        kind = fixtures.JpegFixture if stream == JPEG else fixtures.VideoFixture
        made = kind(path, width, height)
        with self.lock:
            return self.loaded.setdefault(key, made)

    def prepare(self, wanted):
        """Makes several fixtures side by side: [(unit, channel, stream,
        background)]. A failure shows when that fixture is asked for."""
        def one(args):
            try:
                self.fixture(*args)
            except fixtures.FixtureError:
                pass
        threads = [threading.Thread(target=one, args=(args,), daemon=True) for args in wanted]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
