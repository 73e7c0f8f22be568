"""The package as the Python ecosystem expects one: its version, its
namespace, a table of many stars, frames that carry their summary, errors
given as one number, and times whose type has already lost their digits."""

import dataclasses
import subprocess
import sys

import numpy as np
import pytest

import dftperiod
from conftest import run, synthetic_series, write_series
from dftperiod.distributed import read_table


def test_version_is_the_programs_version(dftkit, tmp_path):
    printed = run([dftkit, "--version"], tmp_path, check=True).stdout.decode().split()
    assert printed == ["dftkit", dftperiod.__version__]
    assert all(part.isdigit() for part in dftperiod.__version__.split("."))


def test_the_namespace_holds_what_all_lists():
    public = {name for name in dir(dftperiod) if not name.startswith("_")}
    assert public - {"distributed"} == set(dftperiod.__all__)
    star = {}
    exec("from dftperiod import *", star)
    assert set(star) - {"__builtins__"} == set(dftperiod.__all__)


def test_a_fresh_import_leaks_no_helper_module():
    leaked = subprocess.run([sys.executable, "-c", "import dftperiod; print(' '.join(n for n in dir(dftperiod) "
                             "if not n.startswith('_')))"], capture_output=True, text=True, check=True).stdout.split()
    assert sorted(leaked) == sorted(dftperiod.__all__)


def many_star_table(path):
    """Three stars' rows interleaved, the id between the time and the value columns."""
    stars = {"HD 1": (0.8, 0), "HD 2": (1.7, 1), "BD+3": (3.1, 2)}
    series = {}
    with open(path, "w") as out:
        out.write("# a survey\nbjd,source_id,mag,mag_err\n")
        for star, (frequency, seed) in stars.items():
            series[star] = synthetic_series(seed, count=300, terms=((frequency, 0.5, 0.2),))
        for j in range(300):
            for star in stars:
                t, y = series[star]
                out.write("%r,%s,%r,%s\n" % (2459000 + t[j], star, y[j], ("0.1", "0.11", "0.12")[j % 3]))
    return series


def test_read_with_an_id_column_gives_one_series_per_star_in_order(tmp_path):
    truth = many_star_table(tmp_path / "survey.csv")
    stars = dftperiod.read(tmp_path / "survey.csv", id_column="source_id", time="bjd", value=3, error="mag_err")
    assert list(stars) == ["HD 1", "HD 2", "BD+3"]
    for star, (t, y) in truth.items():
        series = stars[star]
        assert series.id == star
        np.testing.assert_array_equal(series.t, 2459000 + t)
        np.testing.assert_array_equal(series.y, y)
        assert series.dy[:3].tolist() == [0.1, 0.11, 0.12]
    assert dftperiod.read(tmp_path / "survey.csv", time="bjd", value="mag").id is None


def test_each_star_gives_the_batch_tables_rows(tmp_path, dftkit):
    many_star_table(tmp_path / "survey.csv")
    run([dftkit, "batch", "survey.csv", "--id-column", "source_id", "--time", "bjd", "--value", "mag",
         "--out", "batch.csv"], tmp_path, check=True)
    batch = read_table(tmp_path / "batch.csv")
    for star, series in dftperiod.read(tmp_path / "survey.csv", id_column="source_id", time="bjd",
                                       value="mag").items():
        frame = dftperiod.prewhiten(*series, id=star).to_pandas()
        rows = batch[(batch["id"] == star) & (batch["row"] != "summary")]
        assert list(frame.index) == list(rows["row"])
        assert frame["frequency"].tolist() == rows["frequency"].tolist()
        summary = batch[(batch["id"] == star) & (batch["row"] == "summary")].iloc[0]
        for name in ("n", "span", "epoch", "zero_point", "zero_point_error", "residual_rms", "found", "message"):
            assert frame.attrs[name] == summary[name], name


def test_an_id_column_the_table_lacks_is_named(tmp_path):
    many_star_table(tmp_path / "survey.csv")
    with pytest.raises(ValueError, match="star_id"):
        dftperiod.read(tmp_path / "survey.csv", id_column="star_id")


def test_to_pandas_carries_the_id_and_the_summary():
    t, y = synthetic_series(5)
    result = dftperiod.prewhiten(t + 2459000.0, y, 0.1, id="V1234 Her")
    frame = result.to_pandas()
    assert frame.columns[0] == "id" and set(frame["id"]) == {"V1234 Her"}
    assert frame.attrs["id"] == result.id == "V1234 Her"
    assert (frame.attrs["epoch"], frame.attrs["zero_point"], frame.attrs["zero_point_error"],
            frame.attrs["residual_rms"]) == (result.epoch, result.zero_point, result.zero_point_error,
                                             result.residual_rms)
    assert frame.attrs["found"] == len(frame) == 2 and frame.attrs["n"] == len(t)
    assert frame.attrs["status"] == "ok" and frame.attrs["message"] == result.stop
    assert dftperiod.prewhiten(t, y).to_pandas()["id"].isna().all()


@pytest.mark.parametrize("scalar", [0.1, np.float64(0.1), np.array(0.1), 1], ids=["float", "numpy", "0-d", "int"])
def test_one_number_as_dy_is_every_observations_error(scalar):
    t, y = synthetic_series(6)
    every = np.full(len(t), float(scalar))
    np.testing.assert_array_equal(dftperiod.amplitude_spectrum(t, y, scalar, fmax=3)[1],
                                  dftperiod.amplitude_spectrum(t, y, every, fmax=3)[1])
    one, full = dftperiod.prewhiten(t, y, scalar), dftperiod.prewhiten(t, y, every)
    for name in ("frequency", "sigma_f", "sigma_f_ls", "amplitude", "sigma_A"):
        np.testing.assert_array_equal(one.table[name], full.table[name])


@pytest.mark.parametrize("scalar", [0.0, -1.0, float("nan")])
def test_one_number_as_dy_is_checked_as_an_array_is(scalar):
    t, y = synthetic_series(7)
    with pytest.raises(ValueError, match="error"):
        dftperiod.prewhiten(t, y, scalar)


@dataclasses.dataclass
class TimesCase:
    name: str
    offset: float     # added to times over 100 days
    dtype: type
    resolution: str   # in the refusal; None when taken


TIMES_CASES = [
    TimesCase("bjd_float32", 2459000.0, np.float32, "0.25"),
    TimesCase("mjd_float32", 59000.0, np.float32, "0.00390625"),
    TimesCase("btjd_float32", 1900.0, np.float32, "0.0001220703125"),
    TimesCase("days_from_start_float16", 0.0, np.float16, "0.0625"),
    TimesCase("days_from_start_float32", 0.0, np.float32, None),
    TimesCase("bjd_float64", 2459000.0, np.float64, None),
]


@pytest.mark.parametrize("case", TIMES_CASES, ids=[case.name for case in TIMES_CASES])
def test_times_whose_type_lost_their_digits_are_refused_with_the_resolution(case):
    t, y = synthetic_series(8)
    times = (t + case.offset).astype(case.dtype)
    if case.resolution is None:
        taken = dftperiod.prewhiten(times, y, count=1)
        exact = dftperiod.prewhiten(times.astype(np.float64), y, count=1)
        assert taken.table["frequency"].tolist() == exact.table["frequency"].tolist()
        return
    for analysis in (dftperiod.prewhiten, dftperiod.amplitude_spectrum):
        with pytest.raises(ValueError, match="resolves times near .* only to %s " % case.resolution.replace(".", r"\.")):
            analysis(times, y)
