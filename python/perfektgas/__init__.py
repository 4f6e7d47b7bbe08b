"""perfektgas: an ideal gas in a box-shaped vessel, simulated.

A gas of `count` particles gets random whole-number velocities and
positions, every pair of particles exchanges parts of their velocities, and
every particle moves on by free flight; in a vessel of extents a, b and c
the gas then has a pressure on the walls, a temperature and a number of
strokes. This module gives the very results of the command line program
perfektgas, bit for bit:

- run(): one run, as `perfektgas --precise [--seed S] COUNT A B C` reports it,
  with the run state it leaves (`--state`);
- study(): every combination of lists of values, a pandas DataFrame with
  the columns of `perfektgas --format=csv` (with state=True, `--state`'s too);
- summary(): one row per group of runs that differ only in the seed, as
  `perfektgas --summary --format=csv`;
- picture(): the study's SVG picture, as `--plot=FILE` draws it;
- particles(): a gas's particles by index, as `--particles=I --format=csv`.

Each value is a number, a sequence or numpy array of numbers, or a string
in the command line's form ("10..100000..x10", "1,2,5", "0..1..0.1"), read
as the command line reads it. A number is taken as the exact value it is
and rounded once to a double, as the command line rounds a decimal text;
one with no exact decimal (Fraction(1, 3)) is refused. A refused value
raises ValueError with the command line's reason; a value of a wrong type
raises TypeError. read_csv() reads the program's CSV to the bit.

study(), summary() and picture() take `client=`, a dask.distributed
Client, to run the study's gases on that cluster's workers, which need
perfektgas of this version (__version__) installed.
"""

import collections
import html
import numbers
import sys


def _built_for_another_python(error):
    """Why the extension did not import, where it is built for another
    Python than this one: the Python its file name says, or None."""
    import importlib.machinery
    import os
    folder = os.path.dirname(os.path.abspath(__file__))
    suffixes = importlib.machinery.EXTENSION_SUFFIXES
    built = [name for name in os.listdir(folder) if name.startswith("_perfektgas.")]
    if not built or any(name[len("_perfektgas"):] in suffixes for name in built):
        return None
    return (f"perfektgas is built for another Python than this one ({sys.executable}, "
            f"Python {sys.version.split()[0]}, which imports extensions named "
            f"_perfektgas{suffixes[0]}): its extension is {built[0]}. Run it with the Python "
            f"it is built for (/usr/bin/python3 for Debian's), or build it for this one "
            f"(docs/python.md); the import said: {error}")


try:
    from . import _perfektgas
except ImportError as _error:
    _reason = _built_for_another_python(_error)
    if _reason is None:
        raise
    raise ImportError(_reason) from None

try:
    import numpy  # noqa: F401  (the values' and the rows' arrays)
    import pandas  # noqa: F401  (the rows' DataFrames)
except ModuleNotFoundError as _error:
    _python, _version = _perfektgas.BUILT_FOR
    raise ImportError(
        f"perfektgas needs {_error.name}, which this Python ({sys.executable}, Python "
        f"{sys.version.split()[0]}) lacks: perfektgas is built for {_python} (Python {_version}); "
        f"run it with that one, whose numpy and pandas it is used with (Debian's python3-numpy "
        f"and python3-pandas), or install numpy and pandas for this one") from None

from ._values import seed_text_of, single_text_of, string_of, text_of

__all__ = ["Report", "RunState", "Picture", "ClusterError", "run", "study", "summary", "picture",
           "particles", "read_csv", "CSV_DTYPES", "MOST_RUNS", "MOST_PARTICLES", "MOST_THREADS"]

#: The version of perfektgas, the program's: a cluster's workers need this one.
__version__ = _perfektgas.VERSION


class ClusterError(RuntimeError):
    """A study on a cluster that cannot be done there: a worker that lacks
    perfektgas or has another version of it (found before any task runs),
    or a cluster that went away mid-study (the message says how many of the
    study's rows were done)."""

#: The most runs a study may have, as on the command line.
MOST_RUNS = 1000000


