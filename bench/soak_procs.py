"""The soak's processes: what /proc says about one, and a supervised program that is
started again when it ends, as systemd's Restart= does."""

import os
import socket
import subprocess
import time


def mono():
    return time.monotonic()


# ---- processes --------------------------------------------------------------------------------

def read_text(path):
    try:
        with open(path, errors="replace") as f:
            return f.read()
    except OSError:
        return ""


def proc_exe(pid):
    try:
        return os.readlink(f"/proc/{pid}/exe").removesuffix(" (deleted)")
    except OSError:
        return ""


def proc_cwd(pid):
    try:
        return os.readlink(f"/proc/{pid}/cwd")
    except OSError:
        return ""


def proc_ppid(pid):
    fields = read_text(f"/proc/{pid}/stat")
    return int(fields.rsplit(")", 1)[1].split()[1]) if ")" in fields else 0


def all_pids():
    return [int(p) for p in os.listdir("/proc") if p.isdigit()]


def children(pid):
    return [p for p in all_pids() if proc_ppid(p) == pid]


def fd_count(pid):
    try:
        return len(os.listdir(f"/proc/{pid}/fd"))
    except OSError:
        return None


def rss_kib(pid):
    for line in read_text(f"/proc/{pid}/status").splitlines():
        if line.startswith("VmRSS:"):
            return int(line.split()[1])
    return None


def alive(pid):
    return pid is not None and os.path.exists(f"/proc/{pid}") and \
        "State:\tZ" not in read_text(f"/proc/{pid}/status")


def free_tcp_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Daemon:
    """One supervised program, in a session of its own, its output appended to a file.
    always: started again `delay` s after it ends; on-failure: only after a non-zero end."""

    def __init__(self, soak, name, argv, cwd, out, delay, policy, env=None, stdout_null=False,
                 before_start=None):
        self.soak, self.name, self.argv, self.cwd, self.out = soak, name, argv, cwd, out
        self.before_start = before_start
        self.delay, self.policy, self.env, self.stdout_null = delay, policy, env, stdout_null
        self.proc = None
        self.starts = []        # monotonic times of every start
        self.ends = []          # (time, exit status)
        self.restart_at = None
        self.stopped = False    # by the soak, for good

    @property
    def pid(self):
        return self.proc.pid if self.proc and self.proc.poll() is None else None

    def start(self):
        if self.before_start:
            self.before_start()
        with open(self.out, "ab") as log:
            self.proc = subprocess.Popen(
                self.argv, cwd=self.cwd, env=self.env, stdin=subprocess.DEVNULL,
                stdout=subprocess.DEVNULL if self.stdout_null else log, stderr=log,
                start_new_session=True)
        self.starts.append(mono())
        self.restart_at = None
        self.soak.note(f"{self.name}: started (pid {self.proc.pid})")

    def tend(self, now):
        if self.stopped:
            return
        if self.proc and self.restart_at is None:
            code = self.proc.poll()
            if code is None:
                return
            self.ends.append((now, code))
            if self.policy == "always" or code != 0:
                self.restart_at = now + self.delay
                self.soak.note(f"{self.name}: ended with {code}; again in {self.delay:g} s")
            else:
                self.restart_at = float("inf")
                self.soak.note(f"{self.name}: ended with 0; Restart=on-failure leaves it down")
        if self.restart_at is not None and now >= self.restart_at:
            self.start()

    def down_for_good(self):
        return self.restart_at == float("inf")

    def signal(self, sig):
        if self.pid:
            try:
                os.kill(self.pid, sig)
            except ProcessLookupError:
                pass
