"""Refusals: a value the command line refuses raises ValueError with its
very message; a value of a wrong type raises TypeError. Nothing runs."""

import decimal

import numpy
import pytest

import perfektgas
from conftest import command_line


HELP = "; see perfektgas --help"


def refusal_of(count, a, b, c, seed):
    """The command line's message for the study, after its name and without
    the pointer to its --help that it adds to a usage error."""
    arguments = ["--format=csv"] + ([f"--seed={seed}"] if seed is not None else [])
    _, error = command_line(*arguments, "--", count, a, b, c, expect_status=1)
    assert error.startswith("perfektgas: ") and error.endswith("\n"), error
    message = error[len("perfektgas: "):-1]
    return message[:-len(HELP)] if message.endswith(HELP) else message


# Each refused for another reason: counts, extents and seeds out of their
# ranges or no numbers, lists and ranges of forms not accepted, too many runs.
REFUSED = [
    ("abc", "1", "1", "1", None),
    ("-1", "1", "1", "1", None),
    ("2147483648", "1", "1", "1", None),
    ("10.0", "1", "1", "1", None),
    ("1e3", "1", "1", "1", None),
    ("1", "nan", "1", "1", None),
    ("1", "1", "inf", "1", None),
    ("1", "1", "1", "1e999", None),
    ("1", " 1", "1", "1", None),
    ("1", "1", "1", "1", "-1"),
    ("1", "1", "1", "1", "4294967296"),
    ("1,,2", "1", "1", "1", None),
    ("1,", "1", "1", "1", None),
    ("1..", "1", "1", "1", None),
    ("1", "..5", "1", "1", None),
    ("1", "1...5", "1", "1", None),
    ("1", "1..5..0", "1", "1", None),
    ("1", "1..5..-1", "1", "1", None),
    ("1", "1..5..x1", "1", "1", None),
    ("1", "-1..5..x2", "1", "1", None),
    ("1", "1", "1", "1", "1..2..x1"),
    ("1..1001", "1", "1", "1", "1..1000"),
    ("0..2147483647", "1..10", "1", "1", "0..4294967295"),
]


@pytest.mark.parametrize("count, a, b, c, seed", REFUSED)
def test_a_refused_study_raises_the_command_lines_message(count, a, b, c, seed):
    calls = []
    with pytest.raises(ValueError) as raised:
        perfektgas.study(count, a, b, c, seed=seed, progress=lambda *call: calls.append(call))
    assert str(raised.value) == refusal_of(count, a, b, c, seed)
    assert calls == []


@pytest.mark.parametrize("count, a, b, c, seed", [case for case in REFUSED
                                                  if not any(".." in v or "," in v
                                                             for v in case if v)])
def test_a_refused_run_raises_the_command_lines_message(count, a, b, c, seed):
    with pytest.raises(ValueError) as raised:
        perfektgas.run(count, a, b, c, seed=seed)
    assert str(raised.value) == refusal_of(count, a, b, c, seed)


def test_the_cap_is_a_million_runs():
    assert perfektgas.MOST_RUNS == 1000000
    with pytest.raises(ValueError) as raised:
        perfektgas.study("1..1001", 1, 1, 1, seed="1..1000")
    assert str(raised.value) == "a study may have at most 1000000 runs, and this one would have 1001000"


def test_a_list_is_no_single_run():
    with pytest.raises(ValueError, match='the count of particles must be a whole number from 0 '
                                         'to 2147483647, got "1,2"'):
        perfektgas.run("1,2", 1, 1, 1)


# What is no number, no string and no sequence of numbers.
WRONG_TYPES = [
    ((True, 1, 1, 1), {}),
    ((1, numpy.bool_(False), 1, 1), {}),
    ((None, 1, 1, 1), {}),
    ((1, {"a": 1}, 1, 1), {}),
    ((1, 1, 1j, 1), {}),
    ((1, 1, 1, b"1"), {}),
    ((1, [[1, 2]], 1, 1), {}),
    ((1, ["1", "2"], 1, 1), {}),
    ((1, numpy.array(["1"]), 1, 1), {}),
    ((1, numpy.ones((2, 2)), 1, 1), {}),
    ((1, 1, 1, 1), {"seed": 1.5j}),
    ((1, 1, 1, 1), {"generator": 1}),
    ((1, 1, 1, 1), {"threads": "2"}),
    ((1, 1, 1, 1), {"threads": True}),
    ((1, 1, 1, 1), {"progress": 5}),
]


@pytest.mark.parametrize("values, keywords", WRONG_TYPES)
@pytest.mark.parametrize("call", [perfektgas.study, perfektgas.summary])
def test_a_wrong_type_raises_type_error(call, values, keywords):
    with pytest.raises(TypeError):
        call(*values, **keywords)


@pytest.mark.parametrize("values, keywords", [case for case in WRONG_TYPES
                                              if not isinstance(case[0][1], (list, numpy.ndarray))])
def test_a_wrong_type_for_a_run_raises_type_error(values, keywords):
    with pytest.raises(TypeError):
        perfektgas.run(*values, **keywords)


@pytest.mark.parametrize("keywords, message", [
    ({"generator": "mac"}, 'the generator must be "linux" or "windows", got "mac"'),
    ({"threads": 0}, "threads must be at least 1, got 0"),
])
def test_a_wrong_control_raises_value_error(keywords, message):
    with pytest.raises(ValueError) as raised:
        perfektgas.study(1, 1, 1, 1, **keywords)
    assert str(raised.value) == message


def test_a_sequence_run_is_refused_by_type():
    with pytest.raises(TypeError):
        perfektgas.run([1, 2], 1, 1, 1)


def test_a_decimal_stays_exact():
    # 0.1 as the exact decimal reads as the double nearest to 0.1.
    assert perfektgas.run(50, decimal.Decimal("0.1"), 1, 1) == perfektgas.run(50, 0.1, 1, 1)
