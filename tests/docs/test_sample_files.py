"""The sample files the guide's recipes use are what examples/make_sample.py
writes, byte for byte, so that regenerating them changes nothing a page shows."""

import pathlib
import shutil
import subprocess
import sys

import pytest

import guide_blocks

EXAMPLES = pathlib.Path(__file__).resolve().parents[2] / "examples"


@pytest.mark.parametrize("name", [name for name in guide_blocks.SAMPLE_FILES if name != "make_sample.py"])
def test_the_generator_writes_the_committed_file(name, tmp_path):
    shutil.copy(EXAMPLES / "make_sample.py", tmp_path)
    subprocess.run([sys.executable, "make_sample.py"], cwd=tmp_path, check=True)
    assert (tmp_path / name).read_bytes() == (EXAMPLES / name).read_bytes()


def test_the_fits_file_is_whole_blocks_of_2880_bytes():
    data = (EXAMPLES / "tess_lc.fits").read_bytes()
    assert len(data) % 2880 == 0 and data.startswith(b"SIMPLE  =                    T")
