#!/usr/bin/env python3
"""The switch's cost and speed, measured on the real binaries against the virtual modem.

Each section starts its own programs in a temporary directory and its own tmux server, and
ends them before the next begins; whatever is still running at the end (or on Ctrl-C) is
ended by the cleanup, and the directory goes away. CPU comes from the scheduler's accounting
of every thread of a process (/proc/PID/task/*/schedstat, in nanoseconds, so a window of a
few seconds resolves a hundredth of a per cent), wake-ups from the voluntary context switches
of every thread (/proc/PID/task/*/status: each is a sleep that ended), memory from VmRSS.
The targets are checked at the end of their sections and listed again at the end as
PASS / FAIL lines.

The latency section puts a small relay of our own between the switch and the virtual modem:
the switch's ./COM1 is the relay's socket, the relay passes every byte on to the modem's
socket, and it notes on one monotonic clock when the last byte of a modem report went to
the switch and when the switch's first byte of the answer came back. It reads the telnet
framing (RFC 2217 options) only to tell data bytes from option bytes.

  bench.py BUILD_DIR        (bench/run.sh builds and calls this)
"""

import os
import selectors
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

from bench_procs import free_port, wait_until

WINDOW_S = float(os.environ.get("BENCH_WINDOW", "10"))  # each idle CPU window
WARMUP_S = 3.0
RINGS = 50
SCALE_LINES = 32
SETUP_RUNS = 5

SAVERS = ["Default", "Random Cursor", "Hyperspace", "Pong", "Raindrops", "Bugs",
          "Bouncing Balls", "Lines", "Swirly", "Rockets", "Dots", "Random"]
PAGE_KIB = os.sysconf("SC_PAGE_SIZE") // 1024


class Bench:
    def __init__(self, build):
        self.bin = {
            "tarnwick": os.path.join(build, "switch", "tarnwick"),
            "twsetup": os.path.join(build, "setup", "twsetup"),
            "twconfig": os.path.join(build, "tools", "twconfig"),
            "twmodem": os.path.join(build, "tools", "twmodem"),
        }
        for path in self.bin.values():
            if not os.access(path, os.X_OK):
                sys.exit(f"bench: {path} is missing; build first")
        self.root = tempfile.mkdtemp(prefix="tarnwick-bench-")
        self.procs = []
        self.servers = []
        self.conf = os.path.join(self.root, "tmux.conf")
        with open(self.conf, "w") as f:
            f.write("set -g status off\nset -g remain-on-exit on\nset -g history-limit 0\n")

    # ---- housekeeping ----------------------------------------------------------------------

    def cleanup(self):
        for server in self.servers:
            subprocess.run(["tmux", "-L", server, "kill-server"], stderr=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL)
        for p in self.procs:
            if p.poll() is None:
                p.terminate()
        for p in self.procs:
            try:
                p.wait(timeout=3)
            except subprocess.TimeoutExpired:
                p.kill()
        shutil.rmtree(self.root, ignore_errors=True)

    def tmux_server(self, name):
        server = f"twbench-{os.getpid()}-{name}"
        self.servers.append(server)
        return server

    def tmux(self, server, *args):
        return subprocess.run(["tmux", "-L", server, "-f", self.conf, *args],
                              capture_output=True, text=True).stdout

    def new_dir(self, name, *settings):
        d = os.path.join(self.root, name)
        os.makedirs(d)
        cmd = [self.bin["twconfig"]] + ([] if settings else ["--default"])
        for s in settings:
            cmd += ["--raw", "--set", s]
        subprocess.run(cmd + [os.path.join(d, "TARNWICK.CFG")], check=True,
                       stdout=subprocess.DEVNULL)
        return d

    def modem(self, d, line="1", carrier_wait="10"):
        """A twmodem on d/COM1 (or the socket at line), scripted through its stdin pipe."""
        p = subprocess.Popen([self.bin["twmodem"], "-l", line, "-t", "0", "-w", carrier_wait],
                             cwd=d, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                             stderr=open(os.path.join(d, "modem.log"), "w"))
        self.procs.append(p)
        sock = line if os.path.isabs(line) else os.path.join(d, "COM" + line)
        wait_until(lambda: os.path.exists(sock), 5, f"twmodem in {d} did not come up")
        return p

    def start_switch(self, server, session, d):
        """tarnwick in a tmux session of its own, 80 x 25; returns its PID."""
        self.tmux(server, "new-session", "-d", "-s", session, "-x", "80", "-y", "25", "-c", d,
                  "exec " + self.bin["tarnwick"])
        return int(self.tmux(server, "display", "-p", "-t", session, "#{pane_pid}"))


