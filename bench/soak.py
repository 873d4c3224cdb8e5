#!/usr/bin/env python3
"""The chaos soak: several nodes behind one twmodem hunt group, callers who behave like
people, and faults at random, for a bounded time; then a table of what happened.

The model. Each node is a directory with its TARNWICK.CFG, the operator's loop script
(examples/tarnwick-loop.sh) running headless in it and the demo BBS behind it, the way the
systemd unit runs a line: a supervisor here starts the loop again RestartSec after it ends
with a failure (Restart=on-failure), and twmodem and ser2net again a second after they die.
Node 1 lives on a small tmpfs (first in the hunt group, so that the full disk meets calls),
node 2 reaches its line through ser2net over TCP (./COM1 an rfc2217:// address; ser2net
passes the line on to twmodem's socket as an RFC 2217 client), any further nodes are plain.
Every node directory is bind-mounted on itself so that a fault can remount it read-only (root
writes into a mode-555 directory, so permissions would not stop it).

Callers dial twmodem's TCP port as telnet does and behave like people: some hang up while
it rings, some at the banner, some in the BBS, most type a line and wait for the goodbye; a
caller who hears nothing for a long while gives up. Faults come one at a time with a gap
between them: kill -9 of twmodem, of ser2net, of a loop and its switch (a twline that has
the call goes on), SIGTERM of a switch, a node directory read-only for a few seconds, the
tmpfs filled. A fault is cleared when its process has been started again by its supervisor
(or the directory is writable, the space back); a node has recovered when twstatus shows it
waiting (or answering the next caller) after that.

Everything the soak starts runs in a session of its own under one temporary directory, so
that Ctrl-C reaches only the soak: its cleanup ends every process whose working directory is
under that directory, unmounts what it mounted and removes the directory, also on SIGINT,
SIGTERM or SIGHUP. It needs root (mounts), ser2net and the built programs. Loopback only.

  soak.py [BUILD_DIR] [--duration S] [--nodes N] [--callers N] [--think S] [--faults N]
          [--calls N] [--fault-kinds LIST] [--gap MIN MAX] [--port N|auto] [--seed N]
          [--restart-sec S] [--daemon-restart-sec S] [--keep DIR] [--verbose]

It prints the table at the end and exits 0 when every target passed, 1 when one failed.
This file sets up, supervises and injects the faults; soak_callers.py are the callers,
soak_procs.py the processes, soak_logs.py reads the logs back, soak_report.py the table.
"""

import argparse
import errno
import json
import os
import random
import re
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import threading
import time

from soak_callers import caller
from soak_procs import (Daemon, all_pids, alive, children, fd_count, free_tcp_port, mono,
                        proc_cwd, proc_exe, read_text, rss_kib)
from soak_report import report

TMPFS_SIZE = "512k"
POLL_S = 0.2           # how often twstatus is asked
HANGING_AFTER_S = 5.0  # a caller silent this long after a fault, not in a BBS, is left hanging
RECOVERY_GIVE_UP_S = 60.0


# ---- nodes ------------------------------------------------------------------------------------

class Node:
    def __init__(self, number, kind, directory, line):
        self.number, self.kind, self.dir, self.line = number, kind, directory, line
        self.name = f"node{number}"
        self.loop = None
        self.state, self.since, self.detail, self.problem = "unknown", 0.0, "", ""
        self.data_calls = 0
        self.waiting_since = None    # monotonic time of the first poll that saw it waiting
        self.polled_at = 0.0         # when twstatus was asked for the state above
        self.changes = []            # (monotonic, state) on every change seen

    def switch_pid(self, soak):
        loop = self.loop.pid if self.loop else None
        if not loop:
            return None
        for p in children(loop):
            if proc_exe(p) == soak.bin["tarnwick"]:
                return p
        return None


# ---- faults -----------------------------------------------------------------------------------

FAULT_KINDS = ["kill -9 twmodem", "kill -9 ser2net", "kill -9 loop+switch", "SIGTERM switch",
               "directory read-only", "disk full"]
