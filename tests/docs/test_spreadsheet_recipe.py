"""The guide's awk recipe that turns a spreadsheet's CSV into the dialogue's
records, run on the shapes spreadsheets write: every observation with a
time and a value becomes one record, in order, with its time less the epoch,
and the dialogue reads them all back."""

import dataclasses
import os
import pathlib
import re
import subprocess

import pytest

import guide_blocks

SOURCE = pathlib.Path(__file__).resolve().parents[2]
PAGE = SOURCE / "docs" / "input-formats.md"


def recipe():
    """The first runnable block under the page's heading for the dialogue's CSV."""
    text = PAGE.read_text()
    section = text[text.index("## A spreadsheet CSV for the dialogue"):]
    kind, body, _ = guide_blocks.runnable_blocks(section)[0]
    assert kind == "sh" and body.lstrip().startswith("awk")
    return body


@dataclasses.dataclass
class Case:
    name: str
    csv: bytes
    records: list     # (time less 2459000, value) as the recipe must write them


HEADER = b"bjd_tdb,mag,mag_err"
CASES = [
    Case("first_row_kept", HEADER + b"\n2459001.5,11.50,0.01\n2459002.25,11.61,0.01\n",
         [("1.500000", "11.50"), ("2.250000", "11.61")]),
    Case("comment_before_the_header", b"# V1234 Her\n" + HEADER + b"\n2459001.5,11.50,0.01\n",
         [("1.500000", "11.50")]),
    Case("windows_line_ends", HEADER + b"\r\n2459001.5,11.50,0.01\r\n2459003,11.7,0.02\r\n",
         [("1.500000", "11.50"), ("3.000000", "11.7")]),
    Case("empty_value_cell_left_out", HEADER + b"\n2459001.5,,0.01\n2459002,11.4,0.01\n",
         [("2.000000", "11.4")]),
    Case("empty_time_cell_left_out", HEADER + b"\n,11.3,0.01\n2459002,11.4,0.01\n", [("2.000000", "11.4")]),
    Case("nan_left_out", HEADER + b"\n2459001.5,NaN,0.01\n2459002,11.4,0.01\n", [("2.000000", "11.4")]),
    Case("quoted_cells_and_blanks", b'"bjd_tdb","mag","mag_err"\n"2459001.5", "11.50" ,0.01\n',
         [("1.500000", "11.50")]),
    Case("columns_in_another_order", b"mag_err,mag,bjd_tdb\n0.01,11.50,2459001.5\n", [("1.500000", "11.50")]),
    Case("blank_line_at_the_end", HEADER + b"\n2459001.5,11.50,0.01\n\n", [("1.500000", "11.50")]),
]


def convert(tmp_path, csv):
    (tmp_path / "v1234.csv").write_bytes(csv)
    return subprocess.run(["sh", "-e", "-c", recipe()], cwd=tmp_path, capture_output=True)


@pytest.mark.parametrize("case", CASES, ids=[case.name for case in CASES])
def test_each_observation_becomes_one_whole_record(case, tmp_path):
    done = convert(tmp_path, case.csv)
    assert done.returncode == 0, done.stderr
    written = (tmp_path / "V1234.DAT").read_bytes()
    assert written == b"".join(b"%s %s\r\n" % (t.encode(), y.encode()) for t, y in case.records)
    assert done.stderr.decode().strip() == "%d observations" % len(case.records)


def test_a_missing_column_is_named_and_fails(tmp_path):
    done = convert(tmp_path, b"time,flux\n2459001.5,100\n")
    assert done.returncode != 0
    assert "no column bjd_tdb or mag" in done.stderr.decode()


def test_the_dialogue_reads_every_record_it_writes(tmp_path):
    program = os.environ.get("DFTPERIOD_PROGRAM")
    if not program:
        pytest.skip("DFTPERIOD_PROGRAM is not set: run the tests through ctest")
    rows = b"".join(b"%.6f,%s,0.01\r\n" % (2459001 + 0.37 * k, b"" if k == 5 else b"%.3f" % (11 + 0.1 * (k % 3)))
                    for k in range(40))
    done = convert(tmp_path, b"# a star\r\n" + HEADER + b"\r\n" + rows)
    assert done.returncode == 0, done.stderr
    count = int(re.match(rb"(\d+) observations", done.stderr).group(1))
    assert count == 39
    answers = b"V1234.DAT\n%d\nV1234.SPE\n50\nS\nV1234.FAS\nN\n" % count
    dialogue = subprocess.run([program], input=answers, cwd=tmp_path, capture_output=True)
    assert dialogue.returncode == 0, dialogue.stderr
    phases = (tmp_path / "V1234.FAS").read_bytes().split(b"\r\n")[:-1]
    values = [float(line.split()[1]) for line in phases]
    expected = [11 + 0.1 * (k % 3) for k in range(40) if k != 5]
    assert values == pytest.approx(expected, abs=5e-4)
