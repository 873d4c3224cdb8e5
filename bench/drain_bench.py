#!/usr/bin/env python3
"""Whether everything a BBS writes before it ends reaches the caller, and how long a caller
who stops reading keeps the line, through twmodem and twline beside socat.

  drain_bench.py BUILD_DIR

The BBS is tests/e2e/last_words_bbs.py: it answers the call, waits for the caller's knock and then
becomes `cat FILE` (on a pseudo-terminal) or writes FILE and closes (over TCP), ending the
moment the file is written. The relays, one call each time:

  pty         a TCP caller -> twmodem (--raw-tcp) -> ./COM1 -> twline -> the BBS on twline's
              pseudo-terminal;
  tcp-listen  the same, the BBS on twline --tcp-listen's connection;
  socat       a TCP caller -> socat TCP-LISTEN:...,reuseaddr EXEC:...,pty,rawer -> the BBS.

  big      DRAIN_BIG_CALLS (20) calls of DRAIN_BIG_MIB (32) MiB, the caller reading as fast as
           it can;
  slow     DRAIN_SLOW_CALLS (10) calls of 200,000 bytes, the caller reading 4 KiB every 50 ms;
  stalled  DRAIN_STALLED_CALLS (3) calls of 50,000 bytes to a caller who reads the BBS's
           first line and then nothing (a 4 KiB receive buffer); twline with
           --closing-wait DRAIN_CLOSING_WAIT (5). He is hung up within the bound (the closing
           wait plus 2 s from the BBS's end) when, reading then for the first time, he finds
           what he was sent and its end (or a reset) without waiting; the relay's own end
           (twline's, socat's) is timed from the BBS's end too.

Each call is whole when the caller got every byte (SHA-256) and then the connection's end.
"""

import hashlib
import os
import shutil
import subprocess
import sys
import tempfile
import time

from bench_procs import Processes, connect, free_port, knock, wait_until

HERE = os.path.dirname(os.path.abspath(__file__))
PEER = os.path.join(HERE, "..", "tests", "e2e", "last_words_bbs.py")
BIG_MIB = int(os.environ.get("DRAIN_BIG_MIB", "32"))
BIG_CALLS = int(os.environ.get("DRAIN_BIG_CALLS", "20"))
SLOW_CALLS = int(os.environ.get("DRAIN_SLOW_CALLS", "10"))
STALLED_CALLS = int(os.environ.get("DRAIN_STALLED_CALLS", "3"))
CLOSING_WAIT = float(os.environ.get("DRAIN_CLOSING_WAIT", "5"))
SLOW_BYTES = 200_000
STALLED_BYTES = 50_000


class Run(Processes):
    def __init__(self, build):
        super().__init__("tarnwick-drain-bench-")
        self.build = build
        self.files = {}
        # stalled: what fits the front door before it pauses twline; more, and the BBS waits
        # in its write as on a serial port held back, and never ends.
        for name, size in (("big", BIG_MIB << 20), ("slow", SLOW_BYTES),
                           ("stalled", STALLED_BYTES)):
            data = os.urandom(size)
            path = os.path.join(self.root, name + ".bin")
            with open(path, "wb") as f:
                f.write(data)
            self.files[name] = (path, len(data), hashlib.sha256(data).hexdigest())


# ---- the relays: each serves one call at a time ---------------------------------------------

class OneCallAtATime:
    """A relay program started for each call (self.line)."""

    def done(self, seconds):
        """Whether the relay ended within seconds; the time it took, from now."""
        t0 = time.monotonic()
        try:
            self.line.wait(timeout=seconds)
        except subprocess.TimeoutExpired:
            self.run.stop(self.line)
            return None
        return time.monotonic() - t0

    def close(self):
        if self.line:
            self.run.stop(self.line)


class Chain(OneCallAtATime):
    """twmodem, and a twline started for each call."""

    def __init__(self, run, tcp_listen):
        self.run = run
        self.tcp_listen = tcp_listen
        self.dir = tempfile.mkdtemp(dir=run.root)
        self.port = free_port()
        self.log = os.path.join(self.dir, "twline.log")
        self.modem = run.start([os.path.join(run.build, "tools", "twmodem"), "-l", "1", "-t",
                                str(self.port), "--raw-tcp"], cwd=self.dir,
                               log=os.path.join(self.dir, "twmodem.log"))
        wait_until(lambda: os.path.exists(os.path.join(self.dir, "COM1")), 5,
                   "twmodem did not come up")
        self.line = None

    def call(self, path, endfile):
        twline = [os.path.join(self.run.build, "tools", "twline"), "-l", "1",
                  "--closing-wait", str(CLOSING_WAIT)]
        if self.tcp_listen:
            far = free_port()
            twline += ["--tcp-listen", str(far), "--", sys.executable, PEER, "--modem", "--tcp",
                       str(far), path, endfile]
        else:
            twline += ["--", sys.executable, PEER, "--modem", path, endfile]
        self.line = self.run.start(twline, cwd=self.dir, log=self.log)

    def close(self):
        OneCallAtATime.close(self)
        self.run.stop(self.modem)


