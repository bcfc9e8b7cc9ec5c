#!/usr/bin/env python3
"""A stand-in for the update server's version service, for tests.

Listens on 127.0.0.1, reads each 72-byte version query, logs it to stderr as
hex ("QUERY <hex>"), and answers as told:

  answer  a 72-byte record with the given version and release kind
  short   only the first --short-bytes bytes of that record, then close
  close   close without answering
  silent  keep the connection open and say nothing

Prints {"ready": true, "port": P} on stdout once it accepts connections and
ends on SIGTERM. Standard library only.
"""

import argparse
import json
import signal
import socket
import struct
import sys
import threading

RECORD_SIZE = 72
INDICATOR = b"ZARIM"
PLATFORM_OFFSET = 32
PLATFORM_SIZE = 32
VERSION_OFFSET = 64
KIND_OFFSET = 68


def log(text):
    sys.stderr.write(text + "\n")
    sys.stderr.flush()


def build_answer(version, kind, platform=b"linux"):
    record = bytearray(RECORD_SIZE)
    record[0:len(INDICATOR)] = INDICATOR
    record[PLATFORM_OFFSET:PLATFORM_OFFSET + len(platform)] = platform[:PLATFORM_SIZE - 1]
    struct.pack_into("<i", record, VERSION_OFFSET, version)
    struct.pack_into("<i", record, KIND_OFFSET, kind)
    return bytes(record)


def read_query(conn):
    data = b""
    while len(data) < RECORD_SIZE:
        chunk = conn.recv(RECORD_SIZE - len(data))
        if not chunk:
            break
        data += chunk
    return data


def serve(conn, args, stopping):
    with conn:
        query = read_query(conn)
        log("QUERY " + query.hex())
        if len(query) < RECORD_SIZE:
            log("SHORT QUERY %d" % len(query))
            return
        answer = build_answer(args.version, args.kind)
        if args.mode == "answer":
            conn.sendall(answer)
            log("ANSWER %d %d" % (args.version, args.kind))
        elif args.mode == "short":
            conn.sendall(answer[:args.short_bytes])
            log("SHORT %d" % args.short_bytes)
        elif args.mode == "close":
            log("CLOSE")
        elif args.mode == "silent":
            log("SILENT")
            conn.settimeout(0.2)
            while not stopping.is_set():
                try:
                    if not conn.recv(1):
                        break
                except socket.timeout:
                    continue
                except OSError:
                    break


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--version", type=int, default=104014)
    parser.add_argument("--kind", type=int, default=0)
    parser.add_argument("--mode", choices=["answer", "short", "close", "silent"], default="answer")
    parser.add_argument("--short-bytes", type=int, default=40)
    args = parser.parse_args()

    stopping = threading.Event()
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", args.port))
    listener.listen(16)
    listener.settimeout(0.2)

    def stop(*_):
        stopping.set()

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    print(json.dumps({"ready": True, "port": listener.getsockname()[1]}), flush=True)

    while not stopping.is_set():
        try:
            conn, _ = listener.accept()
        except socket.timeout:
            continue
        except OSError:
            break
        log("CONNECT")
        conn.settimeout(None)
        threading.Thread(target=serve, args=(conn, args, stopping), daemon=True).start()
    listener.close()


if __name__ == "__main__":
    main()
