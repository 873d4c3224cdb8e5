"""A caller dialling twmodem's TCP port as telnet would, for the end-to-end tests.

  telnet_caller.py PORT TEXT SECONDS

Connects to 127.0.0.1:PORT, answers the modem's telnet offers (DO for WILL, WONT for DO)
and reads until TEXT has come, for at most SECONDS. Prints the milliseconds from the
connect to TEXT and exits 0, or prints what came and exits 1. Hangs up either way.
"""

import socket
import sys
import time

IAC, DONT, DO, WONT, WILL = 255, 254, 253, 252, 251

port, text, seconds = int(sys.argv[1]), sys.argv[2].encode(), float(sys.argv[3])
began = time.monotonic()
s = socket.create_connection(("127.0.0.1", port), timeout=seconds)
seen = b""
pending = b""
while text not in seen:
    left = began + seconds - time.monotonic()
    if left <= 0:
        break
    s.settimeout(left)
    try:
        data = s.recv(4096)
    except socket.timeout:
        break
    if not data:
        break
    pending += data
    replies = b""
    # Telnet commands are taken out of the text; an option request is answered.
    while pending:
        if pending[0] != IAC:
            seen += pending[:1]
            pending = pending[1:]
        elif len(pending) < 2:
            break
        elif pending[1] in (WILL, WONT, DO, DONT):
            if len(pending) < 3:
                break
            verb, option = pending[1], pending[2]
            if verb == WILL:
                replies += bytes([IAC, DO, option])
            elif verb == DO:
                replies += bytes([IAC, WONT, option])
            pending = pending[3:]
        elif pending[1] == IAC:
            seen += b"\xff"
            pending = pending[2:]
        else:
            pending = pending[2:]
    if replies:
        s.sendall(replies)
ms = int((time.monotonic() - began) * 1000)
s.close()
if text in seen:
    print(ms)
    sys.exit(0)
print(repr(seen))
sys.exit(1)
