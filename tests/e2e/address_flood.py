#!/usr/bin/env python3
"""Callers from thousands of addresses of this machine against the modem's caller port, for
the per-address call limit (the modem run with --limit-loopback).

  address_flood.py PORT COUNT

COUNT callers, each from an address of its own (127.3.x.y, bound as the source), one after
another: each reads the modem's first words (its telnet offers when it is taken, BUSY when
it is refused) and hangs up. Then one of those addresses, 127.3.0.1, and a new one,
127.4.0.1, call six times each. Prints one line each: how many of the flood were taken, and
for each of the two the six answers as T (taken) or B (BUSY), e.g. "flood 4096 old TBBBBB
new BBBBBB".
"""

import socket
import sys

port, count = int(sys.argv[1]), int(sys.argv[2])


def call(source):
    s = socket.socket()
    s.settimeout(5)
    s.bind((source, 0))
    s.connect(("127.0.0.1", port))
    try:
        first = s.recv(64)
    except socket.timeout:
        first = b""
    s.close()
    return "B" if first.startswith(b"BUSY") else "T"


def address(i):
    return f"127.3.{i // 250}.{i % 250 + 1}"


taken = sum(call(address(i)) == "T" for i in range(count))
old = "".join(call("127.3.0.1") for _ in range(6))
new = "".join(call("127.4.0.1") for _ in range(6))
print(f"flood {taken} old {old} new {new}")
