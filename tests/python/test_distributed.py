"""prewhiten_many on a local Dask cluster of real worker processes against dftkit batch."""


import numpy as np
import pandas
import pytest

from conftest import local_client, run, synthetic_series, write_series

pytest.importorskip("dask.distributed")
from dftperiod.distributed import prewhiten_many, read_table  # noqa: E402


@pytest.fixture(scope="module")
def client():
    with local_client(4) as connected:
        yield connected


def _series_files(folder, count):
    paths = []
    for k in range(count):
        terms = [(0.2 + 0.13 * (k % 7), 1.0, 0.1), (1.1 + 0.07 * (k % 5), 0.4, 0.6)][: 1 + k % 2]
        t, y = synthetic_series(100 + k, count=400, terms=terms)
        write_series(folder / ("s%02d.dat" % k), t, y)
        paths.append("s%02d.dat" % k)
    (folder / "bad.dat").write_text("1 2\n2 x\n")
    return paths + ["bad.dat", "missing.dat"]


def test_the_cluster_gives_the_batch_table(tmp_path, dftkit, client, monkeypatch):
    paths = _series_files(tmp_path, 24)
    batch = run([dftkit, "batch", *paths, "--out", "table.csv", "--snr", "4.5"], tmp_path)
    assert batch.returncode == 1, batch.stderr
    monkeypatch.chdir(tmp_path)
    client.run(lambda folder: __import__("os").chdir(folder), str(tmp_path))
    table = prewhiten_many(paths, client, snr=4.5)
    pandas.testing.assert_frame_equal(table, read_table(tmp_path / "table.csv"))
    summary = table[table["row"] == "summary"].set_index("id")
    assert list(summary.index) == paths
    assert summary.loc["bad.dat", "status"] == "failed" and "invalid real" in summary.loc["bad.dat", "message"]
    assert "No such file" in summary.loc["missing.dat", "message"]


def test_arrays_give_the_rows_of_their_files_and_json_lines_read_back(tmp_path, dftkit, client):
    items = []
    for k in range(6):
        t, y = synthetic_series(200 + k, count=300)
        dy = np.full(len(t), 0.05 + 0.01 * k)
        write_series(tmp_path / ("a%d.dat" % k), t, y, dy)
        items.append(("a%d.dat" % k, t, y, dy))
    batch = run([dftkit, "batch", *("a%d.dat" % k for k in range(6)), "--count", "2", "--out", "t.jsonl"], tmp_path)
    assert batch.returncode == 0, batch.stderr
    table = prewhiten_many(items, client, count=2, chunk_size=4)
    pandas.testing.assert_frame_equal(table, read_table(tmp_path / "t.jsonl"))
    assert list(table[table["row"] == "summary"]["id"]) == ["a%d.dat" % k for k in range(6)]
    # One JSON document, by its name in any case, reads back the same.
    for name in ("t.json", "T.JSON"):
        document = run([dftkit, "batch", *("a%d.dat" % k for k in range(6)), "--count", "2", "-o", name], tmp_path)
        assert document.returncode == 0, document.stderr
        pandas.testing.assert_frame_equal(table, read_table(tmp_path / name))


def test_errors_that_vary_and_monte_carlo_refits_give_the_batch_table_with_its_default_seed(tmp_path, dftkit, client):
    # Errors that differ from one observation to the next (constant ones
    # would weigh every observation alike), and refits resampled with the
    # seed batch takes when none is given.
    items = []
    for k in range(3):
        t, y = synthetic_series(600 + k, count=250)
        dy = 0.04 * (1 + np.arange(len(t)) % 4) * (1 + 0.5 * k)
        write_series(tmp_path / ("m%d.dat" % k), t, y, dy)
        items.append(("m%d.dat" % k, t, y, dy))
    batch = run([dftkit, "batch", "m0.dat", "m1.dat", "m2.dat", "--count", "2", "--mc", "12", "--out", "m.csv"], tmp_path)
    assert batch.returncode == 0, batch.stderr
    table = prewhiten_many(items, client, count=2, mc=12)
    expected = read_table(tmp_path / "m.csv")
    pandas.testing.assert_frame_equal(table, expected)
    assert expected.filter(like="mc").notna().any().any()
    unweighted = prewhiten_many([item[:3] for item in items], client, count=2, mc=12)
    assert not unweighted.equals(expected)