FAULT_NAMES = dict(zip(["modem", "ser2net", "loop", "term", "ro", "full"], FAULT_KINDS))


class Fault:
    def __init__(self, number, kind, nodes, t):
        self.number, self.kind, self.nodes, self.t = number, kind, nodes, t
        self.wall = time.time()
        self.cleared = None
        self.clear_at = None          # for the faults the soak takes away itself
        self.daemon = None            # whose start clears it
        self.recovered = {}           # node name -> seconds after cleared, None: not recovered
        self.seen_down = {n.name: False for n in nodes}
        self.note = ""
        self.killed = None            # the switch a SIGTERM went to
        self.done = False
        self.done_at = None


# ---- the soak ---------------------------------------------------------------------------------

class Soak:
    def __init__(self, args):
        self.args = args
        self.seed = args.seed
        build = os.path.abspath(args.build)
        self.bin = {name: os.path.realpath(os.path.join(build, sub)) for name, sub in [
            ("tarnwick", "switch/tarnwick"), ("twmodem", "tools/twmodem"),
            ("twline", "tools/twline"), ("twconfig", "tools/twconfig"),
            ("twstatus", "tools/twstatus"), ("twdemobbs", "examples/demo-bbs/twdemobbs")]}
        for path in self.bin.values():
            if not os.access(path, os.X_OK):
                sys.exit(f"soak: {path} is missing; build first")
        self.loop_script = os.path.realpath(os.path.join(
            os.path.dirname(os.path.abspath(__file__)), "..", "examples", "tarnwick-loop.sh"))
        self.ser2net = shutil.which("ser2net")
        self.lock = threading.Lock()
        self.root = tempfile.mkdtemp(prefix="tarnwick-soak-")
        self.logs = os.path.join(self.root, "logs")
        os.makedirs(self.logs)
        self.timeline = open(os.path.join(self.logs, "soak.log"), "w")
        self.t0 = mono()
        self.mounts = []
        self.nodes = []
        self.calls = []
        self.active = set()
        self.faults = []
        self.stop_new_calls = threading.Event()
        self.stop_calls_now = threading.Event()
        self.stop_polling = threading.Event()
        self.tcp_port = None
        self.modem = self.s2n = None
        self.baseline = {}
        self.leftovers = {}
        self.polls = 0
        self.held = None
        self.kinds = [FAULT_NAMES[k] for k in args.fault_kinds.split(",") if k]

    def note(self, text):
        line = f"{mono() - self.t0:8.2f} {text}"
        with self.lock:
            self.timeline.write(line + "\n")
            self.timeline.flush()
        if self.args.verbose:
            print(line, flush=True)

    def run(self, cmd, **kw):
        return subprocess.run(cmd, capture_output=True, text=True, **kw)

    def mount(self, *argv):
        r = self.run(["mount", *argv])
        if r.returncode != 0:
            raise RuntimeError(f"mount {' '.join(argv)}: {r.stderr.strip()}")

    # ---- setting up ------------------------------------------------------------------------

    def setup(self):
        a = self.args
        kinds = ["tmpfs", "ser2net"] + ["plain"] * max(0, a.nodes - 2)
        if not self.ser2net:
            kinds = ["plain" if k == "ser2net" else k for k in kinds]
            print("soak: ser2net not found; node 2 is plain", flush=True)
        for i, kind in enumerate(kinds[:a.nodes], start=1):
            d = os.path.join(self.root, f"node{i}")
            os.makedirs(d)
            if kind == "tmpfs":
                self.mount("-t", "tmpfs", "-o", f"size={TMPFS_SIZE},mode=755", "tmpfs", d)
                self.mounts.append(d)
            self.mount("--bind", d, d)
            self.mounts.append(d)
            line = os.path.join(self.root, "ser2net-line") if kind == "ser2net" else \
                os.path.join(d, "COM1")
            node = Node(i, kind, d, line)
            r = self.run([self.bin["twconfig"], "--raw", "--set", "BaudRate=5", "--set",
                          "ExitCodeModifier=20", "--set", "SaverIndex=0",
                          os.path.join(d, "TARNWICK.CFG")])
            if r.returncode != 0:
                raise RuntimeError(f"twconfig: {r.stderr.strip()}")
            self.nodes.append(node)

        argv = [self.bin["twmodem"], "-r", "57600"]
        if a.port == "auto":
            self.port_file = os.path.join(self.root, "modem.port")
            argv += ["-t", "auto", "--port-file", self.port_file]
        else:
            self.port_file = None
            self.tcp_port = int(a.port) if a.port else free_tcp_port()
            argv += ["-t", str(self.tcp_port)]
        for n in self.nodes:
            argv += ["-l", n.line]
        def forget_port():   # a restarted twmodem may be given another port
            if self.port_file and os.path.exists(self.port_file):
                os.unlink(self.port_file)
                self.tcp_port = None
        self.modem = Daemon(self, "twmodem", argv, self.root,
                            os.path.join(self.logs, "modem.log"), a.daemon_restart_sec, "always",
                            stdout_null=True, before_start=forget_port)
        self.modem.start()
        self.wait_modem_port()
        ser = [n for n in self.nodes if n.kind == "ser2net"]
        if ser:
            port = free_tcp_port()
            conf = os.path.join(self.root, "ser2net.yaml")
            with open(conf, "w") as f:
                f.write("connection: &node2\n"
                        f"    accepter: telnet(rfc2217),tcp,127.0.0.1,{port}\n"
                        f"    connector: telnet(rfc2217),unix,{ser[0].line}\n")
            with open(os.path.join(ser[0].dir, "COM1"), "w") as f:
                f.write(f"rfc2217://127.0.0.1:{port}\n")
            self.s2n = Daemon(self, "ser2net", [self.ser2net, "-n", "-c", conf], self.root,
                              os.path.join(self.logs, "ser2net.log"), a.daemon_restart_sec,
                              "always")
            self.s2n.start()
            self.wait_for(lambda: self.listening(port), 5, "ser2net does not listen")
        env = dict(os.environ, TARNWICK=self.bin["tarnwick"], TWCONFIG=self.bin["twconfig"],
                   TWLINE=self.bin["twline"], BBS=self.bin["twdemobbs"])
        for n in self.nodes:
            n.loop = Daemon(self, f"{n.name} loop", ["sh", self.loop_script], n.dir,
                            os.path.join(self.logs, f"{n.name}.loop.out"), a.restart_sec,
                            "on-failure", env=env)
            n.loop.start()
        threading.Thread(target=self.poller, daemon=True).start()
        self.wait_for(lambda: all(n.state == "waiting" for n in self.nodes), 30,
                      "not every node came up waiting")
        time.sleep(1.0)
        self.baseline = self.sample_daemons()

    def port_in_file(self):
        text = read_text(self.port_file).strip()
        return int(text) if text.isdigit() else None

    def wait_modem_port(self):
        try:
            if self.port_file:
                self.wait_for(lambda: self.port_in_file() is not None, 5,
                              "twmodem wrote no port file")
                self.tcp_port = self.port_in_file()
            self.wait_for(lambda: self.listening(self.tcp_port), 5, "twmodem does not listen")
        except RuntimeError as e:
            said = read_text(os.path.join(self.logs, "modem.log")).strip().splitlines()
            errors = [line for line in said if line.startswith("twmodem:")]
            raise RuntimeError(f"{e}; it said: {(errors or said or [''])[-1]}") from None

    def listening(self, port):
        """From the kernel's table, not by connecting: a connection would be a caller."""
        for line in read_text("/proc/net/tcp").splitlines()[1:]:
            f = line.split()
            if f[3] == "0A" and int(f[1].split(":")[1], 16) == port:
                return True
        return False

    def wait_for(self, cond, seconds, why):
        end = mono() + seconds
        while mono() < end:
            if cond():
                return
            self.tend()
            time.sleep(0.05)
        raise RuntimeError(why)

    # ---- watching --------------------------------------------------------------------------

    def poller(self):
        cmd = [self.bin["twstatus"], "--json"] + [n.dir for n in self.nodes]
        while not self.stop_polling.is_set():
            asked = mono()
            try:
                out = subprocess.run(cmd, capture_output=True, text=True, timeout=3).stdout
                rows = json.loads(out)
            except (subprocess.TimeoutExpired, ValueError):
                rows = []
            now = mono()
            for n, row in zip(self.nodes, rows):
                state = row.get("state", "unknown")
                try:
                    since = time.mktime(time.strptime(row.get("since", ""), "%Y-%m-%d %H:%M:%S"))
                except ValueError:
                    since = 0.0
                with self.lock:
                    if state != n.state:
                        n.changes.append((now, state))
                    n.waiting_since = (n.waiting_since or now) if state == "waiting" else None
                    n.state, n.since, n.polled_at = state, since, asked
                    n.detail, n.problem = row.get("detail", ""), row.get("problem", "")
                    n.data_calls = row.get("data_calls", 0)
                    self.polls += 1
                    for f in self.faults:
                        if not f.done and n in f.nodes and state != "waiting":
                            f.seen_down[n.name] = True
            self.stop_polling.wait(POLL_S)

    def eligible(self, t):
        """At least one node has been waiting a second or more, and not so few that the callers
        who dialled just before may have taken them all."""
        with self.lock:
            ready = sum(1 for n in self.nodes
                        if n.state == "waiting" and n.waiting_since is not None
                        and n.waiting_since <= t - 1.0)
            recent = sum(1 for c in self.calls
                         if c.connected_at is not None and t - 1.5 < c.connected_at < t)
        return ready > recent

    # ---- faults ----------------------------------------------------------------------------

    def applicable(self, kind):
        if kind == "kill -9 twmodem":
            return [self.nodes] if self.modem.pid else []
        if kind == "kill -9 ser2net":
            return [[n] for n in self.nodes if n.kind == "ser2net"] if self.s2n and \
                self.s2n.pid else []
        if kind == "kill -9 loop+switch":
            return [[n] for n in self.nodes if n.loop.pid]
        if kind == "SIGTERM switch":
            return [[n] for n in self.nodes if n.switch_pid(self)]
        if kind == "directory read-only":
            return [[n] for n in self.nodes]
        if kind == "disk full":
            return [[n] for n in self.nodes if n.kind == "tmpfs"]
        return []

    def inject(self, rng, bag):
        """The next fault; None when none applies now, "later" when the one drawn waits for
        its moment."""
        for _ in range(len(self.kinds) * 2):
            if not bag:
                bag.extend(rng.sample(self.kinds, len(self.kinds)))
            kind = bag[-1]
            choices = self.applicable(kind)
            # A directory's fault shows only when the switch writes there, on its next call: a
            # node that waits now takes the next caller that reaches it. The tmpfs node is
            # waited for, up to half a minute.
            if kind in ("directory read-only", "disk full"):
                waiting = [c for c in choices if c[0].state == "waiting"]
                self.held = self.held or mono()
                if not waiting and mono() - self.held < 30:
                    return "later"
                choices = waiting or choices
            self.held = None
            bag.pop()
            if not choices:
                continue
            # The window between CONNECT and the switch's exit is where a killed switch leaves
            # its caller behind: aim there half the time.
            answering = [c for c in choices if len(c) == 1 and c[0].state == "answering"]
            if kind in ("kill -9 loop+switch", "SIGTERM switch") and answering and \
                    rng.random() < 0.5:
                choices = answering
            nodes = rng.choice(choices)
            f = Fault(len(self.faults) + 1, kind, nodes, mono())
            self.apply(f, rng)
            with self.lock:
                self.faults.append(f)
            self.note(f"fault {f.number}: {kind} on {', '.join(n.name for n in nodes)} {f.note}")
            return f
        return None

    def apply(self, f, rng):
        n = f.nodes[0]
        if f.kind == "kill -9 twmodem":
            f.daemon = self.modem
            os.kill(self.modem.pid, signal.SIGKILL)
        elif f.kind == "kill -9 ser2net":
            f.daemon = self.s2n
            os.kill(self.s2n.pid, signal.SIGKILL)
        elif f.kind == "kill -9 loop+switch":
            f.daemon = n.loop
            switch = n.switch_pid(self)
            others = [p for p in children(n.loop.pid) if p != switch]
            os.kill(n.loop.pid, signal.SIGKILL)
            if switch:
                os.kill(switch, signal.SIGKILL)
                f.note = f"(the switch, {n.state})"
            else:
                f.note = "(no switch: " + (", ".join(os.path.basename(proc_exe(p))
                                                     for p in others) or "nothing") + " left)"
        elif f.kind == "SIGTERM switch":
            f.daemon = n.loop   # if the loop ends too; else the loop's next switch clears it
            f.note = f"({n.state})"
            f.killed = n.switch_pid(self)
            os.kill(f.killed, signal.SIGTERM)
        elif f.kind == "directory read-only":
            self.mount("-o", "remount,bind,ro", n.dir)
            f.clear_at = f.t + rng.uniform(4.0, 12.0)
            f.note = f"for {f.clear_at - f.t:.1f} s"
        elif f.kind == "disk full":
            self.fill(n.dir)
            f.clear_at = f.t + rng.uniform(4.0, 12.0)
            f.note = f"for {f.clear_at - f.t:.1f} s"

    def fill(self, d):
        """Takes every page left on the tmpfs. While the disk is full this runs again and again,
        as a runaway writer would, so a page another file frees (the switch deletes
        TARNWICK.NFO at its start) is gone again before the switch needs it back."""
        path = os.path.join(d, "zz-filler.tmp")
        with open(path, "ab", buffering=0) as f:
            for size in (65536, 4096, 512, 64, 1):
                try:
                    while True:
                        f.write(b"\0" * size)
                except OSError as e:
                    if e.errno != errno.ENOSPC:
                        raise

    def clear(self, f):
        n = f.nodes[0]
        if f.kind == "directory read-only":
            self.mount("-o", "remount,bind,rw", n.dir)
        elif f.kind == "disk full":
            os.unlink(os.path.join(n.dir, "zz-filler.tmp"))
        f.cleared = mono()
        self.note(f"fault {f.number}: cleared")

    def tend_fault(self, f, now):
        """Moves the fault on; true when it is over (every node recovered or given up)."""
        if f.kind == "disk full" and f.cleared is None:
            self.fill(f.nodes[0].dir)
        if f.clear_at is not None:
            if f.cleared is None and now >= f.clear_at:
                self.clear(f)
        elif f.daemon is not None:
            starts = [t for t in f.daemon.starts if t > f.t]
            if starts:
                f.cleared = starts[-1]   # the last start before every node is back
            elif f.kind == "SIGTERM switch" and f.nodes[0].switch_pid(self) not in (None,
                                                                                   f.killed):
                f.cleared = now          # the loop started the next switch by itself
            elif f.daemon.down_for_good() or now - f.t > RECOVERY_GIVE_UP_S:
                f.cleared = f.t
                f.note += " (not started again)"
        if f.cleared is None:
            return False
        with self.lock:
            for n in f.nodes:
                if n.name in f.recovered:
                    continue
                # A state asked for after the fault had time to show, and after it cleared.
                fresh = n.polled_at >= max(f.cleared, f.t + 0.5)
                up = n.state in ("waiting", "answering") and (
                    n.since >= int(f.wall) or (n.state == "waiting" and not f.seen_down[n.name]))
                if up and fresh:
                    f.recovered[n.name] = max(0.0, n.polled_at - f.cleared)
        if len(f.recovered) == len(f.nodes):
            return True
        left = [n for n in f.nodes if n.name not in f.recovered]
        if now - f.cleared > RECOVERY_GIVE_UP_S or all(n.loop.down_for_good() for n in left):
            for n in f.nodes:
                f.recovered.setdefault(n.name, None)
            return True
        return False

    def revive(self):
        """A loop that Restart=on-failure left down is started again, so the soak goes on."""
        for n in self.nodes:
            if n.loop.down_for_good():
                self.note(f"{n.name}: down for good; the soak starts its loop again")
                n.loop.start()

    def check_hanging(self, now):
        """A caller who has heard nothing for 5 s since a fault began, ringing or after the
        banner (not in the BBS, where the silence is the caller's own), while the fault lasts or
        within 5 s of its end. Whether its line was one the fault hit is settled at the end,
        from twmodem's log."""
        with self.lock:
            active = [c for c in self.active if c.open and c.phase in ("ringing", "banner")]
            faults = [f for f in self.faults
                      if f.done_at is None or now - f.done_at <= HANGING_AFTER_S]
        for c in active:
            for f in faults:
                if f not in c.silent_after and now - max(c.last_rx, f.t) >= HANGING_AFTER_S:
                    c.silent_after.append(f)
                    self.note(f"call {c.number} silent 5 s since fault {f.number} ({c.phase})")

    def tend(self):
        now = mono()
        for d in [self.modem, self.s2n] + [n.loop for n in self.nodes]:
            if d:
                d.tend(now)
        if self.port_file and self.tcp_port is None:
            self.tcp_port = self.port_in_file()

    # ---- the run ---------------------------------------------------------------------------

    def soak(self):
        a = self.args
        rng = random.Random(self.seed)
        callers = [threading.Thread(target=caller, args=(self, i), daemon=True)
                   for i in range(a.callers)]
        for t in callers:
            t.start()
        start = mono()
        end = start + a.duration
        next_fault = start + rng.uniform(*a.gap) / 2
        bag, fault = [], None
        while True:
            now = mono()
            self.tend()
            self.check_hanging(now)
            if fault is not None and self.tend_fault(fault, now):
                fault.done, fault.done_at = True, now
                self.note(f"fault {fault.number}: over; recovery {fault.recovered}")
                fault = None
                self.revive()
                next_fault = now + rng.uniform(*a.gap)
            if fault is None:
                if now >= end or self.stop_new_calls.is_set():   # the time, or the calls, are up
                    break
                if now >= next_fault and (not a.faults or len(self.faults) < a.faults) and \
                        now < end - 10:
                    fault = self.inject(rng, bag)
                    if fault == "later":
                        fault, next_fault = None, now + 0.2
                    elif fault is None:
                        next_fault = now + rng.uniform(*a.gap)
            time.sleep(0.05)
        # The last callers finish their calls; none starts a new one.
        self.stop_new_calls.set()
        deadline = mono() + 40
        while any(t.is_alive() for t in callers) and mono() < deadline:
            self.tend()
            self.check_hanging(mono())
            time.sleep(0.1)
        self.stop_calls_now.set()
        for t in callers:
            t.join(timeout=2)
        # Every node has a few seconds to be back waiting before the leftovers are counted.
        deadline = mono() + 20
        while mono() < deadline and not all(n.state == "waiting" for n in self.nodes):
            self.tend()
            time.sleep(0.1)
        time.sleep(2)
        self.tend()
        self.count_leftovers()

    def sample_daemons(self):
        out = {}
        for name, d in (("twmodem", self.modem), ("ser2net", self.s2n)):
            if d and d.pid:
                out[name] = (fd_count(d.pid), rss_kib(d.pid), len(d.starts))
        switches = [n.switch_pid(self) for n in self.nodes]
        sw = [(fd_count(p), rss_kib(p)) for p in switches if p]
        if sw:
            out["switch"] = (max(f for f, _ in sw), max(r for _, r in sw), len(sw))
        return out

    def count_leftovers(self):
        """What is running that should not be, with every caller gone: per node one loop and one
        switch; no twline, no BBS, no second switch."""
        self.end_sample = self.sample_daemons()
        stray = []
        for n in self.nodes:
            for p in all_pids():
                cwd = proc_cwd(p)
                if cwd != n.dir:
                    continue
                exe = proc_exe(p)
                if p == n.loop.pid or p == n.switch_pid(self):
                    continue
                if exe in (self.bin["twline"], self.bin["twdemobbs"], self.bin["tarnwick"]):
                    stray.append(f"{n.name}: {os.path.basename(exe)} (pid {p})")
                elif exe.endswith("/sh") or exe.endswith("/dash") or exe.endswith("/bash"):
                    stray.append(f"{n.name}: a second shell (pid {p})")
        self.leftovers["running"] = stray
        extra = []
        for n in self.nodes:
            for name in sorted(os.listdir(n.dir)):
                up = name.upper()
                if up in ("TARNWICK.CFG", "TARNWICK.DAT", "TARNWICK.STA", "TARNWICK.NFO",
                          "COM1") or re.fullmatch(r"\d{6}\.TWK", up):
                    continue
                extra.append(f"{n.name}/{name}")
        self.leftovers["files"] = extra
        locks = sorted(set(os.listdir("/var/lock")) - self.locks_before) \
            if os.path.isdir("/var/lock") else []
        self.leftovers["locks"] = locks

    def shutdown(self):
        """Stops everything in order: no restarts, the switches and twlines by SIGTERM, the loops,
        ser2net, twmodem; whatever is left under the directory afterwards is killed and
        counted."""
        self.stop_new_calls.set()
        self.stop_calls_now.set()
        daemons = [n.loop for n in self.nodes if n.loop] + [self.s2n, self.modem]
        for d in daemons:
            if d:
                d.stopped = True
        for n in self.nodes:
            for p in self.ours():
                if proc_cwd(p) == n.dir and proc_exe(p) in (self.bin["tarnwick"],
                                                            self.bin["twline"]):
                    try:
                        os.kill(p, signal.SIGTERM)
                    except ProcessLookupError:
                        pass
        end = mono() + 5
        while mono() < end and any(n.loop and n.loop.pid for n in self.nodes):
            time.sleep(0.05)
        for d in daemons:
            if d:
                d.signal(signal.SIGTERM)
        end = mono() + 5
        while mono() < end and any(d and d.pid for d in daemons):
            time.sleep(0.05)
        self.stop_polling.set()
        left = []
        for _ in range(3):
            pids = self.ours()
            if not pids:
                break
            for p in pids:
                left.append(f"{os.path.basename(proc_exe(p)) or p} (pid {p}, in "
                            f"{os.path.relpath(proc_cwd(p), self.root)})")
                try:
                    os.kill(p, signal.SIGKILL)
                except ProcessLookupError:
                    pass
            time.sleep(0.2)
        self.leftovers["after stop"] = sorted(set(left))
        for d in daemons:
            if d and d.proc:
                try:
                    d.proc.wait(timeout=2)
                except subprocess.TimeoutExpired:
                    pass

    def ours(self):
        me = os.getpid()
        return [p for p in all_pids() if p != me and
                (proc_cwd(p) + "/").startswith(self.root + "/") and alive(p)]

    def cleanup(self):
        for p in self.ours():
            try:
                os.kill(p, signal.SIGKILL)
            except ProcessLookupError:
                pass
        if self.args.keep:
            def sockets(d, names):
                return [x for x in names if stat.S_ISSOCK(os.lstat(os.path.join(d, x)).st_mode)]
            try:
                shutil.copytree(self.root, self.args.keep, dirs_exist_ok=True, symlinks=True,
                                ignore=sockets)
            except (OSError, shutil.Error) as e:
                print(f"soak: keeping the files: {e}", file=sys.stderr)
        for d in reversed(self.mounts):
            subprocess.run(["umount", "-l", d], capture_output=True)
        self.mounts = []
        shutil.rmtree(self.root, ignore_errors=True)

    def keep_nodes(self):
        """The nodes' files, read before their mounts go."""
        self.files = {}
        for n in self.nodes:
            logs = {}
            for name in sorted(os.listdir(n.dir)):
                if re.fullmatch(r"\d{6}\.TWK", name.upper()):
                    with open(os.path.join(n.dir, name), "rb") as f:
                        logs[name] = f.read()
            self.files[n.name] = logs
        r = self.run([self.bin["twstatus"], "--json"] + [n.dir for n in self.nodes])
        try:
            self.final_status = {n.name: row for n, row in zip(self.nodes, json.loads(r.stdout))}
        except ValueError:
            self.final_status = {}
        self.final_status_code = r.returncode
        self.final_status_err = r.stderr.strip()


