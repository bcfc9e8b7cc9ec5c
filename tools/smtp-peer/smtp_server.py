#!/usr/bin/python3
"""A mail server for the client's tests: Debian's aiosmtpd on 127.0.0.1.

    /usr/bin/python3 tools/smtp-peer/smtp_server.py --store DIR --user U --password P
        [--tls-cert PEM --tls-key KEY]

Run it under the Python the python3-aiosmtpd package is installed for
(/usr/bin/python3). It listens on a free port, prints one JSON line
{"ready": true, "port": P, "tls": bool} once it accepts connections, logs each
session to stderr and exits on SIGTERM.

With --tls-cert the connection is TLS from the first byte (SMTPS); without
it, plain SMTP. Either way AUTH (PLAIN or LOGIN) with the given account is
required before MAIL. aiosmtpd 1.4.3 counts only STARTTLS as TLS for
auth_require_tls, so that check is off: the SMTPS socket is TLS throughout.

Every accepted message is written to DIR as N.json (N counted from 1):
{"mail_from", "rcpt_tos", "login", "content_base64"}, the content being the
data as received, transparency dots removed, line ends untouched.
"""

import argparse
import asyncio
import base64
import json
import os
import signal
import ssl
import sys
import warnings

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


def log(text):
    sys.stderr.write("smtp-server: %s\n" % text)
    sys.stderr.flush()


class Store:
    def __init__(self, folder):
        self.folder = folder
        self.count = 0

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        login = session.auth_data.login.decode("latin-1") if isinstance(session.auth_data, LoginPassword) else None
        record = {"mail_from": envelope.mail_from, "rcpt_tos": envelope.rcpt_tos, "login": login,
                  "content_base64": base64.b64encode(envelope.original_content).decode("ascii")}
        path = os.path.join(self.folder, "%d.json" % self.count)
        with open(path + ".part", "w") as f:
            json.dump(record, f)
        os.replace(path + ".part", path)  # a reader never sees half a file
        log("message %d from %s to %s, %d bytes" % (self.count, envelope.mail_from, envelope.rcpt_tos,
                                                     len(envelope.original_content)))
        return "250 OK stored"


def make_authenticator(user, password):
    def authenticate(server, session, envelope, mechanism, auth_data):
        ok = (isinstance(auth_data, LoginPassword) and auth_data.login == user.encode("latin-1")
              and auth_data.password == password.encode("latin-1"))
        log("AUTH %s: %s" % (mechanism, "accepted" if ok else "refused"))
        return AuthResult(success=ok, handled=False, auth_data=auth_data if ok else None)
    return authenticate


def main():
    # The test account on loopback: the plain-AUTH and deprecation warnings are noise here.
    warnings.simplefilter("ignore")
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--store", required=True)
    parser.add_argument("--user", required=True)
    parser.add_argument("--password", required=True)
    parser.add_argument("--tls-cert")
    parser.add_argument("--tls-key")
    args = parser.parse_args()

    context = None
    if args.tls_cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.tls_cert, args.tls_key)

    loop = asyncio.new_event_loop()
    asyncio.set_event_loop(loop)
    store = Store(args.store)
    authenticator = make_authenticator(args.user, args.password)

    def factory():
        return SMTP(store, hostname="peer.test", auth_required=True, auth_require_tls=False,
                    authenticator=authenticator, loop=loop)

    server = loop.run_until_complete(loop.create_server(factory, host="127.0.0.1", port=0, ssl=context))
    port = server.sockets[0].getsockname()[1]
    loop.add_signal_handler(signal.SIGTERM, loop.stop)
    loop.add_signal_handler(signal.SIGINT, loop.stop)
    sys.stdout.write(json.dumps({"ready": True, "port": port, "tls": context is not None}) + "\n")
    sys.stdout.flush()
    log("listening on %d (%s)" % (port, "SMTPS" if context else "plain"))
    try:
        loop.run_forever()
    finally:
        server.close()
        log("stopped")
    return 0


if __name__ == "__main__":
    sys.exit(main())
