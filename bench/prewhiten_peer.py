"""The prewhitening loop by astropy and scipy, for make bench to time beside
dftkit prewhiten: at each step the highest peak of astropy's LombScargle
(method 'fast') of the residuals on dftkit's grid (0 to FMAX, step 1 / (10 T)),
then scipy's curve_fit of the zero point and every term found so far
together, from the earlier fit and the peak's own sinusoid.

usage: prewhiten_peer.py DATA FMAX COUNT OUT
Writes the frequencies found to OUT, so the peer does the whole job: read,
compute, write.
"""
import sys
import warnings

import numpy as np
from astropy.timeseries import LombScargle
from scipy.optimize import curve_fit


def model(t, *x):
    value = np.full_like(t, x[0])
    for at in range(1, len(x), 3):
        value += x[at + 1] * np.sin(2 * np.pi * (x[at] * t + x[at + 2]))
    return value


def main():
    path, fmax, count, out = sys.argv[1], float(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
    warnings.simplefilter("ignore")
    t, y = np.loadtxt(path, unpack=True)
    t = t - 0.5 * (t.min() + t.max())
    step = 1 / (10 * (t.max() - t.min()))
    frequencies = step * np.arange(1, int(fmax / step) + 1)
    x = [y.mean()]
    residuals = y - x[0]
    for _ in range(count):
        power = LombScargle(t, residuals).power(frequencies, method="fast")
        peak = frequencies[np.argmax(power)]
        design = np.column_stack([np.sin(2 * np.pi * peak * t), np.cos(2 * np.pi * peak * t)])
        (s, c), *_ = np.linalg.lstsq(design, residuals, rcond=None)
        x += [peak, np.hypot(s, c), np.arctan2(c, s) / (2 * np.pi)]
        x = list(curve_fit(model, t, y, p0=x)[0])
        residuals = y - model(t, *x)
    np.savetxt(out, np.array(x[1::3]))


if __name__ == "__main__":
    main()
