#!/usr/bin/env python3
"""A private SSH server for the updater's tests: Debian's sshd on 127.0.0.1.

Runs as root. Makes (idempotently) the test user with the given password,
gives it the folders named by --own, creates a fresh host key and a config in
a temporary folder, and runs "sshd -D -e -f <config>" on a free port (or the
one given, so a second start can present a new key on the same port).
Prints one JSON line once sshd listens:

    {"ready": true, "port": P, "pid": <sshd pid>, "user": U, "hostKey": "SHA256:..."}

then copies sshd's log to stderr. SIGTERM stops sshd and every session
process it started (also stopped ones), and removes the temporary folder.

--scp-cut-short N puts a stand-in in front of every scp command of the
session: it announces the file's real size but sends only its first N bytes.
SFTP goes to the real sftp-server.
"""

import argparse
import json
import os
import pwd
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

SSHD = "/usr/sbin/sshd"
SFTP_SERVER = "/usr/lib/openssh/sftp-server"
PRIVSEP_DIR = "/run/sshd"
READY_TEXT = b"Server listening on 127.0.0.1 port"
START_WAIT_S = 20
USER_TRIES = 10

CONFIG = """\
Port {port}
ListenAddress 127.0.0.1
HostKey {key}
PidFile none
UsePAM no
PasswordAuthentication yes
KbdInteractiveAuthentication no
PubkeyAuthentication no
PermitRootLogin no
AllowUsers {user}
AuthorizedKeysFile none
StrictModes no
UseDNS no
LogLevel VERBOSE
MaxStartups 100
MaxAuthTries 3
Subsystem sftp {sftp}
"""

# The scp source side of the old protocol, cut short on purpose.
STAND_IN = """\
#!/usr/bin/python3
import os, shlex, sys
command = shlex.split(os.environ.get("SSH_ORIGINAL_COMMAND", ""))
if not command or command[0] != "scp":
    os.execv(command[0], command)
path = command[-1]
size = os.path.getsize(path)
with open(path, "rb") as f:
    part = f.read({cut})
out, inp = sys.stdout.buffer, sys.stdin.buffer
inp.read(1)
if "-pf" in command or "-p" in command:
    out.write(b"T0 0 0 0\\n"); out.flush(); inp.read(1)
out.write(b"C0644 %d %s\\n" % (size, os.path.basename(path).encode())); out.flush()
inp.read(1)
out.write(part); out.flush()
"""


def log(text):
    sys.stderr.write("sshd_peer: %s\n" % text)
    sys.stderr.flush()


def run(command, data=None):
    return subprocess.run(command, input=data, stdout=subprocess.PIPE, stderr=subprocess.PIPE)


def ensure_user(user, password):
    """The test user, made once; other tests may be making it at the same time."""
    for _ in range(USER_TRIES):
        try:
            pwd.getpwnam(user)
        except KeyError:
            made = run(["useradd", "-m", "-s", "/bin/sh", user])
            if made.returncode != 0:
                log("useradd: %s" % made.stderr.decode(errors="replace").strip())
                time.sleep(0.2)
                continue
        changed = run(["chpasswd"], ("%s:%s\n" % (user, password)).encode())
        if changed.returncode == 0:
            return True
        log("chpasswd: %s" % changed.stderr.decode(errors="replace").strip())
        time.sleep(0.2)
    return False


def own(paths, user):
    entry = pwd.getpwnam(user)
    for top in paths:
        os.lchown(top, entry.pw_uid, entry.pw_gid)
        for folder, subfolders, files in os.walk(top):
            for name in subfolders + files:
                os.lchown(os.path.join(folder, name), entry.pw_uid, entry.pw_gid)
        # Its parents must let the user through.
        parent = os.path.dirname(os.path.abspath(top))
        while parent != "/":
            mode = os.stat(parent).st_mode
            if not mode & 0o001:
                os.chmod(parent, mode | 0o001)
            parent = os.path.dirname(parent)


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def descendants(pid):
    """Every process below pid (sshd's session processes start sessions of their own)."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        children.setdefault(int(fields[1]), []).append(int(entry))
    found, todo = [], [pid]
    while todo:
        for child in children.get(todo.pop(), []):
            found.append(child)
            todo.append(child)
    return found


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--user", default="tessivupdate")
    parser.add_argument("--password", required=True)
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--own", action="append", default=[])
    parser.add_argument("--scp-cut-short", type=int, default=-1)
    args = parser.parse_args()

    if os.geteuid() != 0:
        log("needs root (test user, sshd)")
        return 2
    if not ensure_user(args.user, args.password):
        log("cannot make the test user")
        return 1
    own(args.own, args.user)
    os.makedirs(PRIVSEP_DIR, mode=0o755, exist_ok=True)

    folder = tempfile.mkdtemp(prefix="sshd-peer-")
    os.chmod(folder, 0o755)
    key = os.path.join(folder, "host_ed25519")
    made = run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-C", "sshd-peer", "-f", key])
    if made.returncode != 0:
        log("ssh-keygen: %s" % made.stderr.decode(errors="replace"))
        return 1
    fingerprint = run(["ssh-keygen", "-l", "-E", "sha256", "-f", key + ".pub"]).stdout.decode().split()[1]

    port = args.port or free_port()
    config = CONFIG.format(port=port, key=key, user=args.user, sftp=SFTP_SERVER)
    if args.scp_cut_short >= 0:
        stand_in = os.path.join(folder, "scp-stand-in")
        with open(stand_in, "w") as f:
            f.write(STAND_IN.format(cut=args.scp_cut_short))
        os.chmod(stand_in, 0o755)
        config += "ForceCommand %s\n" % stand_in
    config_path = os.path.join(folder, "sshd_config")
    with open(config_path, "w") as f:
        f.write(config)

    sshd = subprocess.Popen([SSHD, "-D", "-e", "-f", config_path], stderr=subprocess.PIPE,
                            stdin=subprocess.DEVNULL, start_new_session=True)
    stopping = threading.Event()

    def stop(*_):
        stopping.set()

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)

    deadline = time.monotonic() + START_WAIT_S
    started = b""
    while time.monotonic() < deadline:
        line = sshd.stderr.readline()
        if not line:
            break
        started += line
        if READY_TEXT in line:
            break
    if READY_TEXT not in started:
        sys.stderr.write(started.decode(errors="replace"))
        log("sshd did not come up")
        sshd.kill()
        shutil.rmtree(folder, ignore_errors=True)
        return 1
    sys.stderr.write(started.decode(errors="replace"))
    print(json.dumps({"ready": True, "port": port, "pid": sshd.pid, "user": args.user, "hostKey": fingerprint}),
          flush=True)

    def copy_log():
        for line in sshd.stderr:
            sys.stderr.write(line.decode(errors="replace"))
            sys.stderr.flush()

    threading.Thread(target=copy_log, daemon=True).start()
    while not stopping.is_set() and sshd.poll() is None:
        stopping.wait(0.2)

    # Sessions run in sessions of their own: end them one by one, stopped ones too.
    for pid in descendants(sshd.pid):
        for sig in (signal.SIGKILL, signal.SIGCONT):
            try:
                os.kill(pid, sig)
            except ProcessLookupError:
                pass
    sshd.terminate()
    try:
        sshd.wait(5)
    except subprocess.TimeoutExpired:
        sshd.kill()
        sshd.wait()
    shutil.rmtree(folder, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
