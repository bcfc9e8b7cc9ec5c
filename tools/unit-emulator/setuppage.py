"""The unit's own set-up page, "GET /tessiv_config.html?<token>" on the unit
port, over HTTP or HTTPS (tls.py): served only for a token a web login of
this unit issued (webcgi.py); anything else gets 403. The page is scripted:
its script fetches the unit's name through /config.cgi with the same token
and then sets the title "Unit setup ready", so a viewer that runs no script
never shows that title.

Per-unit switches come from the "setup_page" object of the unit's entry in
--web-config:

    {"https_redirect": true,   over HTTP the page answers 302 to the same
                               address over HTTPS (same port)
     "size": 3000000,          filler text to make the page that many bytes
     "stall": true}            the head and half the body go out, then nothing
                               until the client closes the connection
"""

import html

import webcgi

PATH = "/tessiv_config.html"
STALL_HOLD_S = 60
BACKGROUND = "#1f4fa0"

PAGE = """<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Unit setup</title></head>
<body style="margin:0; background: %(background)s; color: white; font-family: sans-serif">
<h1 id="heading">Setup</h1>
<div id="name">?</div>
<div id="filler" style="white-space: pre-wrap">%(filler)s</div>
<script>
document.getElementById("heading").textContent = "Setup of %(unit)s";
var token = location.search.substring(1);
var request = new XMLHttpRequest();
request.open("GET", "/config.cgi?" + token + "&get&sysinfo.name");
request.onload = function () {
    document.getElementById("name").textContent = request.responseText.trim();
    document.title = "Unit setup ready";
};
request.send();
</script>
</body></html>
"""


def page_body(unit, size):
    body = PAGE % {"background": BACKGROUND, "filler": "", "unit": html.escape(unit.name)}
    missing = size - len(body)
    filler = ""
    if missing > 0:
        line = "filler line of the unit's long set-up page\n"
        filler = (line * (missing // len(line) + 1))[:missing]
    return (PAGE % {"background": BACKGROUND, "filler": filler, "unit": html.escape(unit.name)}).encode("utf-8")


def setup_page(handler, query, scheme):
    conn = handler.conn
    unit = conn.unit
    token = query.split("&")[0] if query else ""
    if not webcgi.token_known(unit, token):
        conn.log("web %s GET %s: unknown token" % (scheme, PATH))
        handler.respond(403, webcgi.REFUSAL)
        return
    options = getattr(unit, "web", {}).get("setup_page", {})
    if scheme == "http" and options.get("https_redirect"):
        location = "https://127.0.0.1:%d%s?%s" % (unit.port, PATH, query)
        conn.log("web http GET %s: redirected to https" % PATH)
        handler.respond(302, b"", extra_headers="Location: %s\r\n" % location)
        return
    body = page_body(unit, int(options.get("size", 0)))
    if options.get("stall"):
        conn.log("web %s GET %s: %d bytes announced, half sent, then stalled" % (scheme, PATH, len(body)))
        conn.send(handler.response_head(200, len(body), "text/html; charset=utf-8") + body[:len(body) // 2])
        try:
            conn.sock.settimeout(STALL_HOLD_S)
            while conn.sock.recv(4096):
                pass
        except TimeoutError:
            return
        except OSError:
            pass  # a reset: the client gave the page up all the same
        conn.log("web %s GET %s: the client closed the stalled page" % (scheme, PATH))
        return
    conn.log("web %s GET %s: %d bytes" % (scheme, PATH, len(body)))
    handler.respond(200, body, "text/html; charset=utf-8")


webcgi.register_page(PATH, setup_page)


def add_arguments(parser):
    pass


def create(args, units):
    return None
