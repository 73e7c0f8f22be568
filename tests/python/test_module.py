"""The Python module against the companion's command line and the dialogue itself."""

import json
import os
import subprocess
import sys
import threading

import numpy as np
import pytest

import dftperiod
from conftest import run, synthetic_series, write_series


@pytest.mark.parametrize("options, keywords", [([], {}), (["--mc", "20", "--seed", "3"], {"mc": 20, "seed": 3})])
def test_prewhiten_equals_the_command_lines_json_to_its_printed_digits(tmp_path, dftkit, options, keywords):
    t, y = synthetic_series(1)
    dy = np.full(len(t), 0.1) * (1 + (np.arange(len(t)) % 5))
    write_series(tmp_path / "s.dat", t + 2459000.0, y, dy)
    printed = json.loads(run([dftkit, "prewhiten", "s.dat", "--format", "json", *options], tmp_path, check=True).stdout)
    result = dftperiod.prewhiten(t + 2459000.0, y, dy, **keywords)
    assert len(printed["terms"]) == len(result.table["row"]) == 2
    for k, term in enumerate(printed["terms"]):
        assert term["row"] == result.table["row"][k] and term["mark"] == result.table["mark"][k]
        assert term["warnings"] == result.table["warnings"][k]
        for name, value in term.items():
            if isinstance(value, (bool, int)):
                # A flag or a count: a boolean or an integer in JSON, the same number here.
                assert float(result.table[name][k]) == value, (name, k)
            elif name not in ("row", "mark", "warnings"):
                # A value that is none (a Monte-Carlo error without mc) is null in JSON, NaN here.
                expected = "nan" if value is None else repr(value)
                assert repr(float(result.table[name][k])) == expected, (name, k)
    assert (result.epoch, result.zero_point, result.zero_point_error, result.residual_rms) == (
        printed["epoch"], printed["zero_point"]["value"], printed["zero_point"]["error"], printed["residual_rms"])
    assert result.stop == printed["stop"]["text"]
    assert abs(result.table["frequency"][0] - 0.8) < 3 * result.table["sigma_f"][0]


def test_prewhiten_result_rebuilds_its_model(tmp_path):
    t, y = synthetic_series(2)
    result = dftperiod.prewhiten(t, y, count=2)
    np.testing.assert_allclose(result.model(t) + result.residuals, y, rtol=0, atol=1e-9)
    frame = result.to_pandas()
    assert list(frame.index) == ["f1", "f2"]
    assert sorted(np.round(frame["frequency"], 2)) == [0.8, 2.3]
    assert result.stop == "stopped after 2 frequencies, as asked"


def test_a_shift_of_the_times_moves_the_epoch_and_nothing_else():
    t, y = synthetic_series(3)
    near = dftperiod.prewhiten(t, y, count=2)
    far = dftperiod.prewhiten(t + 2459000.0, y, count=2)
    assert far.epoch - near.epoch == pytest.approx(2459000.0, abs=1e-6)
    np.testing.assert_allclose(far.table["frequency"], near.table["frequency"], rtol=0, atol=1e-9)


def test_amplitude_spectrum_gives_the_semi_amplitude_at_the_signals_frequency():
    t, y = synthetic_series(4, terms=((1.25, 3.0, 0.0),), noise=0.01)
    frequencies, amplitudes = dftperiod.amplitude_spectrum(t, y, fmax=5)
    assert frequencies.dtype == amplitudes.dtype == np.float64
    step = frequencies[1] - frequencies[0]
    assert frequencies[0] == 0 and 5 - step < frequencies[-1] <= 5
    assert step == pytest.approx(1 / (10 * (t[-1] - t[0])), rel=1e-12)
    assert frequencies[np.argmax(amplitudes)] == pytest.approx(1.25, abs=0.002)
    assert amplitudes.max() == pytest.approx(3.0, rel=0.02)


