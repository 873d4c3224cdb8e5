"""Connect-and-close flood against a TCP port, for the end-to-end tests.

  connect_flood.py PORT COUNT STARTED_FILE STOP_FILE

Eight threads each open a burst of twenty connections to 127.0.0.1:PORT and then close
them all, over and over: up to 160 are open at once, fewer than twmodem screens at once
(beyond that a new caller hears BUSY, a real one too). STARTED_FILE is written once
the first thousand have been made; the flood ends once COUNT are made and STOP_FILE is
there (or after a minute). The number made is printed.
"""

import os
import socket
import sys
import threading
import time

WORKERS, BURST = 8, 20

port, count = int(sys.argv[1]), int(sys.argv[2])
started_file, stop_file = sys.argv[3], sys.argv[4]
deadline = time.monotonic() + 60
made = 0
lock = threading.Lock()


def done():
    return time.monotonic() > deadline or (made >= count and os.path.exists(stop_file))


def work():
    global made
    while not done():
        burst = []
        for _ in range(BURST):
            try:
                burst.append(socket.create_connection(("127.0.0.1", port), timeout=5))
            except OSError:
                pass
        for s in burst:
            s.close()
        with lock:
            before, made = made, made + len(burst)
            if before < 1000 <= made:
                open(started_file, "w").close()


threads = [threading.Thread(target=work) for _ in range(WORKERS)]
for t in threads:
    t.start()
for t in threads:
    t.join()
print(made)
