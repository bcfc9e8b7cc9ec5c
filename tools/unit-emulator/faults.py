"""Scripted misbehaviour of attached connections.

--fault KIND[:N][@CONN]   (repeatable)
  split    every write goes out in pieces of N bytes (default 7)
  short    the frame after N good frames (default 0) announces its length but
           only half of the payload follows; then the connection closes
  huge     the frame after N good frames (default 0) announces a length of
           0x7FFFFF00 bytes, sends a few of them and stays open
  silence  after the channel-info reply nothing more is sent
  drop     the connection is closed abortively after N frames (default 5)
CONN is the number of the attached connection on its unit, counted from 1 in
the order they attach; without it the fault applies to every connection.
"""

KINDS = {"split": 7, "short": 0, "huge": 0, "silence": 0, "drop": 5}
HUGE_LENGTH = 0x7FFFFF00


class Fault:
    def __init__(self, kind, count, connection):
        self.kind = kind
        self.count = count
        self.connection = connection

    def applies_to(self, number):
        return self.connection is None or self.connection == number

    def __repr__(self):
        where = "" if self.connection is None else "@%d" % self.connection
        return "%s:%d%s" % (self.kind, self.count, where)


def parse(text):
    spec, _, conn = text.partition("@")
    kind, _, count = spec.partition(":")
    if kind not in KINDS:
        raise ValueError("unknown fault %r (known: %s)" % (kind, ", ".join(sorted(KINDS))))
    number = int(count) if count else KINDS[kind]
    if number < 0 or (kind == "split" and number < 1):
        raise ValueError("bad count in fault %r" % text)
    connection = int(conn) if conn else None
    return Fault(kind, number, connection)


def for_connection(faults, number):
    """{kind: Fault} of the faults that hit attached connection `number`."""
    return {f.kind: f for f in faults if f.applies_to(number)}
