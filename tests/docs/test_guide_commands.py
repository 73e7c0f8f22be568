"""Every runnable command of the README and of the pages under docs/ runs, in
a copy of examples/ with the built programs first on the PATH, and prints
what the page shows where it shows it. The blocks of a page run in order in
one folder, as a reader following the page would run them."""

import os
import pathlib
import re
import shutil
import subprocess
import sys

import pytest

import guide_blocks

SOURCE = pathlib.Path(__file__).resolve().parents[2]
PAGES = [SOURCE / "README.md"] + sorted((SOURCE / "docs").glob("*.md"))


def page_id(page):
    return str(page.relative_to(SOURCE))


@pytest.fixture
def environment():
    build = os.environ.get("DFT_BUILD_DIR")
    if not build:
        pytest.skip("DFT_BUILD_DIR is not set: run the tests through ctest")
    return {**os.environ, "PATH": build + os.pathsep + os.environ["PATH"], "LC_ALL": "C",
            "PYTHONPATH": os.path.join(build, "python")}


def run(command, folder, environment, interpreter=("sh", "-e", "-c")):
    return subprocess.run([*interpreter, command], cwd=folder, env=environment, capture_output=True,
                          text=True, timeout=600)


def uses_the_module(body):
    # A block of the standard library alone (one that writes a page's data) runs in every build.
    return re.search(r"^\s*(import|from)\s+dftperiod\b", body, re.M) is not None


def python_module_built(environment):
    return (pathlib.Path(environment["PYTHONPATH"]) / "dftperiod").is_dir()


@pytest.mark.parametrize("page", PAGES, ids=page_id)
def test_every_runnable_command_of_the_page_runs_as_shown(page, environment, tmp_path):
    folder = tmp_path / "examples"
    shutil.copytree(SOURCE / "examples", folder)
    for kind, body, line in guide_blocks.runnable_blocks(page.read_text()):
        if kind == "python" and uses_the_module(body) and not python_module_built(environment):
            # A build without the module (a sanitizer build): the page's
            # blocks from here on may stand on what this one would make.
            pytest.skip("%s:%d uses the Python module, which this build has not built" % (page_id(page), line))
        if kind in ("sh", "python"):
            if kind == "python":
                # From a file, as a reader runs a script: a cluster's spawned
                # workers import it again, behind its __main__ guard.
                (folder / "guide_block.py").write_text(body)
                done = run("guide_block.py", folder, environment, (sys.executable,))
            else:
                done = run(body, folder, environment)
            assert done.returncode == 0, "%s:%d: the block ended with status %d\n%s" % (
                page_id(page), line, done.returncode, done.stderr)
            continue
        for command in guide_blocks.console_commands(body, line):
            done = run(command.text, folder, environment)
            assert done.returncode == 0, "%s:%d: %s ended with status %d\n%s" % (
                page_id(page), line, command.text, done.returncode, done.stderr)
            printed = done.stdout.splitlines()
            assert guide_blocks.output_matches(command.output, printed), (
                "%s:%d: %s printed\n%s\nwhere the page shows\n%s" % (
                    page_id(page), line, command.text, done.stdout, "\n".join(command.output)))
    # A reader who runs the page in examples/ keeps the sample files as they were.
    for name in guide_blocks.SAMPLE_FILES:
        assert (folder / name).read_bytes() == (SOURCE / "examples" / name).read_bytes(), (
            "%s: a command writes over the sample file %s" % (page_id(page), name))


def test_the_readme_runs_its_recipes():
    """A page that says its commands are tested must have some to test."""
    assert len(guide_blocks.runnable_blocks((SOURCE / "README.md").read_text())) >= 3
