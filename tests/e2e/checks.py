"""What the Python end-to-end tests share: a check that reports and counts, a bounded poll,
a free port, a connection to a server that may still be starting, and the programs a test
started ended with it."""

import socket
import subprocess
import sys
import time

fails = 0


def check(ok, what, detail=""):
    global fails
    print(("ok: " if ok else "FAIL: ") + what + ("" if ok else f": {detail}"), flush=True)
    fails += 0 if ok else 1


def until(cond, seconds):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if cond():
            return True
        time.sleep(0.05)
    return cond()


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def connect(port):
    """A TCP connection to 127.0.0.1:PORT, tried for 20 s; the script ends if none listens."""
    for _ in range(400):
        try:
            return socket.create_connection(("127.0.0.1", port), timeout=10)
        except OSError:
            time.sleep(0.05)
    sys.exit(f"nothing listens on port {port}")


def stop(procs):
    for p in procs:
        if p.poll() is None:
            p.terminate()
            try:
                p.wait(timeout=5)
            except subprocess.TimeoutExpired:
                p.kill()


def finish():
    """Ends the test: 1 if a check failed."""
    if fails:
        print(f"{fails} failed")
    sys.exit(1 if fails else 0)
