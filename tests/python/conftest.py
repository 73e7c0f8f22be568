"""Where the programs under test are: ctest passes them in the environment."""

import contextlib
import logging
import os
import pathlib
import subprocess

import numpy as np
import pytest


def _program(name):
    path = os.environ.get(name)
    if not path:
        pytest.skip(name + " is not set: run the tests through ctest")
    return path


@pytest.fixture
def dftkit():
    return _program("DFTKIT_PROGRAM")


@pytest.fixture
def dftperiod_program():
    return _program("DFTPERIOD_PROGRAM")


@pytest.fixture
def build_dir():
    return pathlib.Path(_program("DFT_BUILD_DIR"))


def run(arguments, cwd, **kwargs):
    """Runs a program and hands back its CompletedProcess (bytes)."""
    return subprocess.run(arguments, cwd=cwd, capture_output=True, env={**os.environ, "LC_ALL": "C"}, **kwargs)


def synthetic_series(seed, count=600, span=100.0, terms=((0.8, 1.0, 0.1), (2.3, 0.5, 0.7)), noise=0.1):
    """Times on random nights over `span` days and a sum of sinusoids (f, A, phase) with noise."""
    random = np.random.default_rng(seed)
    t = np.sort(random.uniform(0, span, count))
    y = 10 + sum(a * np.sin(2 * np.pi * (f * t + p)) for f, a, p in terms) + random.normal(0, noise, count)
    return t, y


def write_series(path, t, y, dy=None):
    """A data file every reader takes: one record per observation, each number round-trips."""
    with open(path, "w") as out:
        for j in range(len(t)):
            fields = [repr(float(t[j])), repr(float(y[j]))] + ([repr(float(dy[j]))] if dy is not None else [])
            out.write(" ".join(fields) + "\n")


# Worker processes start slowly on a loaded machine of two cores: the limits
# on connecting only guard against a hang.
PATIENT_COMMS = {"distributed.comm.timeouts.connect": "180s", "distributed.comm.timeouts.tcp": "180s"}


@contextlib.contextmanager
def local_client(workers):
    """A Dask client of a local cluster of `workers` real worker processes, one thread each."""
    import dask
    from dask import distributed

    with dask.config.set(PATIENT_COMMS):
        with distributed.LocalCluster(n_workers=workers, threads_per_worker=1, processes=True, dashboard_address=None,
                                      silence_logs=logging.CRITICAL) as cluster:
            with distributed.Client(cluster) as client:
                yield client
