#!/bin/sh
# pip installs the Python package from a copy of the source into a new
# virtual environment (Debian's site packages visible, no build isolation, no
# package index), then imports it from another folder with nothing of the
# source or the build on the path: its version, where it came from, and one
# analysis.
#   pip_install_test.sh PYTHON SOURCE_DIR VERSION
set -eu
python=$1 source=$2 version=$3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "pip_install_test: $*" >&2; exit 1; }

# A copy, so that the build pip makes (_skbuild/) stays out of the source tree.
mkdir "$work/source"
(cd "$source" && tar --exclude='./build*' --exclude=./_skbuild --exclude=./.git --exclude='*.egg-info' -cf - .) \
  | (cd "$work/source" && tar -xf -)

"$python" -m venv --system-site-packages "$work/venv" || fail "python3 -m venv failed (Debian's python3-venv)"
# The build's own parallelism; the machine may be shared.
CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-4} PIP_NO_INDEX=1 PIP_FIND_LINKS= \
  "$work/venv/bin/pip" install --no-build-isolation --no-index --quiet "$work/source" >"$work/pip.log" 2>&1 \
  || { cat "$work/pip.log" >&2; fail "pip install --no-build-isolation failed"; }

mkdir "$work/elsewhere"
cd "$work/elsewhere"
unset PYTHONPATH
"$work/venv/bin/python" - "$work/venv" "$version" <<'EOF_PYTHON' || fail "the installed package does not work"
import os, sys
import numpy as np
import dftperiod
venv, version = sys.argv[1:]
assert dftperiod.__version__ == version, dftperiod.__version__
assert os.path.realpath(dftperiod.__file__).startswith(os.path.realpath(venv)), dftperiod.__file__
t = np.sort(np.random.default_rng(1).uniform(0, 60, 400))
result = dftperiod.prewhiten(t, 3 + np.sin(2 * np.pi * 1.37 * t), 0.1, count=1)
assert abs(result.table["frequency"][0] - 1.37) < 1e-6, result.table["frequency"]
print("pip_install_test: dftperiod", version, "imported from", os.path.dirname(dftperiod.__file__))
EOF_PYTHON
