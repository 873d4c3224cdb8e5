"""Connect-and-close flood against a TCP port, for the end-to-end tests.

  connect_flood.py PORT COUNT STARTED_FILE STOP_FILE

Opens a burst of BURST connections to 127.0.0.1:PORT and then closes them all, over and
over: up to BURST are open at once, fewer than twmodem screens at once (beyond that a new
caller hears BUSY, a real one too). STARTED_FILE is written once the first thousand have
been made; the flood ends once COUNT are made and STOP_FILE is there (or after a minute).
The number made is printed.

Each connection must be gone long before the 300 ms after which the modem takes a silent
caller for a real one, on a slow machine too. So a burst stays below the listener's backlog
(128: a connect beyond it waits a second for the retry, holding the burst open), its
connects do not block, and one thread makes the bursts (threads would take turns at the
interpreter's lock, and a burst could stay open for most of a second): a connection not
made within 50 ms is given up, and the burst is closed.
"""

import os
import select
import socket
import sys
import time

BURST = 100
CONNECT_WAIT = 0.05

port, count = int(sys.argv[1]), int(sys.argv[2])
started_file, stop_file = sys.argv[3], sys.argv[4]
deadline = time.monotonic() + 60
made = 0
started = False


def done():
    return time.monotonic() > deadline or (made >= count and os.path.exists(stop_file))


def burst():
    """Opens up to BURST connections at once and closes them; returns how many were made."""
    pending = []
    for _ in range(BURST):
        s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        s.setblocking(False)
        if s.connect_ex(("127.0.0.1", port)) in (0, 115):  # connected, or EINPROGRESS
            pending.append(s)
        else:
            s.close()
    connected = 0
    give_up = time.monotonic() + CONNECT_WAIT
    waiting = list(pending)
    while waiting and time.monotonic() < give_up:
        _, ready, _ = select.select([], waiting, [], max(0.0, give_up - time.monotonic()))
        for s in ready:
            if s.getsockopt(socket.SOL_SOCKET, socket.SO_ERROR) == 0:
                connected += 1
            waiting.remove(s)
    for s in pending:
        s.close()
    return connected


while not done():
    made += burst()
    if not started and made >= 1000:
        open(started_file, "w").close()
        started = True
    # Bursts as separate crowds of callers would come, with a breath between them for the
    # modem to take each.
    time.sleep(0.005)
print(made)
