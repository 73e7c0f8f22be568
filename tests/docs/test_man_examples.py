"""The EXAMPLES of the man pages run, in a copy of examples/ with the built
programs first on the PATH, where they name the sample files (a command on
a reader's own /data is shown, not run)."""

import os
import pathlib
import re
import shutil
import subprocess

import pytest

import guide_blocks

SOURCE = pathlib.Path(__file__).resolve().parents[2]


def example_commands(h2m):
    """The commands of the [EXAMPLES] section: the unfilled (.nf ... .fi) lines, roff's \\\\ read as \\."""
    section = h2m.split("[EXAMPLES]", 1)[1].split("\n[", 1)[0]
    blocks = re.findall(r"^\.nf\n(.*?)^\.fi$", section, re.M | re.S)
    return [line.replace("\\\\", "\\") for block in blocks for line in block.splitlines()]


def test_commands_are_read_as_the_page_shows_them():
    h2m = "[EXAMPLES]\nText.\n.IP\n.nf\nprintf 'a\\\\n' | wc -l\nls\n.fi\n.PP\n[SEE ALSO]\n.nf\nnot this\n.fi\n"
    assert example_commands(h2m) == ["printf 'a\\n' | wc -l", "ls"]


@pytest.mark.parametrize("program", ["dftperiod", "dftkit"])
def test_each_example_on_the_sample_files_runs(program, tmp_path):
    build = os.environ.get("DFT_BUILD_DIR")
    if not build:
        pytest.skip("DFT_BUILD_DIR is not set: run the tests through ctest")
    folder = tmp_path / "examples"
    shutil.copytree(SOURCE / "examples", folder)
    environment = {**os.environ, "PATH": build + os.pathsep + os.environ["PATH"], "LC_ALL": "C"}
    commands = example_commands((SOURCE / "man" / (program + ".h2m")).read_text())
    assert len(commands) >= 3
    # The dialogue's spectrum first, for the examples that draw it.
    subprocess.run("printf 'ESTEL.DAT\\n200\\nESPECTRE.DAT\\n500\\nN\\nN\\n' | dftperiod", shell=True, cwd=folder,
                   env=environment, capture_output=True, check=True)
    for command in commands:
        if "/data/" in command:
            continue
        command = command.replace("@DFT_GUIDE_DIR@", str(SOURCE))
        # Bytes: the dialogue writes code page 437.
        done = subprocess.run(["sh", "-e", "-c", command], cwd=folder, env=environment, capture_output=True,
                              timeout=600)
        assert done.returncode == 0, "man %s: %s ended with status %d\n%s" % (
            program, command, done.returncode, done.stderr.decode(errors="replace"))
    for name in guide_blocks.SAMPLE_FILES:
        assert (folder / name).read_bytes() == (SOURCE / "examples" / name).read_bytes(), (
            "man %s writes over %s" % (program, name))
