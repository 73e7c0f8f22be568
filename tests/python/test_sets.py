"""Sets with their own zero points through the Python module and a Dask cluster: a campaign of three
observatories whose zero points differ, as arrays, as a table with a site column, and against dftkit."""

import json

import numpy as np
import pandas
import pytest

import dftperiod
from conftest import local_client, run

SITES = (("chile", 0.05, 0.30, 0.0), ("australia", 0.40, 0.62, 0.12), ("canaries", 0.72, 0.95, -0.07))
STAR = ((5.4321, 0.025, 0.10), (7.1234, 0.018, 0.55), (3.3456, 0.012, 0.80),
        (11.8765, 0.009, 0.25), (9.2468, 0.007, 0.40), (14.5790, 0.005, 0.65))
MAGNITUDE = 11.5


def campaign(seed, nights=50, sigma=0.004):
    """Each site's nights at its own hours, seven in ten clear, a point every 10 minutes; times as BJD."""
    random = np.random.default_rng(seed)
    t, site = [], []
    for night in range(nights):
        for name, start, end, _ in SITES:
            if random.uniform() > 0.7:
                continue
            times = np.arange(night + start, night + end, 1 / 144)
            t.extend(times)
            site.extend([name] * len(times))
    t = np.array(t)
    offsets = np.array([dict((s[0], s[3]) for s in SITES)[name] for name in site])
    y = MAGNITUDE + offsets + sum(a * np.sin(2 * np.pi * (f * t + p)) for f, a, p in STAR)
    y = y + random.normal(0, sigma, len(t))
    return 2460100 + t, y, np.full(len(t), sigma), np.array(site, dtype=object)


def write_table(path, t, y, dy, site):
    with open(path, "w") as out:
        out.write("bjd,mag,err,site\n")
        for row in zip(t, y, dy, site):
            out.write("%r,%r,%r,%s\n" % (float(row[0]), float(row[1]), float(row[2]), row[3]))


def test_each_site_with_its_own_zero_point_gives_the_star_and_the_offsets():
    t, y, dy, site = campaign(23)
    unsplit = dftperiod.prewhiten(t, y, dy, fmax=20, count=1)
    f1 = unsplit.table["frequency"][0]
    assert abs(f1 - round(f1)) < 0.01, f1

    result = dftperiod.prewhiten(t, y, dy, fmax=20, set=site)
    assert len(result.table["frequency"]) == len(STAR)
    for frequency in result.table["frequency"]:
        assert min(abs(frequency - f) for f, _, _ in STAR) < 0.005, frequency
    assert [s["set"] for s in result.sets] == ["chile", "australia", "canaries"]
    for (name, _, _, offset), fitted in zip(SITES, result.sets):
        assert abs(fitted["zero_point"] - (MAGNITUDE + offset)) < 3 * fitted["zero_point_error"], name
    assert result.zero_point == result.sets[0]["zero_point"]
    # The model with each observation's own zero point leaves the residuals.
    np.testing.assert_allclose(y - result.model(t, set=site), result.residuals, atol=1e-9)
    with pytest.raises(ValueError, match="set names no set of the fit: mars"):
        result.model(t[:1], set=["mars"])


def test_a_set_column_read_gives_what_the_command_line_gives(tmp_path, dftkit):
    t, y, dy, site = campaign(5, nights=30)
    write_table(tmp_path / "campaign.csv", t, y, dy, site)
    series = dftperiod.read(tmp_path / "campaign.csv", set="site")
    assert series.info["set_column"] == "site"
    assert list(series.info["sets"][:3]) == list(site[:3])
    result = dftperiod.prewhiten(*series, fmax=20, set=series.info["sets"])
    line = run([dftkit, "prewhiten", "campaign.csv", "--set", "site", "--fmax", "20", "--format", "json"], tmp_path)
    assert line.returncode == 0, line.stderr
    document = json.loads(line.stdout)
    assert [s["zero_point"]["value"] for s in document["sets"]] == [s["zero_point"] for s in result.sets]
    assert [s["zero_point"]["error"] for s in document["sets"]] == [s["zero_point_error"] for s in result.sets]
    assert [term["frequency"] for term in document["terms"]] == list(result.table["frequency"])
    assert all(s["zero_point_error_mc"] is None for s in result.sets) and result.zero_point_error_mc is None
    # With refits, each set's Monte-Carlo error is the command line's.
    refitted = dftperiod.prewhiten(*series, fmax=20, set=series.info["sets"], mc=20, seed=4)
    line = run([dftkit, "prewhiten", "campaign.csv", "--set", "site", "--fmax", "20", "--mc", "20", "--seed", "4",
                "--format", "json"], tmp_path)
    document = json.loads(line.stdout)
    assert [s["zero_point"]["error_mc"] for s in document["sets"]] == [s["zero_point_error_mc"] for s in refitted.sets]
    assert refitted.zero_point_error_mc == refitted.sets[0]["zero_point_error_mc"] > 0