def _html_table(names, values):
    # repr() of a double: the shortest text that reads back to it, as
    # --precise prints it.
    cells = "".join(f"<tr><th>{name}</th><td>{html.escape(repr(value))}</td></tr>"
                    for name, value in zip(names, values))
    return f"<table>{cells}</table>"


class RunState(collections.namedtuple(
        "RunState", ["t", "dlr", "ri", "v", "P1", "P2", "P3", "P", "T", "nn", "guard"])):
    """The run state a run leaves once its walls are hit, as the command
    line's --state shows it, the very doubles: t, the time after the
    flight and the walls' steps; dlr, the distance of the collision pass's
    last pair of particles apart; ri, the length of the last particle's
    position after the flight; v, its speed after the pass; P1, P2, P3,
    the wall sums across each axis; P, T and nn, the report's pressure,
    temperature and strokes (nn an int); and guard (a bool), whether ri lay
    below a hundredth of every extent, so that P1 took every particle's
    term. docs/computing.md says what each is."""

    __slots__ = ()

    def _repr_html_(self):
        return _html_table(self._fields, self)


class Report(collections.namedtuple("Report", ["pressure", "temperature", "strokes"])):
    """The report of one run: the pressure of the gas on the walls,
    its temperature (both floats, the very doubles the command line's
    --precise report prints) and the number of strokes of the gas particles
    (an int); and, as its attribute `state`, the RunState the run left.
    A notebook shows it as a table of the three, named."""

    # No __slots__: a Report holds its state beside its three values, which
    # alone make the tuple (p, t, n = run(...) stays as it was).
    state = None

    def __new__(cls, pressure, temperature, strokes, state=None):
        self = super().__new__(cls, pressure, temperature, strokes)
        self.state = state
        return self

    def __reduce__(self):
        return type(self), (*self, self.state)

    def _repr_html_(self):
        return _html_table(self._fields, self)

def _generator(generator):
    if not isinstance(generator, str):
        raise TypeError(f"generator must be \"linux\" or \"windows\", got {type(generator).__name__}")
    # The names, and the refusal of any other, are the engine's.
    return _perfektgas.generator(generator)


#: The most threads a call may be given (threads=): far more than any
#: machine's processors, few enough that what each costs stays small.
MOST_THREADS = _perfektgas.MOST_THREADS

_THREADS = f"threads must be a whole number from 1 to {MOST_THREADS}, or None"


def _threads(threads):
    """`threads` as the engine takes it: None, or an int (a numpy integer
    too, as for count) from 1 to MOST_THREADS."""
    if threads is None:
        return None
    if isinstance(threads, (bool, numpy.bool_)) or not isinstance(threads, numbers.Integral):
        raise TypeError(f"{_THREADS}, got {type(threads).__name__} {threads!r}")
    if not 1 <= threads <= MOST_THREADS:
        raise ValueError(f"{_THREADS}, got {int(threads)}")
    return int(threads)


def _client(client):
    """`client` checked to be None or a dask.distributed Client."""
    if client is None:
        return None
    try:
        import distributed
    except ModuleNotFoundError:
        distributed = None
    if distributed is None or not isinstance(client, distributed.Client):
        raise TypeError(f"client must be a dask.distributed Client or None, got "
                        f"{type(client).__name__} {client!r}")
    return client


def _progress(progress):
    if progress is not None and not callable(progress):
        raise TypeError(f"progress must be callable or None, got {type(progress).__name__}")
    return progress


