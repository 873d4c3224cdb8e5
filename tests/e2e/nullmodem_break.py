#!/usr/bin/env python3
# The DOS side of an emulator's null-modem serial port, for a break both ways. It connects
# to twline (--tcp-listen --nullmodem), answers a telnet caller's ring through the virtual
# modem, and then:
#   - the caller presses BREAK (IAC BRK) between two bytes: the DOS side must get the bytes
#     with FF 07 FF 03 between them, and a data FF after still doubled;
#   - the DOS side sends a break (FF 07, then FF 03) and a byte: the byte must reach the
#     caller (the break itself shows in the modem's log);
#   - the caller hangs up: the DOS side must hear FF 00.
# Prints what it got and exits 1 on the first thing that is not so.
#   nullmodem_break.py TWLINE_PORT MODEM_PORT
import socket
import sys
import time

from checks import connect


class Peer:
    def __init__(self, sock, name):
        self.sock, self.name, self.got = sock, name, b""

    # Reads until `want` has come after `start`; returns where it ends.
    def until(self, want, start=0, limit=10):
        end = time.monotonic() + limit
        while self.got.find(want, start) < 0:
            left = end - time.monotonic()
            if left <= 0:
                sys.exit(f"{self.name}: no {want!r} after {self.got[start:]!r}")
            self.sock.settimeout(left)
            try:
                chunk = self.sock.recv(4096)
            except socket.timeout:
                continue
            if not chunk:
                sys.exit(f"{self.name}: closed, no {want!r} after {self.got[start:]!r}")
            self.got += chunk
        return self.got.find(want, start) + len(want)


dos = Peer(connect(int(sys.argv[1])), "DOS side")
dos.until(b"\xff\x03")                 # the call's state: DSR and CTS
dos.sock.sendall(b"\xff\x03ATE0\r")    # DTR and RTS up; a command makes the line listen
at = dos.until(b"OK")
caller = Peer(connect(int(sys.argv[2])), "caller")
at = dos.until(b"RING", at)
dos.sock.sendall(b"ATA\r")
at = dos.until(b"\r\n", dos.until(b"CONNECT", at))

caller.sock.sendall(b"x\xff\xf3\xff\xffy")  # x, BREAK, a data FF, y
end = dos.until(b"y", at)
got = dos.got[at:end]
print(f"DOS side got {got!r}")
if got != b"x\xff\x07\xff\x03\xff\xffy":
    sys.exit("the break is not FF 07 FF 03 in its place")

dos.sock.sendall(b"\xff\x07\xff\x03z")
caller.until(b"z")
print("caller got the byte after the DOS side's break")

caller.sock.close()
dos.until(b"\xff\x00", end)
print("DOS side told the carrier went")
