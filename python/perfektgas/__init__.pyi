# Type stubs of the package perfektgas, for editors and type checkers; the
# docstrings are in __init__.py (help(perfektgas)).
import decimal
import fractions
import os
from typing import IO, Any, Callable, Dict, NamedTuple, Optional, Sequence, Union

import numpy
import pandas

__all__ = ["Report", "Picture", "ClusterError", "run", "study", "summary", "picture", "read_csv",
           "CSV_DTYPES", "MOST_RUNS", "MOST_THREADS"]

__version__: str

MOST_RUNS: int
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

class Report(NamedTuple):
    pressure: float
    temperature: float
    strokes: int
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
          client: Any = ...) -> pandas.DataFrame: ...
def summary(count: Values, a: Values, b: Values, c: Values, *, seed: Optional[Values] = ...,
            generator: str = ..., threads: Optional[Union[int, numpy.integer]] = ..., progress: Optional[Progress] = ...,
            client: Any = ...) -> pandas.DataFrame: ...
def picture(count: Values, a: Values, b: Values, c: Values, *, seed: Optional[Values] = ...,
            generator: str = ..., threads: Optional[Union[int, numpy.integer]] = ..., progress: Optional[Progress] = ...,
            client: Any = ..., title: Optional[str] = ...) -> Picture: ...
def read_csv(source: Union[str, os.PathLike, IO[str]], **keywords: Any) -> pandas.DataFrame: ...