def test_read_takes_a_table_with_a_header_and_errors(tmp_path):
    (tmp_path / "t.csv").write_text("# a comment\nbjd,mag,err\n2459000.5,10.1,0.01\n2459001.5,10.3,0.02\n"
                                    "2459002.5,10.2,0.01\n2459003.5,nan,0.01\n2459004.5,10.0,0.03\n")
    series = dftperiod.read(str(tmp_path / "t.csv"), time="bjd", value="mag", error="err")
    t, y, dy = series
    np.testing.assert_array_equal(t, [2459000.5, 2459001.5, 2459002.5, 2459004.5])
    np.testing.assert_array_equal(dy, [0.01, 0.02, 0.01, 0.03])
    assert series.info["dropped"] == 1 and series.info["time_column"] == "bjd"


@pytest.mark.parametrize("call, error, message", [
    (lambda: dftperiod.prewhiten(np.ones((3, 2)), np.ones(3)), ValueError, "t must be one-dimensional; it has shape (3, 2)"),
    (lambda: dftperiod.prewhiten(np.array(["a", "b"]), np.ones(2)), TypeError, "t must be an array of real numbers"),
    (lambda: dftperiod.prewhiten(np.arange(5.0), np.ones(4)), ValueError, "y has 4 values, t has 5"),
    (lambda: dftperiod.prewhiten(np.arange(5.0), np.ones(5), np.ones((5, 1))), ValueError, "dy must be one-dimensional"),
    (lambda: dftperiod.prewhiten(np.arange(3.0), np.ones(3)), ValueError, "holds 3 observations; a fit needs at least 4"),
    (lambda: dftperiod.prewhiten(np.ones(6), np.arange(6.0)), ValueError, "span 0 days"),
    (lambda: dftperiod.amplitude_spectrum(np.arange(6.0), np.ones(6), fmin=9), ValueError, "give a higher --fmax"),
    (lambda: dftperiod.sweep(np.arange(6.0), np.ones(6), 0), ValueError, "at least 1"),
    (lambda: dftperiod.read("/nonexistent/x.dat"), FileNotFoundError, "No such file"),
    (lambda: dftperiod.read("/"), ValueError, "/"),
    (lambda: dftperiod.sweep(np.arange(6.0), np.ones(6), 100.5), TypeError, "integer"),
])
def test_a_wrong_argument_raises_with_a_message(call, error, message):
    with pytest.raises(error) as raised:
        call()
    assert message in str(raised.value)


def _dialogue_spectrum(tmp_path, program, t32, y32, frequencies):
    """The dialogue's spectrum file values (float32) and its period and error fields, for data written exactly."""
    with open(tmp_path / "D.DAT", "w") as out:
        for a, b in zip(t32, y32):
            out.write("%.9g %.9g\r\n" % (a, b))
    answers = "D.DAT\n%d\nS.DAT\n%d\nN\nN\n" % (len(t32), frequencies)
    shown = run([program], tmp_path, input=answers.encode(), check=True).stdout.decode("cp437")
    records = (tmp_path / "S.DAT").read_text().split()
    values = np.array([np.float32(float(text)) for text in records], dtype=np.float32).reshape(-1, 4)
    fields = [shown[k - 8:k] for k in range(len(shown)) if shown.startswith("  (dias)", k)]
    return values, fields


@pytest.mark.parametrize("seed, count, frequencies", [(5, 200, 500), (6, 1500, 3000), (7, 37, 4001)])
def test_sweep_equals_the_dialogues_spectrum_file(tmp_path, dftperiod_program, seed, count, frequencies):
    t, y = synthetic_series(seed, count=count)
    t32, y32 = (t + 1000).astype(np.float32), y.astype(np.float32)
    expected, fields = _dialogue_spectrum(tmp_path, dftperiod_program, t32, y32, frequencies)
    got = dftperiod.sweep(t32, y32, frequencies)
    for k, name in enumerate(["frequency", "period", "power", "window"]):
        array = getattr(got, name)
        assert array.dtype == np.float32
        np.testing.assert_array_equal(array, expected[:, k], err_msg=name)
    shown = lambda value: ("%8.3f" % value).replace(" 0.", "  .")
    assert [shown(got.best_period), shown(got.error)] == fields
    assert type(got.best_period) is type(got.error) is type(got.step) is np.float32


