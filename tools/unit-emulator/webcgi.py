"""The unit's web interface on its unit port: a connection whose first bytes
are "GET " is an HTTP request (over TLS too, after tls.py unwrapped it).

    /login.cgi?username=<Base64>&password=<Base64>  -> "GRANT&<token>&\\n" or "denied\\n"
    /config.cgi?<token>&get&<key>&<key>...          -> "<key>=<value>\\n" per known key
    /status.cgi?<token>&<key>...                    -> the same for status keys

Other modules add pages with register_page(path, function) (discovercgi.py,
setuppage.py).

The query is read literally, as a unit reads it: split at "&", each item at
its first "=", and the login's two values Base64-decoded as they stand. No
"+" becomes a blank and no %XX escape is undone, so a percent-encoded
Base64 text is malformed and the login is refused. Every request line is
logged as it arrived ("web http request GET /login.cgi?..."). Per-unit
content comes from --web-config, a JSON file:

    {"units": [{"password": "...", "names": ["Door A", ...], "active": [1, 0, ...],
                "dst": "1.3.2.2.0.11.1.2.0.3600", "crlf": false}, ...]}

A unit's "password" replaces --password for the binary login too, so one
unit of several can refuse every login. Camera names are sent URL-encoded
as UTF-8 bytes.
"""

import base64
import binascii
import json
import secrets
import threading
import urllib.parse

import unitserver

MAX_REQUEST_BYTES = 16384
GET_PREAMBLE = b"GET "
REFUSAL = b"denied\n"

_lock = threading.Lock()
_tokens = {}  # unit name -> set of tokens issued

# Other modules extend the interface: STATUS_HANDLERS answer a status query
# whose first key they name, function(handler, unit, settings) -> body;
# LOGIN_FILTERS shape a login's answer, function(handler, unit, body) -> body.
STATUS_HANDLERS = {}
LOGIN_FILTERS = []
# Further pages other modules serve: path -> function(handler, query, scheme)
# that answers the request itself (handler.respond).
PAGES = {}
# INTERCEPTS take a request before anything else, function(handler, path,
# items, scheme) -> True when they answered it or hold it unanswered (a
# silent unit, a scripted reply). VALUE_SOURCES are asked for a key's value
# before the values below, function(unit, settings, key, end) -> bytes,
# LEFT_OUT (the key is not answered) or None (not their key); `end` is the
# unit's line end.
INTERCEPTS = []
VALUE_SOURCES = []
LEFT_OUT = object()


def register_page(path, function):
    PAGES[path] = function


def token_known(unit, token):
    """Whether a login of this unit issued the token."""
    with _lock:
        return token in _tokens.get(unit.name, set())


def is_http(first):
    return first.startswith(GET_PREAMBLE)


