# Type stubs of the package perfektgas, for editors and type checkers; the
# docstrings are in __init__.py (help(perfektgas)).
import decimal
import fractions
import os
from typing import IO, Any, Callable, Dict, NamedTuple, Optional, Sequence, Union

import numpy
import pandas

__all__ = ["Report", "RunState", "Picture", "ClusterError", "run", "study", "summary", "picture",
           "particles", "read_csv", "CSV_DTYPES", "MOST_RUNS", "MOST_PARTICLES", "MOST_THREADS"]

__version__: str

MOST_RUNS: int
MOST_PARTICLES: int
MOST_THREADS: int
CSV_DTYPES: Dict[str, str]

# A single value: a number, or its text as the command line takes it.
Number = Union[int, float, decimal.Decimal, fractions.Fraction, numpy.integer, numpy.floating,
               str]
# A study's value: a number, a sequence, array or pandas Series of numbers,
# or a string in the command line's list and range form.
Item = Union[int, float, decimal.Decimal, fractions.Fraction, numpy.integer, numpy.floating]
Values = Union[Number, Sequence[Item], numpy.ndarray, pandas.Series, range]
Progress = Callable[[int, int], Any]
# particles()' indices: an index, a range, a slice, a sequence, array or
# pandas Series of ints, or a string in the command line's form.
Indices = Union[int, numpy.integer, range, slice, Sequence[Union[int, numpy.integer]],
                numpy.ndarray, pandas.Series, str]

class RunState(NamedTuple):
    t: float
    dlr: float
    ri: float
    v: float
    P1: float
    P2: float
    P3: float
    P: float
    T: float
    nn: int
    guard: bool
    def _repr_html_(self) -> str: ...

class Report(NamedTuple):
    pressure: float
    temperature: float
    strokes: int
    # Not a field: the tuple is the three values above.
    @property
    def state(self) -> RunState: ...
    def _repr_html_(self) -> str: ...

class ClusterError(RuntimeError): ...

class Picture:
    svg: str
    def __init__(self, svg: str) -> None: ...
    def _repr_svg_(self) -> str: ...
    def save(self, path: Union[str, os.PathLike]) -> None: ...

def run(count: Number, a: Number, b: Number, c: Number, *, seed: Optional[Number] = ...,
        generator: str = ..., threads: Optional[Union[int, numpy.integer]] = ...,
        progress: Optional[Progress] = ...) -> Report: ...
def study(count: Values, a: Values, b: Values, c: Values, *, seed: Optional[Values] = ...,
          generator: str = ..., threads: Optional[Union[int, numpy.integer]] = ..., progress: Optional[Progress] = ...,
          client: Any = ..., state: bool = ...) -> pandas.DataFrame: ...
def summary(count: Values, a: Values, b: Values, c: Values, *, seed: Optional[Values] = ...,
            generator: str = ..., threads: Optional[Union[int, numpy.integer]] = ..., progress: Optional[Progress] = ...,
            client: Any = ..., state: bool = ...) -> pandas.DataFrame: ...
def picture(count: Values, a: Values, b: Values, c: Values, *, seed: Optional[Values] = ...,
            generator: str = ..., threads: Optional[Union[int, numpy.integer]] = ..., progress: Optional[Progress] = ...,
            client: Any = ..., title: Optional[str] = ...) -> Picture: ...
def particles(count: Number, index: Indices, *, seed: Optional[Values] = ...,
              generator: str = ...) -> pandas.DataFrame: ...
def read_csv(source: Union[str, os.PathLike, IO[str]], **keywords: Any) -> pandas.DataFrame: ...