def tasks(pid):
    try:
        return os.listdir(f"/proc/{pid}/task")
    except FileNotFoundError:
        return []


def cpu_ns(pid):
    """CPU time of every thread of a process, in nanoseconds."""
    total = 0
    for t in tasks(pid):
        try:
            with open(f"/proc/{pid}/task/{t}/schedstat") as f:
                total += int(f.read().split()[0])
        except (FileNotFoundError, ProcessLookupError):
            pass  # a thread that ended meanwhile
    return total


def wakeups(pid):
    """Voluntary context switches of every thread of a process: sleeps that ended."""
    total = 0
    for t in tasks(pid):
        try:
            with open(f"/proc/{pid}/task/{t}/status") as f:
                for line in f:
                    if line.startswith("voluntary_ctxt_switches:"):
                        total += int(line.split()[1])
        except (FileNotFoundError, ProcessLookupError):
            pass
    return total


class Window:
    """CPU and wake-ups of a set of processes from now until done()."""

    def __init__(self, pids):
        self.pids = list(pids)
        self.cpu0 = {p: cpu_ns(p) for p in self.pids}
        self.wake0 = {p: wakeups(p) for p in self.pids}
        self.t0 = time.monotonic()

    def done(self):
        self.wall = time.monotonic() - self.t0
        self.cpu1 = {p: cpu_ns(p) for p in self.pids}
        self.wake1 = {p: wakeups(p) for p in self.pids}
        return self

    def cpu(self, group=None):
        """Percent of one core the group (default: all) used together."""
        group = self.pids if group is None else group
        return sum(self.cpu1[p] - self.cpu0[p] for p in group) / 1e9 / self.wall * 100.0

    def wakes(self, group=None):
        """Wake-ups a second of the group together."""
        group = self.pids if group is None else group
        return sum(self.wake1[p] - self.wake0[p] for p in group) / self.wall


TARGETS = []


def target(ok, text):
    line = f"   {'PASS' if ok else 'FAIL'}  {text}"
    TARGETS.append(line)
    print(line, flush=True)


def rss_kib(pid, field="VmRSS"):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return 0


def measure(pids, seconds):
    w = Window(pids)
    time.sleep(seconds)
    return w.done()


# Each animation's passes a second before the idle switch learnt to sleep until something
# is due (this machine, 15 CPUs): that switch's wake-ups a second in tmux over the sleeps
# one of its passes took (the rest, a sleep for a pause of a few milliseconds, one per 10 ms
# of a longer pause: Pong's pass slept 1 + 1 + 4 + 1 times). Now a pass sleeps once, at its
# rest, so its wake-ups a second are its passes a second: no more than then (one a pass)
# and no fewer (the same pace). Bytes to the terminal are no measure of pace: they depend
# on how the presenter batches the frames.
TODAY = {  # saver: passes a second
    "Random Cursor": 61.8 / 1, "Hyperspace": 305.2 / 2, "Pong": 139.7 / 7,
    "Raindrops": 288.8 / 2, "Bugs": 103.0 / 1, "Bouncing Balls": 233.1 / 2,
    "Lines": 161.3 / 1, "Swirly": 186.2 / 1, "Rockets": 211.2 / 2, "Dots": 286.4 / 2,
}
TODAY_32_TMUX_CPU = 29.2  # per cent of one core, 32 switches in tmux, random savers


# ---- 1 and 3: idle CPU and terminal output per saver ---------------------------------------

