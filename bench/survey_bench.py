#!/usr/bin/python3
"""Many series at once: dftkit batch, the Dask map and astropy's LombScargle side by side.

1000 synthetic series of 2000 observations over 100 days with 1 to 3
sinusoids each (fixed seed), written as data files. Timed, in one run:
``dftkit batch`` on every core (prewhitening to S/N 4), the same through
``dftperiod.distributed.prewhiten_many`` on a LocalCluster with a worker
process per core (cluster start-up not timed), and astropy's LombScargle
``fast`` method doing only one spectrum per series and taking its strongest
peak, in one process. Prints seconds and series per second for each, how
many of the true frequencies the batch recovered, and whether the cluster's
table equals the batch's.

    bench/survey_bench.py BUILD_DIR [--series N]
"""

import argparse
import logging
import os
import resource
import pathlib
import subprocess
import sys
import tempfile
import time

import numpy as np

SPAN = 100.0
POINTS = 2000


def generate(folder, count, seed=20261226):
    """The series' files, their list, and each series' true frequencies."""
    random = np.random.default_rng(seed)
    truths, paths = [], []
    for k in range(count):
        terms = []
        while len(terms) < 1 + k % 3:
            f = random.uniform(0.5, 9.0)
            if all(abs(f - g) > 0.2 for g, _ in terms):
                terms.append((f, random.uniform(0.3, 1.0)))
        t = np.sort(random.uniform(0, SPAN, POINTS))
        y = 12 + sum(a * np.sin(2 * np.pi * (f * t + random.uniform())) for f, a in terms)
        y += random.normal(0, 0.1, POINTS)
        path = folder / ("s%04d.dat" % k)
        np.savetxt(path, np.column_stack([t, y]), fmt="%.10g")
        paths.append(str(path))
        truths.append([f for f, _ in terms])
    (folder / "list.txt").write_text("\n".join(paths) + "\n")
    return paths, truths


def recovered(table, paths, truths):
    found = {}
    rows = table[table["row"] != "summary"]
    for identifier, frequency in zip(rows["id"], rows["frequency"]):
        found.setdefault(identifier, []).append(frequency)
    hits = sum(any(abs(f - g) < 0.002 for g in found.get(path, [])) for path, fs in zip(paths, truths) for f in fs)
    return hits, sum(len(fs) for fs in truths)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--series", type=int, default=1000)
    arguments = parser.parse_args()
    build = pathlib.Path(arguments.build).resolve()
    sys.path.insert(0, str(build / "python"))
    os.environ["PYTHONPATH"] = str(build / "python") + os.pathsep + os.environ.get("PYTHONPATH", "")
    from dftperiod.distributed import prewhiten_many, read_table

    cores = len(os.sched_getaffinity(0))
    count = arguments.series
    lines = []
    with tempfile.TemporaryDirectory(prefix="dft-survey-") as folder:
        folder = pathlib.Path(folder)
        paths, truths = generate(folder, count)

        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        start = time.perf_counter()
        subprocess.run([str(build / "dftkit"), "batch", "--list", str(folder / "list.txt"), "--out",
                        str(folder / "table.csv")], check=True)
        batch_seconds = time.perf_counter() - start
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        batch_cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
        batch = read_table(folder / "table.csv")
        hits, total = recovered(batch, paths, truths)
        lines.append(("dftkit batch (%d jobs)" % cores, batch_seconds,
                      "%.1f ms CPU a series; %.1f s on %d idle cores" % (1000 * batch_cpu / count, batch_cpu / cores, cores)))

        try:
            from dask.distributed import Client, LocalCluster
        except ImportError:
            LocalCluster = None
        same = "not run (no dask.distributed)"
        if LocalCluster is not None:
            with LocalCluster(n_workers=cores, threads_per_worker=1, processes=True, dashboard_address=None,
                              silence_logs=logging.CRITICAL) as cluster, \
                    Client(cluster) as client:
                # A cluster serves many calls: its start, the workers' first
                # import and first series (one each) are not the rate measured.
                client.run(lambda: __import__("dftperiod"))
                prewhiten_many(paths[:cores], client)
                start = time.perf_counter()
                table = prewhiten_many(paths, client)
                dask_seconds = time.perf_counter() - start
            same = "the same table as the batch's" if table.equals(batch) else "A TABLE OTHER THAN THE BATCH'S"
            lines.append(("Dask LocalCluster (%d workers)" % cores, dask_seconds,
                          "%.2f x batch" % (batch_seconds / dask_seconds)))

        try:
            from astropy.timeseries import LombScargle
        except ImportError:
            LombScargle = None
        if LombScargle is not None:
            series = [np.loadtxt(path, unpack=True) for path in paths]
            start = time.perf_counter()
            for t, y in series:
                frequency, power = LombScargle(t, y).autopower(method="fast")
                frequency[np.argmax(power)]
            astropy_seconds = time.perf_counter() - start
            lines.append(("astropy LombScargle fast, 1 spectrum", astropy_seconds, "one process"))

    print("survey: %d series of %d points over %g d, 1 to 3 frequencies each, %d cores" % (count, POINTS, SPAN, cores))
    print("%-40s %9s %10s" % ("", "seconds", "series/s"))
    for name, seconds, note in lines:
        print("%-40s %9.2f %10.1f   %s" % (name, seconds, count / seconds, note))
    print("batch: %d of %d true frequencies found within 0.002 c/d; Dask: %s" % (hits, total, same))
    print("load average while measured: %.1f on %d cores" % (os.getloadavg()[0], cores))


if __name__ == "__main__":
    main()
