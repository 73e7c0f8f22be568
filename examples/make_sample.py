#!/usr/bin/env python3
"""Writes the sample data sets of this folder. Run it from here; it is
deterministic, and needs nothing beyond Python's standard library.

ESTEL.DAT: 200 observations over 100 days of a star whose brightness varies
with a period of 11.21 days, plus noise; times unevenly spaced (random
nights, the first at day 0 and the last at day 100), values magnitudes.

v1234.csv: a spreadsheet's export of a delta Scuti star observed for three
weeks, a few hours a night: a comment line, a header, times in BJD, the
magnitude and its error, Windows line ends, and one night's cell left empty.

stars.csv: a survey's table of five stars, one row per observation, the
star's id in the column source_id, the rows of the stars interleaved in time.

tess_lc.fits: a space telescope's light curve as a FITS binary table, 27
days at a 30-minute cadence with the gap of the orbit's downlink, the flux
in e-/s with its error, a few rows flagged in QUALITY and a few NaN fluxes.
"""
import math
import random
import struct


def write_estel():
    period, count, span = 11.21, 200, 100.0
    rng = random.Random(1121)
    times = sorted([0.0, span] + [rng.uniform(0.0, span) for _ in range(count - 2)])
    with open("ESTEL.DAT", "wb") as out:
        for t in times:
            value = 12.30 + 0.45 * math.sin(2 * math.pi * t / period + 0.7) + rng.gauss(0.0, 0.08)
            out.write(f"{t:9.4f}  {value:7.4f}\r\n".encode("ascii"))


def write_v1234():
    rng = random.Random(1234)
    lines = ["# V1234 Her, V band, 2026 campaign", "bjd_tdb,mag,mag_err"]
    for night in range(22):
        if night in (6, 13):
            continue  # clouds
        start = 2459001.30 + night + rng.uniform(-0.02, 0.02)
        for k in range(14):
            t = start + k * 0.0207 + rng.uniform(-0.002, 0.002)
            error = rng.choice((0.003, 0.004, 0.006))
            mag = (11.5 + 0.050 * math.sin(2 * math.pi * 9.1231 * (t - 2459000) + 1.1)
                   + 0.021 * math.sin(2 * math.pi * 11.8711 * (t - 2459000) + 4.0)
                   + rng.gauss(0.0, error))
            cell = "" if (night, k) == (9, 5) else f"{mag:.4f}"
            lines.append(f"{t:.6f},{cell},{error}")
    with open("v1234.csv", "wb") as out:
        out.write("".join(line + "\r\n" for line in lines).encode("ascii"))


def write_survey():
    rng = random.Random(5)
    stars = [("Gaia 101", 0.731, 0.08), ("Gaia 102", 2.113, 0.05), ("Gaia 103", 5.402, 0.03),
             ("Gaia 104", 1.377, 0.12), ("Gaia 105", 9.871, 0.04)]
    rows = []
    for night in range(60):
        for k in range(3):
            t = 2459100.5 + night + k * 0.09 + rng.uniform(0.0, 0.02)
            for star, frequency, amplitude in stars:
                mag = 14.0 + amplitude * math.sin(2 * math.pi * frequency * (t - 2459100)) + rng.gauss(0.0, 0.01)
                rows.append(f"{star},{t + rng.uniform(0, 0.001):.6f},{mag:.4f},0.010")
    with open("stars.csv", "w") as out:
        out.write("source_id,bjd,mag,mag_err\n" + "\n".join(rows) + "\n")


def fits_header(cards):
    text = "".join(card.ljust(80) for card in cards + ["END"])
    return text.ljust((len(text) + 2879) // 2880 * 2880).encode("ascii")


def card(key, value, comment=""):
    if isinstance(value, bool):
        text = "T" if value else "F"
    elif isinstance(value, str):
        text = "'" + value.ljust(8) + "'"
    else:
        text = repr(value)
    line = f"{key:<8}= {text:<20}" if isinstance(value, str) else f"{key:<8}= {text:>20}"
    return line + (" / " + comment if comment else "")


def write_tess():
    rng = random.Random(2000)
    columns = [("TIME", "D", "BJD - 2457000, days", ">d"), ("PDCSAP_FLUX", "E", "e-/s", ">f"),
               ("PDCSAP_FLUX_ERR", "E", "e-/s", ">f"), ("QUALITY", "J", "", ">i")]
    rows = []
    cadence = 30.0 / 1440.0
    for k in range(int(27.0 / cadence)):
        t = 2000.0 + k * cadence
        if 13.2 < t - 2000.0 < 14.4:
            continue  # the downlink
        flux = (15000.0 + 42.0 * math.sin(2 * math.pi * 3.2417 * (t - 2000.0) + 0.3)
                + 17.0 * math.sin(2 * math.pi * 5.7801 * (t - 2000.0) + 2.2) + rng.gauss(0.0, 6.0))
        quality = 128 if k % 97 == 13 else 0
        if k % 151 == 7:
            flux = float("nan")
        rows.append((t, flux, 6.0, quality))
    row_bytes = struct.calcsize(">dffi")
    cards = [card("XTENSION", "BINTABLE"), card("BITPIX", 8), card("NAXIS", 2),
             card("NAXIS1", row_bytes), card("NAXIS2", len(rows)), card("PCOUNT", 0),
             card("GCOUNT", 1), card("TFIELDS", len(columns))]
    for number, (name, form, unit, _) in enumerate(columns, 1):
        cards.append(card(f"TTYPE{number}", name))
        cards.append(card(f"TFORM{number}", form))
        if unit:
            cards.append(card(f"TUNIT{number}", unit))
    cards += [card("EXTNAME", "LIGHTCURVE"), card("TIMEREF", "SOLARSYSTEM"), card("TIMESYS", "TDB"),
              card("BJDREFI", 2457000, "integer part of the BJD reference"), card("BJDREFF", 0.0),
              card("TIMEUNIT", "d"), card("OBJECT", "a made-up star")]
    data = b"".join(struct.pack(">dffi", *row) for row in rows)
    data += b"\0" * (-len(data) % 2880)
    primary = fits_header([card("SIMPLE", True), card("BITPIX", 8), card("NAXIS", 0),
                           card("EXTEND", True), card("TELESCOP", "a space telescope")])
    with open("tess_lc.fits", "wb") as out:
        out.write(primary + fits_header(cards) + data)


if __name__ == "__main__":
    write_estel()
    write_v1234()
    write_survey()
    write_tess()
