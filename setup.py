"""The Python package's build for pip (see pyproject.toml): scikit-build runs
the project's CMake build of the module alone and collects what its
install-python target installs. The version is read from CMakeLists.txt,
its one home."""

import pathlib
import re

from skbuild import setup

SOURCE = pathlib.Path(__file__).resolve().parent
VERSION = re.search(r"project\(dftperiod VERSION ([0-9.]+)", (SOURCE / "CMakeLists.txt").read_text()).group(1)

setup(
    version=VERSION,
    packages=["dftperiod"],
    package_dir={"": "src/python"},
    # The package's sources are in src/python/dftperiod: CMake installs the
    # built package there too, for scikit-build to take the two as one.
    cmake_install_dir="src/python",
    cmake_install_target="install-python",
    cmake_args=[
        "-DCMAKE_BUILD_TYPE=Release",
        "-DDFT_COMPANION=ON",
        "-DDFT_PYTHON=ON",
        "-DDFT_TESTS=OFF",
        "-DDFT_PYTHON_INSTALL_DIR=.",
    ],
)
