#!/usr/bin/env python3
# One end of an emulator's TCP serial port, for who may take twline's call: it connects to
# (or listens on) the port, reads what comes until two bytes have come, the far end closes,
# or 3 s pass, and prints it in hex (nothing for nothing) before it closes.
#   tcp_end.py connect|listen PORT
import socket
import sys
import time

how, port = sys.argv[1], int(sys.argv[2])
if how == "connect":
    for _ in range(200):
        try:
            sock = socket.create_connection(("127.0.0.1", port), timeout=3)
            break
        except OSError:
            time.sleep(0.05)
    else:
        sys.exit(f"nothing listens on port {port}")
else:
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", port))
    listener.listen(1)
    print("listening", file=sys.stderr, flush=True)
    sock, _ = listener.accept()
    listener.close()
got = b""
end = time.monotonic() + 3
while len(got) < 2 and time.monotonic() < end:
    sock.settimeout(max(0.01, end - time.monotonic()))
    try:
        chunk = sock.recv(64)
    except (socket.timeout, ConnectionResetError):
        break
    if not chunk:
        break
    got += chunk
print(got.hex())
sock.close()
