"""A serial server that goes bad on some connections, for the end-to-end flood tests.

  flooding_server.py PORT_FILE LINE_SOCKET PLAN LOG

Listens on a TCP port of 127.0.0.1 the system picks and writes it to PORT_FILE. The N-th
connection does what the N-th word of PLAN (comma-separated; the last word goes on for the
rest) says:
  flood  sends 100 MB of plain data (no telnet command among it) and never answers the
         client's option requests, so it never agrees to Com Port Control; stops when the
         client goes away.
  proxy  relays bytes both ways to the unix-domain socket LINE_SOCKET (twmodem's line), so
         the client talks to a good serial server through it.
SIGUSR1 cuts every relayed connection, as a server restarted would. Each connection's end is
logged to LOG as "N WORD BYTES" (the bytes sent to the client).
"""

import os
import signal
import socket
import sys
import threading

FLOOD_BYTES = 100 * 1024 * 1024
CHUNK = b"A" * 65536

port_file, line_socket, plan, log_path = sys.argv[1:5]
words = plan.split(",")
relayed = []
relayed_lock = threading.Lock()
log_lock = threading.Lock()


def log(text):
    with log_lock, open(log_path, "a") as f:
        f.write(text + "\n")


def flood(client):
    sent = 0
    try:
        while sent < FLOOD_BYTES:
            sent += client.send(CHUNK)
    except OSError:
        pass
    return sent


def pump(source, sink, counter):
    try:
        while True:
            data = source.recv(65536)
            if not data:
                break
            sink.sendall(data)
            if counter is not None:
                counter[0] += len(data)
    except OSError:
        pass
    for s in (source, sink):
        try:
            s.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass


def proxy(client):
    line = socket.socket(socket.AF_UNIX)
    line.connect(line_socket)
    with relayed_lock:
        relayed.append(client)
    sent = [0]
    back = threading.Thread(target=pump, args=(line, client, sent), daemon=True)
    back.start()
    pump(client, line, None)
    back.join()
    line.close()
    return sent[0]


def serve(n, client):
    word = words[min(n, len(words) - 1)]
    sent = flood(client) if word == "flood" else proxy(client)
    client.close()
    log("%d %s %d" % (n + 1, word, sent))


def cut(*_):
    with relayed_lock:
        for c in relayed:
            try:
                c.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
        relayed.clear()


signal.signal(signal.SIGUSR1, cut)
listener = socket.socket()
listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
listener.bind(("127.0.0.1", 0))
listener.listen(8)
with open(port_file + ".tmp", "w") as f:
    f.write("%d\n" % listener.getsockname()[1])
os.rename(port_file + ".tmp", port_file)
n = 0
while True:
    try:
        client, _ = listener.accept()
    except InterruptedError:
        continue
    threading.Thread(target=serve, args=(n, client), daemon=True).start()
    n += 1
