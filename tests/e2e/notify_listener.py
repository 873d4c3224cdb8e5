#!/usr/bin/env python3
"""A service manager's notify socket, for tests.

notify_listener.py ADDRESS LOG: binds a unix datagram socket at ADDRESS (a path, or @NAME in
the abstract namespace) and writes "listening" to LOG, then one line a datagram: the wall
time in seconds, a space, and the message with its lines joined by '|'. Descriptors sent with
a message (BARRIER=1) are closed once it is read, as the manager does.
"""
import array
import os
import socket
import sys
import time

address, log = sys.argv[1], sys.argv[2]
sock = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
sock.bind("\0" + address[1:] if address.startswith("@") else address)
with open(log, "a", buffering=1) as out:
    out.write("listening\n")
    while True:
        data, ancillary, _, _ = sock.recvmsg(4096, socket.CMSG_SPACE(16 * 4))
        for level, kind, payload in ancillary:
            if level == socket.SOL_SOCKET and kind == socket.SCM_RIGHTS:
                fds = array.array("i")
                fds.frombytes(payload[: len(payload) - len(payload) % fds.itemsize])
                for fd in fds:
                    os.close(fd)
        text = data.decode("utf-8", "replace").replace("\n", "|")
        out.write("%.3f %s\n" % (time.time(), text))
