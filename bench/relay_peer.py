#!/usr/bin/env python3
"""The program at the far end of a relay in the relay benchmark (relay_bench.py): what a BBS
is to a caller, reduced to moving a file.

It works on its standard input and output (a terminal: made raw here), or with --pty LINK on
the master side of a pseudo-terminal of its own whose slave LINK names, for a relay that opens
a serial device itself (ser2net). With --modem it first answers the call as a BBS on a modem
line does: AT and OK, RING, ATA, CONNECT. Then it waits for the caller's knock (any byte; the caller
knocks until it hears back), says R and a newline, and

  send FILE   writes FILE to the caller;
  recv N      skips to the caller's S, reads N bytes and answers OK and their SHA-256;
  idle        does nothing;

and in every mode then waits until the line is hung up or the caller's Q.
"""

import hashlib
import os
import sys
import termios
import tty


def main():
    args = sys.argv[1:]
    modem = "--modem" in args
    args = [a for a in args if a != "--modem"]
    if args and args[0] == "--pty":
        link = args[1]
        args = args[2:]
        master, slave = os.openpty()
        tty.setraw(slave)
        try:
            os.unlink(link)
        except FileNotFoundError:
            pass
        os.symlink(os.ttyname(slave), link)
        rfd = wfd = master
    else:
        rfd, wfd = 0, 1
        tty.setraw(0, termios.TCSANOW)

    pending = bytearray()

    def read_some():
        try:
            chunk = os.read(rfd, 65536)
        except OSError:
            chunk = b""
        if not chunk:
            sys.exit(0)  # hung up
        return chunk

    def read_until(token):
        nonlocal pending
        while token not in pending:
            pending += read_some()
        at = pending.index(token) + len(token)
        del pending[:at]

    def write_all(data):
        view = memoryview(data)
        while view:
            n = os.write(wfd, view)
            view = view[n:]

    if modem:
        # A modem rings only a DTE that has spoken since it came: a switch waiting for calls
        # has set the modem up.
        write_all(b"AT\r")
        read_until(b"OK")
        read_until(b"RING")
        write_all(b"ATA\r")
        read_until(b"CONNECT")
        read_until(b"\n")
    pending.clear()
    pending += read_some()  # the knock
    pending.clear()
    write_all(b"R\n")
    mode = args[0]
    if mode == "send":
        with open(args[1], "rb") as f:
            write_all(f.read())
    elif mode == "recv":
        want = int(args[1])
        read_until(b"S")
        digest = hashlib.sha256()
        got = len(pending)
        digest.update(bytes(pending[:want]))
        pending.clear()
        while got < want:
            chunk = read_some()
            digest.update(chunk[: want - got])
            got += len(chunk)
        write_all(b"OK " + digest.hexdigest().encode() + b"\n")
    while True:
        if b"Q" in read_some():
            return


if __name__ == "__main__":
    main()
