"""The unit's TCP side: one listening socket per unit on 127.0.0.1, one
thread per connection.

A connection is handed to the first preamble handler whose matcher accepts
its first bytes (PREAMBLES); the binary protocol's handler then dispatches
each packet on its command word (COMMANDS). Other modules extend both:

    unitserver.register_preamble(matcher, handler_class)
    unitserver.register_command(code, function(connection, header, payload))
"""

import socket
import struct
import threading
import time

import camerapictures
import faults as faultmod
import fixtures
import streamstate
import unitclock
import unitmodel
import wire

MAX_REQUEST_PAYLOAD = 1 << 20  # no client request is near this; more is a framing error
PEEK_BYTES = 5
ACCEPT_POLL_S = 0.2


def log(text):
    import sys
    sys.stderr.write(text + "\n")
    sys.stderr.flush()


class ConnectionClosed(Exception):
    pass


# ---- Extension points ------------------------------------------------------------

PREAMBLES = []   # [(matcher(first_bytes) -> bool, handler_class)]
COMMANDS = {}    # {code: function(connection, header, payload)}
OPENINGS = set() # commands an attached connection may open with (after its hello)
ACCEPT_FILTERS = []  # [function(unit) -> reason text or None]: a reason refuses the connection


def register_preamble(matcher, handler_class):
    PREAMBLES.append((matcher, handler_class))


def register_command(code, function):
    COMMANDS[code] = function


def register_opening(code):
    OPENINGS.add(code)


def register_accept_filter(function):
    ACCEPT_FILTERS.append(function)


# ---- Connections -------------------------------------------------------------------

class Connection:
    """Socket I/O shared by every handler: exact reads, writes under a lock
    with the connection's write fault, and a log prefix."""

    def __init__(self, sock, unit, number, server):
        self.sock = sock
        self.unit = unit
        self.number = number
        self.server = server
        self.tag = "%s conn%d" % (unit.name, number)
        self.write_lock = threading.Lock()
        self.closed = threading.Event()
        self.faults = {}
        self.secure = False  # set once a TLS handshake wrapped the socket
        self.pending = b""  # bytes read ahead (a TLS connection's first bytes), served first

    def unread(self, data):
        """Puts bytes back so the next reads return them first."""
        self.pending = data + self.pending

    def log(self, text):
        log("%s: %s" % (self.tag, text))

    def reject(self, text):
        log("%s: REJECT %s" % (self.tag, text))

    def recv_exact(self, n):
        chunks = []
        if self.pending:
            head, self.pending = self.pending[:n], self.pending[n:]
            chunks.append(head)
            n -= len(head)
        while n > 0:
            try:
                data = self.sock.recv(min(n, 65536))
            except OSError as exc:
                raise ConnectionClosed(str(exc))
            if not data:
                raise ConnectionClosed("peer closed")
            chunks.append(data)
            n -= len(data)
        return b"".join(chunks)

    def send(self, data):
        split = self.faults.get("split")
        with self.write_lock:
            if self.closed.is_set():
                raise ConnectionClosed("closed")
            try:
                if split:
                    for i in range(0, len(data), split.count):
                        self.sock.sendall(data[i:i + split.count])
                        time.sleep(0.0005)
                else:
                    self.sock.sendall(data)
            except OSError as exc:
                raise ConnectionClosed(str(exc))

    def close(self, abortive=False):
        with self.write_lock:
            if self.closed.is_set():
                return
            self.closed.set()
            # shutdown() also wakes the connection's reader thread, which a
            # bare close() from another thread would leave blocked with the
            # connection still open. Linger 0 makes the final close a reset.
            try:
                if abortive:
                    self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
                self.sock.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            self.sock.close()