# ---- main -------------------------------------------------------------------------------------

def parse_args():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description="The chaos soak (see the top of this file).")
    ap.add_argument("build", nargs="?", default=os.path.join(here, "..", "build"),
                    help="the build directory (default: build beside bench/)")
    ap.add_argument("--duration", type=float, default=240, help="seconds of calls and faults")
    ap.add_argument("--nodes", type=int, default=4)
    ap.add_argument("--callers", type=int, default=None, help="callers at once (default: nodes)")
    ap.add_argument("--think", type=float, default=4.0,
                    help="mean seconds between a caller's calls")
    ap.add_argument("--faults", type=int, default=0, help="at most this many faults (0: no limit)")
    ap.add_argument("--calls", type=int, default=0, help="at most this many calls (0: no limit)")
    ap.add_argument("--fault-kinds", default=",".join(FAULT_NAMES), metavar="LIST",
                    help="the faults to choose from: " + ", ".join(
                        f"{k} ({v})" for k, v in FAULT_NAMES.items()) + " (default: all)")
    ap.add_argument("--gap", type=float, nargs=2, default=(10.0, 25.0), metavar=("MIN", "MAX"),
                    help="seconds between a fault's end and the next")
    ap.add_argument("--port", default="", help="twmodem's TCP port: a number, or auto "
                    "(twmodem -t auto --port-file); default: a free port picked here")
    ap.add_argument("--restart-sec", type=float, default=2.0,
                    help="the supervisor's pause before starting a failed loop again (the unit's "
                    "RestartSec)")
    ap.add_argument("--daemon-restart-sec", type=float, default=1.0,
                    help="its pause before starting twmodem or ser2net again")
    ap.add_argument("--seed", type=int, default=None)
    ap.add_argument("--keep", metavar="DIR", help="copy the soak's files and logs to DIR")
    ap.add_argument("--verbose", action="store_true", help="print the timeline as it happens")
    a = ap.parse_args()
    a.callers = a.callers if a.callers is not None else a.nodes
    a.seed = a.seed if a.seed is not None else random.randrange(1 << 20)
    if a.nodes < 1 or a.callers < 0 or a.duration <= 0:
        ap.error("--nodes at least 1, --callers at least 0, --duration above 0")
    unknown = [k for k in a.fault_kinds.split(",") if k and k not in FAULT_NAMES]
    if unknown:
        ap.error(f"--fault-kinds: unknown {', '.join(unknown)}")
    return a


