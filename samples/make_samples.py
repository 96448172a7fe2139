#!/usr/bin/env python3
"""Writes the sample files: a language file, a session log in two line-end
styles and a history file whose records overlap some of the sessions.

The log's lines carry no year; the samples are made for 2026, and
scripts/run-samples.sh runs the programs with the date set in 2026."""
import calendar
import time
import random
import struct
from pathlib import Path

here = Path(__file__).resolve().parent
rng = random.Random(2026)

# Language file: 480 NUL-ended strings; 2 and 17 start opening lines (up to
# their first "%"), 467 and 468 are the two parts of a closing line.
strings = [f"Message {k}: %s" for k in range(1, 481)]
strings[1] = "Session opened by %s on line %d"
strings[16] = "Line %d connected at %d baud"
strings[466] = "Session closed"
strings[467] = "online time"
(here / "ORVANE.LNG").write_bytes(b"".join(s.encode() + b"\0" for s in strings) + b"\r\n")

users = ["Ann", "Bo", "Cyd", "Dee", "Eli", "Fay", "Gus"]
lines = []
sessions = []
t = calendar.timegm((2026, 11, 20, 7, 0, 0))
for n in range(36):
    t += rng.randint(20, 300) * 60
    start = t
    if n % 3 == 2:
        lines.append((start, f"Line {rng.randint(1, 4)} connected at 14400 baud"))
    else:
        lines.append((start, f"Session opened by {rng.choice(users)} on line {rng.randint(1, 4)}"))
    for _ in range(rng.randint(1, 4)):
        t += rng.randint(1, 15) * 60
        lines.append((t, rng.choice(["File sent", "File received", "Message posted", "Idle"])))
    t += rng.randint(1, 20) * 60
    length = t - start
    lines.append((t, f"Session closed, online time {length // 3600:02}:{length // 60 % 60:02}:{length % 60:02}"))
    sessions.append((start, length))


def stamp(seconds):
    y, mo, d, h, mi, s = time.gmtime(seconds)[:6]
    return f"{d:02}-{mo:02} {h:02}:{mi:02}:{s:02}"


text = [f"{stamp(when)} {what}" for when, what in lines]
(here / "session.log").write_bytes("".join(line + "\r\n" for line in text).encode())
(here / "session-lf.log").write_bytes("".join(line + "\n" for line in text).encode())

# History file: one record for most sessions, starting a little before or
# after the session, and a few records that match nothing.
records = []
for start, length in sessions:
    if rng.random() < 0.8:
        records.append((start + rng.randint(-600, 600), rng.randint(300, 3600)))
    if rng.random() < 0.2:
        records.append((start + length + 4 * 3600, 600))
records.sort()
history = bytearray(struct.pack("<H", 241))
for k, (start, length) in enumerate(records):
    body = bytearray(rng.getrandbits(8) for _ in range(100))
    struct.pack_into("<iiII", body, 8, start, length, 0, 0)
    body[28:36] = bytes(8)
    history += body
(here / "history.dat").write_bytes(bytes(history))

# The matching rule, on one session from 10:00 to 11:00 on 28 November: a
# history with two records inside it (only the first takes it), and one whose
# records are out of time order (12:00, then 10:10: neither takes it).
span = [(calendar.timegm((2026, 11, 28, 9, 58, 0)), "Idle"),
        (calendar.timegm((2026, 11, 28, 10, 0, 0)), "Session opened by Ann on line 2"),
        (calendar.timegm((2026, 11, 28, 10, 25, 0)), "File sent"),
        (calendar.timegm((2026, 11, 28, 11, 0, 0)), "Session closed, online time 01:00:00")]
(here / "one-span.log").write_bytes("".join(f"{stamp(when)} {what}\r\n" for when, what in span).encode())


def small_history(starts):
    data = bytearray(struct.pack("<H", 241))
    for hour, minute in starts:
        body = bytearray(100)
        struct.pack_into("<ii", body, 8, calendar.timegm((2026, 11, 28, hour, minute, 0)), 600)
        data += body
    return bytes(data)


(here / "two-inside.dat").write_bytes(small_history([(10, 10), (10, 30)]))
(here / "out-of-order.dat").write_bytes(small_history([(12, 0), (10, 10)]))
