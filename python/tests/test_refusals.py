"""Refusals: a value the command line refuses raises ValueError with its
very message (the faces' table holds those: test_conformance.py); a value
of a wrong type raises TypeError. Nothing runs."""

import decimal

import numpy
import pytest

import perfektgas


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
    ((1, 1, 1, 1), {"threads": 2.0}),
    ((1, 1, 1, 1), {"threads": numpy.float64(2)}),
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


THREADS = "threads must be a whole number from 1 to 1024, or None"


@pytest.mark.parametrize("keywords, message", [
    ({"generator": "mac"}, 'the generator must be "linux" or "windows", got "mac"'),
    ({"threads": 0}, f"{THREADS}, got 0"),
    ({"threads": -1}, f"{THREADS}, got -1"),
    ({"threads": 1025}, f"{THREADS}, got 1025"),
    ({"threads": 2 ** 31}, f"{THREADS}, got 2147483648"),
    ({"threads": 2 ** 32}, f"{THREADS}, got 4294967296"),
    ({"threads": numpy.int64(0)}, f"{THREADS}, got 0"),
    ({"threads": numpy.uint64(2 ** 63)}, f"{THREADS}, got 9223372036854775808"),
])
@pytest.mark.parametrize("call", [perfektgas.run, perfektgas.study])
def test_a_wrong_control_raises_value_error(call, keywords, message):
    with pytest.raises(ValueError) as raised:
        call(1, 1, 1, 1, **keywords)
    assert str(raised.value) == message


@pytest.mark.parametrize("keywords, error, message", [
    ({"threads": "2"}, TypeError, f"{THREADS}, got str '2'"),
    ({"threads": True}, TypeError, f"{THREADS}, got bool True"),
    ({"threads": 2.0}, TypeError, f"{THREADS}, got float 2.0"),
    ({"client": "x"}, TypeError, "client must be a dask.distributed Client or None, got str 'x'"),
    ({"client": 5}, TypeError, "client must be a dask.distributed Client or None, got int 5"),
    ({"title": "a\ud800"}, ValueError,
     "title must be a string UTF-8 can write (no lone surrogate), got 'a\\ud800'"),
])
def test_a_wrong_keyword_names_itself_what_it_takes_and_what_it_got(keywords, error, message):
    # The checks come before any run: a picture of one run would be refused.
    with pytest.raises(error) as raised:
        perfektgas.picture("1,2", 1, 1, 1, **keywords)
    assert str(raised.value) == message


def test_numpy_integers_are_threads_as_they_are_counts():
    one = perfektgas.study("10,100", 1, 1, 1, seed="1..3", threads=1)
    for threads in (numpy.int64(2), numpy.uint8(3), numpy.int32(1024)):
        assert one.equals(perfektgas.study("10,100", 1, 1, 1, seed="1..3", threads=threads))
    assert perfektgas.run(10, 1, 1, 1, threads=numpy.int16(2)) == perfektgas.run(10, 1, 1, 1)


# A lone surrogate is no text the command line could be given: refused,
# naming the value, before the engine sees it.
@pytest.mark.parametrize("values, name", [
    (("\ud800", 1, 1, 1), "count"),
    ((1, "1\udfff", 1, 1), "a"),
    ((1, 1, 1, "\ud83d"), "c"),
])
@pytest.mark.parametrize("call", [perfektgas.run, perfektgas.study])
def test_a_lone_surrogate_is_refused_by_name(call, values, name):
    with pytest.raises(ValueError) as raised:
        call(*values)
    text = next(value for value in values if isinstance(value, str))
    assert str(raised.value) == (f"{name} must be a string UTF-8 can write (no lone surrogate), "
                                 f"got {text!r}")


def test_a_lone_surrogate_in_a_seed_is_refused_by_name():
    with pytest.raises(ValueError) as raised:
        perfektgas.study(1, 1, 1, 1, seed="1,\ud800")
    assert str(raised.value) == ("seed must be a string UTF-8 can write (no lone surrogate), "
                                 "got '1,\\ud800'")


def test_a_sequence_run_is_refused_by_type():
    with pytest.raises(TypeError):
        perfektgas.run([1, 2], 1, 1, 1)


def test_a_decimal_stays_exact():
    # 0.1 as the exact decimal reads as the double nearest to 0.1.
    assert perfektgas.run(50, decimal.Decimal("0.1"), 1, 1) == perfektgas.run(50, 0.1, 1, 1)
