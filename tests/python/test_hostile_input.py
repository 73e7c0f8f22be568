"""Paths of any bytes, damaged FITS files and texts a spreadsheet would run, through the module and its cluster map."""

import os
import pathlib

import pytest

import dftperiod
from conftest import local_client, run, synthetic_series, write_series

# A name the file system takes but UTF-8 does not: Latin-1's e acute.
LATIN1_NAME = b"caf\xe9.dat"


def _card(keyword, value):
    return ("%-8s= %s" % (keyword, value)).ljust(80).encode("ascii")


def _header(cards):
    text = b"".join(cards) + b"END".ljust(80)
    return text.ljust((len(text) + 2879) // 2880 * 2880, b" ")


def damaged_fits(ttype1):
    """A light curve of four rows whose first column name is the card value `ttype1`."""
    primary = _header([_card("SIMPLE", "T"), _card("BITPIX", "8"), _card("NAXIS", "0")])
    table = _header([_card("XTENSION", "'BINTABLE'"), _card("BITPIX", "8"), _card("NAXIS", "2"), _card("NAXIS1", "8"),
                     _card("NAXIS2", "4"), _card("PCOUNT", "0"), _card("GCOUNT", "1"), _card("TFIELDS", "1"),
                     _card("TTYPE1", ttype1), _card("TFORM1", "'D'")])
    return primary + table + bytes(2880)


@pytest.mark.parametrize("as_given", [
    pytest.param(lambda folder: os.path.join(os.fsencode(folder), LATIN1_NAME), id="bytes"),
    pytest.param(lambda folder: os.fsdecode(os.path.join(os.fsencode(folder), LATIN1_NAME)), id="str-with-surrogates"),
    pytest.param(lambda folder: pathlib.Path(os.fsdecode(folder)) / os.fsdecode(LATIN1_NAME), id="pathlib"),
])
def test_any_path_the_file_system_takes_is_read(tmp_path, as_given):
    t, y = synthetic_series(7, count=50)
    write_series(os.path.join(os.fsencode(tmp_path), LATIN1_NAME), t, y)
    series = dftperiod.read(as_given(tmp_path))
    assert len(series.t) == 50
    # The name comes back as os.fsdecode gives it, so os.fsencode gives the file's bytes.
    assert os.fsencode(series.info["name"]).endswith(LATIN1_NAME)


def test_a_damaged_fits_header_is_a_value_error_naming_the_card(tmp_path):
    (tmp_path / "lc.fits").write_bytes(damaged_fits("T" * 70))
    with pytest.raises(ValueError, match=r"damaged FITS header: card 9 of HDU 2: TTYPE1 holds \"T{70}\""):
        dftperiod.read(tmp_path / "lc.fits")


def test_the_cluster_gives_a_damaged_file_its_failed_row_and_reads_the_others(tmp_path, dftkit):
    pytest.importorskip("dask.distributed")
    from dftperiod.distributed import prewhiten_many, read_table

    t, y = synthetic_series(8, count=300)
    write_series(tmp_path / "good.dat", t, y)
    (tmp_path / "lc.fits").write_bytes(damaged_fits("T" * 70))
    write_series(os.path.join(os.fsencode(tmp_path), LATIN1_NAME), t, y)
    paths = [tmp_path / "good.dat", tmp_path / "lc.fits", os.path.join(os.fsencode(tmp_path), LATIN1_NAME)]
    with local_client(2) as client:
        table = prewhiten_many(paths, client, count=1)
    summary = table[table["row"] == "summary"]
    assert list(summary["status"]) == ["ok", "failed", "ok"]
    assert "damaged FITS header: card 9 of HDU 2" in summary["message"].iloc[1]
    assert os.fsencode(summary["id"].iloc[2]).endswith(LATIN1_NAME)
    # The batch of the same files writes a table the reader gives back, ids and all.
    names = [os.fsencode(p) for p in paths]
    batch = run([dftkit, "batch", *names, "--count", "1", "--out", "t.csv"], tmp_path)
    assert batch.returncode == 1, batch.stderr
    back = read_table(tmp_path / "t.csv")
    assert [os.fsencode(i) for i in back["id"]] == [os.fsencode(i) for i in table["id"]]
