"""The command line and the module alike: for each case the program's
status and its reason on stderr, and the exception the module raises with
its message, the same reason in each face's own words for what its user
typed (the command line's --plot is picture() to a Python user).

PERFEKTGAS_SIMD is read once per process: its cases run the module in a
Python of their own, with the variable set."""

import json
import os
import subprocess
import sys

import numpy
import pytest

from conftest import PROGRAM, command_line, csv_rows, same_double

HELP = "; see perfektgas --help"

# The words each face names an option with, where they differ.
PYTHON_WORDS = {"--plot": "picture()", 'option "--particles"': "particles()"}


def in_python_words(reason):
    for console, python in PYTHON_WORDS.items():
        reason = reason.replace(console, python)
    return reason


def console_refusal(arguments, environment):
    """The program's status and reason: its stderr after its name, without
    the pointer to its help a usage error gets. Nothing goes to stdout."""
    done = subprocess.run([PROGRAM, *arguments], capture_output=True, check=False,
                          env={**os.environ, **environment})
    error = done.stderr.decode()
    assert done.stdout == b"", arguments
    assert error.startswith("perfektgas: ") and error.endswith("\n"), error
    reason = error[len("perfektgas: "):-1]
    return done.returncode, reason[:-len(HELP)] if reason.endswith(HELP) else reason


# What the module raises, run in a Python of its own: the exception's type
# and message, or None where the call returns.
CALL = """
import json, sys
import perfektgas
function, arguments, keywords = json.loads(sys.argv[1])
try:
    getattr(perfektgas, function)(*arguments, **keywords)
    print(json.dumps(None))
except Exception as error:
    print(json.dumps([type(error).__name__, str(error)]))
"""


def python_refusal(function, arguments, keywords, environment):
    done = subprocess.run([sys.executable, "-c", CALL, json.dumps([function, arguments, keywords])],
                          capture_output=True, check=True, env={**os.environ, **environment})
    return json.loads(done.stdout)


# The exception that stands for each of the program's statuses.
EXCEPTION_OF_STATUS = {1: "ValueError", 2: "MemoryError", 3: "OSError"}

BAD_SIMD = {"PERFEKTGAS_SIMD": "sse2"}
# (command line, its environment, the module's calls: function,
# positional values, keywords).
CASES = [
    # An empty seed is a seed refused, not the unseeded gas.
    (["--seed=", "1", "1", "1", "1"], {}, [
        ("run", [1, 1, 1, 1], {"seed": ""}),
        ("study", [1, 1, 1, 1], {"seed": ""}),
    ]),
    (["--format=csv", "--seed=", "1,2", "1", "1", "1"], {}, [
        ("study", ["1,2", 1, 1, 1], {"seed": ""}),
        ("study", [[1, 2], 1, 1, 1], {"seed": []}),
        ("summary", [[1, 2], 1, 1, 1], {"seed": []}),
    ]),
    # A vector path that is none: refused before any value.
    (["1", "1", "1", "1"], BAD_SIMD, [
        ("run", [1, 1, 1, 1], {}),
        ("study", [1, 1, 1, 1], {}),
    ]),
    (["--format=csv", "abc", "1", "1", "1"], {"PERFEKTGAS_SIMD": "AVX512"}, [
        ("run", ["abc", 1, 1, 1], {}),
        ("study", ["abc", 1, 1, 1], {}),
        ("summary", ["abc", 1, 1, 1], {}),
    ]),
    (["--plot=never.svg", "1", "1", "1", "1"], {"PERFEKTGAS_SIMD": "avx512 "}, [
        ("picture", [1, 1, 1, 1], {}),
    ]),
    # A single seed is read before the vector path and every value, a list
    # of seeds after the values.
    (["--seed=-1", "abc", "1", "1", "1"], BAD_SIMD, [
        ("run", ["abc", 1, 1, 1], {"seed": "-1"}),
        ("study", ["abc", 1, 1, 1], {"seed": -1}),
    ]),
    (["--seed=-1", "12.5", "1..", "ten", "10"], {}, [
        ("study", ["12.5", "1..", "ten", 10], {"seed": -1}),
    ]),
    (["--seed=1,-1", "12.5", "1", "1", "1"], {}, [
        ("study", ["12.5", 1, 1, 1], {"seed": "1,-1"}),
    ]),
    # A picture of what it cannot draw.
    (["--plot=never.svg", "1", "1", "1", "1"], {}, [
        ("picture", [1, 1, 1, 1], {}),
    ]),
    (["--plot=never.svg", "1,2", "1,2", "1,2", "1"], {}, [
        ("picture", [[1, 2], "1,2", [1, 2], 1], {}),
    ]),
    (["--plot=never.svg", "--seed=", "1,2", "1", "1", "1"], {}, [
        ("picture", ["1,2", 1, 1, 1], {"seed": ""}),
    ]),
]