def idle_per_saver(b):
    print(f"1, 3. Idle switch in tmux 80x25, per saver: CPU and wake-ups over {WINDOW_S:.0f} s "
          f"(after {WARMUP_S:.0f} s warm-up), bytes/s to the terminal")
    print(f"   {'SaverIndex':>10}  {'saver':<15} {'CPU %':>7} {'wake/s':>7} {'term B/s':>10} "
          f"{'RSS KiB':>8}")
    rows = {}
    server = b.tmux_server("idle")
    for index, name in enumerate(SAVERS):
        d = b.new_dir(f"idle{index}", f"SaverIndex={index}")
        modem = b.modem(d)
        out = os.path.join(d, "terminal.out")
        pid = b.start_switch(server, "idle", d)
        b.tmux(server, "pipe-pane", "-t", "idle", "-o", f"cat >> {out}")
        time.sleep(WARMUP_S)
        size0 = os.path.getsize(out) if os.path.exists(out) else 0
        t0 = time.monotonic()
        w = measure([pid], WINDOW_S)
        rate = (os.path.getsize(out) - size0) / (time.monotonic() - t0)
        rss = rss_kib(pid)
        rows[name] = (w.cpu(), w.wakes(), rate)
        print(f"   {index:>10}  {name:<15} {w.cpu():>7.3f} {w.wakes():>7.1f} {rate:>10.0f} "
              f"{rss:>8}", flush=True)
        b.tmux(server, "kill-server")
        modem.terminate()
        modem.wait()
    cpu, wakes, _ = rows["Default"]
    target(wakes <= 2.0 and cpu <= 0.05,
           f"Default saver in tmux: {wakes:.1f} wake-ups/s (at most 2), {cpu:.3f} % of a core "
           "(at most 0.05)")
    for name, (cpu, wakes, rate) in rows.items():
        if name not in TODAY:
            continue
        passes = TODAY[name]
        target(0.9 * passes <= wakes <= 1.1 * passes,
               f"{name}: {wakes:.0f} wake-ups/s, its passes a second before {passes:.0f} "
               "(one wake-up a pass, the same pace: within 10 %)")
    print()


# ---- headless: no terminal at all ------------------------------------------------------------

def start_headless(b, d):
    """tarnwick with no terminal: standard input from /dev/null, output to a file."""
    p = subprocess.Popen([b.bin["tarnwick"]], cwd=d, stdin=subprocess.DEVNULL,
                         stdout=open(os.path.join(d, "headless.out"), "w"),
                         stderr=subprocess.STDOUT)
    b.procs.append(p)
    return p


def headless_per_saver(b):
    print(f"6. Headless switch (no terminal), per configured saver, all side by side: CPU and "
          f"wake-ups over {WINDOW_S:.0f} s")
    print(f"   {'SaverIndex':>10}  {'saver':<15} {'CPU %':>7} {'wake/s':>7}")
    runs = []
    for index, name in enumerate(SAVERS):
        d = b.new_dir(f"headless{index}", f"SaverIndex={index}")
        modem = b.modem(d)
        runs.append((index, name, modem, start_headless(b, d)))
    time.sleep(WARMUP_S)
    w = measure([p.pid for *_, p in runs], WINDOW_S)
    worst_wakes = worst_cpu = 0.0
    for index, name, _, p in runs:
        cpu, wakes = w.cpu([p.pid]), w.wakes([p.pid])
        worst_wakes, worst_cpu = max(worst_wakes, wakes), max(worst_cpu, cpu)
        print(f"   {index:>10}  {name:<15} {cpu:>7.3f} {wakes:>7.1f}", flush=True)
    target(worst_wakes <= 2.0 and worst_cpu <= 0.05,
           f"headless, every saver setting: at most {worst_wakes:.1f} wake-ups/s (at most 2), "
           f"at most {worst_cpu:.3f} % of a core (at most 0.05)")
    for _, _, modem, p in runs:
        p.terminate()
        p.wait()
        modem.terminate()
        modem.wait()
    print()


# ---- 2: ring to answer, CONNECT to banner ---------------------------------------------------

