"""The soak's table: calls by kind and outcome, faults and recoveries, leftovers, the counts
of TARNWICK.DAT, the log and the callers, and the targets, each PASS, FAIL or n/a."""

import json
import os
import statistics
import sys

from soak_callers import KINDS
from soak_logs import callers_by_line, log_calls, read_log
from soak_procs import read_text

RECOVERY_TARGET_S = 15.0
ANSWER_TARGET_S = 1.5


def report(soak):
    a = soak.args
    out = []
    p = out.append
    p(f"Tarnwick chaos soak: {len(soak.nodes)} nodes ("
      + ", ".join(f"{n.name} {n.kind}" for n in soak.nodes) + f"), {a.callers} callers, "
      f"{a.duration:.0f} s, seed {soak.seed}")
    p(f"command: {' '.join(sys.argv)}")
    p("")

    calls = [c for c in soak.calls if c.outcome]
    callers_by_line(read_text(os.path.join(soak.logs, "modem.log")), calls)
    for c in calls:
        c.hanging = [f.number for f in c.silent_after
                     if c.node is None or c.node in {n.line for n in f.nodes}]
    with open(os.path.join(soak.logs, "calls.json"), "w") as f:
        json.dump([{"number": c.number, "kind": c.kind, "outcome": c.outcome,
                    "at": c.connected_at - soak.t0 if c.connected_at else None,
                    "port": c.port, "line": c.node, "banner_after": c.banner_after,
                    "eligible": c.eligible, "silent_after": [x.number for x in c.silent_after],
                    "hanging": c.hanging} for c in calls], f, indent=1)
    outcomes = []
    for c in calls:
        if c.outcome not in outcomes:
            outcomes.append(c.outcome)
    order = ["whole call", "hung up ringing", "hung up at banner", "hung up in BBS", "BUSY",
             "refused", "no modem", "cut off ringing", "cut off after banner", "cut off in BBS"]
    outcomes.sort(key=lambda o: order.index(o) if o in order else len(order))
    p(f"Calls by kind and outcome ({len(calls)} attempts)")
    width = max([len(o) for o in outcomes] + [10])
    p(f"  {'outcome':<{width}} " + " ".join(f"{k[0][:17]:>17}" for k in KINDS) + f" {'all':>5}")
    for o in outcomes:
        row = [sum(1 for c in calls if c.kind == k and c.outcome == o) for k, _ in KINDS]
        p(f"  {o:<{width}} " + " ".join(f"{v:>17}" for v in row) + f" {sum(row):>5}")
    hanging = [c for c in calls if c.hanging]
    echo_lost = [c for c in calls if c.echo_ok is False]
    banners = [c.banner_after for c in calls if c.banner_after is not None]
    p(f"  left hanging after a fault: {len(hanging)}"
      + (" (" + ", ".join(f"call {c.number} after fault {c.hanging[0]}, {c.outcome}"
                          for c in hanging[:6]) + ")" if hanging else ""))
    p(f"  typed line not echoed: {len(echo_lost)}; longest silence outside a BBS: "
      f"{max([c.longest_silence for c in calls] + [0]):.1f} s")
    if banners:
        banners.sort()
        p(f"  connect to banner: median {statistics.median(banners) * 1000:.0f} ms, "
          f"90 % {banners[int(len(banners) * 0.9)] * 1000:.0f} ms, "
          f"slowest {banners[-1] * 1000:.0f} ms ({len(banners)} banners)")
    eligible = [c for c in calls if c.eligible and c.connected_at is not None]
    judged = [c for c in eligible
              if c.banner_after is not None or c.outcome not in ("hung up ringing",
                                                                 "ended by the soak")]
    quick = [c for c in judged if c.banner_after is not None and
             c.banner_after <= ANSWER_TARGET_S]
    busy_eligible = [c for c in eligible if c.outcome == "BUSY"]
    p(f"  with a node waiting >= 1 s: {len(eligible)} callers; {len(quick)} of {len(judged)} "
      f"had the banner within {ANSWER_TARGET_S} s; {len(busy_eligible)} heard BUSY")
    p("")

    p("Faults")
    p(f"  {'#':>2} {'at s':>6}  {'fault':<21} {'node':<6} {'note':<28} {'cleared':>7}  "
      "recovery after cleared")
    for f in soak.faults:
        rec = ", ".join(f"{k} {'never' if v is None else f'{v:.1f} s'}"
                        for k, v in f.recovered.items()) or "(not over)"
        nodes = "all" if len(f.nodes) > 1 else f.nodes[0].name
        cleared = f"+{f.cleared - f.t:.1f} s" if f.cleared is not None else "never"
        p(f"  {f.number:>2} {f.t - soak.t0:>6.0f}  {f.kind:<21} {nodes:<6} {f.note[:28]:<28} "
          f"{cleared:>7}  {rec}")
    recs = [v for f in soak.faults for v in f.recovered.values()]
    done = [v for v in recs if v is not None]
    if recs:
        p(f"  recovery: {len(done)} of {len(recs)} node recoveries, slowest "
          f"{max(done):.1f} s" if done else f"  recovery: none of {len(recs)}")
    restarts = [f"{d.name} {len(d.starts) - 1}" for d in
                [soak.modem, soak.s2n] + [n.loop for n in soak.nodes] if d and len(d.starts) > 1]
    p("  restarts by the supervisors: " + (", ".join(restarts) or "none"))
    p("")

    p("Leftovers")
    p("  processes with the callers gone: " + (", ".join(soak.leftovers.get("running", []))
                                               or "none"))
    p("  processes still there after the stop: " +
      (", ".join(soak.leftovers.get("after stop", [])) or "none"))
    p("  files in the node directories: " + (", ".join(soak.leftovers.get("files", [])) or
                                             "none"))
    p("  new lock files in /var/lock: " + (", ".join(soak.leftovers.get("locks", [])) or "none"))
    for name in ("twmodem", "ser2net", "switch"):
        b, e = soak.baseline.get(name), soak.end_sample.get(name)
        if b and e:
            what = "largest of the running switches" if name == "switch" else \
                f"{e[2] - 1} restarts between" if e[2] > b[2] else "same process"
            p(f"  {name}: fds {b[0]} -> {e[0]}, RSS {b[1] / 1024:.1f} -> {e[1] / 1024:.1f} MiB "
              f"({what})")
    p("")

    p("Counts: DAT against the log against the callers")
    p(f"  {'node':<6} {'DAT data':>8} {'log data':>8} {'log cut':>7} {'rung':>5} "
      f"{'banner':>6}  {'half entries':>12}  agree")
    half_all, agree_all, unknown_all = [], True, []
    totals = [0, 0, 0, 0, 0]
    for n in soak.nodes:
        entries, half, unknown = [], [], []
        for raw in soak.files.get(n.name, {}).values():
            w, h, u = read_log(raw)
            entries += w + u
            half += h
            unknown += u
        data, _, cut = log_calls(entries)
        dat = soak.final_status.get(n.name, {}).get("data_calls")
        rung = sum(1 for c in calls if c.node == n.line)
        banner = sum(1 for c in calls if c.node == n.line and c.banner_after is not None)
        agree = dat is not None and data <= dat <= data + cut
        agree_all &= agree
        half_all += [(n.name, e, why) for e, why in half]
        unknown_all += [(n.name, e) for e in unknown]
        p(f"  {n.name:<6} {dat if dat is not None else '?':>8} {data:>8} {cut:>7} {rung:>5} "
          f"{banner:>6}  {len(half):>12}  {'yes' if agree else 'NO'}")
        totals = [t + v for t, v in zip(totals, [dat or 0, data, cut, rung, banner])]
    p(f"  {'all':<6} {totals[0]:>8} {totals[1]:>8} {totals[2]:>7} {totals[3]:>5} {totals[4]:>6}"
      f"  (callers with a banner: {sum(1 for c in calls if c.banner_after is not None)}, "
      f"on no line in twmodem's log: {sum(1 for c in calls if c.port and c.node is None)})")
    for name, e, why in half_all[:8]:
        p(f"  half entry in {name}: {e!r} ({why})")
    for name, e in sorted(set(unknown_all))[:5]:
        p(f"  entry not known here (counted whole): {name}: {e!r}")
    problems = [f"{k}: {v.get('problem')}" for k, v in soak.final_status.items()
                if v.get("problem")]
    if soak.final_status_code != 0 or problems:
        p(f"  twstatus at the end: exit {soak.final_status_code} {soak.final_status_err} "
          + "; ".join(problems))
    p("")

    # None: nothing came that would show it (no fault, no caller while a node waited).
    hanging_ok = not hanging
    recovery_ok = all(v is not None and v <= RECOVERY_TARGET_S for v in recs) if recs else None
    answer_ok = len(quick) >= 0.99 * len(judged) and not busy_eligible if judged else None
    targets = [
        (hanging_ok, f"left hanging: {len(hanging)} (0)"),
        (recovery_ok, "recovery: " + (f"slowest {max(done):.1f} s" if done else "none")
         + (f", {len(recs) - len(done)} never" if len(done) < len(recs) else "")
         + f" (at most {RECOVERY_TARGET_S:.0f} s for every fault)"),
        (answer_ok, f"answer: {100.0 * len(quick) / max(1, len(judged)):.1f} % banner within "
         f"{ANSWER_TARGET_S} s while a node waited >= 1 s, {len(busy_eligible)} BUSY "
         "(>= 99 %, none BUSY)"),
        (not half_all, f"no half entry in any log: {len(half_all)} (0)"),
        (agree_all, "DAT and log agree on every node"),
    ]
    p("Targets")
    for ok, text in targets:
        p(f"  {'n/a ' if ok is None else 'PASS' if ok else 'FAIL'}  {text}")
    return "\n".join(out)
