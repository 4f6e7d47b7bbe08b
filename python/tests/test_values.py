"""Values in and out, exact: a number is taken as the exact value it is,
rounded once to a double as the command line rounds a decimal text, or
refused where it has no exact decimal; the program's CSV reads back to the
very DataFrame; another Python says which one the module needs."""

import decimal
import io
import os
import shutil
import subprocess
import sys
from fractions import Fraction

import numpy
import pandas
import pytest

import perfektgas
from conftest import bits, command_line

# The premise of the long double cases: a long double wider than a double
# (x86's 80 bits, or 128), so that it holds values no double is.
assert numpy.finfo(numpy.longdouble).nmant > 52, "long double is no wider than a double here"

LONG = numpy.longdouble
ONE_AND_HALF_AN_ULP = LONG(1) + LONG(2) ** -53          # halfway between 1 and its next double
ONE_AND_THREE_HALVES = LONG(1) + 3 * LONG(2) ** -53     # halfway between 1 + 2^-52 and 1 + 2^-51

# An extent and the double it is taken as: the one nearest its exact value,
# a tie to the even one.
EXACT = [
    (LONG("0.1000000000000000000001"), 0.1),
    (ONE_AND_HALF_AN_ULP, 1.0),
    (ONE_AND_THREE_HALVES, 1 + 2 ** -51),
    (LONG(1) + LONG(2) ** -60, 1.0),
    (LONG(1) + LONG(2) ** -53 + LONG(2) ** -60, 1 + 2 ** -52),
    (LONG("-0"), -0.0),
    (Fraction(1, 4), 0.25),
    (Fraction(-5, 8), -0.625),
    (Fraction(1, 10), 0.1),
    (Fraction(1, 2 ** 1100), 0.0),
    (Fraction(3, 2 ** 1075), 2 ** -1073),
    (numpy.float32(0.1), 0.100000001490116119384765625),
    (decimal.Decimal("0.1000000000000000055511151231257827021181583404541015625"), 0.1),
]


@pytest.mark.parametrize("value, double", EXACT)
def test_a_number_is_its_exact_value_rounded_once(value, double):
    for given in (value, [value], numpy.array([value]) if isinstance(value, numpy.floating)
                  else (value,)):
        got = perfektgas.study(5, given, 1, 1)["a"].to_numpy()
        assert [bits(x) for x in got.tolist()] == [bits(double)], (value, given)


# A value refused, and the message: the command line's for the exact text
# the value is, or the module's where it has none.
REFUSED = [
    ({"a": LONG("1e4000")}, None, ("5", str(int(LONG("1e4000"))) + ".0", "1", "1")),
    ({"count": LONG(10)}, None, ("10.0", "1", "1", "1")),
    ({"count": LONG(10) + LONG(2) ** -60}, None,
     ("10.000000000000000000867361737988403547205962240695953369140625", "1", "1", "1")),
    ({"a": Fraction(1, 3)}, "a must be a number with an exact decimal, got Fraction(1, 3), which "
     "has none: round it as you mean it (float() or a Decimal) first", None),
    ({"b": [1, Fraction(2, 7)]}, "b must be a number with an exact decimal, got Fraction(2, 7), "
     "which has none: round it as you mean it (float() or a Decimal) first", None),
    ({"seed": Fraction(1, 3)}, "seed must be a number with an exact decimal, got Fraction(1, 3), "
     "which has none: round it as you mean it (float() or a Decimal) first", None),
]


def refusal(count, a, b, c):
    _, error = command_line("--", count, a, b, c, expect_status=1)
    return error[len("perfektgas: "):-1].removesuffix("; see perfektgas --help")


@pytest.mark.parametrize("call, values, message, texts", [
    (call, *case) for call in (perfektgas.run, perfektgas.study) for case in REFUSED
    if call is perfektgas.study or not isinstance(case[0].get("b"), list)])
def test_a_value_is_refused_for_its_exact_text_or_for_having_none(call, values, message, texts):
    arguments = {"count": 5, "a": 1, "b": 1, "c": 1, "seed": None, **values}
    with pytest.raises(ValueError) as raised:
        call(*(arguments[name] for name in ("count", "a", "b", "c")), seed=arguments["seed"])
    assert str(raised.value) == (message if texts is None else refusal(*texts))


def test_a_whole_fraction_is_a_count():
    assert perfektgas.run(Fraction(10), 1, 1, 1) == perfektgas.run(10, 1, 1, 1)


def same_cells(got, expected):
    """Two DataFrames alike to the bit, but NaNs, whose sign the CSV does
    not keep."""
    assert got.dtypes.to_dict() == expected.dtypes.to_dict()
    assert list(got.columns) == list(expected.columns) and len(got) == len(expected)
    for name in got.columns:
        one, other = got[name].to_numpy(), expected[name].to_numpy()
        if one.dtype.kind == "f":
            nan = numpy.isnan(one)
            assert (nan == numpy.isnan(other)).all(), name
            one, other = one[~nan], other[~nan]
        assert one.tobytes() == other.tobytes(), name


