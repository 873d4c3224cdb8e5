#!/usr/bin/python3
"""No caller ends his call by typing: a telnet caller types +++ with a second of quiet on both
sides through the front door to an echoing BBS (tests/e2e/echo_bbs.py behind twline); the
echo of it is no escape, the call stays up and the BBS reads no OK. When the escape is asked
for (--escape, or S2=43 in the BBS's init string) the BBS's own +++ and ATH still hang up.

  caller_escape_test.py TWMODEM TWLINE
"""

import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time

from checks import check, finish, free_port, stop, until

TWMODEM, TWLINE = (os.path.abspath(p) for p in sys.argv[1:3])
BBS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "echo_bbs.py")
IAC, DONT, DO, WONT, WILL = 255, 254, 253, 252, 251


class TelnetCaller:
    """A telnet client's side of the call: offers answered, the text kept."""

    def __init__(self, port):
        self.s = socket.create_connection(("127.0.0.1", port), timeout=10)
        self.text = b""
        self.ended = False
        self.pending = b""

    def take(self, seconds):
        """Reads for at most seconds, or until the connection ends."""
        end = time.monotonic() + seconds
        while not self.ended and time.monotonic() < end:
            self.s.settimeout(max(0.01, end - time.monotonic()))
            try:
                data = self.s.recv(4096)
            except socket.timeout:
                break
            except OSError:
                data = b""
            if not data:
                self.ended = True
                break
            self.pending += data
            replies = b""
            while self.pending:
                if self.pending[0] != IAC:
                    self.text += self.pending[:1]
                    self.pending = self.pending[1:]
                elif len(self.pending) < 3 and self.pending[1:2] != bytes([IAC]):
                    break
                elif self.pending[1] in (WILL, WONT, DO, DONT):
                    verb, option = self.pending[1], self.pending[2]
                    if verb == WILL:
                        replies += bytes([IAC, DO, option])
                    elif verb == DO:
                        replies += bytes([IAC, WONT, option])
                    self.pending = self.pending[3:]
                else:
                    self.text += b"\xff" if self.pending[1] == IAC else b""
                    self.pending = self.pending[2:]
            if replies:
                self.s.sendall(replies)

    def wait_for(self, token, seconds):
        end = time.monotonic() + seconds
        while token not in self.text and not self.ended and time.monotonic() < end:
            self.take(0.1)
        return token in self.text

    def type(self, text):
        self.s.sendall(text)


def session(escape_option, init):
    """twmodem and twline with the echoing BBS; a caller answered and echoed once."""
    root = tempfile.mkdtemp(prefix="tarnwick-escape-")
    port = free_port()
    modem = subprocess.Popen([TWMODEM, "-l", "1", "-t", str(port)] + escape_option, cwd=root,
                             stdin=subprocess.DEVNULL,
                             stderr=open(os.path.join(root, "modem.log"), "w"))
    until(lambda: os.path.exists(os.path.join(root, "COM1")), 10)
    log = os.path.join(root, "bbs.log")
    line = subprocess.Popen([TWLINE, "-l", "1", "--", sys.executable, BBS, log, init], cwd=root,
                            stdin=subprocess.DEVNULL,
                            stderr=open(os.path.join(root, "twline.log"), "w"))
    # A line rings once its BBS has given the modem a command.
    until(lambda: "command " + init in open(os.path.join(root, "modem.log")).read(), 10)
    caller = TelnetCaller(port)
    # Typed until the BBS answers and echoes (the call may still be ringing).
    end = time.monotonic() + 30
    while b"hello" not in caller.text and time.monotonic() < end and not caller.ended:
        caller.type(b"hello")
        caller.take(0.5)
    return root, modem, line, caller, log


def close(root, modem, line, caller):
    caller.s.close()
    stop((line, modem))
    shutil.rmtree(root, ignore_errors=True)


def bbs_read(log):
    with open(log, "rb") as f:
        return f.read().split(b"<online>", 1)[-1]


# The caller's +++, a second's quiet either side, echoed by the BBS: no escape.
root, modem, line, caller, log = session([], "ATQ0V1")
try:
    check(b"hello" in caller.text, "the BBS answers and echoes the caller", repr(caller.text[-80:]))
    caller.take(1.3)
    caller.type(b"+++")
    caller.take(1.5)
    caller.type(b"still here")
    check(caller.wait_for(b"still here", 10) and not caller.ended,
          "after the caller's +++ the call stays up", repr(caller.text[-80:]))
    check(b"OK" not in bbs_read(log), "the BBS reads no OK", repr(bbs_read(log)[-80:]))
finally:
    close(root, modem, line, caller)

# Asked for, the escape is the BBS's: its +++ and ATH hang the caller up.
for name, option, init in (("--escape", ["--escape"], "ATQ0V1"),
                           ("S2=43 in the init string", [], "ATQ0V1S2=43")):
    root, modem, line, caller, log = session(option, init)
    try:
        check(b"hello" in caller.text, f"{name}: the BBS answers", repr(caller.text[-80:]))
        caller.type(b"!")
        check(until(lambda: caller.take(0.1) or caller.ended, 15),
              f"{name}: the BBS's +++ and ATH hang the caller up", repr(caller.text[-80:]))
        check(until(lambda: b"OK" in bbs_read(log), 5), f"{name}: the BBS reads the escape's OK",
              repr(bbs_read(log)[-80:]))
    finally:
        close(root, modem, line, caller)

finish()
