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

import pytest

from conftest import PROGRAM

HELP = "; see perfektgas --help"

# The words each face names an option with, where they differ.
PYTHON_WORDS = {"--plot": "picture()"}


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