def test_sweep_raises_the_dialogues_failure_with_the_records_before_it():
    t = np.full(100, 1e6, dtype=np.float32)
    t[-1] += 0.0625
    with pytest.raises(dftperiod.SweepFailure) as raised:
        dftperiod.sweep(t, np.arange(100.0) % 7, 100)
    assert raised.value.args == ("run-time error M6205: MATH - cos: TLOSS error", 1)
    assert 0 < len(raised.value.sweep.power) < 100


def test_the_computation_lets_other_python_threads_run():
    t, y = synthetic_series(8, count=20000, span=1000)
    spins = [0]
    during = {}

    def compute():
        during["start"] = spins[0]
        dftperiod.amplitude_spectrum(t, y, fmax=40)
        during["end"] = spins[0]

    worker = threading.Thread(target=compute)
    worker.start()
    while worker.is_alive():
        spins[0] += 1
    worker.join()
    assert during["end"] - during["start"] > 1000


def test_the_package_imports_from_an_install_prefix(tmp_path, build_dir):
    subprocess.run(["cmake", "--install", str(build_dir), "--prefix", str(tmp_path / "prefix"), "--component", "python"],
                   check=True, capture_output=True)
    found = list((tmp_path / "prefix").glob("lib/python3*/site-packages"))
    assert len(found) == 1
    imported = subprocess.run([sys.executable, "-c", "import dftperiod, sys; print(dftperiod.__file__); "
                               "print(dftperiod.sweep([0, 1, 2, 3.5], [1, 2, 1, 2], 10).best_period)"],
                              env={**os.environ, "PYTHONPATH": str(found[0])}, capture_output=True, text=True, check=True)
    assert imported.stdout.splitlines()[0].startswith(str(found[0]))


_T = np.arange(60.0) * 1.37
_Y = np.sin(2 * np.pi * 0.3 * _T)
_NAN_AT_5 = np.where(np.arange(60) == 5, np.nan, 1.0)


@pytest.mark.parametrize("call, message", [
    (lambda: dftperiod.amplitude_spectrum(_T, _Y, oversample=0), "oversample must be at least 1, not 0"),
    (lambda: dftperiod.prewhiten(_T, _Y, oversample=0.5), "oversample must be at least 1, not 0.5"),
    (lambda: dftperiod.prewhiten(_T, _Y, fmin=2, fmax=1), "fmax must lie above fmin"),
    (lambda: dftperiod.amplitude_spectrum(_T, _Y, fmin=-1), "fmin must be a frequency of at least 0, not -1"),
    (lambda: dftperiod.prewhiten(_T, _Y, count=0), "count must be at least 1, not 0"),
    (lambda: dftperiod.prewhiten(_T, _Y, snr=0), "snr must be above 0, not 0"),
    (lambda: dftperiod.prewhiten(_T, _Y, snr=float("nan")), "snr must be above 0, not nan"),
    (lambda: dftperiod.prewhiten(_T, _Y, box=-2), "box must be a positive width in cycles per day, not -2"),
    (lambda: dftperiod.prewhiten(_T, _Y, resolution=0), "resolution must be above 0, not 0"),
    (lambda: dftperiod.prewhiten(_T, _Y, mc=1), "mc must be 0 (no Monte-Carlo errors) or at least 2, not 1"),
    (lambda: dftperiod.prewhiten(_T, _Y * _NAN_AT_5), "observation 6 has a value of nan"),
    (lambda: dftperiod.amplitude_spectrum(_T * _NAN_AT_5, _Y), "observation 6 has a time of nan"),
    (lambda: dftperiod.prewhiten(_T, _Y, np.full(60, np.inf)), "observation 1 has an error of inf"),
    (lambda: dftperiod.prewhiten(_T, _Y, -np.ones(60)), "observation 1 has an error of -1; errors must be positive"),
    (lambda: dftperiod.prewhiten(_T, _Y, np.zeros(60)), "observation 1 has an error of 0; errors must be positive"),
    # Grids beyond the cap, whose count wrapped to one step before.
    (lambda: dftperiod.prewhiten(_T, _Y, fmax=1e17), "frequencies, more than 10000000"),
    (lambda: dftperiod.prewhiten(_T, _Y, fmax=1e300), "the search would take more than 1.8e19 frequencies"),
    (lambda: dftperiod.prewhiten(_T, _Y, oversample=1e300), "the search would take more than 1.8e19 frequencies"),
    (lambda: dftperiod.amplitude_spectrum(_T, _Y, fmax=1e300), "the search would take more than 1.8e19 frequencies"),
])
def test_an_option_or_value_the_command_line_would_refuse_raises_value_error(call, message):
    with pytest.raises(ValueError) as raised:
        call()
    assert message in str(raised.value)