class TelnetData:
    """Data bytes of a telnet stream: IAC IAC is one 0xFF; commands and options are dropped."""
    IAC, SB, SE = 255, 250, 240

    def __init__(self):
        self.state = "data"

    def feed(self, chunk):
        out = bytearray()
        for c in chunk:
            s = self.state
            if s == "data":
                if c == self.IAC:
                    self.state = "iac"
                else:
                    out.append(c)
            elif s == "iac":
                if c == self.IAC:
                    out.append(c)
                    self.state = "data"
                elif c == self.SB:
                    self.state = "sb"
                elif 251 <= c <= 254:
                    self.state = "option"
                else:
                    self.state = "data"
            elif s == "option":
                self.state = "data"
            elif s == "sb":
                if c == self.IAC:
                    self.state = "sb-iac"
            elif s == "sb-iac":
                self.state = "data" if c == self.SE else "sb"
        return bytes(out)


class Relay(threading.Thread):
    """The switch's ./COM1, passed on to the modem's socket, with timestamps of the dialogue."""

    def __init__(self, listen_path, modem_path):
        super().__init__(daemon=True)
        self.modem_path = modem_path
        self.listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.listener.bind(listen_path)
        self.listener.listen(1)
        self.lock = threading.Lock()
        self.stop = False
        self.reset()

    def reset(self):
        with self.lock:
            self.marks = {}
            self.from_modem = b""
            self.from_switch = b""

    def mark(self, name, t):
        with self.lock:
            self.marks.setdefault(name, t)

    def got(self, name):
        with self.lock:
            return self.marks.get(name)

    def run(self):
        sel = selectors.DefaultSelector()
        sel.register(self.listener, selectors.EVENT_READ, "accept")
        switch = modem = None
        down = up = None
        while not self.stop:
            for key, _ in sel.select(0.2):
                if key.data == "accept":
                    if switch:
                        sel.unregister(switch)
                        sel.unregister(modem)
                        switch.close()
                        modem.close()
                    switch, _ = self.listener.accept()
                    modem = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                    modem.connect(self.modem_path)
                    down, up = TelnetData(), TelnetData()
                    sel.register(switch, selectors.EVENT_READ, "switch")
                    sel.register(modem, selectors.EVENT_READ, "modem")
                elif key.data == "modem":
                    chunk = modem.recv(4096)
                    if not chunk:
                        continue
                    switch.sendall(chunk)
                    t = time.monotonic_ns()
                    data = down.feed(chunk)
                    with self.lock:
                        self.from_modem += data
                        seen = self.from_modem
                    if b"RING\r\n" in seen:
                        self.mark("ring", t)
                    if b"CONNECT" in seen and seen.find(b"\r\n", seen.find(b"CONNECT")) >= 0:
                        self.mark("connect", t)
                    if b"OK\r\n" in seen:
                        self.mark("ok", t)
                else:
                    chunk = switch.recv(4096)
                    t = time.monotonic_ns()
                    if not chunk:
                        sel.unregister(switch)
                        sel.unregister(modem)
                        switch.close()
                        modem.close()
                        switch = modem = None
                        continue
                    modem.sendall(chunk)
                    data = up.feed(chunk)
                    if data and self.got("ring") and not self.got("connect"):
                        self.mark("answer", t)
                    if b"\x0c" in data and self.got("connect"):
                        self.mark("banner", t)
                    with self.lock:
                        self.from_switch += data


def run_lines(b, server, saver_indexes, calls_each):
    """Data calls on one line per entry of saver_indexes, side by side; returns per-line results."""
    results = {n: [] for n in range(len(saver_indexes))}
    errors = []
    for n in results:
        b.tmux(server, "new-session", "-d", "-s", f"line{n}", "-x", "80", "-y", "25",
               "sleep 3600")

    def line(n):
        try:
            latency_line(b, server, n, saver_indexes[n], calls_each, results[n])
        except Exception as e:  # reported below; the other lines go on
            errors.append(str(e))

    threads = [threading.Thread(target=line, args=(n,)) for n in results]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for e in errors:
        print("   error:", e)
    return results


PACING_MS = 10.0  # the answer string waits 10 ms before each byte, the first one too


