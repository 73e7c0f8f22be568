#!/usr/bin/env python3
"""tools/check-layering on copies of src/ with one include planted in each:
every planted include that breaks a floor, or lets a library's header out of
its seam, must fail with its message, in either form of include and in a
header, a source or an .inc file; the tree as it is must pass. Usage: planted_include_test.py SOURCE_DIR"""

import pathlib
import shutil
import subprocess
import sys
import tempfile

# (file to plant in, the line planted, what the report must say; None: passes)
CASES = [
    ("src/analysis/double_trig_lanes.inc", '#include "dftkit/cli/batch_command.h"', "a floor above analysis"),
    ("src/analysis/double_trig_lanes.inc", "#include <dftkit/cli/batch_command.h>", "a floor above analysis"),
    ("src/runtime/terminal.h", "#include <analysis/dialogue.h>", "a floor above runtime"),
    ("src/dftkit/draw/canvas.cpp", "#include <dftkit/report/no_such_table.h>", "no header of src/"),
    ("src/dftkit/draw/canvas.cpp", "#include <dftkit/report/peak_table.h>", "a sibling of dftkit/draw"),
    ("src/dftkit/draw/canvas.cpp", "#include <dftkit/cli/batch_command.h>", "a floor above dftkit/draw"),
    ("src/dftkit/draw/canvas.h", "#include <cairo.h>", "includes <cairo.h> outside its seam"),
    ("src/dftkit/report/peak_table.cpp", "#include <cairo-svg.h>", "outside its seam"),
    ("src/dftkit/science/spreading_kernel.cpp", "#include <gsl/gsl_integration.h>", "outside its seam"),
    ("src/dftkit/science/fourier_transform.h", "#include <fftw3.h>", "outside its seam"),
    ("src/dftkit/draw/picture.cpp", "#include <cairo-pdf.h>", None),
    ("src/analysis/double_trig_lanes.inc", "#include <vector>", None),
    ("src/analysis/double_trig.cpp", "#include <runtime/terminal.h>", None),
]


def run(root):
    return subprocess.run([sys.executable, str(root / "tools" / "check-layering"), "--root", str(root)],
                          capture_output=True, text=True)


def main():
    source = pathlib.Path(sys.argv[1])
    failures = []
    clean = run(source)
    if clean.returncode != 0:
        failures.append("the tree as it is fails:\n" + clean.stdout)
    for target, line, message in CASES:
        with tempfile.TemporaryDirectory() as scratch:
            root = pathlib.Path(scratch)
            shutil.copytree(source / "src", root / "src")
            shutil.copytree(source / "tools", root / "tools")
            planted = root / target
            planted.write_text(line + "\n" + planted.read_text())
            result = run(root)
            if message is None and result.returncode != 0:
                failures.append(f"{line} in {target} fails:\n{result.stdout}")
            if message is not None and (result.returncode != 1 or message not in result.stdout):
                failures.append(f"{line} in {target} gives {result.returncode}, not '{message}':\n{result.stdout}")
    for failure in failures:
        print(failure)
    print(f"{len(CASES)} planted includes, {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
