"""Period finding in unevenly sampled time series: the dftperiod companion in Python.

numpy arrays in, numpy arrays out; the computations are the companion's own
(double precision, times counted from an epoch, weights 1/dy**2) and run with
the GIL released.

    import dftperiod
    t, y, dy = dftperiod.read("star.csv", time="bjd", value="mag", error="mag_err")
    result = dftperiod.prewhiten(t, y, dy, snr=4)
    result.to_pandas()           # one row per frequency found, the summary in .attrs
    fit = result.model(t)        # the fitted curve at any times
    stars = dftperiod.read("survey.csv", id_column="source_id")   # {id: Series}

`sweep` gives the dftperiod dialogue's own spectrum and period for 32-bit
data, and `dftperiod.distributed.prewhiten_many` maps the prewhitening over a
Dask cluster.
"""

# The modules this one uses go by private names, so that the package's
# namespace holds what __all__ lists and nothing else.
import operator as _operator
import os as _os
from collections import namedtuple as _namedtuple

import numpy as _np

from . import _dftperiod
from ._version import __version__

__all__ = ["read", "amplitude_spectrum", "prewhiten", "sweep", "Series", "Prewhitening", "Sweep",
           "SweepFailure"]


class Series(_namedtuple("Series", ["t", "y", "dy"])):
    """A series as read: times on the file's own scale, values, errors (None without).

    Unpacks as ``t, y, dy``; ``.id`` is the star's id in a table of many
    (``read(..., id_column=)``), else None; ``.info`` says what was read
    (columns, epoch, rows dropped, the time reference of a FITS file).
    """


def _series(read_values, id=None):
    series = Series(read_values["t"], read_values["y"], read_values["dy"])
    series.id = id
    series.info = {k: v for k, v in read_values.items() if k not in ("t", "y", "dy")}
    return series


def read(path, *, id_column=None, **columns):
    """Reads a series, or a table of many, with the companion's input layer.

    path: a str, bytes or path-like (any bytes, as the file system takes them) naming a data file of the dialogue, a text table (CSV, blanks or TABs,
    ``#`` comments, a header line) or a FITS light curve; ``"-"`` for standard
    input. columns: ``time``, ``value``, ``error`` (a column number counted
    from 1, or a header name), ``no_weights=True``, ``observations=N`` (the
    first N of each series), ``epoch=T``; ``set`` (a column whose values
    tell sites, nights or sectors apart), ``set_gap=DAYS`` (a new set after
    every longer gap), ``normalize="ppt"|"ppm"|"mmag"`` (each set relative
    to its own level). Returns a Series (t, y, dy); ``.info["sets"]`` holds
    each observation's set (None with one set), to pass on as
    ``prewhiten(..., set=...)``, and ``.info["unit"]`` the unit once relative.

    id_column: the name of a column of a text table that tells many series
    apart (a star's id), as ``dftkit batch --id-column``: then a dict
    ``{id: Series}``, in the order the ids first appear, each Series with its
    ``.id``; column numbers count as in the whole table.

    Raises OSError when the file cannot be read and ValueError with the
    companion's message when its contents cannot be taken (for a table of
    many, the message names the id of the series that cannot).
    """
    path = _os.fspath(path)
    if path not in ("-", b"-") and not _os.path.exists(path):
        raise FileNotFoundError(2, "No such file or directory", path)
    options = {k: (str(v) if k in ("time", "value", "error", "set") else v) for k, v in columns.items()}
    # As bytes: a name that is not UTF-8 (a str holding surrogates) reaches the file system unchanged.
    path = _os.fsencode(path)
    if id_column is None:
        return _series(_dftperiod.read(path, **options))
    return {id: _series(values, id) for id, values in _dftperiod.read_groups(path, str(id_column), **options)}


def amplitude_spectrum(t, y, dy=None, *, fmin=0, fmax=None, oversample=10):
    """The amplitude spectrum A(f), the semi-amplitude a sinusoid at f would fit.

    Frequencies in cycles per unit of t (c/d for days) from fmin to fmax
    (default N / (2 T), T the span) in steps of 1 / (oversample T). With dy,
    weights 1/dy**2. Returns (frequencies, amplitudes), numpy float64 arrays.
    Raises TypeError or ValueError for arrays that are not 1-D real numbers of
    one length, and ValueError with the companion's message for a series it
    cannot take (fewer than 4 observations, no span, fmax not above fmin, or
    float32 times whose resolution has lost their precision). dy may be one
    number for every observation.
    """
    return _dftperiod.amplitude_spectrum(t, y, dy, fmin=fmin, fmax=fmax, oversample=oversample)


