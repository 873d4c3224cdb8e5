#!/usr/bin/env python3
"""A headless switch's idle: wake-ups with nothing due, an event at its minute, and an event
after the wall clock was set forward past its minute.

  idle_wake_bench.py [--seconds S] [--step-clock] [--baseline BUILD_DIR] [--rings N]
                     [--only 1,2,3] BUILD_DIR

1. A headless switch (no terminal) on a twmodem line with no event set, watched for S seconds
   (default 600) once it is at rest (no wake-up for 3 s, however long a loaded machine makes
   its start): its voluntary context switches (every thread, from /proc/PID/task/*/status,
   each look that saw one listed with the thread and the system call it slept in), then as
   long again under `strace -c -f` for its system calls.
   The target is none of either (the attach of strace itself interrupts the one rest under
   way: strace counts that restarted call, which is left out).
   Then its PSS (/proc/PID/smaps_rollup), run alone, beside that of mgetty -r on a pseudo-
   terminal (installed with apt-get when missing and this may; else the figure alone): at
   most twice mgetty's.
2. An event at the next minute (or the one after, when the next is too near): the switch
   leaves for it in that minute's first second.
3. RING to the first byte of the answer, a headless switch settled on its line (its quiet
   second past), N calls (default 30), beside as many with --baseline's build, the two taking
   turns call by call so that a change in the machine's load falls on both: the median beyond
   the answer string's pacing no more than the baseline's and 1 ms at most.
4. With --step-clock: the wall clock of this machine is stepped forward past an event's
   minute while the switch rests for it, and stepped back by as much right after the event
   ran. Linux keeps one CLOCK_REALTIME for every time namespace (`unshare --time` moves only
   the monotonic and boot clocks) and faketime's clock is no real clock set (the kernel's
   timers never hear of it), so this section steps the machine's own clock, by a few
   seconds; it needs CAP_SYS_TIME and is left out unless asked for.
"""

import argparse
import datetime
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bench  # noqa: E402  (the shared helpers: Bench, wait_until, wakeups)

STEP_S = 3.0  # how far the clock is stepped forward: past the event's minute by 2 s
QUIET_S = 3.0  # no wake-up for this long: the switch is at rest
RINGS = 30


def pss_kib(pid):
    with open(f"/proc/{pid}/smaps_rollup") as f:
        for line in f:
            if line.startswith("Pss:"):
                return int(line.split()[1])
    return 0


