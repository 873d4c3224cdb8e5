#!/usr/bin/env python3
"""An echoing BBS for the caller escape test: on its terminal (made raw) it answers the call
as a BBS on a modem line does, with INIT as its init command, then echoes every byte the
caller sends, as a BBS echoes what its callers type, and keeps all it received in LOG. On
the caller's "!" it hangs up the way a BBS that drives its modem by hand does: a second of
quiet, +++, a second of quiet, ATH. It ends when the line is hung up.

  echo_bbs.py LOG INIT
"""

import os
import sys
import time
import tty

log_path, init = sys.argv[1], sys.argv[2]
tty.setraw(0)
log = open(log_path, "ab", buffering=0)
pending = bytearray()


def read_some():
    try:
        chunk = os.read(0, 4096)
    except OSError:
        chunk = b""
    if not chunk:
        sys.exit(0)  # hung up
    log.write(chunk)
    return chunk


def read_until(token):
    global pending
    while token not in pending:
        pending += read_some()
    del pending[:pending.index(token) + len(token)]


os.write(1, init.encode() + b"\r")
read_until(b"OK")
read_until(b"RING")
os.write(1, b"ATA\r")
read_until(b"CONNECT")
read_until(b"\n")
log.write(b"<online>")
while True:
    chunk = bytes(pending) + read_some()
    pending.clear()
    if b"!" in chunk:
        time.sleep(1.2)
        os.write(1, b"+++")
        time.sleep(1.2)
        os.write(1, b"ATH\r")
    else:
        os.write(1, chunk)
