"""What the benchmarks share: a free port and a bounded wait (bench.py too), and for the
relay benchmarks (relay_bench.py, drain_bench.py) the programs they start, each in a session
of its own so that its children end with it, and the caller's connection and knock."""

import os
import shutil
import signal
import socket
import subprocess
import tempfile
import time


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_until(cond, seconds, why):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if cond():
            return
        time.sleep(0.02)
    raise RuntimeError(why)


class Processes:
    """A scratch directory and the programs started in it, all ended by cleanup()."""

    def __init__(self, prefix):
        self.root = tempfile.mkdtemp(prefix=prefix)
        self.procs = []

    def start(self, argv, cwd=None, log=None):
        # Appended: a log may gather the program's runs of several calls.
        p = subprocess.Popen(argv, cwd=cwd or self.root, stdin=subprocess.DEVNULL,
                             stdout=subprocess.DEVNULL,
                             stderr=open(log, "a") if log else subprocess.DEVNULL,
                             start_new_session=True)
        self.procs.append(p)
        return p

    def stop(self, p):
        if p.poll() is None:
            try:
                os.killpg(p.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
            try:
                p.wait(timeout=5)
            except subprocess.TimeoutExpired:
                os.killpg(p.pid, signal.SIGKILL)
                p.wait()

    def cleanup(self):
        for p in self.procs:
            self.stop(p)
        shutil.rmtree(self.root, ignore_errors=True)


# ---- the caller ----------------------------------------------------------------------------

def connect(port, rcvbuf=None, seconds=10):
    """A TCP caller, tried until the relay listens; rcvbuf, his receive buffer if small."""
    end = time.monotonic() + seconds
    while True:
        s = socket.socket()
        if rcvbuf:
            s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, rcvbuf)
        s.settimeout(30)
        try:
            s.connect(("127.0.0.1", port))
            s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            return s
        except OSError:
            s.close()
            if time.monotonic() > end:
                raise
            time.sleep(0.05)


def knock(s, who):
    """Knocks until the program (who: what to call it in an error) says it is there, a call
    possibly still ringing; what came after its first line."""
    s.settimeout(0.2)
    heard = b""
    end = time.monotonic() + 20
    while b"R\n" not in heard:
        if time.monotonic() > end:
            raise RuntimeError(f"{who} never answered the knock")
        s.sendall(b"G")
        try:
            chunk = s.recv(65536)
            if not chunk:
                raise RuntimeError(f"the relay hung up before {who} answered")
            heard += chunk
        except socket.timeout:
            pass
    s.settimeout(60)
    return heard[heard.index(b"R\n") + 2:]