def mgetty_pss(b):
    """PSS of mgetty -r on a pseudo-terminal held here, or None without mgetty."""
    if not shutil.which("mgetty"):
        subprocess.run(["apt-get", "install", "-y", "-q", "mgetty"], stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
    if not shutil.which("mgetty"):
        return None
    master, slave = os.openpty()
    name = os.ttyname(slave)
    os.close(slave)
    p = subprocess.Popen(["mgetty", "-r", "-s", "38400", name[len("/dev/"):]],
                         stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                         stderr=subprocess.DEVNULL, start_new_session=True)
    b.procs.append(p)
    try:
        time.sleep(2)
        return pss_kib(p.pid)
    finally:
        p.terminate()
        p.wait()
        os.close(master)


def event_setting(n, when):
    return f"Event{n}=XXXXXXX,{when.hour:02d},{when.minute:02d}"


def next_minute(lead_s):
    """The first whole minute at least lead_s seconds away."""
    t = datetime.datetime.now() + datetime.timedelta(seconds=lead_s)
    return (t + datetime.timedelta(minutes=1)).replace(second=0, microsecond=0)


def thread_wakeups(pid):
    """{thread id: (voluntary context switches, its name, the system call it sleeps in)}."""
    out = {}
    for t in bench.tasks(pid):
        try:
            with open(f"/proc/{pid}/task/{t}/status") as f:
                status = f.read()
            with open(f"/proc/{pid}/task/{t}/syscall") as f:
                call = f.read().split()
        except (FileNotFoundError, ProcessLookupError, PermissionError):
            continue
        count = int(status.split("voluntary_ctxt_switches:")[1].split()[0])
        name = status.split("Name:")[1].split()[0]
        out[t] = (count, name, " ".join(call[:5]))
    return out


def settle(pid, deadline_s=60.0):
    """Seconds from now until no thread of pid has woken for QUIET_S (its start-up done and
    its quiet second past, however slow a loaded machine makes them)."""
    t0 = last_change = time.monotonic()
    last = bench.wakeups(pid)
    while time.monotonic() - last_change < QUIET_S:
        if time.monotonic() - t0 > deadline_s:
            sys.exit(f"idle bench: the switch did not come to rest in {deadline_s:.0f} s")
        time.sleep(0.1)
        now = bench.wakeups(pid)
        if now != last:
            last, last_change = now, time.monotonic()
    return last_change - t0


def watch_wakeups(pid, seconds):
    """Wake-ups of every thread of pid over seconds, and a line for each look that saw some:
    the time, the thread, and the system call (number and first arguments, from
    /proc/PID/task/TID/syscall) it slept in before and after, to tell what woke it."""
    before = thread_wakeups(pid)
    first = {t: v[0] for t, v in before.items()}
    lines = []
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        time.sleep(min(0.2, max(0.0, end - time.monotonic())))
        now = thread_wakeups(pid)
        for t, (count, name, call) in now.items():
            was = before.get(t, (0, name, ""))
            if count != was[0]:
                lines.append(f"{time.strftime('%H:%M:%S')} thread {t} ({name}) +{count - was[0]}: "
                             f"slept in [{was[2]}], now in [{call}]")
        before = now
    total = sum(v[0] - first.get(t, 0) for t, v in before.items())
    return total, lines


def syscalls_under_strace(pid, seconds, out):
    """System calls of every thread of pid over seconds, by strace -c; {name: count}."""
    p = subprocess.Popen(["strace", "-c", "-f", "-q", "-o", out, "-p", str(pid)],
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(seconds)
    p.send_signal(2)
    p.wait(timeout=30)
    calls = {}
    with open(out) as f:
        for line in f:
            m = re.match(r"\s*[\d.]+\s+[\d.]+\s+\d+\s+(\d+)\s+(?:\d+\s+)?(\w+)\s*$", line)
            if m and m.group(2) != "total":
                calls[m.group(2)] = int(m.group(1))
    return calls


def idle(b, seconds):
    print(f"1. Headless switch, no event, nothing due: {seconds:.0f} s of context switches, then "
          f"{seconds:.0f} s of system calls under strace")
    d = b.new_dir("idle", "SaverIndex=0")
    b.modem(d)
    p = bench.start_headless(b, d)
    settled = settle(p.pid)
    print(f"   at rest {settled:.1f} s after the start (no wake-up for {QUIET_S:.0f} s)")
    wakes, when = watch_wakeups(p.pid, seconds)
    print(f"   voluntary context switches in {seconds:.0f} s: {wakes}")
    for line in when:
        print(f"     {line}")
    ours = pss_kib(p.pid)  # before strace: its attach wakes the switch
    calls = syscalls_under_strace(p.pid, seconds, os.path.join(d, "strace.out"))
    # The attach interrupts the rest under way; its restart is the attach's, not the switch's.
    counted = {k: v for k, v in calls.items() if k != "restart_syscall"}
    print(f"   system calls in {seconds:.0f} s under strace: {sum(counted.values())} "
          f"{counted or ''} (restart_syscall {calls.get('restart_syscall', 0)}, the attach's)")
    bench.target(wakes == 0 and not counted,
                 f"headless idle {seconds:.0f} s: {wakes} wake-ups, {sum(counted.values())} "
                 "system calls (none of either)")
    p.terminate()
    p.wait()
    theirs = mgetty_pss(b)
    if theirs:
        print(f"   PSS run alone: headless switch {ours} KiB, mgetty -r {theirs} KiB "
              f"({ours / theirs:.2f} x)")
        bench.target(ours <= 2.0 * theirs, f"headless switch's PSS {ours} KiB, "
                     f"{ours / theirs:.2f} x mgetty's {theirs} KiB (at most 2.0 x)")
    else:
        print(f"   PSS run alone: headless switch {ours} KiB (no mgetty to stand beside)")
    print()


def wait_exit(p, seconds):
    try:
        return p.wait(timeout=seconds)
    except subprocess.TimeoutExpired:
        return None


def event_at_minute(b):
    when = next_minute(8)
    print(f"2. Headless switch with an event at {when:%H:%M}")
    d = b.new_dir("event", "SaverIndex=0", event_setting(1, when))
    b.modem(d)
    p = bench.start_headless(b, d)
    code = wait_exit(p, (when - datetime.datetime.now()).total_seconds() + 30)
    left = datetime.datetime.now()
    late = (left - when).total_seconds()
    print(f"   left with exit code {code} at {left:%H:%M:%S.%f}, {late:.3f} s after the minute "
          "(the leave's own 3 s pause of the screen message included)")
    bench.target(code is not None and when <= left and late < 5.0,
                 f"event at {when:%H:%M}: ran in its minute ({late:.2f} s after it, with the "
                 "leave's pauses)")
    print()


def step_clock(seconds):
    now = time.clock_gettime(time.CLOCK_REALTIME)
    time.clock_settime(time.CLOCK_REALTIME, now + seconds)


def clock_set_forward(b):
    # The event's minute comes about 30 s after the start; the clock is stepped forward when
    # it is 1 s away, to 2 s past it.
    when = next_minute(20)
    print(f"4. Headless switch with an event at {when:%H:%M}, the clock stepped +{STEP_S:.0f} s "
          "from 1 s before the minute")
    d = b.new_dir("step", "SaverIndex=0", event_setting(1, when))
    b.modem(d)
    p = bench.start_headless(b, d)
    step_at = when.timestamp() - 1.0
    while time.time() < step_at:
        time.sleep(min(0.05, max(0.0, step_at - time.time())))
    m0 = time.monotonic()
    step_clock(STEP_S)
    try:
        code = wait_exit(p, 20)
        ran_after = time.monotonic() - m0
    finally:
        step_clock(-STEP_S)
    log = ""
    for name in os.listdir(d):
        if name.endswith(".LOG") or name.startswith("headless"):
            with open(os.path.join(d, name), "rb") as f:
                log += f.read().decode("latin-1")
    ran = f"Event #1 At {when:%H:%M}" in log
    print(f"   exit code {code}, {ran_after:.3f} s of the monotonic clock after the step, "
          f"logged as run at {when:%H:%M}: {ran}")
    bench.target(code is not None and ran,
                 f"clock stepped forward past the event's minute: the event ran "
                 f"({ran_after:.2f} s after the step, with the leave's pauses)")
    print()


def headless_answer(b, build_bin, name, phase):
    """RING to the first answer byte (ms) of one call to a headless switch of a build."""
    d = b.new_dir(name, "BaudRate=5", "ExitCodeModifier=20", "SaverIndex=0")
    modem_sock = os.path.join(d, "modem.sock")
    modem = b.modem(d, line=modem_sock)
    relay = bench.Relay(os.path.join(d, "COM1"), modem_sock)
    relay.start()
    p = None
    try:
        p = subprocess.Popen([build_bin], cwd=d, stdin=subprocess.DEVNULL,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        b.procs.append(p)
        bench.wait_until(lambda: relay.got("ok"), 10, f"{name}: the switch did not set up")
        time.sleep(2.5 + (phase % 5) * 0.1)  # past its quiet second, at no fixed phase
        relay.reset()
        modem.stdin.write(b"data 2400\n")
        modem.stdin.flush()
        bench.wait_until(lambda: relay.got("answer"), 20, f"{name}: no answer")
        m = relay.marks
        result = (m["answer"] - m["ring"]) / 1e6
        wait_exit(p, 20)
        return result
    finally:
        relay.stop = True
        if p and p.poll() is None:
            p.terminate()
            p.wait()
        modem.terminate()
        modem.wait()
        shutil.rmtree(d, ignore_errors=True)


def spread(rs):
    """Median, quartiles and worst of ms beyond the pacing."""
    beyond = sorted(r - bench.PACING_MS for r in rs)
    q1, med, q3 = statistics.quantiles(beyond, n=4) if len(beyond) > 1 else (beyond[0],) * 3
    return med, q1, q3, beyond[-1]


def answer_latency(b, baseline, rings):
    print(f"3. RING to the first answer byte, headless, {rings} calls each, the builds taking "
          f"turns call by call (ms beyond the {bench.PACING_MS:.0f} ms pacing)")
    builds = [("this build", b.bin["tarnwick"])]
    if baseline:
        builds.append(("baseline", os.path.join(os.path.abspath(baseline), "switch", "tarnwick")))
    results = {label: [] for label, _ in builds}
    for n in range(rings):
        for k, (label, path) in enumerate(builds):
            results[label].append(headless_answer(b, path, f"answer-{k}-{n}", n))
    medians = {}
    for label, rs in results.items():
        med, q1, q3, worst = spread(rs)
        medians[label] = med
        print(f"   {label:<11} median {med:6.3f}  quartiles {q1:6.3f} {q3:6.3f}  worst {worst:6.2f}")
    ok = medians["this build"] <= 1.0 and (
        "baseline" not in medians or medians["this build"] <= medians["baseline"] + 0.1)
    bench.target(ok, f"headless answer: median {medians['this build']:.2f} ms beyond the pacing "
                 f"(at most 1{', and no more than the baseline ' + format(medians['baseline'], '.2f') + ' + 0.1' if 'baseline' in medians else ''})")
    print()


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--seconds", type=float, default=600.0, help="idle window (default 600)")
    ap.add_argument("--step-clock", action="store_true",
                    help="also step this machine's wall clock (see the sections above)")
    ap.add_argument("--baseline", help="a build to compare the answer's latency with")
    ap.add_argument("--rings", type=int, default=RINGS,
                    help=f"calls to each build in section 3 (default {RINGS})")
    ap.add_argument("--only", default="1,2,3", help="the sections 1..3 to run (default all)")
    ap.add_argument("build")
    a = ap.parse_args()
    b = bench.Bench(os.path.abspath(a.build))

    def on_signal(signum, _frame):
        b.cleanup()
        sys.exit(128 + signum)

    for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        signal.signal(sig, on_signal)
    try:
        only = a.only.split(",")
        if "1" in only:
            idle(b, a.seconds)
        if "2" in only:
            event_at_minute(b)
        if "3" in only:
            answer_latency(b, a.baseline, a.rings)
        if a.step_clock:
            clock_set_forward(b)
        print("Targets:")
        for line in bench.TARGETS:
            print(line)
    finally:
        b.cleanup()


if __name__ == "__main__":
    main()