def run(count, a, b, c, *, seed=None, generator="linux", threads=None, progress=None):
    """One run: a gas of `count` particles in a vessel of extents a, b, c.

    Returns Report(pressure, temperature, strokes), the very bits that
    `perfektgas --precise [--seed SEED] COUNT A B C` prints, with the run
    state the run left as its `state`, a RunState (the very bits of
    `--state --format=csv`'s columns). Each value is
    a single number, or its text as the command line takes it. `seed`
    chooses the gas of srand(seed); without one, the unseeded gas (that of
    seed 1). `generator` is "linux" or "windows": whose rand() the gas is
    drawn from (both replayed exactly, never this process's own rand()).
    `threads` is how many threads the run may use (None: every processor
    this process may use). `progress(done, all)`, when given, is called
    with the particles done as the run starts and about every tenth of a
    second, while the run goes on without waiting for it. The GIL is released while it computes; a
    Ctrl-C ends it as KeyboardInterrupt.

    Raises ValueError for a value the command line refuses (its message),
    TypeError for a value of a wrong type, MemoryError for a run that does
    not fit in memory.
    """
    texts = (single_text_of("count", count), single_text_of("a", a), single_text_of("b", b),
             single_text_of("c", c), seed_text_of(seed, single=True))
    pressure, temperature, strokes, state = _perfektgas.run(
        *texts, _generator(generator), _threads(threads), _progress(progress))
    return Report(pressure, temperature, strokes, RunState(*state))


def _texts(count, a, b, c, seed):
    return (text_of("count", count), text_of("a", a), text_of("b", b), text_of("c", c),
            seed_text_of(seed))


def _state(state):
    if not isinstance(state, (bool, numpy.bool_)):
        raise TypeError(f"state must be True or False, got {type(state).__name__} {state!r}")
    return bool(state)


def _columns(texts, generator, threads, progress, client, picture=False, state=False):
    """The study's rows, one numpy array per column, in the program's order;
    with `picture`, planned for a picture of them too; with `state`, the
    run state's columns too."""
    progress = _progress(progress)
    if client is None:
        return _perfektgas.study(*texts, generator, threads, progress, picture, state)
    from . import _cluster
    return _cluster.columns(client, texts, generator, threads, progress, state)


def _frame(columns):
    # copy=False: the engine's arrays become the frame's columns as they
    # are, without a second copy of a study's rows; in the engine's order.
    return pandas.DataFrame(dict(columns), copy=False)


# Of a gas's particles (particles(), --particles): the index, then each
# component of r1, v1, v2 and r2, in the engine's order.
_PARTICLE_DTYPES = {"index": "int64", **{f"{vector}_{axis}": "float64"
                                         for vector in ("r1", "v1", "v2", "r2")
                                         for axis in "xyz"}}

#: The dtype of every column of the program's CSV, a study's rows and a
#: summary's alike (the run state's of --state too), and a gas's particles,
#: for pandas.read_csv(dtype=CSV_DTYPES, float_precision="round_trip"), which
#: reads every value to the bit: without it, a column whose fields all look
#: like integers ("-0", "0", "1") is read as int64 and -0 loses its sign.
#: The engine's schema of columns gives a row's and a summary's, the names
#: in the program's order: its CSV's, and the DataFrames' that study() and
#: summary() give.
CSV_DTYPES = {**{name: dtype for name, dtype, _ in
                 _perfektgas.ROW_COLUMNS + _perfektgas.SUMMARY_COLUMNS},
              **_PARTICLE_DTYPES}


def read_csv(source, **keywords):
    """The program's CSV (`perfektgas --format=csv`, with or without
    --summary and --state, or of --particles), read to the bit: pandas.read_csv(source, dtype=CSV_DTYPES,
    float_precision="round_trip", **keywords). Its DataFrame is the one
    study(), summary() or particles() gives for it."""
    return pandas.read_csv(source, dtype=CSV_DTYPES, float_precision="round_trip", **keywords)


