#!/usr/bin/env python3
"""A scripted Hayes modem on standard input and output, for socat to put on a pseudo-terminal.

Every command line (up to its CR) is appended to LOG as "command TEXT" and answered with OK;
when the file RING appears, one ring report is sent and the file removed. An ATA is answered
with NO CARRIER a second later, as a voice caller's line gives, or with ANSWER when given
("CONNECT 57600": a data call on a line with no DCD wire, after which the modem is on line and
logs what it is sent as "data TEXT"). usage: pty_modem.py LOG RING [ANSWER]
"""
import os
import select
import sys
import time

log_path, ring_path = sys.argv[1], sys.argv[2]
answer = " ".join(sys.argv[3:]).encode() or b"NO CARRIER"
on_line = False


def log(text):
    with open(log_path, "a") as f:
        f.write(text + "\n")


def say(text):
    os.write(1, b"\r\n" + text + b"\r\n")


log("modem up")
pending = b""
no_carrier_at = None
while True:
    ready, _, _ = select.select([0], [], [], 0.1)
    if ready:
        data = os.read(0, 512)
        if not data:
            log("line closed")
            break
        if on_line:
            log("data " + data.decode("latin-1"))
            continue
        for b in data:
            if b == 13:
                line, pending = pending.decode("latin-1"), b""
                log("command " + line)
                if line.upper().startswith("ATA"):
                    no_carrier_at = time.monotonic() + 1
                elif line.upper().startswith("AT"):
                    say(b"OK")
            elif b != 10 and len(pending) < 200:
                pending += bytes([b])
    if os.path.exists(ring_path):
        os.remove(ring_path)
        log("ring")
        say(b"RING")
    if no_carrier_at is not None and time.monotonic() >= no_carrier_at:
        no_carrier_at = None
        say(answer)
        on_line = answer.startswith(b"CONNECT")