# Studies whose CSV has columns of integer-looking fields, -0 among them,
# NaNs and infinities.
CSV_STUDIES = [
    ("5", "-0", "-0,1.5", "1", None),
    ("0,1,7", "-0,0,1", "1", "1e-320", "1..3"),
]


@pytest.mark.parametrize("summary", [False, True])
@pytest.mark.parametrize("count, a, b, c, seed", CSV_STUDIES)
def test_the_documented_recipe_reads_the_csv_to_the_bit(count, a, b, c, seed, summary):
    arguments = (["--summary"] if summary else []) + ["--format=csv"] + (
        [f"--seed={seed}"] if seed else [])
    text, _ = command_line(*arguments, "--", count, a, b, c)
    expected = (perfektgas.summary if summary else perfektgas.study)(count, a, b, c, seed=seed)
    same_cells(perfektgas.read_csv(io.StringIO(text)), expected)
    same_cells(pandas.read_csv(io.StringIO(text), dtype=perfektgas.CSV_DTYPES,
                               float_precision="round_trip"), expected)


# A study of the run state whose guard held in one vessel and not in the
# other, -0 and infinities among its values, and columns of the state and
# of its summary whose fields all look like integers (t_sd "0,0").
STATE_STUDY = ("--state", "--format=csv", "--seed=1,2", "--", "3", "-0,1000", "1000", "1000")


@pytest.mark.parametrize("summary", [False, True])
def test_the_state_columns_read_to_the_bit(summary):
    text, _ = command_line(*(["--summary"] if summary else []), *STATE_STUDY)
    header, *lines = text.splitlines()
    fields = [line.split(",") for line in lines]
    frame = perfektgas.read_csv(io.StringIO(text))
    assert list(frame.columns) == header.split(",")
    assert {name: str(dtype) for name, dtype in frame.dtypes.items()} == {
        name: perfektgas.CSV_DTYPES[name] for name in frame.columns}
    words = set()
    for i, name in enumerate(frame.columns):
        for row, value in enumerate(frame[name].tolist()):
            field = fields[row][i]
            if isinstance(value, bool):
                words.add(field)
                assert field == ("true" if value else "false"), (name, row)
            elif isinstance(value, float):
                assert field == "nan" if value != value else bits(value) == bits(float(field)), \
                    (name, row, field)
            else:
                assert str(value) == field, (name, row)
    # The premises: both of the guard's words, and a column pandas alone
    # would read as integers.
    assert summary or words == {"true", "false"}
    untyped = pandas.read_csv(io.StringIO(text))
    assert any(str(untyped[name].dtype) == "int64" and perfektgas.CSV_DTYPES[name] == "float64"
               for name in untyped.columns)


def test_without_the_dtypes_minus_zero_is_lost():
    # The premise of CSV_DTYPES: pandas' own inference reads -0 as the int 0.
    text, _ = command_line("--format=csv", "--", "5", "-0", "-0,1.5", "1")
    frame = pandas.read_csv(io.StringIO(text), float_precision="round_trip")
    assert frame["a"].dtype == numpy.int64


def import_under(arguments, package_path):
    done = subprocess.run([sys.executable, *arguments, "-c", "import perfektgas"],
                          capture_output=True, text=True, check=False,
                          env={**os.environ, "PYTHONPATH": package_path})
    assert done.returncode == 1
    return done.stderr.splitlines()[-1]


def test_a_python_without_numpy_is_told_which_python_the_module_needs():
    # -S: without the site packages, where numpy is, as a Python that lacks it.
    package_path = os.path.dirname(os.path.dirname(perfektgas.__file__))
    python, version = perfektgas._perfektgas.BUILT_FOR
    assert import_under(["-S"], package_path) == (
        f"ImportError: perfektgas needs numpy, which this Python ({sys.executable}, Python "
        f"{sys.version.split()[0]}) lacks: perfektgas is built for {python} (Python {version}); "
        f"run it with that one, whose numpy and pandas it is used with (Debian's python3-numpy "
        f"and python3-pandas), or install numpy and pandas for this one")


def test_another_pythons_build_is_named_at_import(tmp_path):
    # The package as another Python's build would be: its extension's name
    # says which Python it is for.
    source = os.path.dirname(perfektgas.__file__)
    package = tmp_path / "perfektgas"
    shutil.copytree(source, package)
    (built,) = [name for name in os.listdir(package) if name.startswith("_perfektgas.")]
    os.rename(package / built, package / "_perfektgas.cpython-39-x86_64-linux-gnu.so")
    line = import_under([], str(tmp_path))
    assert line.startswith("ImportError: perfektgas is built for another Python than this one "
                           f"({sys.executable}, Python {sys.version.split()[0]}, which imports "
                           "extensions named _perfektgas.cpython-"), line
    assert "its extension is _perfektgas.cpython-39-x86_64-linux-gnu.so. Run it with the Python " \
           "it is built for" in line


def test_the_frames_columns_are_the_csv_dtypes():
    for frame in (perfektgas.study(1, 1, 1, 1), perfektgas.summary(1, 1, 1, 1)):
        assert {name: str(dtype) for name, dtype in frame.dtypes.items()} == {
            name: perfektgas.CSV_DTYPES[name] for name in frame.columns}