def ring_latency(b):
    lines = 5
    print(f"2. Ring to answer and CONNECT to banner: {RINGS} data calls on {lines} lines side by "
          "side, saver Default, the switch in tmux 80x25")
    server = b.tmux_server("ring")
    results = [r for rs in run_lines(b, server, [0] * lines, RINGS // lines).values() for r in rs]
    if results:
        answers = sorted(r[0] for r in results)
        banners = sorted(r[1] for r in results)
        codes = sorted(set(r[2] for r in results))
        print(f"   calls measured: {len(results)}, exit codes: {', '.join(codes)}")
        print(f"   RING\\r\\n out -> first answer byte in:  median {statistics.median(answers):6.1f}"
              f" ms, worst {answers[-1]:6.1f} ms")
        print(f"     beyond the answer string's pacing:   median "
              f"{statistics.median(answers) - PACING_MS:6.1f} ms, "
              f"worst {answers[-1] - PACING_MS:6.1f} ms")
        print(f"   CONNECT line out -> first banner byte:  median {statistics.median(banners):6.1f}"
              f" ms, worst {banners[-1]:6.1f} ms")
        beyond = statistics.median(answers) - PACING_MS
        target(beyond <= 1.0, f"ring to answer beyond the pacing: median {beyond:.1f} ms "
               "(at most 1)")
    b.tmux(server, "kill-server")
    calls = 3
    print(f"   per saver, {calls} calls each on 11 lines side by side (ms; ring to answer "
          "beyond the pacing, CONNECT to banner):")
    server = b.tmux_server("ring-savers")
    per = run_lines(b, server, list(range(11)), calls)
    for n, rs in per.items():
        if not rs:
            continue
        a = sorted(r[0] - PACING_MS for r in rs)
        c = sorted(r[1] for r in rs)
        print(f"   {n:>10}  {SAVERS[n]:<15} answer median {statistics.median(a):6.1f} worst "
              f"{a[-1]:6.1f}   banner median {statistics.median(c):5.1f} worst {c[-1]:5.1f}")
    b.tmux(server, "kill-server")
    print()


def latency_line(b, server, i, saver, calls, results):
    d = b.new_dir(f"{server}-{i}", "BaudRate=5", "ExitCodeModifier=20", f"SaverIndex={saver}")
    modem_sock = os.path.join(d, "modem.sock")
    modem = b.modem(d, line=modem_sock)
    relay = Relay(os.path.join(d, "COM1"), modem_sock)
    relay.start()
    try:
        for n in range(calls):
            relay.reset()
            name = f"call{n}"
            target = f"line{i}:{name}"
            b.tmux(server, "new-window", "-d", "-t", f"line{i}:", "-n", name, "-c", d,
                   "exec " + b.bin["tarnwick"])
            wait_until(lambda: relay.got("ok"), 10, f"line {i}: the switch did not set up")
            # Room for the slowest saver (Pong, about 50 ms a pass) to take what the modem
            # said since the last call (NO CARRIER, the echoes and OKs of the hang-up and the
            # init string) one character a pass; then the ring lands at different points of
            # a pass.
            time.sleep(3.0 + (n % 5) * 0.1)
            relay.reset()
            modem.stdin.write(b"data 2400\n")
            modem.stdin.flush()
            wait_until(lambda: relay.got("banner"), 20, f"line {i}: no banner")
            wait_until(lambda: b.tmux(server, "display", "-p", "-t", target,
                                      "#{pane_dead}").strip() == "1", 10,
                       f"line {i}: the switch did not end")
            code = b.tmux(server, "display", "-p", "-t", target, "#{pane_dead_status}").strip()
            m = relay.marks
            results.append(((m["answer"] - m["ring"]) / 1e6, (m["banner"] - m["connect"]) / 1e6,
                            code))
            b.tmux(server, "kill-window", "-t", target)
            modem.stdin.write(b"hangup\n")
            modem.stdin.flush()
    finally:
        relay.stop = True


# ---- 4: 32 lines ---------------------------------------------------------------------------

def scale_headless(b):
    print(f"4. {SCALE_LINES} switches on {SCALE_LINES} virtual lines, headless (no terminal), "
          "savers random")
    modems, procs = [], []
    for i in range(SCALE_LINES):
        d = b.new_dir(f"quiet{i:02d}", "BaudRate=5", "ExitCodeModifier=20", "SaverIndex=11")
        modems.append(b.modem(d))
        procs.append(start_headless(b, d))
    time.sleep(WARMUP_S)
    pids = [p.pid for p in procs]
    modem_pids = [m.pid for m in modems]
    w = measure(pids + modem_pids, WINDOW_S)
    print(f"   idle over {WINDOW_S:.0f} s: switches {w.cpu(pids):.2f} % of one core in all "
          f"({w.cpu(pids) / SCALE_LINES:.3f} % each), {w.wakes(pids):.0f} wake-ups/s in all; "
          f"modems {w.cpu(modem_pids):.1f} %")
    target(w.cpu(pids) <= 2.0,
           f"{SCALE_LINES} headless switches: {w.cpu(pids):.2f} % of one core in all (at most 2)")
    for p in procs:
        p.terminate()
        p.wait()
    for m in modems:
        m.terminate()
        m.wait()
    print()


def scale(b):
    scale_headless(b)
    print(f"4. {SCALE_LINES} switches on {SCALE_LINES} virtual lines, each in its own tmux "
          "window 80x25, savers random")
    server = b.tmux_server("scale")
    b.tmux(server, "new-session", "-d", "-s", "hold", "-x", "80", "-y", "25", "sleep 3600")
    modems, pids, windows = [], [], []
    for i in range(SCALE_LINES):
        d = b.new_dir(f"line{i:02d}", "BaudRate=5", "ExitCodeModifier=20", "SaverIndex=11")
        modems.append(b.modem(d))
        name = f"hold:sw{i:02d}"
        b.tmux(server, "new-window", "-d", "-t", "hold:", "-n", f"sw{i:02d}", "-c", d, "exec " + b.bin["tarnwick"])
        windows.append(name)
        pids.append(int(b.tmux(server, "display", "-p", "-t", name, "#{pane_pid}")))
    time.sleep(WARMUP_S)
    tmux_pid = int(b.tmux(server, "display", "-p", "#{pid}"))
    modem_pids = [m.pid for m in modems]
    w = measure(pids + modem_pids + [tmux_pid], WINDOW_S)
    rss = [rss_kib(p) for p in pids]
    print(f"   idle over {WINDOW_S:.0f} s: switches {w.cpu(pids):.1f} % of one core in all "
          f"({w.cpu(pids) / SCALE_LINES:.2f} % each), {w.wakes(pids):.0f} wake-ups/s in all; "
          f"modems {w.cpu(modem_pids):.1f} %; tmux server {w.cpu([tmux_pid]):.1f} %")
    if TODAY_32_TMUX_CPU is not None:
        target(w.cpu(pids) <= TODAY_32_TMUX_CPU * 1.1,
               f"{SCALE_LINES} switches in tmux, random savers: {w.cpu(pids):.1f} % of one core "
               f"in all (today {TODAY_32_TMUX_CPU:.1f}, no more)")
    print(f"   switches' memory: RSS {sum(rss) / 1024:.1f} MiB in all, "
          f"{statistics.median(rss)} KiB each (median), {max(rss)} KiB largest")
    t0 = time.monotonic()
    for m in modems:
        m.stdin.write(b"data 2400\n")
        m.stdin.flush()

    def dead():
        states = b.tmux(server, "list-panes", "-s", "-t", "hold", "-F",
                        "#{window_name} #{pane_dead} #{pane_dead_status}").split("\n")
        return [s.split() for s in states if s.startswith("sw")]

    try:
        wait_until(lambda: all(s[1] == "1" for s in dead()), 30, "not every switch ended")
    except RuntimeError as e:
        print("   error:", e)
    took = time.monotonic() - t0
    codes = {}
    for s in dead():
        code = s[2] if len(s) > 2 else "running"
        codes[code] = codes.get(code, 0) + 1
    def banner_reached(i):
        # The modem logs what the switch sends its caller as it comes, maybe in pieces.
        with open(os.path.join(b.root, f"line{i:02d}", "modem.log"), errors="replace") as f:
            sent = "".join(line.split(": ", 1)[1].rstrip("\n") for line in f
                           if " switch to " in line and ": " in line)
        return "TWK v1.6" in sent

    answered = sum(1 for i in range(SCALE_LINES) if banner_reached(i))
    print(f"   a data call on every line at once: {answered}/{SCALE_LINES} got the banner; "
          f"exit codes {', '.join(f'{c} x{n}' for c, n in sorted(codes.items()))}; "
          f"all ended within {took:.1f} s (2 to 3 s of it the switch's pause after the banner)")
    b.tmux(server, "kill-server")
    for m in modems:
        m.terminate()
        m.wait()
    print()


# ---- 5: twsetup ----------------------------------------------------------------------------

def setup_start(b):
    print(f"5. twsetup in tmux 80x25: start to the notice dialog on screen, {SETUP_RUNS} runs")
    d = b.new_dir("setup")
    server = b.tmux_server("setup")
    times, rss, hwm = [], [], []
    started = os.path.join(d, "started")
    for n in range(SETUP_RUNS):
        # From twsetup's own start (the monotonic clock is the machine's, so the time a
        # process notes just before it becomes twsetup compares with ours), not from
        # tmux's: the server's start is no part of twsetup's.
        b.tmux(server, "new-session", "-d", "-s", "setup", "-x", "80", "-y", "25", "-c", d,
               f"exec {sys.executable} -c 'import os, sys, time; "
               f"open(sys.argv[1], \"w\").write(repr(time.monotonic())); "
               f"os.execv(sys.argv[2], sys.argv[2:])' {started} {b.bin['twsetup']}")
        pid = int(b.tmux(server, "display", "-p", "-t", "setup", "#{pane_pid}"))
        wait_until(lambda: "WARRANTY" in b.tmux(server, "capture-pane", "-p", "-t", "setup"),
                   20, "twsetup never showed its notice")
        times.append((time.monotonic() - float(open(started).read())) * 1000)
        time.sleep(0.3)
        rss.append(rss_kib(pid))
        hwm.append(rss_kib(pid, "VmHWM"))
        b.tmux(server, "kill-server")
        time.sleep(0.2)
    design = 1750.0
    print(f"   to the notice: median {statistics.median(times):.0f} ms, worst {max(times):.0f} ms;"
          f" beyond its 1750 ms wait by design: median {statistics.median(times) - design:.0f} ms,"
          f" worst {max(times) - design:.0f} ms")
    print(f"   memory with the notice up: RSS {statistics.median(rss)} KiB (peak {max(hwm)} KiB)")
    beyond = statistics.median(times) - design
    target(beyond <= 200.0, f"twsetup to the notice beyond its wait: median {beyond:.0f} ms "
           "(at most 200: the toolkit's own wait for an answerback is in it)")
    print()


def hunt_group(b):
    print(f"7. {SCALE_LINES} headless switches behind one twmodem hunt group; "
          f"{SCALE_LINES} TCP callers at once, then one more")
    port = free_port()
    dirs = [b.new_dir(f"node{i:02d}", "BaudRate=5", "ExitCodeModifier=20", "SaverIndex=0")
            for i in range(SCALE_LINES)]
    args = [b.bin["twmodem"], "-t", str(port), "--raw-tcp", "-r", "9600"]
    for d in dirs:
        args += ["-l", os.path.join(d, "COM1")]
    modem = subprocess.Popen(args, cwd=b.root, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                             stderr=open(os.path.join(b.root, "hunt.log"), "w"))
    b.procs.append(modem)
    wait_until(lambda: all(os.path.exists(os.path.join(d, "COM1")) for d in dirs), 5,
               "the hunt group's twmodem did not come up")
    procs = [start_headless(b, d) for d in dirs]
    wait_until(lambda: hunt_log_count(b, "serial client connected") >= SCALE_LINES, 10,
               "not every switch reached its line")
    time.sleep(WARMUP_S)
    pids = [p.pid for p in procs]
    w = measure(pids + [modem.pid], WINDOW_S)
    rss = [rss_kib(p) for p in pids]
    print(f"   idle over {WINDOW_S:.0f} s: switches {w.cpu(pids):.2f} % of one core in all, "
          f"{w.wakes(pids):.0f} wake-ups/s; the modem {w.cpu([modem.pid]):.2f} %, "
          f"{w.wakes([modem.pid]):.1f} wake-ups/s, RSS {rss_kib(modem.pid)} KiB")
    print(f"   switches' memory: RSS {sum(rss) / 1024:.1f} MiB in all, "
          f"{statistics.median(rss)} KiB each (median)")

    # Every caller at once; each reads until its node's banner (the switch answers on the
    # RING, the modem connects it, the switch greets it and ends with the caller's code).
    results = [None] * SCALE_LINES
    def call(i):
        t0 = time.monotonic()
        with socket.create_connection(("127.0.0.1", port), timeout=30) as c:
            got = b""
            while b"TWK v1.6" not in got and b"BUSY" not in got:
                chunk = c.recv(4096)
                if not chunk:
                    break
                got += chunk
            results[i] = (time.monotonic() - t0, b"TWK v1.6" in got, b"BUSY" in got)
            if results[i][1]:
                time.sleep(1.0)  # stay on the line while the 33rd calls
    threads = [threading.Thread(target=call, args=(i,)) for i in range(SCALE_LINES)]
    for t in threads:
        t.start()
    try:
        wait_until(lambda: all(r is not None for r in results), 30, "not every caller answered")
    except RuntimeError as e:
        print("   error:", e)
    with socket.create_connection(("127.0.0.1", port), timeout=10) as extra:
        extra_got = extra.recv(64)
    for t in threads:
        t.join(timeout=30)
    done = [r for r in results if r]
    answered = [r[0] for r in done if r[1]]
    busy = sum(1 for r in done if r[2])
    nodes = hunt_log_count(b, "TCP caller 127.0.0.1:", " rings")
    print(f"   {len(answered)}/{SCALE_LINES} callers got a banner, {busy} BUSY, "
          f"on {nodes} distinct lines; the one more: {extra_got!r}")
    if answered:
        print(f"   ring to banner: median {statistics.median(answered) * 1000:.0f} ms, "
              f"slowest {max(answered) * 1000:.0f} ms (the answer, carrier and CONNECT "
              f"included, and the 300 ms the modem screens a caller that answers no "
              f"telnet offer)")
    target(len(answered) == SCALE_LINES and busy == 0 and nodes == SCALE_LINES,
           f"hunt group: {len(answered)} of {SCALE_LINES} callers answered, each by its own "
           f"node ({nodes}), none BUSY ({busy})")
    target(b"BUSY" in extra_got, f"hunt group: caller {SCALE_LINES + 1} hears BUSY")
    for p in procs:
        if p.poll() is None:
            p.terminate()
        p.wait()
    modem.terminate()
    modem.wait()
    print()


def hunt_log_count(b, text, also=""):
    """Lines of the hunt group's log holding text (and also): with "rings", the distinct lines."""
    with open(os.path.join(b.root, "hunt.log"), errors="replace") as f:
        hits = [l for l in f if text in l and also in l]
    if also:
        return len({l.split(": ", 1)[0].split()[-1] for l in hits})
    return len(hits)


SECTIONS = [("1", idle_per_saver), ("6", headless_per_saver), ("2", ring_latency),
            ("4", scale), ("5", setup_start), ("7", hunt_group)]
ONLY = os.environ.get("BENCH_ONLY", "1,2,4,5,6,7").split(",")  # sections to run; 3 goes with 1


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: bench.py BUILD_DIR")
    b = Bench(os.path.abspath(sys.argv[1]))

    def on_signal(signum, _frame):
        b.cleanup()
        sys.exit(128 + signum)

    for s in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        signal.signal(s, on_signal)
    try:
        print(f"Tarnwick benchmark: {os.uname().machine}, {os.cpu_count()} CPUs, "
              f"kernel {os.uname().release}")
        print()
        for number, section in SECTIONS:
            if number in ONLY:
                section(b)
        print("Targets:")
        for line in TARGETS:
            print(line)
    finally:
        b.cleanup()


if __name__ == "__main__":
    main()
