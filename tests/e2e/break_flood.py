#!/usr/bin/env python3
# A caller who sends nothing but breaks, as fast as he can, to an emulator's null-modem port
# that does not read. It connects as the DOS side to twline (--tcp-listen --nullmodem),
# answers the telnet caller's ring through the virtual modem, notes twline's resident size
# once the call is up, then stops reading while the caller sends IAC BRK for the time
# given, sampling twline's size all along. Prints "baseline KB peak KB sent BYTES".
#   break_flood.py TWLINE_PORT MODEM_PORT TWLINE_PID SECONDS
import sys
import time

from checks import connect


def rss_kb(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def until(sock, got, want, limit=10):
    end = time.monotonic() + limit
    while want not in got:
        if time.monotonic() > end:
            sys.exit(f"no {want!r} after {got!r}")
        chunk = sock.recv(4096)
        if not chunk:
            sys.exit(f"closed before {want!r}")
        got += chunk
    return got[got.index(want) + len(want):]


twline_port, modem_port, pid, seconds = (int(a) for a in sys.argv[1:5])
dos = connect(twline_port)
rest = until(dos, b"", b"\xff\x03")
dos.sendall(b"\xff\x03ATE0\r")
rest = until(dos, rest, b"OK")
caller = connect(modem_port)
rest = until(dos, rest, b"RING")
dos.sendall(b"ATA\r")
until(dos, rest, b"CONNECT")
baseline = peak = rss_kb(pid)

# From here the DOS side reads nothing.
flood = b"\xff\xf3" * 8192
caller.setblocking(False)
sent = 0
end = time.monotonic() + seconds
next_sample = 0.0
while time.monotonic() < end:
    try:
        sent += caller.send(flood)
    except BlockingIOError:
        time.sleep(0.001)  # held back: the modem, then twline, take no more for now
    if time.monotonic() >= next_sample:
        peak = max(peak, rss_kb(pid))
        next_sample = time.monotonic() + 0.05
peak = max(peak, rss_kb(pid))
print(f"baseline {baseline} peak {peak} sent {sent}")
caller.close()
dos.close()
