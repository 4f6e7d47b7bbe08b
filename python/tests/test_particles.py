"""particles(): a gas's particles by index, the very rows of the command
line's --particles=I --format=csv, and the values a gas derived by hand
holds."""

import io

import numpy
import pandas
import pytest

import perfektgas
from conftest import assert_frame_is_csv, assert_same_frames, command_line
from tiny_gas import TinyGas

VECTORS = ("r1", "v1", "v2", "r2")
COLUMNS = ["index"] + [f"{vector}_{axis}" for vector in VECTORS for axis in "xyz"]


def csv_of(count, indices, seed=None, generator="linux"):
    arguments = [f"--particles={indices}", "--format=csv"]
    arguments += [f"--seed={seed}"] if seed is not None else []
    text, _ = command_line(*arguments, "--", str(count), generator=generator)
    return text


# Ranges up and down and by steps, lists out of order with repeats, the
# first and the last particles of the greatest gas, the unseeded gas, the
# extreme seeds, and indices a few apart and far apart.
CASES = [
    (7, "0..6", None),
    (7, "6..0..2", 3),
    (40, "39,0,39,17", 4294967295),
    (1, "0", 0),
    (100000, "0..99999..997", 12),
    (100000, "99999,5,6,7,71,72,500", 1),
    (2147483647, "2147483546..2147483646", 9),
    (2147483647, "0,1073741823,2147483646,2", None),
]


@pytest.mark.parametrize("generator", ["linux", "windows"])
@pytest.mark.parametrize("count, indices, seed", CASES)
def test_particles_are_the_command_lines_rows(count, indices, seed, generator):
    frame = perfektgas.particles(count, indices, seed=seed, generator=generator)
    assert_frame_is_csv(frame, csv_of(count, indices, seed, generator), ("index",))
    assert frame["index"].dtype == numpy.int64


# Seeds 2 and 3 of glibc's rand() put a particle on the last one's
# position, which then exchanges along the direction of an earlier pair.
@pytest.mark.parametrize("generator", ["linux", "windows"])
@pytest.mark.parametrize("seed", [1, 2, 3, 77, 4294967295])
def test_a_tiny_gas_holds_the_values_derived_by_hand(seed, generator):
    gas = TinyGas(5, seed, generator)
    if generator == "linux" and seed in (2, 3):
        assert any(gas.r1[i] == gas.r1[4] for i in range(4)), "the premise of the case"
    frame = perfektgas.particles(5, [4, 0, 3, 1, 2], seed=seed, generator=generator)
    assert frame["index"].tolist() == [4, 0, 3, 1, 2]
    for row, index in enumerate(frame["index"]):
        for vector in VECTORS:
            got = tuple(frame[f"{vector}_{axis}"][row] for axis in "xyz")
            assert got == getattr(gas, vector)[index], (vector, index)


def test_the_unseeded_gas_is_that_of_seed_1():
    assert_same_frames(perfektgas.particles(50, range(50)),
                       perfektgas.particles(50, range(50), seed=1))


# The forms of `index`, each the particles of the same indices.
FORMS = [
    (3, [3]),
    (numpy.int32(3), [3]),
    ("3", [3]),
    (range(0, 9, 4), [0, 4, 8]),
    (range(8, -1, -4), [8, 4, 0]),
    (slice(None), list(range(10))),
    (slice(-3, None), [7, 8, 9]),
    (slice(None, None, -4), [9, 5, 1]),
    ([9, 0, 9], [9, 0, 9]),
    ((9, numpy.int64(0)), [9, 0]),
    (numpy.array([2, 1], dtype=numpy.uint8), [2, 1]),
    (pandas.Series([5, 4]), [5, 4]),
    ("0..9..3", [0, 3, 6, 9]),
    ("9..7", [9, 8, 7]),
]


@pytest.mark.parametrize("index, indices", FORMS)
def test_every_form_of_index_names_its_particles(index, indices):
    expected = perfektgas.particles(10, ",".join(str(i) for i in indices), seed=5)
    assert_same_frames(perfektgas.particles(10, index, seed=5), expected)


@pytest.mark.parametrize("index", [[], range(0), slice(10, None), numpy.empty(0, dtype=int)])
def test_no_index_gives_no_rows(index):
    frame = perfektgas.particles(10, index)
    assert list(frame.columns) == COLUMNS and len(frame) == 0
    assert frame.dtypes.tolist() == [numpy.int64] + [numpy.float64] * 12


