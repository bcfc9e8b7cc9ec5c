"""TLS logins: with --tls-cert and --tls-key, a connection whose first byte
is a TLS handshake record is wrapped with that certificate and then spoken
to like any other binary-protocol connection (the login over TLS). Plain
connections on the same port are served as before, since the event session
that follows a TLS login carries no TLS. Make the certificate at test time:

    openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=unit \
        -keyout key.pem -out cert.pem
"""

import ssl

import unitserver

TLS_HANDSHAKE_RECORD = 0x16
HANDSHAKE_TIMEOUT_S = 10

CONTEXT = None


def is_tls(first):
    return len(first) > 0 and first[0] == TLS_HANDSHAKE_RECORD


class TlsHandler:
    def __init__(self, conn):
        self.conn = conn
        self.streamer = None

    def run(self):
        conn = self.conn
        if CONTEXT is None:
            conn.reject("TLS handshake, but no certificate was given (--tls-cert)")
            return
        raw = conn.sock
        raw.settimeout(HANDSHAKE_TIMEOUT_S)
        try:
            conn.sock = CONTEXT.wrap_socket(raw, server_side=True)
        except (ssl.SSLError, OSError) as exc:
            conn.log("TLS handshake failed: %s" % exc)
            return
        conn.sock.settimeout(None)
        conn.log("TLS session %s %s" % (conn.sock.version(), conn.sock.cipher()[0]))
        conn.secure = True
        # The same preambles as on a plain connection pick the inner handler
        # (the binary login, or a web request over HTTPS).
        first = conn.recv_exact(unitserver.PEEK_BYTES)
        conn.unread(first)
        inner_class = unitserver.BinaryProtocolHandler
        for matcher, candidate in unitserver.PREAMBLES:
            if candidate is not TlsHandler and matcher(first):
                inner_class = candidate
                break
        inner = inner_class(conn)
        try:
            inner.run()
        finally:
            self.streamer = getattr(inner, "streamer", None)


unitserver.register_preamble(is_tls, TlsHandler)


def add_arguments(parser):
    group = parser.add_argument_group("TLS")
    group.add_argument("--tls-cert", help="PEM certificate for TLS logins")
    group.add_argument("--tls-key", help="PEM private key of --tls-cert")


def create(args, units):
    global CONTEXT
    if args.tls_cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.tls_cert, args.tls_key)
        CONTEXT = context
    return None
