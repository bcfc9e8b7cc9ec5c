"""Which camera each attached connection streams right now.

--stream-state FILE   rewritten (atomically) whenever a connection starts
                      sending a camera's pictures, changes its stream or
                      stops: a JSON list with one entry per camera and
                      connection,

    [{"unit": 0, "channel": 2, "stream": "primary", "kind": "live", "connection": "unit0 attach3"}, ...]

unit is the unit's index in --units order, stream "primary", "secondary" or
"jpeg", kind "live" or "playback", connection the tag the log names the
connection by. The list is sorted by unit, connection and channel.
"""

import json
import os
import sys
import tempfile
import threading

CONFIG = {"path": None}
_lock = threading.Lock()
_streams = {}  # streamer -> [entry]


def publish(streamer, unit, kind, channels, connection):
    """What `streamer` sends from now on: {channel: stream} of one unit."""
    entries = [{"unit": unit, "channel": channel, "stream": stream, "kind": kind, "connection": connection}
               for channel, stream in channels.items()]
    with _lock:
        _streams[streamer] = entries
        _write_locked()


def withdraw(streamer):
    """`streamer` sends nothing any more."""
    with _lock:
        if _streams.pop(streamer, None) is not None:
            _write_locked()


def _write_locked():
    path = CONFIG["path"]
    if not path:
        return
    entries = sorted((e for entries in _streams.values() for e in entries),
                     key=lambda e: (e["unit"], e["connection"], e["channel"]))
    try:
        fd, partial = tempfile.mkstemp(prefix=".stream-state", dir=os.path.dirname(os.path.abspath(path)))
        with os.fdopen(fd, "w") as f:
            json.dump(entries, f)
        os.replace(partial, path)
    except OSError as exc:  # the test that reads it has gone
        sys.stderr.write("emulator: stream state not written: %s\n" % exc)


def add_arguments(parser):
    group = parser.add_argument_group("stream state")
    group.add_argument("--stream-state", metavar="FILE",
                       help="JSON list of the cameras each attached connection streams, kept current")


def create(args, units):
    CONFIG["path"] = args.stream_state
    if args.stream_state:
        with _lock:
            _write_locked()
    return None
