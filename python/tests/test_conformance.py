"""The module's part of the faces' table (tests/conformance/cases.json):
each call of a case gives what the command line gives for the case's
arguments, to the bit (its report's, CSV's values, its --plot file), or
raises the exception of the command line's status with its reason, in a
Python user's words (the command line's --plot is picture() to one).

A case with an environment (PERFEKTGAS_SIMD, read once per process) runs
its calls in a Python of their own, with the variable set."""

import decimal
import fractions
import inspect
import json
import os
import subprocess
import sys
import tempfile

import numpy
import pytest

import perfektgas
from conftest import MSVCRT_RAND, PROGRAM, same_double

TABLE = os.path.join(os.path.dirname(__file__), "..", "..", "tests", "conformance", "cases.json")
with open(TABLE, encoding="utf-8") as _file:
    _TABLE = json.load(_file)
WORDS = _TABLE["words"]["python"]

# The exception that stands for each of the program's statuses.
EXCEPTION_OF_STATUS = {1: "ValueError", 2: "MemoryError", 3: "OSError"}


def value_of(value):
    """A value of the table as the Python object it stands for."""
    if isinstance(value, list):
        return [value_of(item) for item in value]
    if not isinstance(value, dict):
        return value
    (kind, given), = value.items()
    if kind == "$range":
        return range(*given)
    if kind == "$slice":
        return slice(*given)
    if kind == "$numpy":
        return numpy.dtype(given[0]).type(given[1])
    if kind == "$array":
        return numpy.array(given[1], dtype=given[0])
    if kind == "$zeros":
        return numpy.zeros(given[1], dtype=given[0])
    if kind == "$decimal":
        return decimal.Decimal(given)
    if kind == "$fraction":
        return fractions.Fraction(*given)
    if kind == "$float":
        return float(given)
    raise AssertionError(f"no such value in the table: {value}")


def in_python_words(reason):
    for console, python in WORDS.items():
        reason = reason.replace(console, python)
    return reason


def console(case, folder):
    """The program's standard output for the case, run in `folder`."""
    environment = {**os.environ, **case.get("env", {})}
    environment.pop("LD_PRELOAD", None)
    if case.get("generator") == "windows":
        assert os.path.exists(MSVCRT_RAND), f"PERFEKTGAS_MSVCRT_RAND: {MSVCRT_RAND!r}"
        environment["LD_PRELOAD"] = MSVCRT_RAND
    done = subprocess.run([PROGRAM, *case["console"]], capture_output=True, check=False,
                          cwd=folder, env=environment)
    assert done.returncode == 0, done.stderr.decode()
    return done.stdout.decode()


# What a call raises, run in a Python of its own: the exception's type and
# message, or None where the call returns.
CALL = """
import json, sys
import perfektgas
sys.path.insert(0, sys.argv[2])
from test_conformance import value_of
function, arguments, keywords = json.loads(sys.argv[1])
try:
    getattr(perfektgas, function)(*value_of(arguments),
                                  **{key: value_of(value) for key, value in keywords.items()})
    print(json.dumps(None))
except Exception as error:
    print(json.dumps([type(error).__name__, str(error)]))
"""


def raised_elsewhere(call, environment):
    done = subprocess.run([sys.executable, "-c", CALL, json.dumps(call), os.path.dirname(__file__)],
                          capture_output=True, check=True, env={**os.environ, **environment})
    return json.loads(done.stdout)


def raised_here(function, arguments, keywords):
    try:
        getattr(perfektgas, function)(*arguments, **keywords)
    except Exception as error:
        return [type(error).__name__, str(error)]
    return None


def field_is(got, field):
    """Whether a value of the module is the program's CSV field."""
    if isinstance(got, (bool, numpy.bool_)):
        return field == ("true" if got else "false")
    if isinstance(got, (int, numpy.integer)):
        return field == str(int(got))
    return same_double(float(got), field)