class Prewhitening:
    """What prewhiten found.

    table: a dict of numpy arrays, one entry per frequency found, with the
    batch table's columns (row "f1", "f2", ..., frequency, period, amplitude,
    phase, their errors, snr, fap, mark, warnings, unit: "" until normalize makes the values relative). epoch (phases count from it, on the
    scale of t), zero_point, zero_point_error, residual_rms, stop (why the
    loop stopped), zero_point_error_mc (the scatter of the Monte-Carlo
    refits' zero point, None without ``mc``), range (how the searched range was chosen), warnings (a
    list of dicts: kind, term, message), residuals (data less model, one per
    observation), model(t) (the fitted curve at any times), to_pandas(). id:
    the id given to prewhiten, else None. summary: the batch table's summary
    row as a dict (id, n, span, status, message, epoch, zero_point,
    zero_point_error, zero_point_error_mc, residual_rms, found). With sets, sets lists each set's {"set",
    "observations", "zero_point", "zero_point_error", "zero_point_error_mc"} (zero_point is then the
    first set's); unit names the values' unit once relative ("" before).
    """

    def __init__(self, native, id=None):
        columns = native["columns"]
        # The term rows: not the summary, nor a set's row.
        rows = [row for row in native["rows"] if row[1][:1] == "f" and row[1][1:].isdigit()]
        summary = [row for row in native["rows"] if row[1] == "summary"][0]
        self.id = id
        self.summary = {name: summary[k] for k, name in enumerate(columns)
                        if k < columns.index("frequency") and name != "row"}
        self.summary["id"] = id
        wanted = [k for k, name in enumerate(columns) if name == "row" or k >= columns.index("frequency")]
        self.table = {}
        for k in wanted:
            cells = [row[k] for row in rows]
            if columns[k] in ("row", "mark", "warnings", "unit"):
                self.table[columns[k]] = _np.array(["" if cell is None else cell for cell in cells], dtype=object)
            else:
                self.table[columns[k]] = _np.array(cells, dtype=_np.float64)
        self.epoch = native["epoch"]
        self.zero_point = native["zero_point"]
        self.zero_point_error = native["zero_point_error"]
        self.zero_point_error_mc = native["zero_point_error_mc"]
        self.residual_rms = native["residual_rms"]
        self.residuals = native["residuals"]
        self.stop = native["stop"]
        self.range = native["range"]
        self.warnings = native["warnings"]
        self.sets = native["sets"]
        self.unit = native["unit"]
        self._model = (native["series_epoch"], native["model_epoch"], native["model_zero_point"], native["terms"])

    def model(self, t, set=None):
        """The fitted curve, zero point plus every term found, at the times t.

        set: each time's set (its label, as given to prewhiten) for its own
        zero point; None: the first set's.
        """
        series_epoch, model_epoch, zero_point, terms = self._model
        curve = _dftperiod.model_at(t, series_epoch, model_epoch, zero_point, terms)
        if set is None or not self.sets:
            return curve
        offsets = {str(s["set"]): s["zero_point"] - zero_point for s in self.sets}
        labels = [str(label) for label in _np.atleast_1d(_np.asarray(set, dtype=object))]
        if len(labels) != len(curve):
            raise ValueError("set has %d values, t has %d" % (len(labels), len(curve)))
        unknown = sorted({label for label in labels if label not in offsets})
        if unknown:
            raise ValueError("set names no set of the fit: %s" % ", ".join(unknown))
        return curve + _np.array([offsets[label] for label in labels], dtype=_np.float64)

    def to_pandas(self):
        """The table as a pandas DataFrame indexed by term (needs pandas).

        Its first column is the id (the same on every row), and its ``attrs``
        hold the summary: what ``.summary`` holds, as ``dftkit batch``'s
        summary row, so a frame keeps the epoch its phases count from and the
        zero point its model needs; and ``sets`` (each set's zero point and
        its error, empty with one set) and ``unit`` as the result has them.
        """
        import pandas

        frame = pandas.DataFrame(self.table).set_index("row")
        frame.insert(0, "id", pandas.Series([self.id] * len(frame), index=frame.index, dtype=object))
        frame.attrs.update(self.summary)
        frame.attrs["sets"] = [dict(s) for s in self.sets]
        frame.attrs["unit"] = self.unit
        return frame

    def __repr__(self):
        return "Prewhitening(%d frequencies, %s)" % (len(self.table["row"]), self.stop)