class BinaryProtocolHandler:
    """Login connections and attached connections of the binary protocol."""

    def __init__(self, conn):
        self.conn = conn
        self.unit = conn.unit
        self.attached = False
        self.streamer = None

    def run(self):
        conn = self.conn
        session = wire.unpack_hello(conn.recv_exact(wire.HELLO_SIZE))
        if session is None:
            conn.reject("connection does not open with a hello")
            return
        version, length, command = self.read_header()
        if session == b"\0" * wire.SESSION_ID_SIZE:
            if command != wire.CMD_LOGIN:
                conn.reject("hello without a session id followed by %s, not a login" % wire.command_name(command))
                return
            self.login(length)
            return
        if not self.unit.knows_session(session):
            conn.reject("unknown session id %s... on attach; closing" % wire.session_text(session)[:6].decode(
                "ascii", "replace"))
            return
        number = self.unit.next_attach_number()
        conn.faults = faultmod.for_connection(conn.server.faults, number)
        conn.tag = "%s attach%d" % (self.unit.name, number)
        conn.log("attach with session %s..." % wire.session_text(session)[:6].decode("ascii", "replace"))
        if conn.faults:
            conn.log("faults %s" % sorted(conn.faults.values(), key=repr))
        self.attached = True
        if command != wire.CMD_CHANNEL_INFO and command not in OPENINGS:
            conn.reject("attached connection opens with %s, not the channel-info request"
                        % wire.command_name(command))
        self.dispatch(version, length, command)
        while not conn.closed.is_set():
            version, length, command = self.read_header()
            self.dispatch(version, length, command)

    def read_header(self):
        version, length, command = wire.unpack_header(self.conn.recv_exact(wire.HEADER_SIZE))
        if length > MAX_REQUEST_PAYLOAD:
            self.conn.reject("%s announces %d payload bytes; closing" % (wire.command_name(command), length))
            raise ConnectionClosed("oversized request")
        return version, length, command

    def login(self, length):
        conn = self.conn
        payload = conn.recv_exact(length)
        try:
            user, password = wire.unpack_login(payload)
        except ValueError as exc:
            conn.reject("login: %s" % exc)
            return
        status, session = self.unit.login(user, password)
        conn.log("login user %r: status %d" % (user.decode("latin-1"), status))
        conn.send(wire.pack_login_reply(session, status, self.unit.packet_version))
        # The client reads the reply and closes; wait for that so it gets every byte.
        try:
            conn.sock.settimeout(5)
            conn.sock.recv(1)
        except OSError:
            pass

    def dispatch(self, version, length, command):
        conn = self.conn
        payload = conn.recv_exact(length)
        expected = wire.PAYLOAD_SIZES.get(command)
        conn.log("request %s, %d payload bytes" % (wire.command_name(command), length))
        if version != 0:
            conn.reject("%s with header version %d (requests carry 0)" % (wire.command_name(command), version))
        if expected is not None and expected != length and command != wire.RES_STREAM_FRAME:
            conn.reject("%s with %d payload bytes, expected %d" % (wire.command_name(command), length, expected))
            return
        function = COMMANDS.get(command)
        if function is None:
            conn.log("no handler for %s; dropped" % wire.command_name(command))
            return
        function(self, (version, length, command), payload)


def is_binary_preamble(first):
    return first.startswith(wire.INDICATOR)


register_preamble(is_binary_preamble, BinaryProtocolHandler)


# ---- Command handlers -------------------------------------------------------------

def on_channel_info(handler, header, payload):
    unit = handler.unit
    if payload != b"\0" * len(payload):
        handler.conn.reject("channel-info request with non-zero payload")
    reply = wire.pack_channel_info(unit.cameras, unit.sample_bits, unit.sample_rate)
    handler.conn.send(wire.packet(wire.RES_CHANNEL_INFO, reply, unit.packet_version))
    if "silence" in handler.conn.faults:
        handler.conn.log("fault: silence from now on")


def on_stream_open(handler, header, payload):
    conn = handler.conn
    unit = handler.unit
    try:
        request = wire.unpack_stream_open(payload)
    except ValueError as exc:
        conn.reject("stream open: %s" % exc)
        return
    streams = {}
    for entry in request["entries"]:
        camera = unit.camera(entry["channel"])
        if camera is None:
            conn.reject("stream open for unknown channel %d" % entry["channel"])
            return
        if request["multi"]:
            # Every entry carries the tile's stream type.
            if entry["stream"] >= len(camerapictures.STREAM_TYPES):
                conn.reject("multi-channel stream open with stream type %d" % entry["stream"])
            stream = camerapictures.STREAM_TYPES[min(entry["stream"], len(camerapictures.STREAM_TYPES) - 1)]
        else:
            stream = unitmodel.stream_of(camera, entry["stream"])
            if stream is None:
                conn.reject("stream open for channel %d names stream %d it does not offer"
                            % (entry["channel"], entry["stream"]))
                return
        if entry["video"]:
            streams[entry["channel"]] = stream
    conn.log("stream open %s channels %s %s" % ("multi" if request["multi"] else "single", list(streams),
                                               sorted(set(streams.values()))))
    if handler.streamer is not None:
        handler.streamer.stop()
    if streams:
        handler.streamer = FrameStreamer(conn, unit, streams)
        handler.streamer.start()


