#!/usr/bin/env python3
"""Plays one or several units on 127.0.0.1 for the client's tests.

    python3 tools/unit-emulator/unit_emulator.py --port 0 --cameras 4 [--units N] [--fixture FILE] ...

Prints one JSON line {"ready": true, "port": P, "units": [...]} on stdout once
every listener accepts connections, logs each request to stderr and exits
cleanly on SIGTERM or SIGINT.

Services: every module named in SERVICE_MODULES offers add_arguments(parser)
and create(args, units) -> an object with start(), stop() and ready_info()
(a dict merged into the ready line), or None when its options leave it off.
"""

import argparse
import importlib
import json
import os
import signal
import sys
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import camerapictures  # noqa: E402
import fixtures  # noqa: E402
import unitmodel  # noqa: E402

# Optional services add their module name here.
SERVICE_MODULES = ["unitclock", "streamstate", "unitserver", "mediastreams", "event_script", "event_session",
                   "download", "audio", "livecontrol", "tls", "discovery", "search", "webcgi", "discovercgi",
                   "setuppage", "upgrade", "nvrstatus", "webreport", "thumbnails", "smartsearch"]


def parse_arguments(modules, argv):
    parser = argparse.ArgumentParser(description="Unit emulator for the client's tests")
    parser.add_argument("--port", type=int, default=0,
                        help="first TCP port (0: free ports); unit i listens on port + i")
    parser.add_argument("--cameras", type=int, default=4, help="cameras per unit (default 4)")
    parser.add_argument("--units", type=int, default=1, help="number of units (default 1)")
    parser.add_argument("--unit-cameras", default=None,
                        help="cameras of each unit, comma-separated (unit i takes entry i, the last entry "
                             "the rest); overrides --cameras, and each unit's device info reports its own count")
    parser.add_argument("--fixture", help="Annex B H.264 file the H.264 streams play instead of the cameras' own "
                                          "pictures (camerapictures.py)")
    parser.add_argument("--fixture-size", default="%dx%d" % (fixtures.DEFAULT_WIDTH, fixtures.DEFAULT_HEIGHT),
                        help="picture size of the fixture, and of the cameras' primary and JPEG streams, WxH")
    for module in modules:
        module.add_arguments(parser)
    args = parser.parse_args(argv)
    if not 0 <= args.cameras <= 128:
        parser.error("--cameras must be 0..128")
    if args.units < 1:
        parser.error("--units must be at least 1")
    if args.unit_cameras is not None:
        try:
            args.unit_cameras = [int(v) for v in args.unit_cameras.split(",")]
        except ValueError:
            parser.error("--unit-cameras takes numbers separated by commas")
        if not args.unit_cameras or not all(0 <= n <= 128 for n in args.unit_cameras):
            parser.error("--unit-cameras entries must be 0..128")
    return args


def main(argv=None):
    modules = [importlib.import_module(name) for name in SERVICE_MODULES]
    args = parse_arguments(modules, argv)
    try:
        width, height = (int(v) for v in args.fixture_size.lower().split("x"))
        if width < 16 or height < 16 or width % 2 or height % 2:
            raise ValueError("--fixture-size %s: even sizes of 16 or more" % args.fixture_size)
        given = fixtures.VideoFixture(args.fixture, width, height) if args.fixture else None
    except (fixtures.FixtureError, OSError, ValueError) as exc:
        sys.stderr.write("emulator: no video fixture: %s\n" % exc)
        return 2
    pictures = camerapictures.CameraPictures(width, height, given)

    units = [unitmodel.Unit(i, args, pictures) for i in range(args.units)]
    services = []
    for module in modules:
        service = module.create(args, units)
        if service is not None:
            services.append(service)

    stop = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: stop.set())
    signal.signal(signal.SIGINT, lambda *_: stop.set())

    for service in services:
        service.start()
    ready = {"ready": True, "port": units[0].port, "units": [u.describe() for u in units]}
    for service in services:
        ready.update(service.ready_info())
    sys.stdout.write(json.dumps(ready) + "\n")
    sys.stdout.flush()
    sys.stderr.write("emulator: %d unit(s), %s, listening on %s\n"
                     % (len(units), "%d pictures of %s" % (len(given.frames), args.fixture) if given
                        else "the cameras' own pictures", ", ".join(str(u.port) for u in units)))

    while not stop.wait(0.5):
        pass
    for service in reversed(services):
        service.stop()
    sys.stderr.write("emulator: stopped\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