def test_a_million_particles_at_the_end_of_the_greatest_gas_in_any_order():
    count = 2147483647
    ascending = perfektgas.particles(count, range(count - 1000000, count))
    assert ascending["index"].iloc[-1] == count - 1
    descending = perfektgas.particles(count, slice(None, -1000001, -1))
    assert_same_frames(descending, ascending.iloc[::-1].reset_index(drop=True))
    shuffled = numpy.random.default_rng(3).permutation(ascending["index"].to_numpy())
    frame = perfektgas.particles(count, shuffled)
    assert_same_frames(frame, ascending.set_index(
        ascending["index"]).loc[shuffled].reset_index(drop=True))


def test_read_csv_reads_the_command_lines_particles_to_the_frame():
    text = csv_of(1000, "0..999", 8)
    assert_same_frames(perfektgas.read_csv(io.StringIO(text)),
                       perfektgas.particles(1000, range(1000), seed=8))


INDEX = "the particle's index must be a whole number from 0 to 2147483646"
# (count, index, keywords, exception, message): the command line's
# reasons (test_conformance holds them against it) and Python's types.
REFUSALS = [
    (4, 4, {}, ValueError, "the particle's index must be below the count of particles, 4, got 4"),
    (0, [0], {}, ValueError, "the particle's index must be below the count of particles, 0, got 0"),
    (4, -1, {}, ValueError, f'{INDEX}, got "-1"'),
    (4, [0, 2 ** 70], {}, ValueError, f'{INDEX}, got "{2 ** 70}"'),
    (4, range(-2, 2), {}, ValueError, f'{INDEX}, got "-2", from "-2..1"'),
    (2147483647, range(2147483640, 2147483648), {}, ValueError,
     f'{INDEX}, got "2147483647", from "2147483640..2147483647"'),
    (4, 1.5, {}, ValueError, f'{INDEX}, got "1.5"'),
    (4, [0, 2.0], {}, ValueError, f'{INDEX}, got "2.0"'),
    (4, numpy.array([1.0]), {}, ValueError, f'{INDEX}, got "1.0"'),
    (2147483647, range(1000001), {}, ValueError,
     "at most 1000000 particles may be written at once, and these would be 1000001"),
    (2147483647, slice(None), {}, ValueError,
     "at most 1000000 particles may be written at once, and these would be 2147483647"),
    (4, numpy.zeros(1000001, dtype=int), {}, ValueError,
     "at most 1000000 particles may be written at once, and these would be 1000001"),
    (4, "", {}, ValueError, "the particle's index: a list's items must be separated by single "
                            "commas, got \"\""),
    (4, 0, {"seed": [1, 2]}, ValueError, 'particles() takes one seed, got "1,2"'),
    (4, 0, {"seed": "1..3"}, ValueError, 'particles() takes one seed, got "1..3"'),
    (4, 0, {"seed": -1}, ValueError,
     'the seed must be a whole number from 0 to 4294967295, got "-1"'),
    ("x", slice(None), {}, ValueError,
     'the count of particles must be a whole number from 0 to 2147483647, got "x"'),
    (4, 0, {"generator": "dos"}, ValueError,
     'the generator must be "linux" or "windows", got "dos"'),
    (4, True, {}, TypeError, "index must be a number, got the bool True"),
    (4, [0, True], {}, TypeError, "index must be a number, got the bool True"),
    (4, numpy.array([True]), {}, TypeError, "index must be an array of numbers, got one of bool"),
    (4, numpy.zeros((1, 1), dtype=int), {}, TypeError,
     "index must be a one-dimensional array, got 2 dimensions"),
    (4, None, {}, TypeError, "index must be a number (an int, float, Decimal, Fraction or numpy "
                             "number), got NoneType None"),
    (4, {1: 2}, {}, TypeError, "index must be a number, a string or a sequence of numbers, "
                               "got dict"),
    ([4], 0, {}, TypeError, "count must be a number (an int, float, Decimal, Fraction or numpy "
                            "number), got list [4]"),
]


@pytest.mark.parametrize("count, index, keywords, exception, message", REFUSALS)
def test_a_refusal_names_what_was_expected_and_what_was_given(count, index, keywords, exception,
                                                               message):
    with pytest.raises(exception) as raised:
        perfektgas.particles(count, index, **keywords)
    assert str(raised.value) == message
