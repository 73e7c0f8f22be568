#!/usr/bin/env python3
"""Writes ESTEL.DAT, the sample series: 200 observations over 100 days of a
star whose brightness varies with a period of 11.21 days, plus noise.

Times are unevenly spaced (random nights, the first at day 0 and the last at
day 100), values are magnitudes. Run it from this folder; it is deterministic.
"""
import math
import random

PERIOD = 11.21
COUNT = 200
SPAN = 100.0

rng = random.Random(1121)
times = sorted([0.0, SPAN] + [rng.uniform(0.0, SPAN) for _ in range(COUNT - 2)])
with open("ESTEL.DAT", "wb") as out:
    for t in times:
        value = 12.30 + 0.45 * math.sin(2 * math.pi * t / PERIOD + 0.7) + rng.gauss(0.0, 0.08)
        out.write(f"{t:9.4f}  {value:7.4f}\r\n".encode("ascii"))