@pytest.mark.parametrize("arguments, environment, calls", CASES,
                         ids=[" ".join(case[0]) + "".join(f" {k}={v!r}" for k, v in case[1].items())
                              for case in CASES])
def test_the_module_refuses_what_the_command_line_refuses_for_its_reason(
        tmp_path, monkeypatch, arguments, environment, calls):
    monkeypatch.chdir(tmp_path)
    status, reason = console_refusal(arguments, environment)
    assert status in EXCEPTION_OF_STATUS, reason
    assert not (tmp_path / "never.svg").exists()
    expected = [EXCEPTION_OF_STATUS[status], in_python_words(reason)]
    for function, values, keywords in calls:
        assert python_refusal(function, values, keywords, environment) == expected, \
            (function, values, keywords)
        # No option of the command line in a Python user's message.
        assert "--" not in expected[1], expected[1]


def test_a_range_of_no_seeds_is_the_empty_seed_refused():
    # range(0) is no JSON value: in this process, without PERFEKTGAS_SIMD.
    import perfektgas
    _, reason = console_refusal(["--format=csv", "--seed=", "1,2", "1", "1", "1"], {})
    for call in (perfektgas.study, perfektgas.summary):
        with pytest.raises(ValueError) as raised:
            call([1, 2], 1, 1, 1, seed=range(0))
        assert str(raised.value) == reason


# The run state and the particles: refusals as the command line's, the
# state's refusals those of the study it is asked of.
STATE_AND_PARTICLES = [
    (["--state", "--format=csv", "abc", "1", "1", "1"], {}, [
        ("study", ["abc", 1, 1, 1], {"state": True}),
        ("summary", ["abc", 1, 1, 1], {"state": True}),
    ]),
    (["--state", "--format=csv", "1", "1", "1", "1"], BAD_SIMD, [
        ("study", [1, 1, 1, 1], {"state": True}),
    ]),
    (["--particles=5", "4"], {}, [
        ("particles", [4, 5], {}),
        ("particles", [4, "5"], {}),
        ("particles", [4, [0, 5]], {}),
    ]),
    (["--particles=-1", "4"], {}, [
        ("particles", [4, -1], {}),
        ("particles", [4, [3, -1]], {}),
    ]),
    (["--particles=1.5", "4"], {}, [
        ("particles", [4, 1.5], {}),
        ("particles", [4, [1.5]], {}),
    ]),
    (["--particles=2147483647", "2147483647"], {}, [
        ("particles", [2147483647, 2147483647], {}),
    ]),
    (["--particles=0..1000000", "2147483647"], {}, [
        ("particles", [2147483647, "0..1000000"], {}),
    ]),
    (["--particles=", "5"], {}, [
        ("particles", [5, ""], {}),
    ]),
    (["--particles=0..4..0", "5"], {}, [
        ("particles", [5, "0..4..0"], {}),
    ]),
    (["--particles=0", "0"], {}, [
        ("particles", [0, 0], {}),
    ]),
    (["--particles=0", "abc"], {}, [
        ("particles", ["abc", 0], {}),
    ]),
    (["--particles=-1", "1,2"], {}, [
        ("particles", ["1,2", -1], {}),
    ]),
    (["--seed=1,2", "--particles=-1", "abc"], {}, [
        ("particles", ["abc", -1], {"seed": [1, 2]}),
        ("particles", ["abc", -1], {"seed": "1,2"}),
    ]),
    (["--seed=abc", "--particles=-1", "abc"], BAD_SIMD, [
        ("particles", ["abc", -1], {"seed": "abc"}),
    ]),
    (["--particles=-1", "abc"], BAD_SIMD, [
        ("particles", ["abc", -1], {}),
    ]),
    (["--particles=0", "5"], {"PERFEKTGAS_SIMD": "AVX512"}, [
        ("particles", [5, 0], {}),
    ]),
]