def study(count, a, b, c, *, seed=None, generator="linux", threads=None, progress=None,
          client=None, state=False):
    """Every combination of the values, one run each, as a pandas DataFrame.

    The rows are those of `perfektgas --format=csv [--seed SEED] COUNT A B C`,
    in its order (count outermost, then a, b, c, the seed innermost), with
    its columns: seed, count, a, b, c, pressure, temperature, strokes. seed
    is uint32, count and strokes int32, the rest float64; every value is
    the very bits of its single run (-0.0, inf and nan kept). With
    state=True, the columns of `--state` follow: the run state each run
    leaves, t, dlr, ri, v, P1, P2, P3 (float64) and guard (bool), as in
    RunState (P, T and nn are pressure, temperature and strokes).

    Each of count, a, b, c and seed is a number, a sequence or numpy array
    of numbers, or a string in the command line's list and range form
    ("1,2,5", "1..10", "0..1..0.1", "10..100000..x10"), read as the command
    line reads it: a range's values are exact decimals rounded once. At
    most MOST_RUNS runs.

    `client`, a dask.distributed Client, runs the study's gases as tasks
    on its workers (which need perfektgas installed) and gives the very
    same DataFrame; each task then uses `threads` threads (default 1).
    Without it the study runs here, on `threads` threads (None: every
    processor this process may use). `progress(done, all)` is called with
    the runs' worth of work done so far (each run's share its gas's
    particles), as the study starts and about every tenth of a second,
    while the study goes on without waiting for it. The GIL is released while the study computes; a
    Ctrl-C ends it as KeyboardInterrupt.

    Raises ValueError for what the command line refuses (its message),
    TypeError for a value of a wrong type; on a cluster, ClusterError for
    a worker without perfektgas of this version (before any task) or a
    cluster that went away.
    """
    state = _state(state)
    columns = _columns(_texts(count, a, b, c, seed), _generator(generator), _threads(threads),
                       progress, _client(client), state=state)
    return _frame(columns)


def summary(count, a, b, c, *, seed=None, generator="linux", threads=None, progress=None,
            client=None, state=False):
    """One row per group of the study's runs that differ only in the seed,
    as a pandas DataFrame: the rows and columns of
    `perfektgas --summary --format=csv`, the same bits. count and runs are
    integers; for each of pressure, temperature and strokes the mean, the
    sample standard deviation (sd), the standard error of the mean (se),
    the least (min) and the greatest (max), all float64. With state=True,
    those of `--summary --state` too: the same five of each of the run
    state's t, dlr, ri, v, P1, P2 and P3, and guard_held (int64), the runs
    whose wall guard held. The arguments are study()'s.
    """
    texts = _texts(count, a, b, c, seed)
    generator, threads, client = _generator(generator), _threads(threads), _client(client)
    state = _state(state)
    columns = _columns(texts, generator, threads, progress, client, state=state)
    groups = _perfektgas.summarise(*texts, generator, threads, columns, state)
    return _frame(groups)


class Picture:
    """A study's SVG picture: pressure, temperature and strokes against the
    one of count, a, b, c that varies, a curve for each value of a second
    one. Shown inline in a notebook; save(path) writes it to a file;
    str() and .svg give its text."""

    def __init__(self, svg):
        self.svg = svg

    def _repr_svg_(self):
        return self.svg

    def __str__(self):
        return self.svg

    def __repr__(self):
        return f"<perfektgas.Picture, {len(self.svg)} characters of SVG>"

    def save(self, path):
        """Writes the picture to `path` (a str or os.PathLike), in UTF-8."""
        with open(path, "w", encoding="utf-8", newline="") as file:
            file.write(self.svg)


def _title(texts):
    # The command line whose --plot draws the picture, as the engine titles
    # the picture of every face that has no command line of its own.
    return _perfektgas.title(*texts)


def picture(count, a, b, c, *, seed=None, generator="linux", threads=None, progress=None,
            client=None, title=None):
    """The study's picture, as `perfektgas --plot=FILE` draws it, as a
    Picture. One or two of count, a, b and c must vary. `title` is the
    picture's title (by default, the study's command line). The other
    arguments are study()'s.
    """
    texts = _texts(count, a, b, c, seed)
    generator, threads, client = _generator(generator), _threads(threads), _client(client)
    if title is None:
        title = _title(texts)
    elif not isinstance(title, str):
        raise TypeError(f"title must be a str, got {type(title).__name__}")
    else:
        string_of("title", title)
    # Refused before any run, as the command line refuses it.
    _perfektgas.check_picture(*texts, generator, threads)
    columns = _columns(texts, generator, threads, progress, client, picture=True)
    return Picture(_perfektgas.picture(*texts, generator, threads, columns, title))


