"""The unit's thumbnail CGI on its unit port, served by webcgi.py:

    GET /getthumbnail.cgi?<token>&ch=N&stime=y2012m02d22h10m00s00&etime=y...&interval=S&count=C HTTP/1.1
    Host: <address>:<port>
    Connnection: keep-alive

("stime.dst" in place of "stime" for the repeated hour at the end of daylight
saving; the header name is spelt with three n, as units spell it). The answer
is one multipart reply: a head naming the boundary "thumbnail<id>", one part
per step from the start (C steps of S seconds):

    --thumbnail<id>
    Content-Type: image/jpeg
    Content-Disposition: attachment; filename=ch01_2012-02-22_10-00-00[.dst].jpg
    Content-Length: <n>
    <JPEG><CR LF>

and "--thumbnail<id>--" at the end. A step on a minute the channel recorded
(--search-table, see search.py) gets the recorded picture; any other step the
unit's no-video picture, a JPEG of exactly 2317 bytes. Steps on a day the
table marks "dst" carry ".dst" in their file name. An unknown token, and a
request that is not of the form above (logged as REJECT), get "Bad Request".

    --thumbnail-fault KIND   (repeatable)
      split          the reply goes out in writes of 7 bytes
      crlf-split     every write ends between a CR and its LF
      length0        the second part announces Content-Length: 0 and sends no picture
      length-1       the second part announces Content-Length: -1
      length-huge    the second part announces Content-Length: 2147483647
      length-missing the second part has no Content-Length line
      wrong-id       the second part's boundary carries another id
      no-crlf        no CR LF after the first picture
      early-close    the connection closes after the first part
      silence        no answer at all; the connection stays open
      extra-parts    two more parts than the request's count
"""

import calendar
import datetime
import os
import re
import secrets
import subprocess
import tempfile
import threading
import time

import fixtures
import search
import webcgi

NO_VIDEO_SIZE = 2317
PICTURE_WIDTH = 352
PICTURE_HEIGHT = 240
SPLIT_BYTES = 7
HUGE_LENGTH = 2147483647
FAULTS = ("split", "crlf-split", "length0", "length-1", "length-huge", "length-missing", "wrong-id", "no-crlf",
          "early-close", "silence", "extra-parts")

CONFIG = {"faults": set()}

TIME_ITEM = re.compile(r"^y(\d{4})m(\d{2})d(\d{2})h(\d{2})m(\d{2})s(\d{2})$")

_pictures = {}
_pictures_lock = threading.Lock()


# ---- Pictures -------------------------------------------------------------------------

def _ffmpeg_jpeg(name, source, quality):
    path = os.path.join(fixtures.cache_dir(), name)
    if os.path.exists(path) and os.path.getsize(path) > 0:
        return open(path, "rb").read()
    fd, partial = tempfile.mkstemp(prefix=name, suffix=".part", dir=fixtures.cache_dir())
    os.close(fd)
    command = ["ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi",
               "-i", "%s%ssize=%dx%d" % (source, ":" if "=" in source else "=", PICTURE_WIDTH, PICTURE_HEIGHT),
               "-frames:v", "1",
               "-q:v", str(quality), "-pix_fmt", "yuvj420p", "-f", "mjpeg", partial]
    result = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=60)
    if result.returncode != 0:
        os.unlink(partial)
        raise fixtures.FixtureError("ffmpeg failed: %s" % result.stderr.decode(errors="replace"))
    os.replace(partial, path)
    return open(path, "rb").read()


def pad_jpeg(data, size):
    """The JPEG grown to exactly `size` bytes by a comment segment after its start."""
    room = size - len(data)
    if room < 4 or data[:2] != b"\xff\xd8":
        raise fixtures.FixtureError("cannot pad a %d-byte picture to %d bytes" % (len(data), size))
    comment = b"\xff\xfe" + (room - 2).to_bytes(2, "big") + b"\0" * (room - 4)
    return data[:2] + comment + data[2:]


def recorded_picture():
    """A recorded thumbnail: colour bars."""
    with _pictures_lock:
        if "recorded" not in _pictures:
            _pictures["recorded"] = _ffmpeg_jpeg("thumbnail-recorded.jpg", "smptebars", 5)
        return _pictures["recorded"]


def no_video_picture():
    """The units' picture for a channel without video: 2317 bytes exactly."""
    with _pictures_lock:
        if "novideo" not in _pictures:
            plain = _ffmpeg_jpeg("thumbnail-novideo.jpg", "color=c=0x203070", 25)
            _pictures["novideo"] = pad_jpeg(plain, NO_VIDEO_SIZE)
        return _pictures["novideo"]


# ---- The table ------------------------------------------------------------------------

def day_of_time(when):
    for day in search.CONFIG["table"]["days"]:
        if day["start"] <= when < day["start"] + 86400:
            return day
    return None


def recorded(channel, when):
    day = day_of_time(when)
    if day is None:
        return False
    minute = (when - day["start"]) // 60
    return any(c == channel and first <= minute < end for c, first, end, _ in day["recordings"])


def file_time(when, dst):
    t = datetime.datetime.utcfromtimestamp(when)
    return t.strftime("%Y-%m-%d_%H-%M-%S") + (".dst" if dst else "")


# ---- The request ----------------------------------------------------------------------