def on_keep_alive(handler, header, payload):
    handler.conn.send(wire.packet(wire.CMD_KEEP_ALIVE, b"", handler.unit.packet_version))


register_command(wire.CMD_CHANNEL_INFO, on_channel_info)
register_command(wire.CMD_STREAM_OPEN, on_stream_open)
register_command(wire.CMD_KEEP_ALIVE, on_keep_alive)


# ---- Media ---------------------------------------------------------------------------

class PictureStreamer(threading.Thread):
    """The thread of a connection that sends pictures (live or recorded):
    `play` sends them until the connection or `stop` ends it, and the
    stream state lists the connection for as long as it plays."""

    kind = ""
    # How the trace names what ends, and what a missing fixture leaves undone.
    ended = ""
    verb = ""

    def __init__(self, conn, unit, streams):
        """streams: {channel: camerapictures stream}, in the open's order."""
        super().__init__(daemon=True)
        self.conn = conn
        self.unit = unit
        self.streams = dict(streams)
        self.lock = threading.Lock()
        self.stopping = threading.Event()

    def stop(self):
        self.stopping.set()
        streamstate.withdraw(self)

    def play(self):
        raise NotImplementedError

    def run(self):
        try:
            self.play()
        except ConnectionClosed as exc:
            self.conn.log("%s ended: %s" % (self.ended, exc))
        except fixtures.FixtureError as exc:
            self.conn.reject("no pictures to %s: %s" % (self.verb, exc))
            self.conn.close()
        finally:
            streamstate.withdraw(self)


