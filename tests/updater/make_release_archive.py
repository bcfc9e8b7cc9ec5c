#!/usr/bin/env python3
"""Writes a release archive for the updater's tests.

    make_release_archive.py OUT KIND [--marker PATH] [--outside DIR]

KIND:
  good        TessivPro (a shell script that writes "started" and its
              arguments to PATH), a library stand-in and translations/
  no-program  the same without TessivPro
  corrupt     bytes that are no gzip stream
  dotdot      a good release plus "../x"
  absolute    a good release plus DIR/absolute as an absolute name
  link-out    a good release plus a link "out" to DIR, then "out/through"
"""

import argparse
import io
import sys
import tarfile


def add_file(archive, name, data, mode=0o644):
    info = tarfile.TarInfo(name)
    info.size = len(data)
    info.mode = mode
    archive.addfile(info, io.BytesIO(data))


def add_link(archive, name, target):
    info = tarfile.TarInfo(name)
    info.type = tarfile.SYMTYPE
    info.linkname = target
    archive.addfile(info)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("out")
    parser.add_argument("kind")
    parser.add_argument("--marker", default="/dev/null")
    parser.add_argument("--outside", default="/nonexistent")
    args = parser.parse_args()

    if args.kind == "corrupt":
        with open(args.out, "wb") as f:
            f.write(b"this is not a gzip stream\n" * 40)
        return 0

    with tarfile.open(args.out, "w:gz") as archive:
        if args.kind == "dotdot":
            add_file(archive, "../x", b"escaped\n")
        if args.kind == "absolute":
            add_file(archive, args.outside + "/absolute", b"escaped\n")
        if args.kind == "link-out":
            add_link(archive, "out", args.outside)
            add_file(archive, "out/through", b"escaped\n")
        if args.kind != "no-program":
            script = '#!/bin/sh\necho "started $*" > "%s"\n' % args.marker
            add_file(archive, "TessivPro", script.encode(), 0o755)
        add_file(archive, "libFerrow.so.1", b"new library\n")
        add_file(archive, "translations/updater_ita.qm", b"\0")
    return 0


if __name__ == "__main__":
    sys.exit(main())
