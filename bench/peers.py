"""The bench's peers over the program's data set and frequency grid.

usage: peers.py METHOD DATA N NF LOWEST STEP OUT
METHOD: cython or fast (astropy's LombScargle), numpy (a direct DFT in
double precision, in blocks of frequencies). Writes power per frequency to
OUT, so each peer does the whole job the program does: read, compute, write.
"""
import sys

import numpy as np


def direct_dft(t, y, frequencies):
    deviation = y - y.mean()
    n = len(t)
    block = max(1, (1 << 22) // n)
    power = np.empty(len(frequencies))
    window = np.empty(len(frequencies))
    for start in range(0, len(frequencies), block):
        phase = (2 * np.pi) * np.outer(frequencies[start:start + block], t)
        cosine, sine = np.cos(phase), np.sin(phase)
        power[start:start + block] = (cosine @ deviation / n) ** 2 + (sine @ deviation / n) ** 2
        window[start:start + block] = (cosine.sum(axis=1) / n) ** 2 + (sine.sum(axis=1) / n) ** 2
    return power


def main():
    method, path, n, nf, lowest, step, out = sys.argv[1:8]
    data = np.loadtxt(path, max_rows=int(n))
    t, y = data[:, 0], data[:, 1]
    frequencies = float(lowest) + float(step) * np.arange(int(nf))
    if method == "numpy":
        power = direct_dft(t, y, frequencies)
    else:
        from astropy.timeseries import LombScargle
        power = LombScargle(t, y).power(frequencies, method=method)
    np.savetxt(out, np.column_stack([frequencies, power]))


if __name__ == "__main__":
    main()
