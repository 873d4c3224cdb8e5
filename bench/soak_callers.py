"""The soak's callers: telnet clients who behave like people (hang up while it rings, at
the banner, in the BBS, or type a line and wait for the goodbye), each call noted for the
table."""

import random
import select
import socket
import time

from soak_procs import mono


BANNER = b"TWK v1.6"
GREETING = b"Type a line"
GOODBYE = b"Goodbye"
BUSY = b"BUSY"
PATIENCE_S = 30.0      # a caller who hears nothing this long (not in a BBS) gives up
BBS_PATIENCE_S = 15.0  # in the BBS: no echo, no goodbye this long


KINDS = [("hang up ringing", 0.15), ("hang up at banner", 0.15), ("hang up in BBS", 0.2),
         ("whole call", 0.5)]
IAC, SB, SE, WILL, WONT, DO, DONT = 255, 250, 240, 251, 252, 253, 254
ECHO, SGA, BINARY = 1, 3, 0


class Telnet:
    """What a telnet client does with the far end's options: agree to echo, go-ahead
    suppression and binary, refuse the rest, each once; strip the commands from the data."""

    def __init__(self):
        self.pending = b""
        self.answered = set()

    def feed(self, chunk):
        data, replies, b = bytearray(), bytearray(), self.pending + chunk
        i = 0
        while i < len(b):
            c = b[i]
            if c != IAC:
                data.append(c)
                i += 1
                continue
            if i + 1 >= len(b):
                break
            cmd = b[i + 1]
            if cmd == IAC:
                data.append(IAC)
                i += 2
            elif cmd in (WILL, WONT, DO, DONT):
                if i + 2 >= len(b):
                    break
                opt = b[i + 2]
                if (cmd, opt) in self.answered:
                    pass
                elif cmd == WILL:
                    replies += bytes([IAC, DO if opt in (ECHO, SGA, BINARY) else DONT, opt])
                elif cmd == DO:
                    replies += bytes([IAC, WILL if opt in (SGA, BINARY) else WONT, opt])
                self.answered.add((cmd, opt))
                i += 3
            elif cmd == SB:
                end = b.find(bytes([IAC, SE]), i)
                if end < 0:
                    break
                i = end + 2
            else:
                i += 2
        self.pending = b[i:]
        return bytes(data), bytes(replies)


class Call:
    def __init__(self, number, kind):
        self.number, self.kind = number, kind
        self.outcome = None
        self.connected_at = None     # monotonic
        self.wall = None
        self.port = None
        self.banner_after = None     # seconds from connect
        self.phase = "ringing"       # ringing, banner, bbs, done
        self.last_rx = None
        self.open = False
        self.eligible = False        # a node had been waiting >= 1 s when it connected
        self.silent_after = []       # faults after which it heard nothing for 5 s, not in a BBS
        self.hanging = []            # those of them on a node the fault hit (or on no node)
        self.longest_silence = 0.0   # outside the BBS
        self.echo_ok = None
        self.node = None             # from twmodem's log


def call_once(soak, call, rng):
    port = soak.tcp_port
    if not port:
        call.outcome = "no modem"
        return
    try:
        s = socket.create_connection(("127.0.0.1", port), timeout=3)
    except OSError:
        call.outcome = "refused"
        return
    tn = Telnet()
    got = b""
    with s:
        s.setblocking(False)
        now = mono()
        call.connected_at = call.last_rx = now
        call.wall = time.time()
        call.port = s.getsockname()[1]
        call.open = True
        call.eligible = soak.eligible(now)
        with soak.lock:
            soak.active.add(call)
        hang_at = now + rng.uniform(0.0, 0.3) if call.kind == "hang up ringing" else None
        typed, to_type, next_key, closed = b"", b"", None, False
        try:
            while not soak.stop_calls_now.is_set():
                now = mono()
                if hang_at is not None and now >= hang_at:
                    call.outcome = {"ringing": "hung up ringing", "banner": "hung up at banner",
                                    "bbs": "hung up in BBS"}[call.phase]
                    return
                silence = now - call.last_rx
                if call.phase != "bbs":
                    call.longest_silence = max(call.longest_silence, silence)
                    if silence > PATIENCE_S:
                        call.outcome = f"gave up ({call.phase}, silent)"
                        return
                elif silence > BBS_PATIENCE_S:
                    call.outcome = "gave up in BBS (silent)"
                    call.echo_ok = call.echo_ok if to_type == b"" else False
                    return
                if next_key is not None and now >= next_key:
                    s.sendall(to_type[:1])
                    typed += to_type[:1]
                    to_type = to_type[1:]
                    next_key = now + rng.uniform(0.05, 0.15) if to_type else None
                r, _, _ = select.select([s], [], [], 0.05)
                if not r:
                    continue
                try:
                    chunk = s.recv(4096)
                except (BlockingIOError, InterruptedError):
                    continue
                if not chunk:
                    closed = True
                    break
                data, replies = tn.feed(chunk)
                if replies:
                    s.sendall(replies)
                if not data:
                    continue
                call.last_rx = mono()
                got += data
                if call.phase == "ringing":
                    if BUSY in got:
                        call.outcome = "BUSY"
                        return
                    if BANNER in got:
                        call.banner_after = call.last_rx - call.connected_at
                        call.phase = "banner"
                        if call.kind in ("hang up ringing", "hang up at banner"):
                            hang_at = call.last_rx + (0 if call.kind == "hang up ringing"
                                                      else rng.uniform(0.0, 1.5))
                if call.phase == "banner" and GREETING in got:
                    call.phase = "bbs"
                    if call.kind == "hang up in BBS":
                        hang_at = mono() + rng.uniform(0.3, 3.0)
                    elif call.kind == "whole call":
                        to_type = f"hello {call.number}\r".encode()
                        next_key = mono() + rng.uniform(0.3, 1.5)
                if call.phase == "bbs" and GOODBYE in got:
                    call.echo_ok = typed.rstrip(b"\r") in got
                    call.phase = "done"
        except OSError:
            closed = True
        finally:
            call.open = False
            with soak.lock:
                soak.active.discard(call)
        if call.outcome is None:
            if soak.stop_calls_now.is_set() and not closed:
                call.outcome = "ended by the soak"
            else:
                call.outcome = {"ringing": "cut off ringing", "banner": "cut off after banner",
                                "bbs": "cut off in BBS", "done": "whole call"}[call.phase]


def caller(soak, index):
    rng = random.Random(soak.seed * 1000 + index)
    while not soak.stop_new_calls.is_set():
        if soak.stop_new_calls.wait(rng.expovariate(1.0 / soak.args.think)):
            return
        with soak.lock:
            if soak.args.calls and len(soak.calls) >= soak.args.calls:
                soak.stop_new_calls.set()
                return
            number = len(soak.calls) + 1
            r, kind = rng.random(), KINDS[-1][0]
            for name, weight in KINDS:
                if r < weight:
                    kind = name
                    break
                r -= weight
            call = Call(number, kind)
            soak.calls.append(call)
        call_once(soak, call, rng)
