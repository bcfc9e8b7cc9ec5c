"""The unit's answer to a direct find: "GET /discover.cgi?ZARIM" on the unit
port, without a login, answered with key=value lines describing the unit.

Per-unit switches come from the "discover" object of the unit's entry in
--web-config (see webcgi.py):

    {"crlf": true,             lines end in CR LF (the MAGIC value keeps its CR)
     "magic_last": true,       the MAGIC line comes after every other line
     "type": "nvr",            the unittype value as sent (default "DVR")
     "long_values": true,      name, model and serial number far longer than their fields
     "video_types": [0, 65],   extra "video.type<n>=PTZ" lines for these channel numbers
     "values": {"swver": "1.2", "https.mode": "1", ...},  values replaced or added
     "magic": "ZARIN",         another MAGIC value
     "delay_ms": 1500,         the reply waits this long
     "silent": true}           no reply at all; the connection stays open until the client goes
"""

import threading

import discovery
import webcgi

QUERY = "ZARIM"
SILENT_HOLD_S = 60
LONG_TEXT = "\u00c4" * 150  # two bytes each in UTF-8


def unit_values(unit, options):
    """The unit's lines as (key, value) pairs, in the order a unit sends them."""
    base = discovery.default_unit(unit.index + 1)
    name = unit.name
    model = base["model"]
    serial = base["serial_number"]
    if options.get("long_values"):
        name = name + LONG_TEXT
        model = model + LONG_TEXT
        serial = serial + LONG_TEXT
    cameras = len(unit.cameras)
    pairs = [
        ("MAGIC=", options.get("magic", "ZARIM")),
        ("swver=", ".".join(str(v) for v in base["version"])),
        ("hwver=", "1.0.0.%d" % (unit.index + 1)),
        ("unittype=", options.get("type", "DVR")),
        ("video.count=", str(cameras)),
    ]
    for channel in range(1, cameras + 1):
        pairs.append(("video.type", "%d=%s" % (channel, "PTZ" if channel == 1 else "FIXED")))
    for channel in options.get("video_types", []):
        pairs.append(("video.type", "%d=PTZ" % channel))
    pairs += [
        ("modelname=", model),
        ("mac=", base["mac"]),
        ("sn=", serial),
        ("network.type=", "ETHERNET"),
        ("systemname=", name),
        ("network.v4sm=", base["netmask"]),
        ("network.v4gw=", base["gateway"]),
        ("audio.count=", "1"),
        ("sensor.count=", "4"),
        ("relay.count=", "2"),
        ("serial.count=", "1"),
        ("text.count=", "0"),
        ("mic=", "1"),
        ("speaker=", "1"),
        ("protocol.update=", "2"),
        ("essl.mode=", "0"),
        ("https.mode=", "0"),
    ]
    overrides = dict(options.get("values", {}))
    result = []
    for key, value in pairs:
        bare = key.rstrip("=")
        if bare in overrides:
            value = overrides.pop(bare)
        result.append((key, value))
    for bare, value in overrides.items():
        result.append((bare + "=", value))
    if options.get("magic_last"):
        result = result[1:] + result[:1]
    return result


def discover_page(handler, query, scheme):
    conn = handler.conn
    unit = conn.unit
    if query != QUERY:
        conn.reject("web %s GET /discover.cgi with query %r, not %r" % (scheme, query, QUERY))
        handler.respond(404, b"")
        return
    options = getattr(unit, "web", {}).get("discover", {})
    if options.get("silent"):
        conn.log("web %s GET /discover.cgi: staying silent" % scheme)
        try:
            conn.sock.settimeout(SILENT_HOLD_S)
            conn.sock.recv(1)
        except OSError:
            pass
        return
    delay = options.get("delay_ms", 0)
    if delay:
        threading.Event().wait(delay / 1000.0)
    end = "\r\n" if options.get("crlf") else "\n"
    body = "".join(key + value + end for key, value in unit_values(unit, options)).encode("utf-8")
    conn.log("web %s GET /discover.cgi: %d bytes%s" % (scheme, len(body), " after %d ms" % delay if delay else ""))
    handler.respond(200, body)


webcgi.register_page("/discover.cgi", discover_page)


def add_arguments(parser):
    pass


def create(args, units):
    return None
