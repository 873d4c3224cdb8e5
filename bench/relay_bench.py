#!/usr/bin/env python3
"""What a call through twmodem and twline costs beside the relays everybody knows, and how
often the idle programs wake, in one run.

  relay_bench.py [LABEL=]BUILD_DIR...

For each build (several side by side: a build of an older commit and today's), and once for
the others:

  chain    a TCP caller -> twmodem (--raw-tcp) -> ./COM1 (RFC 2217) -> twline -> the program
           on twline's pseudo-terminal, the program answering the call (RING, ATA, CONNECT);
  socat    a TCP caller -> socat -> the same program on socat's pseudo-terminal;
  socat, the same hops
           a TCP caller -> socat (TCP-LISTEN to UNIX-LISTEN ./COM1, as twmodem) -> socat
           (UNIX-CONNECT ./COM1 to EXEC of the program on a pty, as twline) -> the program;
  ser2net  a TCP caller -> ser2net -> a pseudo-terminal whose master side is the program;
  ssh      the chain with an SSH caller: OpenSSH's client (ssh -tt -e none, its standard
           input and output a socket pair here) -> twmodem's SSH door -> ./COM1 -> twline
           -> the program. The client's CPU is shown apart: it is the caller's cost.

In each, a random file of BENCH_MIB MiB (32) goes from the program to the caller and as much
from the caller to the program (checked with SHA-256 both ways), BENCH_RUNS times (3), each
through fresh relays; the throughput is the caller's (first byte to last), the CPU per MiB
is each relaying process's own (every thread, from /proc/PID/task/*/schedstat) over the
transfer. Tarnwick's CPU per MiB (the median of the runs) is to stay below that of socat
making the same hops, both ways.

Wake-ups are the voluntary context switches of every thread of a process over a window
(/proc/PID/task/*/status): each is a wait that ended. Counted:

  twline idle in a call over RFC 2217, and on a pseudo-terminal's slave as its tty, 30 s
  (BENCH_IDLE_CALL_S);
  a headless switch with no event set, on twmodem's ./COM1, 180 s (BENCH_HEADLESS_S), beside
  mgetty -r on a pseudo-terminal over the same window;
  the Default saver on a terminal (tmux, 80 x 25) with the clock off, 60 s (BENCH_SCREEN_S).

BENCH_RELAYS_ONLY=1 leaves the wake-ups out. The relay program is bench/relay_peer.py.
"""

import hashlib
import os
import shutil
import signal
import socket
import subprocess
import sys
import time

from bench_procs import Processes, connect, free_port, knock, wait_until

HERE = os.path.dirname(os.path.abspath(__file__))
PEER = os.path.join(HERE, "relay_peer.py")
MIB = int(os.environ.get("BENCH_MIB", "32"))
RUNS = int(os.environ.get("BENCH_RUNS", "3"))
IDLE_CALL_S = float(os.environ.get("BENCH_IDLE_CALL_S", "30"))
HEADLESS_S = float(os.environ.get("BENCH_HEADLESS_S", "180"))
SCREEN_S = float(os.environ.get("BENCH_SCREEN_S", "60"))


def tasks(pid):
    try:
        return os.listdir(f"/proc/{pid}/task")
    except FileNotFoundError:
        return []


def per_thread(pid, read):
    total = 0
    for t in tasks(pid):
        try:
            total += read(f"/proc/{pid}/task/{t}")
        except (FileNotFoundError, ProcessLookupError, ValueError):
            pass  # a thread that ended meanwhile
    return total


def cpu_ns(pid):
    def read(task):
        with open(task + "/schedstat") as f:
            return int(f.read().split()[0])
    return per_thread(pid, read)


def wakeups(pid):
    def read(task):
        with open(task + "/status") as f:
            for line in f:
                if line.startswith("voluntary_ctxt_switches:"):
                    return int(line.split()[1])
        return 0
    return per_thread(pid, read)


