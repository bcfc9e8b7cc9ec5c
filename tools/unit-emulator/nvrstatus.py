"""An NVR's web status and the login answers its dialogs' tests script.

    /status.cgi?<token>&status.nvr.info.all

answers "status.nvr.info.<key>=<value>" lines from the unit's "nvr" entry in
--web-config (see webcgi.py):

    {"units": [{"nvr": {"ver": "2.01.003",
                        "channels": [{"modelcode": "03000000", "modelname": "IPC-200",
                                      "sitename": "Gate", "ver": "1.0.2", "ip": "10.0.0.11",
                                      "mac": "00:1a:2b:00:00:11"},
                                     {}, ...],
                        "total": 2,
                        "lines": ["status.nvr.info.version=9"],
                        "body": "...",
                        "status": "silence"},
                "login": "denied",
                "login_delay": 3.0}]}

    channels     one entry per channel index from 0; {} is a channel without a
                 unit (model code 00000000); every key given is sent as it is
    total        the "total" value (default: the number of channels); any JSON
                 value, sent as its text (a huge count, a word)
    lines        raw lines sent before the table (lookalike keys and such)
    body         replaces the whole reply, NUL bytes ("\\u0000") included
    status       "silence": the query is never answered (held until the
                 client closes); any other text replaces the reply
    login        replaces the body of every login reply ("denied", "GRANT&abc",
                 ...); "silence": logins are never answered
    login_delay  seconds every login reply is held back (a late reply)
"""

import time

import unitserver
import webcgi

STATUS_KEY = "status.nvr.info.all"
PREFIX = "status.nvr.info."
SILENCE = "silence"
SILENCE_LIMIT_S = 120
CHANNEL_KEYS = ("modelcode", "modelname", "sitename", "ver", "ip", "mac")


def hold_until_closed(conn, what):
    """Answers nothing: waits for the client to give up, then ends the connection."""
    conn.log("web: fault: %s not answered" % what)
    conn.sock.settimeout(SILENCE_LIMIT_S)
    try:
        while conn.sock.recv(4096):
            pass
    except OSError:
        pass
    raise unitserver.ConnectionClosed("silence")


def status_body(nvr):
    if "body" in nvr:
        return nvr["body"].encode("latin-1")
    channels = nvr.get("channels", [])
    lines = [line.encode("latin-1") for line in nvr.get("lines", [])]
    lines.append(("%sver=%s" % (PREFIX, nvr.get("ver", ""))).encode("latin-1"))
    lines.append(("%stotal=%s" % (PREFIX, nvr.get("total", len(channels)))).encode("latin-1"))
    for index, channel in enumerate(channels):
        entry = dict(channel) if channel else {"modelcode": "00000000"}
        for key in CHANNEL_KEYS:
            if key in entry:
                lines.append(("%sch%d.%s=%s" % (PREFIX, index, key, entry[key])).encode("latin-1"))
    return b"\n".join(lines) + b"\n"


def on_status(handler, unit, settings):
    nvr = settings.get("nvr")
    if nvr is None:
        handler.conn.log("web: %s asked of a unit that is no NVR" % STATUS_KEY)
        return webcgi.REFUSAL
    status = nvr.get("status")
    if status == SILENCE:
        hold_until_closed(handler.conn, "NVR status")
    if status is not None:
        return status.encode("latin-1")
    body = status_body(nvr)
    handler.conn.log("web %s: NVR status, %d channel(s), %d bytes"
                     % ("https" if handler.conn.secure else "http", len(nvr.get("channels", [])), len(body)))
    return body


def shape_login(handler, unit, body):
    settings = getattr(unit, "web", {})
    answer = settings.get("login")
    if answer == SILENCE:
        hold_until_closed(handler.conn, "login")
    delay = float(settings.get("login_delay", 0))
    if delay > 0:
        handler.conn.log("web: fault: login answered after %.1f s" % delay)
        time.sleep(delay)
    return body if answer is None else answer.encode("latin-1")


webcgi.STATUS_HANDLERS[STATUS_KEY] = on_status
webcgi.LOGIN_FILTERS.append(shape_login)


def add_arguments(parser):
    pass


def create(args, units):
    return None