def test_relative_units_and_what_cannot_be_made_relative():
    t = np.arange(0, 40, 1 / 48)
    level = np.where(t < 20, 1000.0, 1030.0)
    y = level * (1 + 0.005 * np.sin(2 * np.pi * 2.3456 * t)) + np.random.default_rng(1).normal(0, 0.5, len(t))
    sector = np.where(t < 20, "s1", "s2")
    result = dftperiod.prewhiten(t, y, set=sector, normalize="ppt", count=1, fmax=10)
    assert result.unit == "ppt"
    assert abs(result.table["amplitude"][0] - 5) < 3 * result.table["sigma_A_ls"][0]
    y[3] = 0
    with pytest.raises(ValueError, match="observation 4 has a value of 0; mmag needs every value above 0"):
        dftperiod.prewhiten(t, y, normalize="mmag")
    with pytest.raises(ValueError, match="normalize must be 'ppt', 'ppm' or 'mmag', not 'mag'"):
        dftperiod.prewhiten(t, y, normalize="mag")
    with pytest.raises(ValueError, match="set has 2 values, t has"):
        dftperiod.prewhiten(t, y, set=["a", "b"])


pytest.importorskip("dask.distributed")
from dftperiod.distributed import prewhiten_many, read_table  # noqa: E402

@pytest.fixture(scope="module")
def client():
    with local_client(2) as connected:
        yield connected


def test_the_cluster_gives_the_batch_table_of_sets(tmp_path, dftkit, client):
    items, paths = [], []
    for k in range(3):
        t, y, dy, site = campaign(40 + k, nights=20)
        write_table(tmp_path / ("c%d.csv" % k), t, y, dy, site)
        paths.append(str(tmp_path / ("c%d.csv" % k)))
        items.append((paths[-1], t, y, dy, site))
    batch = run([dftkit, "batch", *paths, "--set", "site", "--fmax", "20", "--out", "table.csv"], tmp_path)
    assert batch.returncode == 0, batch.stderr
    expected = read_table(tmp_path / "table.csv")
    by_path = prewhiten_many(paths, client, columns={"set": "site"}, fmax=20)
    pandas.testing.assert_frame_equal(by_path, expected)
    by_arrays = prewhiten_many(items, client, fmax=20)
    set_rows = by_arrays[by_arrays["row"].str.fullmatch(r"s\d+")]
    assert sorted(set_rows["message"][:3]) == ["australia", "canaries", "chile"]
    assert len(set_rows) == 9
    for name, _, _, offset in SITES:
        rows = set_rows[set_rows["message"] == name]
        assert (abs(rows["zero_point"] - (MAGNITUDE + offset)) < 3 * rows["zero_point_error"]).all(), name


def test_the_cluster_names_the_unit_of_sectors_made_relative(tmp_path, dftkit, client):
    items = []
    for k in range(2):
        t = np.concatenate([np.arange(0, 26, 1 / 48), np.arange(30, 56, 1 / 48)])
        level = np.where(t < 28, 1000.0, 1030.0 + 10 * k)
        y = level * (1 + 0.005 * np.sin(2 * np.pi * 2.3456 * t)) + np.random.default_rng(k).normal(0, 0.5, len(t))
        dy = np.full(len(t), 0.5)
        with open(tmp_path / ("x%d.csv" % k), "w") as out:
            out.write("time,flux,flux_err\n")
            for row in zip(t, y, dy):
                out.write("%r,%r,%r\n" % tuple(float(v) for v in row))
        items.append(("x%d.csv" % k, t, y, dy))
    names = [item[0] for item in items]
    for options, keywords, unit in ((["--normalize", "ppt"], {"normalize": "ppt"}, "ppt"), ([], {}, "")):
        table = prewhiten_many(items, client, set_gap=2, fmax=10, snr=5, **keywords)
        for name in ("t.csv", "t.jsonl"):
            run([dftkit, "batch", *names, "--set-gap", "2", "--fmax", "10", "--snr", "5", *options, "--out", name],
                tmp_path, check=True)
            pandas.testing.assert_frame_equal(table, read_table(tmp_path / name))
        assert list(table["unit"]) == [unit] * len(table)
        assert (table["row"] == "s2").sum() == 2


def test_the_frame_carries_each_sets_zero_point():
    t, y, dy, site = campaign(29)
    result = dftperiod.prewhiten(t, y, dy, fmax=20, count=2, set=site, id="V1")
    frame = result.to_pandas()
    assert [s["set"] for s in frame.attrs["sets"]] == ["chile", "australia", "canaries"]
    assert frame.attrs["sets"] == result.sets and all(s["zero_point_error"] > 0 for s in frame.attrs["sets"])
    assert frame.attrs["id"] == "V1" and frame.attrs["unit"] == result.unit
    assert dftperiod.prewhiten(t, y, dy, fmax=20, count=1).to_pandas().attrs["sets"] == []