def alive(pid):
    try:
        with open(f"/proc/{pid}/status") as f:
            return not any(line.startswith("State:") and "Z" in line.split()[1] for line in f)
    except FileNotFoundError:
        return False


def children(pid):
    try:
        with open(f"/proc/{pid}/task/{pid}/children") as f:
            return [int(c) for c in f.read().split()]
    except FileNotFoundError:
        return []


class Run(Processes):
    def __init__(self):
        super().__init__("tarnwick-relay-bench-")
        self.tmux_servers = []
        self.data = os.urandom(MIB * 1024 * 1024)
        self.data_path = os.path.join(self.root, "data.bin")
        with open(self.data_path, "wb") as f:
            f.write(self.data)
        self.digest = hashlib.sha256(self.data).hexdigest()

    def cleanup(self):
        for server in self.tmux_servers:
            subprocess.run(["tmux", "-L", server, "kill-server"], stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
        super().cleanup()


# ---- the caller ----------------------------------------------------------------------------

def receive_file(s, size):
    """Program -> caller: (seconds from the first byte to the last, SHA-256)."""
    got = bytearray(knock(s, "the program"))
    t0 = time.monotonic() if got else None
    while len(got) < size:
        chunk = s.recv(1 << 20)
        if not chunk:
            raise RuntimeError(f"the relay ended after {len(got)} of {size} bytes")
        if t0 is None:
            t0 = time.monotonic()
        got += chunk
    return time.monotonic() - t0, hashlib.sha256(bytes(got[:size])).hexdigest()


def send_file(s, data):
    """Caller -> program: (seconds from the first byte to the program's receipt, its SHA)."""
    knock(s, "the program")
    t0 = time.monotonic()
    s.sendall(b"S" + data)
    answer = b""
    while b"\n" not in answer[answer.find(b"OK"):] or b"OK" not in answer:
        chunk = s.recv(65536)
        if not chunk:
            raise RuntimeError("the relay ended before the program's receipt")
        answer += chunk
    seconds = time.monotonic() - t0
    line = answer[answer.index(b"OK"):].split(b"\n")[0]
    return seconds, line.split()[1].decode()


# ---- the relays ----------------------------------------------------------------------------

class Chain:
    """twmodem and twline of one build, the program behind them."""

    def __init__(self, run, build, name, peer_args):
        self.run = run
        self.dir = os.path.join(run.root, name)
        os.makedirs(self.dir)
        self.port = free_port()
        self.modem = run.start([os.path.join(build, "tools", "twmodem"), "-l", "1", "-t",
                                str(self.port), "--raw-tcp", "-q"], cwd=self.dir)
        wait_until(lambda: os.path.exists(os.path.join(self.dir, "COM1")), 5,
                   "twmodem did not come up")
        self.line = run.start([os.path.join(build, "tools", "twline"), "-l", "1", "--keep-dtr",
                               "--", sys.executable, PEER, "--modem", *peer_args],
                              cwd=self.dir, log=os.path.join(self.dir, "twline.log"))
        time.sleep(0.3)  # the serial client connects before the caller may ring
        self.pids = {"twline": self.line.pid, "twmodem": self.modem.pid}

    def close(self):
        self.run.stop(self.line)
        self.run.stop(self.modem)


class SshChain(Chain):
    """The chain of one build with its SSH door, called by OpenSSH's client."""

    def __init__(self, run, build, name, peer_args):
        self.run = run
        self.dir = os.path.join(run.root, name)
        os.makedirs(self.dir)
        self.modem = run.start([os.path.join(build, "tools", "twmodem"), "-l", "1", "-t", "0",
                                "--ssh-port", "auto", "--ssh-port-file", "ssh.port", "-q"],
                               cwd=self.dir)
        port_file = os.path.join(self.dir, "ssh.port")
        wait_until(lambda: os.path.exists(os.path.join(self.dir, "COM1")) and
                   os.path.exists(port_file), 5, "twmodem did not come up")
        with open(port_file) as f:
            self.ssh_port = int(f.read())
        self.line = run.start([os.path.join(build, "tools", "twline"), "-l", "1", "--keep-dtr",
                               "--", sys.executable, PEER, "--modem", *peer_args],
                              cwd=self.dir, log=os.path.join(self.dir, "twline.log"))
        time.sleep(0.3)
        self.pids = {"twline": self.line.pid, "twmodem": self.modem.pid}
        self.client = None

    def connect(self):
        mine, theirs = socket.socketpair()
        self.client = subprocess.Popen(
            ["ssh", "-F", "none", "-tt", "-q", "-e", "none", "-p", str(self.ssh_port),
             "-o", "StrictHostKeyChecking=no",
             "-o", "UserKnownHostsFile=" + os.path.join(self.dir, "known_hosts"),
             "-o", "BatchMode=yes", "bench@127.0.0.1"],
            stdin=theirs, stdout=theirs, stderr=subprocess.DEVNULL, start_new_session=True)
        theirs.close()
        self.run.procs.append(self.client)
        self.pids["ssh client"] = self.client.pid
        return mine

    def close(self):
        if self.client:
            self.run.stop(self.client)
        Chain.close(self)


class Socat:
    def __init__(self, run, peer_args):
        self.run = run
        self.port = free_port()
        program = " ".join([sys.executable, PEER, *peer_args])
        self.p = run.start(["socat", f"TCP-LISTEN:{self.port},bind=127.0.0.1,reuseaddr",
                            f"EXEC:{program},pty,raw,echo=0,setsid,ctty"])
        self.pids = {"socat": self.p.pid}

    def close(self):
        self.run.stop(self.p)


class SocatHops:
    """Two socats making the hops twmodem and twline make: TCP to a UNIX socket, and the UNIX
    socket to the program on a pseudo-terminal."""

    def __init__(self, run, peer_args, name):
        self.run = run
        self.port = free_port()
        sock = os.path.join(run.root, name + ".COM1")
        # The line's end first: the caller's port listens once the program's side is on.
        self.line = run.start(["socat", f"UNIX-LISTEN:{sock}",
                               f"TCP-LISTEN:{self.port},bind=127.0.0.1,reuseaddr"])
        wait_until(lambda: os.path.exists(sock), 5, "the first socat did not listen")
        program = " ".join([sys.executable, PEER, *peer_args])
        self.program = run.start(["socat", f"UNIX-CONNECT:{sock}",
                                  f"EXEC:{program},pty,raw,echo=0,setsid,ctty"])
        self.pids = {"socat TCP-UNIX": self.line.pid, "socat UNIX-pty": self.program.pid}

    def close(self):
        self.run.stop(self.program)
        self.run.stop(self.line)


class Ser2net:
    def __init__(self, run, peer_args, name):
        self.run = run
        self.port = free_port()
        link = os.path.join(run.root, name + ".tty")
        self.peer = run.start([sys.executable, PEER, "--pty", link, *peer_args])
        wait_until(lambda: os.path.exists(link), 5, "the program's pseudo-terminal is missing")
        conf = os.path.join(run.root, name + ".yaml")
        with open(conf, "w") as f:
            f.write(f"connection: &bench\n  accepter: tcp,127.0.0.1,{self.port}\n"
                    f"  connector: serialdev,{os.path.realpath(link)},115200n81,local\n")
        self.p = run.start(["ser2net", "-n", "-d", "-c", conf])
        self.pids = {"ser2net": self.p.pid}

    def close(self):
        self.run.stop(self.p)
        self.run.stop(self.peer)


def transfer(run, relay_of):
    """Both directions through fresh relays: {direction: (KiB/s, {process: ms per MiB})}."""
    result = {}
    for direction, peer_args in (("to caller", ["send", run.data_path]),
                                 ("to program", ["recv", str(len(run.data))])):
        relay = relay_of(peer_args, direction.replace(" ", "_"))
        try:
            s = relay.connect() if hasattr(relay, "connect") else connect(relay.port)
            cpu0 = {name: cpu_ns(pid) for name, pid in relay.pids.items()}
            if direction == "to caller":
                seconds, digest = receive_file(s, len(run.data))
            else:
                seconds, digest = send_file(s, run.data)
            cpu1 = {name: cpu_ns(pid) + sum(cpu_ns(c) for c in children(pid)
                                            if name == "ser2net")
                    for name, pid in relay.pids.items()}
            s.close()
            if digest != run.digest:
                raise RuntimeError(f"{direction}: the data arrived changed")
            mib = len(run.data) / (1 << 20)
            result[direction] = (len(run.data) / 1024 / seconds,
                                 {n: (cpu1[n] - cpu0[n]) / 1e6 / mib for n in cpu0})
        except Exception as e:  # one relay's failure is a row of its own, not the run's end
            result[direction] = (None, str(e))
        finally:
            relay.close()
    return result


# ---- idle ----------------------------------------------------------------------------------

def count_wakeups(pids, seconds):
    w0 = {p: wakeups(p) for p in pids}
    time.sleep(seconds)
    return {p: wakeups(p) - w0[p] for p in pids}


def twconfig(build, d, *settings):
    # The record's own numbers: --raw where twconfig takes values as a person writes them,
    # plain --set on an older build that takes only the numbers.
    for raw in (["--raw"], []):
        cmd = [os.path.join(build, "tools", "twconfig")] + ([] if settings else ["--default"])
        for s in settings:
            cmd += raw + ["--set", s]
        if subprocess.run(cmd + [os.path.join(d, "TARNWICK.CFG")], stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL).returncode == 0:
            return
    raise RuntimeError(f"twconfig could not set {settings} in {d}")


def idle_call(run, build, label):
    chain = Chain(run, build, f"idle-call-{label}", ["idle"])
    try:
        s = connect(chain.port)
        knock(s, "the program")
        time.sleep(1)
        woke = count_wakeups([chain.line.pid], IDLE_CALL_S)[chain.line.pid]
        s.close()
        return woke
    finally:
        chain.close()


def idle_call_on_a_pty(run, build, label):
    """twline on the slave of a pseudo-terminal (a tty without modem lines), its master here."""
    master, slave = os.openpty()
    name = os.ttyname(slave)
    os.close(slave)
    line = run.start([os.path.join(build, "tools", "twline"), "-l", name, "--keep-dtr", "--",
                      sys.executable, PEER, "idle"])
    try:
        heard = b""
        end = time.monotonic() + 20
        while b"R\n" not in heard and time.monotonic() < end:
            os.write(master, b"G")
            time.sleep(0.2)
            os.set_blocking(master, False)
            try:
                heard += os.read(master, 4096)
            except BlockingIOError:
                pass
        if b"R\n" not in heard:
            raise RuntimeError("the program on the pty never answered")
        time.sleep(1)
        return count_wakeups([line.pid], IDLE_CALL_S)[line.pid]
    finally:
        run.stop(line)
        os.close(master)


def headless(run, build, label):
    """(a headless switch, its twmodem), started, with no event set."""
    d = os.path.join(run.root, f"headless-{label}")
    os.makedirs(d)
    twconfig(build, d)
    modem = run.start([os.path.join(build, "tools", "twmodem"), "-l", "1", "-t", "0", "-q"],
                      cwd=d)
    wait_until(lambda: os.path.exists(os.path.join(d, "COM1")), 5, "twmodem did not come up")
    switch = run.start([os.path.join(build, "switch", "tarnwick")], cwd=d,
                       log=os.path.join(d, "headless.out"))
    return switch, modem


def mgetty(run):
    """mgetty -r (a direct line: no modem talk) on the slave of a pseudo-terminal held here."""
    master, slave = os.openpty()
    name = os.ttyname(slave)
    os.close(slave)
    p = run.start(["mgetty", "-r", "-s", "38400", name[len("/dev/"):]])
    run.mgetty_master = master  # held open: the line stays
    return p


def screen(run, build, label):
    d = os.path.join(run.root, f"screen-{label}")
    os.makedirs(d)
    twconfig(build, d, "SaverIndex=0", "ShowClock=0")
    modem = run.start([os.path.join(build, "tools", "twmodem"), "-l", "1", "-t", "0", "-q"],
                      cwd=d)
    wait_until(lambda: os.path.exists(os.path.join(d, "COM1")), 5, "twmodem did not come up")
    server = f"twrelaybench-{os.getpid()}-{label}"
    run.tmux_servers.append(server)
    conf = os.path.join(run.root, "tmux.conf")
    with open(conf, "w") as f:
        f.write("set -g status off\nset -g remain-on-exit on\nset -g history-limit 0\n")
    subprocess.run(["tmux", "-L", server, "-f", conf, "new-session", "-d", "-s", "s", "-x",
                    "80", "-y", "25", "-c", d,
                    "exec " + os.path.join(build, "switch", "tarnwick")], check=True)
    pid = int(subprocess.run(["tmux", "-L", server, "display", "-p", "-t", "s",
                              "#{pane_pid}"], capture_output=True, text=True).stdout)
    return pid, modem


# ---- the report ----------------------------------------------------------------------------

def main():
    builds = []
    for arg in sys.argv[1:]:
        label, _, path = arg.rpartition("=")
        builds.append((label or os.path.basename(os.path.dirname(os.path.abspath(path))),
                       os.path.abspath(path)))
    if not builds:
        sys.exit(__doc__)
    run = Run()
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    try:
        report(run, builds)
    finally:
        run.cleanup()


def median(values):
    values = sorted(values)
    return values[len(values) // 2]


def report(run, builds):
    print(f"Relays, {MIB} MiB each way, random data, {RUNS} runs (KiB/s; CPU ms per MiB of each "
          "process)")
    makers = []
    for label, build in builds:
        makers.append((f"Tarnwick {label}", lambda args, n, b=build, l=label:
                       Chain(run, b, f"chain-{l}-{n}-{time.monotonic_ns()}", args)))
    if shutil.which("ssh"):
        for label, build in builds:
            makers.append((f"Tarnwick {label} SSH", lambda args, n, b=build, l=label:
                           SshChain(run, b, f"ssh-{l}-{n}-{time.monotonic_ns()}", args)))
    if shutil.which("socat"):
        makers.append(("socat", lambda args, n: Socat(run, args)))
        makers.append(("socat, the same hops", lambda args, n:
                       SocatHops(run, args, f"hops-{n}-{time.monotonic_ns()}")))
    if shutil.which("ser2net"):
        makers.append(("ser2net", lambda args, n: Ser2net(run, args, n)))
    rows = {name: [] for name, _ in makers}
    for r in range(RUNS):
        for name, make in makers:
            rows[name].append(transfer(run, make))
    cpu_of = {}  # (name, direction): the runs' CPU per MiB, all processes together
    for name, results in rows.items():
        for direction in ("to caller", "to program"):
            for i, result in enumerate(results):
                rate, cpu = result[direction]
                if rate is None:
                    print(f"   {name:<22} {direction:<11} run {i + 1} failed: {cpu}")
                    continue
                total = sum(cpu.values())
                cpu_of.setdefault((name, direction), []).append(total)
                each = " + ".join(f"{n} {ms:.2f}" for n, ms in cpu.items())
                print(f"   {name:<22} {direction:<11} run {i + 1} {rate:>10.0f} KiB/s   CPU/MiB "
                      f"{total:>7.2f} ms ({each})", flush=True)
    for name, results in rows.items():
        if not name.startswith("Tarnwick") or not name.endswith(" SSH"):
            continue
        tcp = rows.get(name[:-len(" SSH")])
        for direction in ("to caller", "to program"):
            done = [r[direction] for r in results if r[direction][0] is not None]
            if len(done) < len(results):
                print(f"   FAIL  {name} {direction}: a run failed")
                continue
            rate = median([rate for rate, _ in done])
            twmodem = median([cpu["twmodem"] for _, cpu in done])
            client = median([cpu["ssh client"] for _, cpu in done])
            beside = ""
            tcp_done = [r[direction] for r in tcp or [] if r[direction][0] is not None]
            if tcp_done:
                beside = (f" beside {median([cpu['twmodem'] for _, cpu in tcp_done]):.1f}"
                          " for a TCP caller")
            print(f"   {'PASS' if rate >= 20 * 1024 else 'FAIL'}  {name} {direction}: "
                  f"{rate / 1024:.1f} MiB/s (at least 20); twmodem {twmodem:.1f} ms/MiB"
                  f"{beside}; the caller's ssh client {client:.1f} ms/MiB")
    for name, results in rows.items():
        if not name.startswith("Tarnwick") or name.endswith(" SSH"):
            continue
        for direction in ("to caller", "to program"):
            ours = cpu_of.get((name, direction))
            peer = cpu_of.get(("socat, the same hops", direction))
            if not ours or len(ours) < len(results):
                print(f"   FAIL  {name} {direction}: a run failed (every byte intact in each)")
                continue
            if not peer:
                print(f"         {name} {direction}: median {median(ours):.2f} ms/MiB (no socat)")
                continue
            ok = median(ours) < median(peer)
            print(f"   {'PASS' if ok else 'FAIL'}  {name} {direction}: median CPU/MiB "
                  f"{median(ours):.2f} ms, socat the same hops {median(peer):.2f} ms "
                  f"({median(ours) / median(peer):.2f} x; below 1), every byte intact")
    print()
    if os.environ.get("BENCH_RELAYS_ONLY"):
        return

    print(f"twline idle in a call: wake-ups in {IDLE_CALL_S:.0f} s")
    for label, build in builds:
        woke = idle_call(run, build, label)
        print(f"   {'PASS' if woke == 0 else 'FAIL'}  Tarnwick {label}, over RFC 2217: {woke} (0)")
        woke = idle_call_on_a_pty(run, build, label)
        print(f"   {'PASS' if woke == 0 else 'FAIL'}  Tarnwick {label}, on a pseudo-terminal's "
              f"slave (a tty without modem lines): {woke} (0)")
    print()

    print(f"Idle headless switch, no event set, beside mgetty -r on a pseudo-terminal: "
          f"wake-ups in {HEADLESS_S:.0f} s; the Default saver on a terminal with the clock "
          f"off: wake-ups in {SCREEN_S:.0f} s (all side by side)")
    watched = {}
    for label, build in builds:
        switch, _ = headless(run, build, label)
        watched[f"headless switch, {label}"] = (switch.pid, 3 * HEADLESS_S / 180)
    if shutil.which("mgetty"):
        watched["mgetty -r"] = (mgetty(run).pid, None)
    screens = {}
    for label, build in builds:
        pid, _ = screen(run, build, label)
        screens[f"Default saver on a terminal, {label}"] = (pid, 6 * SCREEN_S / 60)
    time.sleep(3)  # start-up done
    pids = [p for p, _ in watched.values()] + [p for p, _ in screens.values()]
    w0 = {p: wakeups(p) for p in pids}
    time.sleep(SCREEN_S)
    w_screen = {p: wakeups(p) - w0[p] for p in pids}
    time.sleep(max(0.0, HEADLESS_S - SCREEN_S))
    w_headless = {p: wakeups(p) - w0[p] for p in pids}
    for name, (pid, limit) in watched.items():
        verdict = "    " if limit is None else ("PASS" if w_headless[pid] <= limit else "FAIL")
        bound = "" if limit is None else f" (at most {limit:.0f})"
        gone = "" if alive(pid) else " (ended during the window!)"
        print(f"   {verdict}  {name}: {w_headless[pid]}{bound}{gone}")
    for name, (pid, limit) in screens.items():
        verdict = "PASS" if w_screen[pid] <= limit else "FAIL"
        print(f"   {verdict}  {name}: {w_screen[pid]} (at most {limit:.0f})")


if __name__ == "__main__":
    main()