def test_an_epoch_gives_the_batch_table_with_epoch(tmp_path, dftkit, client):
    items = []
    for k in range(3):
        t, y = synthetic_series(500 + k, count=300)
        write_series(tmp_path / ("e%d.dat" % k), t + 2459000.0, y)
        items.append(("e%d.dat" % k, t + 2459000.0, y))
    run([dftkit, "batch", "e0.dat", "e1.dat", "e2.dat", "--epoch", "2459010", "--count", "1", "--out", "e.csv"],
        tmp_path, check=True)
    table = prewhiten_many(items, client, epoch=2459010, count=1)
    pandas.testing.assert_frame_equal(table, read_table(tmp_path / "e.csv"))
    assert list(table[table["row"] == "summary"]["epoch"]) == [2459010.0] * 3


def test_sweep_mode_gives_the_dialogues_period(tmp_path, dftkit, client):
    t, y = synthetic_series(300, count=250)
    write_series(tmp_path / "w.dat", t, y)
    run([dftkit, "batch", "w.dat", "--mode", "sweep", "--frequencies", "900", "--out", "w.csv"], tmp_path, check=True)
    table = prewhiten_many([("w.dat", t, y)], client, mode="sweep", frequencies=900)
    pandas.testing.assert_frame_equal(table, read_table(tmp_path / "w.csv", mode="sweep"))


def test_a_bad_option_is_refused_before_any_task(client):
    with pytest.raises(ValueError, match="frequencies=NF"):
        prewhiten_many([], client, mode="sweep")
    with pytest.raises(ValueError, match="oversample must be at least 1, not 0"):
        prewhiten_many(["never-read.dat"], client, oversample=0)


def test_path_objects_are_read_as_their_paths(tmp_path, client):
    t, y = synthetic_series(400, count=300)
    write_series(tmp_path / "p.dat", t, y)
    by_text = prewhiten_many([str(tmp_path / "p.dat")], client, count=1)
    pandas.testing.assert_frame_equal(prewhiten_many([tmp_path / "p.dat"], client, count=1), by_text)
    assert list(by_text["status"]) == ["", "ok"]


def test_the_stopping_rule_and_unresolved_candidates_reach_the_workers(tmp_path, dftkit, client):
    # Weak terms whose false-alarm probability lies between the default limit
    # and a lax one, and pairs of terms 1.2 / T apart: what --fap and
    # --allow-unresolved change must change on the workers too.
    items = []
    for k in range(3):
        t, y = synthetic_series(700 + k, count=300, terms=[(0.8, 0.06, 0.1)], noise=0.3)
        items.append(("weak%d.dat" % k, t, y))
        t, y = synthetic_series(710 + k, count=300, terms=[(0.8, 1.0, 0.1), (0.812, 0.6, 0.4)])
        items.append(("pair%d.dat" % k, t, y))
    for name, t, y in items:
        write_series(tmp_path / name, t, y)
    names = [item[0] for item in items]
    cases = [
        {"options": ["--fap", "0.9"], "keywords": {"fap": 0.9}},
        {"options": ["--allow-unresolved"], "keywords": {"allow_unresolved": True}},
        {"options": ["--fap", "0.9", "--allow-unresolved"], "keywords": {"fap": 0.9, "allow_unresolved": True}},
    ]
    common = ["--snr", "3", "--fmax", "5", "--count", "3"]
    defaults = prewhiten_many(items, client, snr=3, fmax=5, count=3)
    for case in cases:
        run([dftkit, "batch", *names, *common, *case["options"], "--out", "t.csv"], tmp_path, check=True)
        table = prewhiten_many(items, client, snr=3, fmax=5, count=3, **case["keywords"])
        pandas.testing.assert_frame_equal(table, read_table(tmp_path / "t.csv"))
        assert not table.equals(defaults), case["options"]
    lax = prewhiten_many(items, client, snr=3, fmax=5, count=3, fap=0.9)
    found = lax[lax["row"] == "summary"].set_index("id")["found"]
    assert found["weak0.dat"] > defaults[defaults["row"] == "summary"].set_index("id")["found"]["weak0.dat"]
    marked = prewhiten_many(items, client, snr=3, fmax=5, count=3, allow_unresolved=True)
    assert marked["warnings"].str.contains("unresolved").any()