def assert_frame_is_csv(frame, text):
    lines = text.splitlines()
    names, rows = lines[0].split(","), [line.split(",") for line in lines[1:]]
    assert list(frame.columns) == names
    assert len(frame) == len(rows)
    for column, name in enumerate(names):
        assert str(frame[name].dtype) == perfektgas.CSV_DTYPES[name], name
        wrong = [(i, got, row[column]) for i, (got, row) in enumerate(zip(frame[name].tolist(), rows))
                 if not field_is(got, row[column])]
        assert not wrong, f"{name}: first differing rows {wrong[:5]}"


def assert_report_is(report, text, args):
    """A run's Report against the program's single run: its --precise report
    or its CSV of one row (with the run state's columns, --state)."""
    if "--format=csv" in args:
        lines = text.splitlines()
        row = dict(zip(lines[0].split(","), lines[1].split(",")))
        assert len(lines) == 2
        got = dict(zip(("pressure", "temperature", "strokes"), report))
        if "t" in row:
            got.update({name: value for name, value in report.state._asdict().items()
                        if name in row})
            assert set(row) - set(got) == {"seed", "count", "a", "b", "c"}
        for name, value in got.items():
            assert field_is(value, row[name]), (name, value, row[name])
        return
    assert "--precise" in args and not any(a.startswith("--format") for a in args), \
        "a Report is held to a --precise report or a CSV"
    fields = [line.rsplit(" ", 1)[1] for line in text.splitlines()]
    assert len(fields) == 3
    assert same_double(report.pressure, fields[0]) and same_double(report.temperature, fields[1])
    assert report.strokes == int(fields[2]) and isinstance(report.strokes, int)


def answer_is_the_consoles(case, function, arguments, keywords):
    args = case["console"]
    with tempfile.TemporaryDirectory() as folder:
        text = console(case, folder)
        got = getattr(perfektgas, function)(*arguments, **keywords)
        plot = [a[len("--plot="):] for a in args if a.startswith("--plot=")]
        if plot:
            with open(os.path.join(folder, plot[0]), encoding="utf-8", newline="") as file:
                assert got.svg == file.read()
        elif function == "run":
            assert_report_is(got, text, args)
        else:
            assert "--format=csv" in args, "a DataFrame is held to the program's CSV"
            assert_frame_is_csv(got, text)


def check(case, function, arguments, keywords):
    refused = case.get("refused")
    if refused is None:
        assert not case.get("env"), "a case with an environment is one refused"
        answer_is_the_consoles(case, function, value_of(arguments),
                               {key: value_of(value) for key, value in keywords.items()})
        return
    expected = [EXCEPTION_OF_STATUS[refused["status"]], in_python_words(refused["reason"])]
    # No option of the command line in a Python user's message.
    assert "--" not in expected[1], expected[1]
    if case.get("env"):
        got = raised_elsewhere([function, arguments, keywords], case["env"])
    else:
        keywords = {key: value_of(value) for key, value in keywords.items()}
        # Refused before anything runs: no progress reported.
        calls = []
        if "progress" in inspect.signature(getattr(perfektgas, function)).parameters:
            keywords["progress"] = lambda *call: calls.append(call)
        got = raised_here(function, value_of(arguments), keywords)
        assert calls == []
    assert got == expected


CALLS = [(case, call) for case in _TABLE["cases"] for call in case.get("python", [])]


@pytest.mark.parametrize("case, call", CALLS, ids=[
    f"{case['name']}: {call[0]}({', '.join(map(json.dumps, call[1]))}"
    + "".join(f", {key}={json.dumps(value)}" for key, value in call[2].items()) + ")"
    for case, call in CALLS])
def test_the_module_answers_as_the_command_line(case, call):
    why = case.get("diverges", {}).get("python")
    if why is None:
        check(case, *call)
        return
    try:
        check(case, *call)
    except AssertionError:
        pytest.xfail(why)
    pytest.fail(f"the table says the module differs ({why}), but it answers as the command "
                f"line: the mark goes")


def test_each_call_is_of_a_function_the_module_has():
    for case, (function, _, _) in CALLS:
        assert hasattr(perfektgas, function), case["name"]
