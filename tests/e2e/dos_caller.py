"""A caller for the DOS BBS in the emulator, over plain TCP to the virtual modem's telnet
port: waits for the banner, sends a line that a careless relay would mangle and checks that
it comes back byte for byte, then either says goodbye (the DOS side hangs up: the time from
its last word to the end of the connection is printed) or hangs up itself. Every wait is
bounded; a failure is one line on stdout and exit status 1.

    dos_caller.py PORT goodbye|leave [GOFILE]

With GOFILE, the caller stays in the call after the echo until that file exists (at most
20 s), so that the test can look at the node meanwhile.
"""
import os
import socket
import sys
import time

port, how = int(sys.argv[1]), sys.argv[2]
LINE = b"x\xff\x00+++y\xff\xffz\r"


def fail(why):
    print("FAIL " + why)
    sys.exit(1)


s = socket.create_connection(("127.0.0.1", port), timeout=5)
got = b""


def read_until(want, within):
    """Reads until `want` is in what has come (True), or the end or the time (False)."""
    global got
    end = time.time() + within
    while want not in got:
        left = end - time.time()
        if left <= 0:
            return False
        s.settimeout(left)
        try:
            data = s.recv(4096)
        except socket.timeout:
            return False
        if not data:
            return False
        got += data
    return True


if not read_until(b"DOS BANNER", 40):
    fail("no banner: %r" % got[-200:])
print("banner")
got = b""
t0 = time.time()
s.sendall(LINE)
if not read_until(LINE, 10):
    fail("the line did not come back: %r" % got)
print("echo %.1f ms, exact %s" % ((time.time() - t0) * 1000, got == LINE))
if got != LINE:
    fail("the line came back changed: %r" % got)
if len(sys.argv) > 3:
    end = time.time() + 20
    while not os.path.exists(sys.argv[3]) and time.time() < end:
        time.sleep(0.05)
if how == "leave":
    s.close()
    print("left")
    sys.exit(0)
got = b""
s.sendall(b"\x04")
if not read_until(b"BYE", 10):
    fail("no goodbye: %r" % got)
bye = time.time()
s.settimeout(10)
try:
    while s.recv(4096):
        pass
except socket.timeout:
    fail("still connected 10 s after the goodbye")
print("hung up %.0f ms after the goodbye" % ((time.time() - bye) * 1000))