def main():
    args = parse_args()
    if os.geteuid() != 0:
        sys.exit("soak: needs root (it mounts a tmpfs and remounts node directories read-only)")
    soak = Soak(args)
    soak.locks_before = set(os.listdir("/var/lock")) if os.path.isdir("/var/lock") else set()
    stopping = []

    def on_signal(signum, _frame):
        if not stopping:
            stopping.append(signum)
            raise KeyboardInterrupt

    for s in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        signal.signal(s, on_signal)
    table = None
    try:
        print(f"soak: {args.nodes} nodes for {args.duration:.0f} s in {soak.root} "
              f"(seed {soak.seed})", flush=True)
        soak.setup()
        soak.soak()
        soak.shutdown()
        soak.keep_nodes()
        table = report(soak)
    except KeyboardInterrupt:
        print("soak: interrupted; cleaning up", file=sys.stderr)
    except RuntimeError as e:
        print(f"soak: {e}", file=sys.stderr)
    finally:
        for s in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            signal.signal(s, signal.SIG_IGN)
        soak.stop_new_calls.set()
        soak.stop_calls_now.set()
        soak.stop_polling.set()
        soak.cleanup()
    if table:
        print(table)
        return 0 if "FAIL" not in table else 1
    return 2 if not stopping else 128 + stopping[0]


if __name__ == "__main__":
    sys.exit(main())