def prewhiten(t, y, dy=None, *, count=None, snr=4, box=2, fmin=0, fmax=None, oversample=10, mc=0, seed=None,
              resolution=1, id=None, set=None, set_gap=None, normalize=None, fap=0.01, allow_unresolved=False):
    """Finds the frequencies of a series one after another, as ``dftkit prewhiten``.

    Each round takes the highest peak of the residuals' amplitude spectrum,
    fits every frequency so far together (least squares) and subtracts the
    fit, until ``count`` frequencies are found or the next peak's S/N (over the
    mean amplitude of the residuals in a box of ``box`` c/d) falls below
    ``snr`` or its false-alarm probability rises above ``fap``; a peak within
    1.5/T of a term is passed over unless ``allow_unresolved``. Without fmax,
    up to the highest frequency the sampling carries (``range`` says which).
    With dy (an array, or one number for all), weights 1/dy**2.
    ``mc=N`` adds Monte-Carlo errors from N refits (``seed`` for another
    resampling). ``id`` names the series in the result and its table (a
    star's id). ``set``: one label per observation (a site, a night, a
    sector), each set with its own zero point fitted with the terms;
    ``set_gap=DAYS``: a new set after every longer gap;
    ``normalize="ppt"|"ppm"|"mmag"``: each set relative to its own level.
    Returns a Prewhitening. Raises TypeError/ValueError for bad arrays or a
    series the companion refuses (as amplitude_spectrum).
    """
    return Prewhitening(_dftperiod.prewhiten(t, y, dy, count=count, snr=snr, box=box, fmin=fmin, fmax=fmax,
                                             oversample=oversample, resolution=resolution, mc=mc, seed=seed, set=set,
                                             set_gap=set_gap, normalize=normalize, fap=fap,
                                             allow_unresolved=allow_unresolved), id)


class SweepFailure(ArithmeticError):
    """The dftperiod dialogue's run would end here: args (report, status), .sweep the records before it."""

    def __init__(self, report, status, sweep):
        super().__init__(report.strip().replace("\r\n", " "), status)
        self.report = report
        self.status = status
        self.sweep = sweep


Sweep = _namedtuple("Sweep", ["frequency", "period", "power", "window", "best_period", "error", "step"])
Sweep.__doc__ = """The dialogue's spectrum (float32 arrays, the spectrum file's values) and its period and error."""


def _stored(value):
    """A quantity the dialogue keeps as a 32-bit float, as numpy's float32 (which prints 0.696, not 0.6959999799728394)."""
    return None if value is None else _np.float32(value)


def sweep(t, y, frequencies):
    """The dftperiod dialogue's analysis of (t, y) with `frequencies` trial frequencies.

    t and y are taken as 32-bit floats, as the dialogue reads them. Returns a
    Sweep: the spectrum's frequency, period, power and window as float32
    arrays equal to the values of the spectrum file the dialogue writes for
    the same data, and the period (best_period) and its error in days, rounded
    as the dialogue reports them, and the frequency step, float32 scalars. Raises SweepFailure with the dialogue's
    report where its run would end in a fault (a span of 0, angles past 2^31
    radians), ValueError for no observations or fewer than 1 frequency,
    TypeError for a number of frequencies that is not a whole number.
    """
    native = _dftperiod.sweep(t, y, _operator.index(frequencies))
    result = Sweep(native["frequency"], native["period_column"], native["power"], native["window"],
                   _stored(native.get("period")), _stored(native.get("error")), _stored(native["step"]))
    if "report" in native:
        raise SweepFailure(native["report"], native["status"], result)
    return result