#: The most particles one call of particles() gives, as on the command line.
MOST_PARTICLES = _perfektgas.MOST_PARTICLES


# The greatest index of the greatest count.
_GREATEST_INDEX = 2147483646


def _range_index(indices):
    """A range of indices as _index_of gives it: an array where every
    value is an index and they are few enough, else the command line's
    range of the same values, for the engine to refuse as it refuses that
    (never made an array: it may be of billions)."""
    if len(indices) == 0:
        return None, numpy.empty(0, dtype=numpy.int64)
    least, greatest = min(indices[0], indices[-1]), max(indices[0], indices[-1])
    if 0 <= least and greatest <= _GREATEST_INDEX and len(indices) <= MOST_PARTICLES:
        return None, numpy.arange(indices.start, indices.stop, indices.step, dtype=numpy.int64)
    if len(indices) == 1:
        return str(indices[0]), None
    step = abs(indices.step)
    return f"{indices[0]}..{indices[-1]}" + (f"..{step}" if step != 1 else ""), None


def _index_of(index):
    """`index` as the engine takes it: (text, None), the command line's
    text of the indices, or (None, array), the indices as an int64 array;
    (None, None) for a slice, which needs the count. Integers go as an
    array, fast; anything else (a float, a Decimal) as its text, which the
    engine reads, and refuses, as the command line does."""
    if isinstance(index, slice):
        return None, None
    if isinstance(index, str):
        return string_of("index", index), None
    if isinstance(index, range):
        return _range_index(index)
    if isinstance(index, pandas.Series):
        index = index.to_numpy()
    if isinstance(index, numpy.ndarray):
        int64 = numpy.iinfo(numpy.int64)
        if (index.ndim == 1 and index.dtype.kind in "iu"
                and (index.size == 0 or int64.min <= index.min() and index.max() <= int64.max)):
            return None, numpy.ascontiguousarray(index, dtype=numpy.int64)
        return text_of("index", index), None
    if isinstance(index, numbers.Integral) and not isinstance(index, (bool, numpy.bool_)):
        index = [index]
    elif isinstance(index, (bytes, bytearray, dict, set, frozenset)):
        return text_of("index", index), None
    try:
        items = list(index)
    except TypeError:
        return text_of("index", index), None
    if all(isinstance(item, (int, numpy.integer)) and not isinstance(item, (bool, numpy.bool_))
           for item in items):
        try:
            return None, numpy.array(items, dtype=numpy.int64)
        except OverflowError:
            pass
    return text_of("index", items), None


def particles(count, index, *, seed=None, generator="linux"):
    """The particles of a gas of `count` at the indices `index`, as a pandas
    DataFrame: the rows and columns of `perfektgas --particles=I
    --format=csv [--seed SEED] COUNT`, the same bits. Its columns: index
    (int64), then r1_x, r1_y, r1_z (the particle's drawn position), v1_x,
    ... (its drawn velocity), v2_... (its velocity after the collision
    pass) and r2_... (its position after the free flight), all float64,
    a row per index in their order, the values the model's arrays would
    hold, at any count, without the arrays.

    `index` is an index (an int), a range, a slice of the gas's indices
    (range(count)[index]: slice(-10, None) is its last ten), a sequence or
    numpy array of ints, or a string in the command line's list and range
    form ("0..9", "0..1000000..1000", "1,7,9"); each index from 0 to
    2147483646 and below the count, at most MOST_PARTICLES of them (an
    empty range, slice or list gives no rows). A negative index is
    refused, as on the command line: only a slice counts from the end. `seed` and `generator` are
    run()'s: one seed, or None for the unseeded gas.

    Raises ValueError for what the command line refuses (its message),
    TypeError for a value of a wrong type.
    """
    count = single_text_of("count", count)
    seed = seed_text_of(seed)
    generator = _generator(generator)
    text, numbers_ = _index_of(index)
    if text is None and numbers_ is None:
        text, numbers_ = _range_index(range(_perfektgas.particle_count(count, seed))[index])
    columns = _perfektgas.particles(count, seed, text, numbers_, generator)
    return _frame(columns)