class Socat(OneCallAtATime):
    def __init__(self, run):
        self.run = run
        self.line = None

    def call(self, path, endfile):
        self.port = free_port()
        program = " ".join([sys.executable, PEER, path, endfile])
        self.line = self.run.start(["socat", f"TCP-LISTEN:{self.port},bind=127.0.0.1,reuseaddr",
                                    f"EXEC:{program},pty,rawer"])


# ---- the caller ----------------------------------------------------------------------------

def receive(s, pace=None):
    """Everything up to the connection's end: (bytes, seconds from the knock's answer)."""
    got = bytearray(knock(s, "the BBS"))
    t0 = time.monotonic()
    s.settimeout(60)
    while True:
        try:
            chunk = s.recv(4096 if pace else 1 << 20)
        except ConnectionResetError:
            break  # counted short, if it is
        if not chunk:
            break
        got += chunk
        if pace:
            time.sleep(pace)
    return bytes(got), time.monotonic() - t0


def one_call(run, relay, kind):
    path, size, digest = run.files[kind]
    endfile = os.path.join(run.root, "end")
    if os.path.exists(endfile):
        os.unlink(endfile)
    relay.call(path, endfile)
    s = connect(relay.port, rcvbuf=4096 if kind == "stalled" else None)
    try:
        if kind == "stalled":
            knock(s, "the BBS")
            wait_until(lambda: os.path.exists(endfile) and os.path.getsize(endfile) > 0, 60,
                       "the BBS did not end")
            with open(endfile) as f:
                ended = float(f.read())
            relay_end = None if relay.done(CLOSING_WAIT + 10) is None else time.time() - ended
            # He reads nothing until the bound has passed; then what he was sent and its end
            # (or a reset) must be there without waiting.
            time.sleep(max(0.0, ended + CLOSING_WAIT + 2 - time.time()))
            s.setblocking(False)
            closed_after, got = None, 0
            try:
                while True:
                    chunk = s.recv(1 << 20)
                    if not chunk:
                        closed_after = time.time() - ended
                        break
                    got += len(chunk)
            except BlockingIOError:
                pass
            except OSError:
                closed_after = time.time() - ended
            return {"closed": closed_after, "got": got, "line": relay_end}
        data, seconds = receive(s, pace=0.05 if kind == "slow" else None)
        ended_in = relay.done(30)
        return {"whole": len(data) == size and hashlib.sha256(data).hexdigest() == digest,
                "short": size - len(data), "seconds": seconds, "ended": ended_in is not None}
    finally:
        s.close()


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    build = os.path.abspath(sys.argv[1])
    run = Run(build)
    plans = [("big", BIG_CALLS), ("slow", SLOW_CALLS), ("stalled", STALLED_CALLS)]
    relays = [("pty", lambda: Chain(run, False)), ("tcp-listen", lambda: Chain(run, True)),
              ("socat", lambda: Socat(run))]
    if not shutil.which("socat"):
        relays.pop()
    try:
        for kind, calls in plans:
            for name, make in relays:
                relay = make()
                results = []
                try:
                    for _ in range(calls):
                        try:
                            results.append(one_call(run, relay, kind))
                        except Exception as e:  # a failed call is a row, not the run's end
                            results.append({"error": str(e)})
                finally:
                    relay.close()
                report(kind, name, results)
    finally:
        run.cleanup()
    return 0


def report(kind, name, results):
    errors = [r["error"] for r in results if "error" in r]
    ok = [r for r in results if "error" not in r]
    if kind == "stalled":
        bound = CLOSING_WAIT + 2
        within = sum(1 for r in ok if r["closed"] is not None)
        line = [r["line"] for r in ok if r["line"] is not None]
        got = [r["got"] for r in ok]
        print(f"{kind:8} {name:11} hung up within {bound:g} s: {within}/{len(results)}; "
              f"the relay ended after {', '.join(f'{c:.1f}' for c in line) or '-'} s; "
              f"he could still read {', '.join(str(g) for g in got) or '-'} bytes"
              + (f"; errors: {errors[0]}" if errors else ""))
        return
    whole = sum(1 for r in ok if r["whole"])
    shorts = [r["short"] for r in ok if not r["whole"]]
    size = BIG_MIB << 20 if kind == "big" else SLOW_BYTES
    unit, scale = ("MiB/s", 1 << 20) if kind == "big" else ("KiB/s", 1 << 10)
    rates = [size / r["seconds"] / scale for r in ok if r["whole"] and r["seconds"] > 0]
    rate = f"{sorted(rates)[len(rates) // 2]:.1f} {unit} median" if rates else "-"
    print(f"{kind:8} {name:11} whole {whole}/{len(results)}; {rate}"
          + (f"; short by {', '.join(str(s) for s in shorts)} bytes" if shorts else "")
          + (f"; errors: {errors[0]}" if errors else ""), flush=True)


if __name__ == "__main__":
    sys.exit(main())
