"""Many series over a Dask cluster: the batch table as a pandas DataFrame.

    from dask.distributed import Client
    from dftperiod.distributed import prewhiten_many

    client = Client("tcp://scheduler:8786")       # or Client() for this machine
    table = prewhiten_many(paths, client, snr=4)  # one row per frequency, one summary row per series

Each task is a pure function of its series and the options: it reads the
file (on the worker, so the paths must be reachable there) or takes the
arrays, analyses each series on one thread with the companion's own code and
gives its rows. The table is the one ``dftkit batch`` writes for the same
series and options, whatever the cluster.
"""

import csv
import json
import os

from . import _dftperiod

__all__ = ["prewhiten_many", "read_table"]

# Columns that hold texts and whole numbers; every other one holds reals.
_TEXT_COLUMNS = {"id", "row", "status", "message", "mark", "warnings", "unit"}
_COUNT_COLUMNS = {"n", "found", "frequencies"}


def _rows_for_chunk(chunk, settings):
    """The rows of a few series: paths, or (id, t, y[, dy]) tuples."""
    rows = []
    for item in chunk:
        if isinstance(item, (str, bytes, os.PathLike)):
            # As bytes, so that a name that is not UTF-8 reaches the file system unchanged;
            # the id comes back as os.fsdecode gives it.
            path = os.fsencode(item)
            rows.extend(_dftperiod.batch_rows_for_file(path, path, settings))
        else:
            identifier, t, y, *rest = item
            dy = rest[0] if rest else None
            sets = rest[1] if len(rest) > 1 else None
            rows.extend(_dftperiod.batch_rows_for_series(str(identifier), t, y, dy, settings, sets))
    return rows


def _frame(columns, rows):
    """A DataFrame of the batch table: texts ('' when empty), counts as Int64, reals as float64 (NaN when empty)."""
    import pandas

    data = {}
    for k, name in enumerate(columns):
        cells = [row[k] for row in rows]
        if name in _TEXT_COLUMNS:
            data[name] = pandas.Series(["" if cell is None else cell for cell in cells], dtype=object)
        elif name in _COUNT_COLUMNS:
            data[name] = pandas.Series(cells, dtype="Int64")
        else:
            data[name] = pandas.Series([float("nan") if cell is None else float(cell) for cell in cells], dtype="float64")
    return pandas.DataFrame(data, columns=columns)


def _settings(mode, columns, observations, epoch, fmin, fmax, oversample, count, snr, box, resolution, frequencies, mc,
              seed, set_gap=None, normalize=None, fap=0.01, allow_unresolved=False):
    return _dftperiod.batch_settings(mode, dict(columns or {}), float(fmin), fmax, float(oversample), count, float(snr),
                                     float(box), float(resolution), int(frequencies or 0), observations, int(mc),
                                     int(1 if seed is None else seed), None if epoch is None else float(epoch),
                                     None if set_gap is None else float(set_gap), normalize, float(fap),
                                     bool(allow_unresolved))


def _chunks(items, size):
    return [items[start:start + size] for start in range(0, len(items), size)]


def prewhiten_many(items, client=None, *, mode="prewhiten", columns=None, observations=None, epoch=None, fmin=0,
                   fmax=None, oversample=10, count=None, snr=4, box=2, resolution=1, mc=0, seed=None, frequencies=None,
                   chunk_size=None, set_gap=None, normalize=None, fap=0.01, allow_unresolved=False):
    """Prewhitens many series on a Dask cluster and returns the batch table as a pandas DataFrame.

    items: paths, str, bytes or path-like (read on the workers by the companion's input layer, with
    ``columns={"time": ..., "value": ..., "error": ..., "set": ...,
    "no_weights": ...}`` and ``observations``), or tuples (id, t, y),
    (id, t, y, dy) and (id, t, y, dy, sets) of arrays, sets one label per
    observation (dy may be None); ``epoch=T`` counts every series' times and
    phases from T, as ``--epoch``; ``set_gap`` and ``normalize`` as in
    dftperiod.prewhiten, and so are ``fap`` (the stopping rule's largest
    false-alarm probability, ``--fap``) and ``allow_unresolved``
    (``--allow-unresolved``). A series of sets has a row "s1", "s2", ... a set
    before its summary (the set's name in message, its zero point and error).
    client: a dask.distributed Client (default: the current one). The options
    are those of dftperiod.prewhiten; ``mode="sweep"`` with ``frequencies=NF``
    gives the dftperiod dialogue's period and error instead. The rows come in
    the order of the items: for each series one row per frequency found and a
    summary row (status "ok" or "failed" with the message), as ``dftkit
    batch`` writes them. Series go to the workers a few at a time
    (``chunk_size``, default about eight chunks per worker thread).
    """
    from dask.distributed import default_client

    if mode not in ("prewhiten", "sweep"):
        raise ValueError("mode must be 'prewhiten' or 'sweep', not %r" % (mode,))
    if mode == "sweep" and not frequencies:
        raise ValueError("mode='sweep' needs frequencies=NF, the dialogue's number of trial frequencies")
    settings = _settings(mode, columns, observations, epoch, fmin, fmax, oversample, count, snr, box, resolution,
                         frequencies, mc, seed, set_gap, normalize, fap, allow_unresolved)
    client = client or default_client()
    items = list(items)
    if chunk_size is None:
        threads = max(1, sum(client.nthreads().values()))
        chunk_size = max(1, len(items) // (8 * threads))
    futures = client.map(_rows_for_chunk, _chunks(items, chunk_size), settings=settings, pure=False)
    rows = [row for chunk in client.gather(futures) for row in chunk]
    return _frame(_dftperiod.batch_columns(mode), rows)


_OPTIONS_KEY = "dftkit batch options"
_OPTIONS_MARK = "# " + _OPTIONS_KEY + ": "


def read_table(path, mode="prewhiten"):
    """A table ``dftkit batch`` wrote as prewhiten_many's DataFrame: by its extension, in any case, JSON Lines
    for .jsonl and .ndjson, one JSON document for .json, else CSV."""
    columns = _dftperiod.batch_columns(mode)
    rows = []
    extension = os.path.splitext(str(path))[1].lower()
    if extension in (".jsonl", ".ndjson", ".json"):
        with open(path, encoding="utf-8", errors="surrogateescape") as table:
            objects = json.load(table)["rows"] if extension == ".json" else (json.loads(line) for line in table)
            for cells in objects:
                if _OPTIONS_KEY in cells:  # the record of the batch's options, not a row
                    continue
                rows.append(tuple(cells.get(name) for name in columns))
        return _frame(columns, rows)
    with open(path, newline="", encoding="utf-8", errors="surrogateescape") as table:
        reader = csv.reader(table)
        header = next(reader)
        # The first line records the batch's options: a comment, not the header.
        if header and header[0].startswith(_OPTIONS_MARK):
            header = next(reader)
        if header != columns:
            raise ValueError("%s is not a %s batch table: its columns are %s" % (path, mode, ",".join(header)))
        for fields in reader:
            rows.append(tuple(_cell(name, text) for name, text in zip(columns, fields)))
    return _frame(columns, rows)


def _cell(name, text):
    if name in _TEXT_COLUMNS:
        # A text the batch neutralised against spreadsheet formulas begins with one added quote.
        return text[1:] if text.startswith("'") else text
    if text == "":
        return None
    return int(text) if name in _COUNT_COLUMNS else float(text)