def test_a_short_span_gives_its_spectrum_though_the_default_box_could_not_take_it():
    t = np.linspace(0, 0.5, 200)
    frequencies, amplitudes = dftperiod.amplitude_spectrum(t, np.sin(2 * np.pi * 20 * t), oversample=1)
    assert frequencies[np.argmax(amplitudes)] == pytest.approx(20, abs=2)


def test_read_takes_a_path_object(tmp_path):
    t, y = synthetic_series(9, count=50)
    write_series(tmp_path / "p.dat", t, y)
    np.testing.assert_array_equal(dftperiod.read(tmp_path / "p.dat").t, dftperiod.read(str(tmp_path / "p.dat")).t)


_THREADS_DURING_A_SWEEP = """
import os, sys, threading
import numpy as np
import dftperiod

t = np.sort(np.random.default_rng(1).uniform(0, 100, 3000)).astype(np.float32)
y = np.sin(t).astype(np.float32)
sweeping = threading.Thread(target=dftperiod.sweep, args=(t, y, 60000))
before = len(os.listdir("/proc/self/task"))  # the interpreter's own, a numerical library's
most = before
sweeping.start()
while sweeping.is_alive():
    most = max(most, len(os.listdir("/proc/self/task")))
sweeping.join()
print(most - before)
"""


@pytest.mark.parametrize("environment, affinity", [({"DFTPERIOD_THREADS": "1"}, None), ({}, {0})])
def test_sweep_takes_its_threads_as_the_dialogue_does(environment, affinity):
    # One thread chosen, or one core allowed: the sweep runs on the thread
    # that called it, so the process gains that thread alone (the most any
    # sample can see, however short the run).
    def bind():
        if affinity is not None:
            os.sched_setaffinity(0, affinity)

    env = {k: v for k, v in os.environ.items() if k != "DFTPERIOD_THREADS"}
    shown = subprocess.run([sys.executable, "-c", _THREADS_DURING_A_SWEEP], env={**env, **environment},
                           preexec_fn=bind, capture_output=True, text=True, check=True)
    assert int(shown.stdout) <= 1, shown.stdout


def test_a_column_number_beyond_any_table_is_refused_in_words(tmp_path):
    # The 23 digits raised "IndexError: stoul" before.
    t, y = synthetic_series(9, count=50)
    write_series(tmp_path / "c.dat", t, y)
    with pytest.raises(ValueError) as raised:
        dftperiod.read(tmp_path / "c.dat", time="99999999999999999999999")
    assert "column 99999999999999999999999 lies beyond any table" in str(raised.value)


def test_prewhiten_says_its_range_and_warnings_as_the_command_line(tmp_path, dftkit):
    # A term just above a low fmax leaks in at the range's top; the stopping rule's FAP is asked for.
    t, y = synthetic_series(5, terms=((2.007, 1.0, 0.1),))
    write_series(tmp_path / "s.dat", t, y)
    printed = json.loads(run([dftkit, "prewhiten", "s.dat", "--format", "json", "--fmax", "2", "--fap", "0.001"],
                             tmp_path, check=True).stdout)
    result = dftperiod.prewhiten(t, y, fmax=2, fap=0.001)
    assert result.range == printed["search"]["range"]["text"]
    assert printed["search"]["fap"] == 0.001
    assert result.warnings == printed["warnings"]
    assert any(w["kind"] == "range-edge" and w["term"] == "f1" for w in result.warnings)
    assert "range-edge" in result.table["warnings"][0]
    assert dftperiod.prewhiten(t, y).range.startswith("0 to ")
