#!/usr/bin/env python3
"""A scripted mail server that misbehaves on purpose (standard library only).

    python3 tools/smtp-peer/smtp_fake.py --script '<JSON list of steps>'

Listens on 127.0.0.1, prints {"ready": true, "port": P} once it accepts, and
plays the script on every connection, one step after another:

    {"send": "220 hi\\r\\n"}      writes the text (Latin-1)
    {"send": "...", "pause": 0.2} the same after a pause in seconds
    {"read": "EHLO"}              reads one line; logs it; a line that does not
                                  begin with the word ends the connection
    {"data": true}                reads message lines up to the lone "."
    {"close": true}               closes the connection abortively
    {"silence": true}             sends nothing more and holds the connection

When the script has run out it keeps reading and logs every further line.
Everything the client sends is logged to stderr as 'client: <line>' (AUTH
data included: the test's own throw-away account), and 'closed by client'
when the client hangs up, so a test can tell what came and what did not.
"""

import argparse
import json
import signal
import socket
import struct
import sys
import threading
import time


def log(text):
    sys.stderr.write("smtp-fake: %s\n" % text)
    sys.stderr.flush()


class Session(threading.Thread):
    def __init__(self, sock, number, script):
        super().__init__(daemon=True)
        self.sock = sock
        self.number = number
        self.script = script
        self.buffer = b""

    def line(self):
        while b"\n" not in self.buffer:
            data = self.sock.recv(65536)
            if not data:
                return None
            self.buffer += data
        line, _, self.buffer = self.buffer.partition(b"\n")
        return line + b"\n"

    def run(self):
        try:
            self.play()
        except OSError as exc:
            log("conn%d: %s" % (self.number, exc))
        finally:
            try:
                self.sock.close()
            except OSError:
                pass

    def play(self):
        for step in self.script:
            if "send" in step:
                time.sleep(step.get("pause", 0))
                self.sock.sendall(step["send"].encode("latin-1"))
            elif "read" in step:
                line = self.line()
                if line is None:
                    log("conn%d: closed by client" % self.number)
                    return
                log("conn%d: client: %r" % (self.number, line))
                if not line.upper().startswith(step["read"].encode()):
                    log("conn%d: expected %s" % (self.number, step["read"]))
                    return
            elif "data" in step:
                size = 0
                while True:
                    line = self.line()
                    if line is None:
                        log("conn%d: closed by client in the data" % self.number)
                        return
                    if line == b".\r\n":
                        break
                    size += len(line)
                log("conn%d: data of %d bytes" % (self.number, size))
            elif "close" in step:
                log("conn%d: closing" % self.number)
                self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
                return
            elif "silence" in step:
                log("conn%d: silent" % self.number)
                break
        while True:
            line = self.line()
            if line is None:
                log("conn%d: closed by client" % self.number)
                return
            log("conn%d: client: %r" % (self.number, line))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--script", required=True, help="JSON list of steps")
    args = parser.parse_args()
    script = json.loads(args.script)

    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    listener.settimeout(0.2)
    stop = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: stop.set())
    signal.signal(signal.SIGINT, lambda *_: stop.set())
    sys.stdout.write(json.dumps({"ready": True, "port": listener.getsockname()[1]}) + "\n")
    sys.stdout.flush()
    number = 0
    while not stop.is_set():
        try:
            sock, _ = listener.accept()
        except socket.timeout:
            continue
        number += 1
        log("conn%d: accepted" % number)
        Session(sock, number, script).start()
    listener.close()
    log("stopped")
    return 0


if __name__ == "__main__":
    sys.exit(main())
