#!/usr/bin/python3
"""A BBS that writes and ends at once loses nothing: through the virtual modem's front door
(--raw-tcp) and twline, on its pseudo-terminal and on its --tcp-listen connection, the
caller gets every byte (SHA-256) and then the call's end, and twline exits with the BBS's
status. A caller who never reads is hung up within twline's closing wait plus 2 s of the
BBS's end, and then finds the end of the connection at once.

  last_words_test.py TWMODEM TWLINE
"""

import hashlib
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import time

from checks import check, finish, free_port, stop, until

TWMODEM, TWLINE = (os.path.abspath(p) for p in sys.argv[1:3])
BBS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "last_words_bbs.py")
CLOSING_WAIT = 1


def knock(s):
    """Knocks until the BBS answers; what came after its first line."""
    s.settimeout(0.2)
    heard = b""
    end = time.monotonic() + 30
    while b"R\n" not in heard and time.monotonic() < end:
        s.sendall(b"G")
        try:
            chunk = s.recv(65536)
            if not chunk:
                break
            heard += chunk
        except socket.timeout:
            pass
    if b"R\n" not in heard:
        raise RuntimeError(f"the BBS never answered: {heard[-200:]!r}")
    return heard[heard.index(b"R\n") + 2:]


root = tempfile.mkdtemp(prefix="tarnwick-last-words-")
procs = []
try:
    port = free_port()
    modem_log = os.path.join(root, "modem.log")
    modem = subprocess.Popen([TWMODEM, "-l", "1", "-t", str(port), "--raw-tcp"], cwd=root,
                             stdin=subprocess.DEVNULL, stderr=open(modem_log, "w"))
    procs.append(modem)
    if not until(lambda: os.path.exists(os.path.join(root, "COM1")), 10):
        raise RuntimeError("the modem did not start: " + open(modem_log).read())
    data = os.urandom(4 << 20)
    big = os.path.join(root, "big.bin")
    with open(big, "wb") as f:
        f.write(data)
    endfile = os.path.join(root, "end")

    def call(side, path, rcvbuf=None):
        """twline for one call, the caller connected and answered: (twline, socket)."""
        if os.path.exists(endfile):
            os.unlink(endfile)
        argv = [TWLINE, "-l", "1", "--closing-wait", str(CLOSING_WAIT)]
        if side == "tcp-listen":
            far = free_port()
            argv += ["--tcp-listen", str(far), "--", sys.executable, BBS, "--modem", "--tcp",
                     str(far), path, endfile]
        else:
            argv += ["--", sys.executable, BBS, "--modem", path, endfile]
        line = subprocess.Popen(argv, cwd=root, stdin=subprocess.DEVNULL,
                                stderr=open(os.path.join(root, "twline.log"), "a"))
        procs.append(line)
        s = socket.socket()
        if rcvbuf:
            s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, rcvbuf)
        s.connect(("127.0.0.1", port))
        return line, s

    for side in os.environ.get("LW_SIDES", "pty tcp-listen").split():
        # Several calls: a cut that comes with the timing shows in one of them.
        for n in range(3):
            line, s = call(side, big)
            got = bytearray(knock(s))
            s.settimeout(30)
            while True:
                chunk = s.recv(1 << 20)
                if not chunk:
                    break
                got += chunk
            s.close()
            line.wait(timeout=30)
            check(hashlib.sha256(got).digest() == hashlib.sha256(data).digest(),
                  f"{side}, call {n + 1}: the caller got all 4 MiB, then the end",
                  f"{len(got)} of {len(data)} bytes")
            check(line.returncode == 0, f"{side}, call {n + 1}: twline ends with the BBS's 0",
                  str(line.returncode))

    # A caller who never reads, with a small receive buffer: the BBS's last 50,000 bytes
    # cannot reach him. (They fit what the front door holds before it pauses twline: more,
    # and the BBS waits in its write as on a serial port held back, and never ends.)
    small = os.path.join(root, "small.bin")
    with open(small, "wb") as f:
        f.write(os.urandom(50_000))
    for side in os.environ.get("LW_STALLED", "pty tcp-listen").split():
        cut_before = open(modem_log).read().count("cut off")
        line, s = call(side, small, rcvbuf=4096)
        knock(s)
        if not until(lambda: os.path.exists(endfile) and os.path.getsize(endfile) > 0, 30):
            raise RuntimeError(f"{side}: the BBS did not end: " +
                               "".join(open(modem_log).readlines()[-8:]) +
                               open(os.path.join(root, "twline.log")).read()[-500:])
        ended = float(open(endfile).read())
        gone = until(lambda: open(modem_log).read().count("cut off") > cut_before and
                     line.poll() is not None, CLOSING_WAIT + 30)
        after = time.time() - ended
        check(gone and after <= CLOSING_WAIT + 2 + 0.5,
              f"{side}: a caller who never reads is hung up within the closing wait + 2 s",
              f"after {after:.1f} s: " + "".join(open(modem_log).readlines()[-4:]))
        # What he was sent is there to read, and then the end, without waiting.
        s.setblocking(False)
        ended_seen = False
        deadline = time.monotonic() + 5
        while time.monotonic() < deadline and not ended_seen:
            try:
                ended_seen = s.recv(1 << 20) == b""
            except BlockingIOError:
                time.sleep(0.05)
            except OSError:
                ended_seen = True
        check(ended_seen, f"{side}: reading at last, he finds the end of the connection")
        s.close()
finally:
    stop(procs)
    shutil.rmtree(root, ignore_errors=True)

finish()
