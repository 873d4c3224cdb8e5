"""What the soak reads back: the daily log's entries (whole, cut short, or two on one line),
the calls in it, and which line rang for each caller in twmodem's log."""

import re
import time


HHMM = r"\d\d:\d\d"
# The entries the switch writes: the words that start each kind, and the whole entry.
ENTRY_KINDS = [(head, re.compile(whole)) for head, whole in [
    ("░▒▓█ Tarnwick", r"░▒▓█ Tarnwick v\S+ Brought Up At " + HHMM),
    ("█▓▒░ Tarnwick", r"█▓▒░ Tarnwick v\S+ (Shut Down|Quit) At " + HHMM),
    ("! Tarnwick", r"! Tarnwick v\S+ Stopped By Signal \d+ At " + HHMM),
    ("^ Ring", r"\^ Ring Detected at " + HHMM),
    ("# Caller", r"# Caller \S.*"),
    ("√ Modem", r"√ Modem Connect At \d+bps"),
    ("- Carrier Lost", r"- Carrier Lost \(User Hung Up\)"),
    ("- Carrier Found", r"- Carrier Found At Start \(Hung Up\)"),
    ("* Voice", r"\* Voice Caller Detected \(No Carrier Present/Failed Connection\)"),
    ("% Notification", r"% Notification Interrupted \(Phone Answered\)"),
    ("v Notification", r"v Notification Failed"),
    ("! Carrier Attempt", r"! Carrier Attempt Interrupted  \(Phone Answered\?\)"),
    ("! Modem Not", r"! Modem Not Responding"),
    ("+ Modem Responding", r"\+ Modem Responding Again"),
    ("=] Event", r"=\] Event #\d+ Run Complete"),
    ("═} Returning", r"═} Returning From BBS At " + HHMM),
    ("+ Line Back", r"\+ Line Back On Com\d At " + HHMM),
    ("! Line Lost", r"! Line Lost On Com\d At " + HHMM),
    ("£ Local", r"£ Local Logon To BBS At " + HHMM),
    ("! the modem said CONNECT", r"! the modem said CONNECT but the line shows no carrier; see --carrier"),
]]
# An entry of a kind not known here, but whole: a mark, words, and a plain ending.
OTHER_WHOLE = re.compile(r"[^\w\s]{1,2} [A-Z][^\r\n]*(\)|At \d\d:\d\d|[a-z]{3,}|\d)")
# Where a second entry starts on the same line: the indent, a mark, a capital.
GLUED = re.compile(r"\S\s{3,}(░▒▓█|█▓▒░|[-+!%^*#=£√v]|═\}|=\]) [A-Z]")


def read_log(raw):
    """Entries of one daily log: (whole, half, unknown); the half ones with why."""
    text = raw.decode("cp437")
    whole, half, unknown = [], [], []
    lines = text.split("\r\n")
    if lines[-1] != "":
        half.append((lines[-1].strip(), "the file ends inside it"))
    for line in lines[:-1]:
        entry = line.strip()
        if not entry:
            continue
        kind = next((k for k in ENTRY_KINDS if entry.startswith(k[0])), None)
        if GLUED.search(line):
            half.append((entry, "two entries on one line"))
        elif kind and kind[1].fullmatch(entry):
            whole.append(entry)
        elif kind or any(h.startswith(entry) for h, _ in ENTRY_KINDS):
            half.append((entry, "cut short"))
        elif OTHER_WHOLE.fullmatch(entry) or re.fullmatch(r".* Event #?\d+ At " + HHMM, entry):
            unknown.append(entry)
        else:
            half.append((entry, "cut short"))
    return whole, half, unknown


def log_calls(entries):
    """Data calls that reached their outcome line, voice calls, and calls cut off: a ring whose
    outcome line never came (the switch killed, the line lost, a write that failed)."""
    data = voice = cut = 0
    open_ring = False
    for e in entries:
        if e.startswith("^ Ring Detected"):
            cut += open_ring
            open_ring = True
        elif e.startswith("√ Modem Connect") or e.startswith("- Carrier Lost (User"):
            data += 1
            open_ring = False
        elif e.startswith("* Voice Caller"):
            voice += 1
            open_ring = False
        elif e.startswith("# Caller"):
            pass
        elif open_ring:
            cut += 1
            open_ring = False
    return data, voice, cut + open_ring


def callers_by_line(modem_log, calls):
    """Which line rang for each caller, from twmodem's log: its port, near its time."""
    rings = {}
    pat = re.compile(r"^twmodem (\d\d):(\d\d):(\d\d)\.(\d{3}) (\S+): TCP caller [\d.]+:(\d+) rings")
    for line in modem_log.splitlines():
        m = pat.match(line)
        if m:
            h, mi, s, ms, path, port = m.groups()
            rings.setdefault(int(port), []).append(
                (int(h) * 3600 + int(mi) * 60 + int(s) + int(ms) / 1000, path))
    for c in calls:
        if c.port is None:
            continue
        lt = time.localtime(c.wall)
        t = lt.tm_hour * 3600 + lt.tm_min * 60 + lt.tm_sec + (c.wall % 1)
        for when, path in rings.get(c.port, []):
            after = (when - t + 2) % 86400 - 2   # seconds from the connect, across midnight
            if -2 <= after <= 120:
                c.node = path
                break