class FrameStreamer(PictureStreamer):
    """Sends the pictures of the open channels at the unit's rate, each in
    its stream (H.264 or MJPEG), applying the connection's stream faults. A
    stream change takes effect at the next picture, which starts the new
    stream's loop (with a key frame)."""

    kind = "live"
    ended = "stream"
    verb = "stream"

    def __init__(self, conn, unit, streams):
        super().__init__(conn, unit, streams)
        self.channels = list(streams)
        self.changed = False

    def change(self, channel, stream):
        """Sends `stream` for `channel` from the next picture on."""
        with self.lock:
            self.streams[channel] = stream
            self.changed = True

    def pictures(self):
        """{channel: fixture} of the streams asked for now; made first when
        new, side by side, so their first pictures wait as little as can be."""
        with self.lock:
            streams = dict(self.streams)
            self.changed = False
        started = time.monotonic()
        pictures = self.unit.pictures
        if len(streams) > 1:
            pictures.prepare([(self.unit.index, channel, stream, None) for channel, stream in streams.items()])
        loaded = {channel: pictures.fixture(self.unit.index, channel, stream) for channel, stream in streams.items()}
        self.conn.log("pictures of channels %s ready in %d ms"
                      % (list(streams), round(1000 * (time.monotonic() - started))))
        if not self.stopping.is_set():
            streamstate.publish(self, self.unit.index, self.kind, streams, self.conn.tag)
        return loaded

    def play(self):
        conn = self.conn
        faults = conn.faults
        if "silence" in faults:
            return
        loaded = self.pictures()
        interval = 1.0 / max(1, self.unit.fps)
        sent = 0
        index = 0
        next_time = time.monotonic()
        while not self.stopping.is_set() and not conn.closed.is_set():
            if self.changed:
                loaded = self.pictures()
                index = 0
            for channel in self.channels:
                if "drop" in faults and sent >= faults["drop"].count:
                    conn.log("fault: drop after %d frames" % sent)
                    conn.close(abortive=True)
                    return
                frame = loaded[channel].frame_packet(channel, index, unitclock.now(), self.unit.packet_version)
                if "short" in faults and sent >= faults["short"].count:
                    conn.log("fault: short payload after %d frames" % sent)
                    conn.send(frame[:wire.HEADER_SIZE + (len(frame) - wire.HEADER_SIZE) // 2])
                    conn.close()
                    return
                if "huge" in faults and sent >= faults["huge"].count:
                    conn.log("fault: huge length after %d frames" % sent)
                    conn.send(wire.pack_header(wire.RES_STREAM_FRAME, faultmod.HUGE_LENGTH,
                                               self.unit.packet_version) + frame[wire.HEADER_SIZE:][:256])
                    return
                conn.send(frame)
                sent += 1
            index += 1
            next_time += interval
            delay = next_time - time.monotonic()
            if delay > 0:
                self.stopping.wait(delay)


# ---- Listener -------------------------------------------------------------------------

class UnitServer:
    """The listening socket of one unit."""

    def __init__(self, unit, port, fault_list):
        self.unit = unit
        self.faults = fault_list
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.sock.bind(("127.0.0.1", port))
        self.sock.listen(64)
        self.sock.settimeout(ACCEPT_POLL_S)
        unit.port = self.sock.getsockname()[1]
        self.stopping = threading.Event()
        self.thread = threading.Thread(target=self.accept_loop, daemon=True)
        self.connections = []
        self.count = 0
        self.lock = threading.Lock()

    def start(self):
        self.thread.start()

    def stop(self):
        self.stopping.set()
        self.thread.join(2)
        self.sock.close()
        self.drop_connections()

    def drop_connections(self, abortive=False, keep=None):
        """Closes every open connection of the unit but `keep`."""
        with self.lock:
            connections = [c for c in self.connections if c is not keep]
        for conn in connections:
            conn.close(abortive)

    def accept_loop(self):
        while not self.stopping.is_set():
            try:
                client, _ = self.sock.accept()
            except socket.timeout:
                continue
            except OSError:
                return
            client.settimeout(None)
            reason = next((r for r in (f(self.unit) for f in ACCEPT_FILTERS) if r), None)
            if reason:
                log("%s: connection refused: %s" % (self.unit.name, reason))
                client.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
                client.close()
                continue
            with self.lock:
                self.count += 1
                conn = Connection(client, self.unit, self.count, self)
                self.connections.append(conn)
            threading.Thread(target=self.serve, args=(conn,), daemon=True).start()

    def serve(self, conn):
        try:
            first = conn.sock.recv(PEEK_BYTES, socket.MSG_PEEK)
            if not first:
                # A client may give up a connection it no longer needs (a
                # thread stopped while connecting): no request, nothing wrong.
                conn.log("closed before its first request")
                return
            handler_class = None
            for matcher, candidate in PREAMBLES:
                if matcher(first):
                    handler_class = candidate
                    break
            if handler_class is None:
                conn.reject("unknown preamble %r" % first)
            else:
                handler = handler_class(conn)
                try:
                    handler.run()
                finally:
                    streamer = getattr(handler, "streamer", None)
                    if streamer is not None:
                        streamer.stop()
        except ConnectionClosed as exc:
            conn.log("closed: %s" % exc)
        except Exception as exc:  # one bad connection must not end the emulator
            conn.reject("handler failed: %r" % exc)
        finally:
            conn.close()
            with self.lock:
                if conn in self.connections:
                    self.connections.remove(conn)


# ---- Service -----------------------------------------------------------------------------

def add_arguments(parser):
    group = parser.add_argument_group("binary protocol")
    group.add_argument("--user", default="admin", help="login user name (default admin)")
    group.add_argument("--password", default="admin", help="login password (default admin)")
    group.add_argument("--also-accept", action="append", default=[], metavar="USER:PASSWORD",
                       help="a further login every unit takes (repeatable)")
    group.add_argument("--max-users", type=int, default=0,
                       help="sessions a unit grants before refusing with status 3 (0: no limit)")
    group.add_argument("--packet-version", type=int, default=wire.PACKET_VERSION, choices=(1, 2))
    group.add_argument("--fps", type=int, default=30, help="frames per second per open channel")
    group.add_argument("--camera-table", help="JSON camera table (overrides --cameras)")
    group.add_argument("--fault", action="append", default=[], metavar="KIND[:N][@CONN]",
                       help="misbehave on attached connections: split, short, huge, silence, drop")


class Service:
    name = "unit"

    def __init__(self, args, units):
        fault_list = [faultmod.parse(text) for text in args.fault]
        self.servers = []
        for i, unit in enumerate(units):
            port = args.port + i if args.port else 0
            self.servers.append(UnitServer(unit, port, fault_list))

    def start(self):
        for server in self.servers:
            server.start()

    def stop(self):
        for server in self.servers:
            server.stop()

    def ready_info(self):
        return {}


def create(args, units):
    return Service(args, units)