class WebHandler:
    def __init__(self, conn):
        self.conn = conn
        self.streamer = None

    def read_request_head(self):
        data = b""
        while b"\r\n\r\n" not in data:
            if len(data) > MAX_REQUEST_BYTES:
                raise unitserver.ConnectionClosed("request head too long")
            data += self.conn.recv_exact(1)
        self.head = data
        return data.split(b"\r\n")[0].decode("latin-1")

    def run(self):
        conn = self.conn
        request_line = self.read_request_head()
        scheme = "https" if conn.secure else "http"
        conn.log("web %s request %s" % (scheme, request_line))
        parts = request_line.split(" ")
        if len(parts) != 3 or parts[0] != "GET":
            conn.reject("web: bad request line %r" % request_line)
            self.respond(400, b"")
            return
        target = parts[1]
        path, _, query = target.partition("?")
        items = query.split("&") if query else []
        if any(intercept(self, path, items, scheme) for intercept in INTERCEPTS):
            return
        if path == "/login.cgi":
            body = self.login(items, scheme)
            for shape in LOGIN_FILTERS:
                body = shape(self, self.conn.unit, body)
        elif path in ("/config.cgi", "/status.cgi"):
            body = self.values(path, items, scheme)
        elif path in PAGES:
            PAGES[path](self, query, scheme)
            return
        else:
            conn.log("web %s GET %s: not found" % (scheme, path))
            self.respond(404, b"")
            return
        self.respond(200, body)

    def login(self, items, scheme):
        unit = self.conn.unit
        fields = {}
        for item in items:
            key, _, value = item.partition("=")
            fields[key] = value.encode("latin-1")
        try:
            user = base64.b64decode(fields.get("username", b""), validate=True)
            password = base64.b64decode(fields.get("password", b""), validate=True)
        except (binascii.Error, ValueError):
            self.conn.log("web %s login: malformed Base64" % scheme)
            return REFUSAL
        if user != unit.user or password != unit.password:
            self.conn.log("web %s login user %r: refused" % (scheme, user.decode("latin-1")))
            return REFUSAL
        token = secrets.token_hex(16)
        with _lock:
            _tokens.setdefault(unit.name, set()).add(token)
        self.conn.log("web %s login user %r: granted" % (scheme, user.decode("latin-1")))
        return ("GRANT&%s&\n" % token).encode()

    def values(self, path, items, scheme):
        unit = self.conn.unit
        token = items[0] if items else ""
        if not token_known(unit, token):
            self.conn.log("web %s GET %s: unknown token" % (scheme, path))
            return REFUSAL
        keys = items[1:]
        if path == "/status.cgi" and keys and keys[0] in STATUS_HANDLERS:
            return STATUS_HANDLERS[keys[0]](self, unit, getattr(unit, "web", {}))
        if path == "/config.cgi":
            if not keys or keys[0] != "get":
                self.conn.log("web %s GET %s: no get item" % (scheme, path))
                return REFUSAL
            keys = keys[1:]
        settings = getattr(unit, "web", {})
        end = b"\r\n" if settings.get("crlf") else b"\n"
        lines = []
        for key in keys:
            value = next((v for v in (source(unit, settings, key, end) for source in VALUE_SOURCES)
                          if v is not None), None)
            if value is None:
                value = self.value(unit, settings, key)
            if value is not None and value is not LEFT_OUT:
                lines.append(key.encode("latin-1") + b"=" + value + end)
        self.conn.log("web %s GET %s: %d key(s), %d answered" % (scheme, path, len(keys), len(lines)))
        return b"".join(lines)

    @staticmethod
    def value(unit, settings, key):
        names = settings.get("names", [])
        active = settings.get("active", [])
        if key.startswith("cam.ch"):
            number, _, field = key[len("cam.ch"):].partition(".")
            if not number.isdigit():
                return None
            channel = int(number)
            if channel >= len(unit.cameras):
                return None
            if field == "name":
                name = names[channel] if channel < len(names) else "CAM%d" % (channel + 1)
                return urllib.parse.quote(name.encode("utf-8"), safe="").encode("ascii")
            if field == "active":
                return str(active[channel] if channel < len(active) else 1).encode()
            return None
        if key == "sysinfo.dst.info":
            return settings.get("dst", "0.0.0.0.0.0.0.0.0.0").encode()
        if key == "sysinfo.name":
            return unit.name.encode()
        return None

    def respond(self, code, body, content_type="text/plain", extra_headers=""):
        self.conn.send(self.response_head(code, len(body), content_type, extra_headers) + body)

    @staticmethod
    def response_head(code, length, content_type="text/plain", extra_headers=""):
        reason = {200: "OK", 302: "Found", 400: "Bad Request", 403: "Forbidden",
                  404: "Not Found"}.get(code, "Error")
        return ("HTTP/1.1 %d %s\r\nContent-Type: %s\r\nContent-Length: %d\r\n%s"
                "Connection: close\r\n\r\n" % (code, reason, content_type, length, extra_headers)).encode()


unitserver.register_preamble(is_http, WebHandler)


def add_arguments(parser):
    group = parser.add_argument_group("web interface")
    group.add_argument("--web-config", help="JSON file with each unit's web values (see webcgi.py)")


def create(args, units):
    if args.web_config:
        with open(args.web_config) as f:
            table = json.load(f)
        for unit, settings in zip(units, table.get("units", [])):
            unit.web = settings
            if "password" in settings:
                unit.password = settings["password"].encode()
            if "user" in settings:
                unit.user = settings["user"].encode()
    return None
