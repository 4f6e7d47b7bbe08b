"""perfektgas: an ideal gas in a box-shaped vessel, simulated.

A gas of `count` particles gets random whole-number velocities and
positions, every pair of particles exchanges parts of their velocities, and
every particle moves on by free flight; in a vessel of extents a, b and c
the gas then has a pressure on the walls, a temperature and a number of
strokes. This module gives the very results of the command line program
perfektgas, bit for bit:

- run(): one run, as `perfektgas --precise [--seed S] COUNT A B C` reports it;
- study(): every combination of lists of values, a pandas DataFrame with
  the columns of `perfektgas --format=csv`;
- summary(): one row per group of runs that differ only in the seed, as
  `perfektgas --summary --format=csv`;
- picture(): the study's SVG picture, as `--plot=FILE` draws it.

Each value is a number, a sequence or numpy array of numbers, or a string
in the command line's form ("10..100000..x10", "1,2,5", "0..1..0.1"), read
as the command line reads it. A refused value raises ValueError with the
command line's reason; a value of a wrong type raises TypeError.

study(), summary() and picture() take `client=`, a dask.distributed
Client, to run the study's gases on that cluster's workers.
"""

import collections

from . import _perfektgas
from ._values import seed_text_of, single_text_of, text_of

__all__ = ["Report", "Picture", "run", "study", "summary", "picture", "MOST_RUNS"]

#: The most runs a study may have, as on the command line.
MOST_RUNS = 1000000

Report = collections.namedtuple("Report", ["pressure", "temperature", "strokes"])
Report.__doc__ = """The report of one run: the pressure of the gas on the walls,
its temperature (both floats, the very doubles the command line's
--precise report prints) and the number of strokes of the gas particles
(an int)."""

_GENERATORS = ("linux", "windows")


def _generator(generator):
    if not isinstance(generator, str):
        raise TypeError(f"generator must be \"linux\" or \"windows\", got {type(generator).__name__}")
    if generator not in _GENERATORS:
        raise ValueError(f"the generator must be \"linux\" or \"windows\", got \"{generator}\"")
    return generator


def _threads(threads):
    if threads is None:
        return None
    if isinstance(threads, bool) or not isinstance(threads, int):
        raise TypeError(f"threads must be an int or None, got {type(threads).__name__}")
    if threads < 1:
        raise ValueError(f"threads must be at least 1, got {threads}")
    return threads


def _progress(progress):
    if progress is not None and not callable(progress):
        raise TypeError(f"progress must be callable or None, got {type(progress).__name__}")
    return progress


def run(count, a, b, c, *, seed=None, generator="linux", threads=None, progress=None):
    """One run: a gas of `count` particles in a vessel of extents a, b, c.

    Returns Report(pressure, temperature, strokes), the very bits that
    `perfektgas --precise [--seed SEED] COUNT A B C` prints. Each value is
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
    return Report(*_perfektgas.run(*texts, _generator(generator), _threads(threads),
                                   _progress(progress)))


def _texts(count, a, b, c, seed):
    return (text_of("count", count), text_of("a", a), text_of("b", b), text_of("c", c),
            seed_text_of(seed))


def _columns(texts, generator, threads, progress, client, picture=False):
    """The study's rows, one numpy array per column, in the program's order;
    with `picture`, planned for a picture of them too."""
    progress = _progress(progress)
    if client is None:
        return _perfektgas.study(*texts, generator, threads, progress, picture)
    from . import _cluster
    return _cluster.columns(client, texts, generator, threads, progress)


def _frame(columns, names):
    import pandas
    # copy=False: the engine's arrays become the frame's columns as they
    # are, without a second copy of a study's rows.
    return pandas.DataFrame({name: columns[name] for name in names}, copy=False)


_ROW_COLUMNS = ("seed", "count", "a", "b", "c", "pressure", "temperature", "strokes")


def study(count, a, b, c, *, seed=None, generator="linux", threads=None, progress=None,
          client=None):
    """Every combination of the values, one run each, as a pandas DataFrame.

    The rows are those of `perfektgas --format=csv [--seed SEED] COUNT A B C`,
    in its order (count outermost, then a, b, c, the seed innermost), with
    its columns: seed, count, a, b, c, pressure, temperature, strokes. seed
    is uint32, count and strokes int32, the rest float64; every value is
    the very bits of its single run (-0.0, inf and nan kept).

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
    TypeError for a value of a wrong type.
    """
    columns = _columns(_texts(count, a, b, c, seed), _generator(generator), _threads(threads),
                       progress, client)
    return _frame(columns, _ROW_COLUMNS)


def summary(count, a, b, c, *, seed=None, generator="linux", threads=None, progress=None,
            client=None):
    """One row per group of the study's runs that differ only in the seed,
    as a pandas DataFrame: the rows and columns of
    `perfektgas --summary --format=csv`, the same bits. count and runs are
    integers; for each of pressure, temperature and strokes the mean, the
    sample standard deviation (sd), the standard error of the mean (se),
    the least (min) and the greatest (max), all float64. The arguments are
    study()'s.
    """
    texts = _texts(count, a, b, c, seed)
    generator, threads = _generator(generator), _threads(threads)
    columns = _columns(texts, generator, threads, progress, client)
    groups = _perfektgas.summarise(*texts, generator, threads, columns)
    return _frame(groups, list(groups))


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
    count, a, b, c, seed = texts
    words = ["perfektgas"] + (["--seed", seed] if seed else []) + [count, a, b, c]
    return " ".join(words)


def picture(count, a, b, c, *, seed=None, generator="linux", threads=None, progress=None,
            client=None, title=None):
    """The study's picture, as `perfektgas --plot=FILE` draws it, as a
    Picture. One or two of count, a, b and c must vary. `title` is the
    picture's title (by default, the study's command line). The other
    arguments are study()'s.
    """
    texts = _texts(count, a, b, c, seed)
    generator, threads = _generator(generator), _threads(threads)
    if title is None:
        title = _title(texts)
    elif not isinstance(title, str):
        raise TypeError(f"title must be a str, got {type(title).__name__}")
    # Refused before any run, as the command line refuses it.
    _perfektgas.check_picture(*texts, generator, threads)
    columns = _columns(texts, generator, threads, progress, client, picture=True)
    return Picture(_perfektgas.picture(*texts, generator, threads, columns, title))