def parse_request(conn, query, head):
    """The request's fields, or None (logged as REJECT) when it is not of the units' form."""
    items = query.split("&")
    if len(items) != 6 or "=" in items[0] or not items[0]:
        conn.reject("thumbnail: query %r is not token&ch&stime&etime&interval&count" % query)
        return None
    names = [item.partition("=")[0] for item in items[1:]]
    if names[0] != "ch" or names[1] not in ("stime", "stime.dst") or names[2:] != ["etime", "interval", "count"]:
        conn.reject("thumbnail: query items %s out of order" % names)
        return None
    fields = {"token": items[0], "dst": names[1] == "stime.dst"}
    for item in items[1:]:
        key, _, value = item.partition("=")
        if key in ("ch", "interval", "count"):
            if not value.isdigit():
                conn.reject("thumbnail: %s=%r is no number" % (key, value))
                return None
            fields[key] = int(value)
        else:
            match = TIME_ITEM.match(value)
            if not match:
                conn.reject("thumbnail: %s=%r is not yYYYYmMMdDDhHHmMMsSS" % (key, value))
                return None
            try:
                moment = datetime.datetime(*(int(v) for v in match.groups()))
            except ValueError:
                conn.reject("thumbnail: %s=%r is no date" % (key, value))
                return None
            fields["start" if key.startswith("stime") else "end"] = calendar.timegm(moment.timetuple())
    lines = head.split(b"\r\n")
    host = "Host: 127.0.0.1:%d" % conn.unit.port
    if host.encode() not in lines:
        conn.reject("thumbnail: no line %r in the head" % host)
    if b"Connnection: keep-alive" not in lines:
        conn.reject("thumbnail: no line 'Connnection: keep-alive' in the head")
    if not 1 <= fields["ch"] <= len(conn.unit.cameras):
        conn.reject("thumbnail: channel %d of %d" % (fields["ch"], len(conn.unit.cameras)))
        return None
    if fields["interval"] < 1 or fields["count"] < 1:
        conn.reject("thumbnail: interval %d count %d" % (fields["interval"], fields["count"]))
        return None
    return fields


# ---- The reply ------------------------------------------------------------------------

def part(boundary, channel, when, dst, jpeg, length_line=None):
    length = "Content-Length: %d" % len(jpeg) if length_line is None else length_line
    head = ("--%s\r\nContent-Type: image/jpeg\r\nContent-Disposition: attachment; filename=ch%02d_%s.jpg\r\n"
            % (boundary, channel, file_time(when, dst)))
    if length:
        head += length + "\r\n"
    return head.encode() + jpeg


def reply_pieces(fields, boundary):
    """The reply as (bytes, last) pieces: the head, then one piece per part, then the end."""
    faults = CONFIG["faults"]
    channel = fields["ch"]
    count = fields["count"] + (2 if "extra-parts" in faults else 0)
    yield ("HTTP/1.1 200 OK\r\nContent-Type: multipart/x-mixed-replace;boundary=%s\r\n\r\n" % boundary).encode()
    for i in range(count):
        when = fields["start"] + i * fields["interval"]
        day = day_of_time(when)
        dst = bool(day and day["dst"])
        jpeg = recorded_picture() if recorded(channel - 1, when) else no_video_picture()
        piece_boundary, length_line = boundary, None
        if i == 1:
            if "length0" in faults:
                jpeg, length_line = b"", "Content-Length: 0"
            elif "length-1" in faults:
                length_line = "Content-Length: -1"
            elif "length-huge" in faults:
                length_line = "Content-Length: %d" % HUGE_LENGTH
            elif "length-missing" in faults:
                length_line = ""
            if "wrong-id" in faults:
                piece_boundary = "thumbnail" + "Z" * 10
        data = part(piece_boundary, channel, when, dst, jpeg, length_line)
        if not (i == 0 and "no-crlf" in faults):
            data += b"\r\n"
        yield data
        if i == 0 and "early-close" in faults:
            return
    yield ("--%s--\r\n" % boundary).encode()


def write(conn, data):
    faults = CONFIG["faults"]
    if "split" in faults:
        for i in range(0, len(data), SPLIT_BYTES):
            conn.send(data[i:i + SPLIT_BYTES])
            time.sleep(0.0002)
    elif "crlf-split" in faults:
        start = 0
        for match in re.finditer(b"\r\n", data):
            conn.send(data[start:match.start() + 1])
            time.sleep(0.002)
            start = match.start() + 1
        conn.send(data[start:])
    else:
        conn.send(data)


def serve(handler, query, scheme):
    conn = handler.conn
    fields = parse_request(conn, query, getattr(handler, "head", b""))
    if fields is None:
        handler.respond(400, b"")
        return
    if not webcgi.token_known(conn.unit, fields["token"]):
        conn.log("web %s GET /getthumbnail.cgi: unknown token" % scheme)
        handler.respond(400, b"")
        return
    if "silence" in CONFIG["faults"]:
        conn.log("thumbnail fault: silence")
        while not conn.closed.is_set():
            try:
                if not conn.sock.recv(1):
                    return
            except OSError:
                return
        return
    boundary = "thumbnail" + secrets.token_hex(5)
    conn.log("thumbnail: ch %d from %d every %d s, %d picture(s)%s"
             % (fields["ch"], fields["start"], fields["interval"], fields["count"],
                " (stime.dst)" if fields["dst"] else ""))
    for piece in reply_pieces(fields, boundary):
        write(conn, piece)
    if "early-close" in CONFIG["faults"]:
        conn.log("thumbnail fault: early close")


webcgi.register_page("/getthumbnail.cgi", serve)


def add_arguments(parser):
    group = parser.add_argument_group("thumbnails")
    group.add_argument("--thumbnail-fault", action="append", default=[], metavar="KIND",
                       help="misbehave in thumbnail replies: " + ", ".join(FAULTS))


def create(args, units):
    for kind in args.thumbnail_fault:
        if kind not in FAULTS:
            raise SystemExit("unknown thumbnail fault %r (known: %s)" % (kind, ", ".join(FAULTS)))
    CONFIG["faults"] = set(args.thumbnail_fault)
    return None
