"""What a unit's web interface tells the status report, the record
configuration query and the browser, on top of webcgi.py:

    /config.cgi  sysinfo.ntp.enclient, sysinfo.ntp.status, ddns.use,
                 record.lastrec, sysinfo.model, sysinfo.name, sysinfo.swver,
                 sysinfo.hwver, sysinfo.videotype, sysinfo.mac,
                 record.dualrecord, record.jpegrecord
    /status.cgi  status.ddns, status.lastupdate, status.poweron,
                 status.fsstate, status.system.event, status.disklist (its
                 value the disk count, then "disk.nameN=", "disk.tempN=",
                 "disk.smartN=", "disk.badN=" lines for each disk, N from 0)
    /chN/index.html  the unit's page of camera N (counted from 1)

Per-unit settings in the --web-config object of the unit (all optional):

    "report":  {"<key>": "<value>", ...}   replaces the default of a key; a
               value of null leaves the key out of the reply
    "disks":   [{"name": "HDD1", "temp": "35", "smart": "Good", "bad": "0"}, ...]
               a field left out is not sent for that disk
    "dualrecord": 1, "jpegrecord": 1        the record configuration (default 1 each)
    "silent":  true                          web requests are read and never answered
    "replies": {"config": "<body>", "status": "<body>"}
               the body sent for every such request, as it stands (Latin-1
               text; NULs, bad escapes and long lists for hostile tests)
"""

import webcgi

DEFAULT_DISKS = [{"name": "HDD1", "temp": "35", "smart": "Good", "bad": "0"}]
SILENT_HOLD_S = 600
MAX_CAMERAS = 128  # the emulator's limit of cameras per unit


def defaults(unit):
    number = unit.index + 1
    return {
        "sysinfo.ntp.enclient": "1",
        "sysinfo.ntp.status": "Sync. OK",
        "ddns.use": "0",
        "record.lastrec": "1",
        "sysinfo.model": "TDR%2D16",
        "sysinfo.name": unit.name,
        "sysinfo.swver": "3.2.1",
        "sysinfo.hwver": "1.0",
        "sysinfo.videotype": "1",
        "sysinfo.mac": "00:1A:2B:3C:4D:%02X" % number,
        "status.ddns": "2",
        "status.lastupdate": "2024-05-01 10:00:00",
        "status.poweron": "12 days",
        "status.fsstate": "1",
        "status.system.event": "none",
    }


def disk_lines(disks, end):
    lines = []
    for n, disk in enumerate(disks):
        for field in ("name", "temp", "smart", "bad"):
            if field in disk:
                lines.append(("disk.%s%d=%s" % (field, n, disk[field])).encode("utf-8"))
    return end.join(lines)


def report_value(unit, settings, key, end):
    if key in ("record.dualrecord", "record.jpegrecord"):
        return str(settings.get(key.split(".")[1], 1)).encode()
    table = defaults(unit)
    table.update(settings.get("report", {}))
    if key == "status.disklist":
        disks = settings.get("disks", DEFAULT_DISKS)
        head = str(len(disks)).encode()
        return head + end + disk_lines(disks, end) if disks else head
    if key not in table:
        return None
    if table[key] is None:
        return webcgi.LEFT_OUT
    return str(table[key]).encode("utf-8")


def raw_reply(handler, path, items, scheme):
    replies = getattr(handler.conn.unit, "web", {}).get("replies", {})
    name = {"/config.cgi": "config", "/status.cgi": "status"}.get(path)
    if name is None or name not in replies:
        return False
    body = replies[name].encode("latin-1")
    handler.conn.log("web %s GET %s: scripted reply of %d bytes" % (scheme, path, len(body)))
    handler.respond(200, body)
    return True


def camera_page(camera):
    def serve(handler, query, scheme):
        path = "/ch%d/index.html" % camera
        if camera > len(handler.conn.unit.cameras):
            handler.conn.log("web %s GET %s: no such camera" % (scheme, path))
            handler.respond(404, b"")
            return
        handler.conn.log("web %s GET %s: camera page" % (scheme, path))
        body = ("<html><head><title>%s CH%d</title></head><body>Camera %d</body></html>"
                % (handler.conn.unit.name, camera, camera)).encode()
        handler.respond(200, body, "text/html")
    return serve


def hold_silent(handler, path, items, scheme):
    if not getattr(handler.conn.unit, "web", {}).get("silent"):
        return False
    handler.conn.log("web GET %s: silent unit, no answer" % path)
    # Held until the client gives up and closes, or the emulator stops.
    try:
        handler.conn.sock.settimeout(SILENT_HOLD_S)
        while handler.conn.sock.recv(4096):
            pass
    except OSError:
        pass
    return True


webcgi.VALUE_SOURCES.append(report_value)
webcgi.INTERCEPTS.append(hold_silent)
webcgi.INTERCEPTS.append(raw_reply)
for _camera in range(1, MAX_CAMERAS + 1):
    webcgi.register_page("/ch%d/index.html" % _camera, camera_page(_camera))


def add_arguments(parser):
    pass


def create(args, units):
    return None