@pytest.mark.parametrize("arguments, environment, calls", STATE_AND_PARTICLES,
                         ids=[" ".join(case[0]) + "".join(f" {k}={v!r}" for k, v in case[1].items())
                              for case in STATE_AND_PARTICLES])
def test_the_state_and_the_particles_are_refused_as_the_command_line_refuses_them(
        arguments, environment, calls):
    status, reason = console_refusal(arguments, environment)
    assert status in EXCEPTION_OF_STATUS, reason
    expected = [EXCEPTION_OF_STATUS[status], in_python_words(reason)]
    for function, values, keywords in calls:
        assert python_refusal(function, values, keywords, environment) == expected, \
            (function, values, keywords)
        assert "--" not in expected[1], expected[1]


def test_ranges_and_slices_of_particles_are_refused_as_the_command_lines_ranges():
    # No JSON value: in this process, without PERFEKTGAS_SIMD.
    import perfektgas
    for arguments, index in [(["--particles=2147483640..2147483647", "2147483647"],
                              range(2147483640, 2147483648)),
                             (["--particles=0..2147483646", "2147483647"], slice(None)),
                             (["--particles=0..999999", "999999"], range(1000000)),
                             (["--particles=0..1000000", "2147483647"], range(1000001)),
                             (["--particles=0..1000000", "2147483647"],
                              numpy.zeros(1000001, dtype=int))]:
        _, reason = console_refusal(arguments, {})
        with pytest.raises(ValueError) as raised:
            perfektgas.particles(int(arguments[1]), index)
        assert str(raised.value) == reason


# Accepted values: the module's values are the command line's fields, to
# the bit, for both generators.
ACCEPTED = [
    (["--state", "--format=csv", "--seed=1..3", "10,1000", "1,1e6", "1e6", "1e6"],
     ("study", ["10,1000", "1,1e6", "1e6", "1e6"], {"seed": "1..3", "state": True})),
    (["--state", "--summary", "--format=csv", "--seed=1..3", "10,1000", "1,1e6", "1e6", "1e6"],
     ("summary", ["10,1000", "1,1e6", "1e6", "1e6"], {"seed": "1..3", "state": True})),
    (["--state", "--format=csv", "--seed=7", "100", "1", "2", "3"],
     ("study", [100, 1, 2, 3], {"seed": 7, "state": True})),
    (["--particles=0..9,2147483646", "--format=csv", "--seed=4294967295", "2147483647"],
     ("particles", [2147483647, [0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 2147483646]],
      {"seed": 4294967295})),
    (["--particles=9..0..3", "--format=csv", "10"], ("particles", [10, "9..0..3"], {})),
]


@pytest.mark.parametrize("generator", ["linux", "windows"])
@pytest.mark.parametrize("arguments, call", ACCEPTED, ids=[" ".join(case[0]) for case in ACCEPTED])
def test_the_state_and_the_particles_are_the_command_lines_fields(arguments, call, generator):
    import perfektgas
    text, _ = command_line(*arguments, generator=generator)
    function, values, keywords = call
    frame = getattr(perfektgas, function)(*values, generator=generator, **keywords)
    names, rows = csv_rows(text)
    assert list(frame.columns) == names and len(frame) == len(rows)
    for column, name in enumerate(names):
        for got, field in zip(frame[name].tolist(), (row[column] for row in rows)):
            if isinstance(got, bool):
                assert field == ("true" if got else "false"), name
            elif isinstance(got, int):
                assert got == int(field), name
            else:
                assert same_double(got, field), (name, got, field)
