"""study(): every run of a study, the very rows of the command line's
--format=csv, in its order."""

import random

import numpy
import pytest

import perfektgas
from conftest import assert_frame_is_csv, command_line

INTEGERS = ("seed", "count", "strokes")


def csv_of(count, a, b, c, seed=None, generator="linux"):
    arguments = ["--format=csv"] + ([f"--seed={seed}"] if seed is not None else [])
    text, _ = command_line(*arguments, "--", count, a, b, c, generator=generator)
    return text


# Lists, ranges of every kind (counting down, geometric up and down, steps
# that are no binary fraction), repeated values, -0, the extreme seeds.
STUDIES = [
    ("10,20", "1", "1..2", "-0", "1..3"),
    ("1..5", "0..1..0.1", "1", "1", None),
    ("10..100000..x10", "1,2,4", "1", "1", "1..8"),
    ("100", "0.1..0.3..0.1", "5..1", "1", "4294967290..4294967295"),
    ("0,1,2", "1e-300,1e300", "-1", "1", "0"),
    ("1000", "10..1..x2", "1", "1", "3,1,2"),
    ("7,7", "1", "1", "1", "5,5"),
    ("3", "-1..-2..0.25", "0,-0", "1", "9"),
    ("250000", "1", "2", "3", "1..4"),
]


def random_study(number):
    """A small study of its own for each number: lists and ranges drawn
    by a generator seeded with it."""
    draw = random.Random(number)
    counts = ",".join(str(draw.randrange(0, 3000)) for _ in range(draw.randrange(1, 4)))
    first = draw.randrange(1, 50)
    extents = [f"{first}..{first + draw.randrange(0, 5)}",
               ",".join(f"{draw.uniform(0.01, 100):.3f}" for _ in range(draw.randrange(1, 3))),
               f"{draw.randrange(1, 9)}..{draw.randrange(10, 900)}..x{draw.randrange(2, 10)}"]
    draw.shuffle(extents)
    seed = f"{draw.randrange(0, 1000)}..{draw.randrange(1000, 1010)}"
    return (counts, *extents, seed)


STUDIES += [random_study(number) for number in range(30)]


@pytest.mark.parametrize("count, a, b, c, seed", STUDIES)
def test_a_study_is_the_command_lines_rows(count, a, b, c, seed):
    frame = perfektgas.study(count, a, b, c, seed=seed)
    assert_frame_is_csv(frame, csv_of(count, a, b, c, seed), INTEGERS)


@pytest.mark.parametrize("count, a, b, c, seed", STUDIES[:4])
def test_a_study_of_windows_rand_is_the_windows_programs_rows(count, a, b, c, seed):
    frame = perfektgas.study(count, a, b, c, seed=seed, generator="windows")
    assert_frame_is_csv(frame, csv_of(count, a, b, c, seed, "windows"), INTEGERS)


def test_the_columns_hold_the_programs_types_and_keep_minus_zero():
    frame = perfektgas.study("10,20", 1, [1, 2], "0,-0", seed="1..3")
    assert frame.dtypes.astype(str).tolist() == [
        "uint32", "int32", "float64", "float64", "float64", "float64", "float64", "int32"]
    assert numpy.signbit(frame["c"].to_numpy()).tolist() == [False, False, False, True, True, True] * 4
    assert frame["seed"].tolist() == [1, 2, 3] * 8


# Numbers, sequences and arrays stand for the texts the command line would
# be given: each item in decimal digits or in the shortest text of its
# double, joined by commas.
FORMS = [
    (([10, 20], 1, numpy.array([1.0, 2.0]), -0.0), {"seed": range(1, 4)},
     ("10,20", "1", "1,2", "-0", "1,2,3")),
    ((numpy.array([10, 20], dtype=numpy.int16), (1,), "1..2", numpy.array([-0.0])),
     {"seed": numpy.array([1, 2, 3], dtype=numpy.uint64)},
     ("10,20", "1", "1,2", "-0", "1..3")),
    ((5, numpy.linspace(0.1, 0.5, 5), 1, 1), {},
     ("5", ",".join(repr(value) for value in numpy.linspace(0.1, 0.5, 5).tolist()), "1", "1",
      None)),
    # A float32 is widened to its double exactly, which is not 0.1's.
    ((3, numpy.float32(0.1), [0.1 + 0.2], 3), {"seed": [numpy.int32(7)]},
     ("3", "0.10000000149011612", "0.30000000000000004", "3", "7")),
]


@pytest.mark.parametrize("values, keywords, texts", FORMS)
def test_sequences_and_arrays_read_as_the_command_lines_lists(values, keywords, texts):
    frame = perfektgas.study(*values, **keywords)
    assert_frame_is_csv(frame, csv_of(*texts), INTEGERS)


def test_progress_counts_every_run_up_to_all():
    calls = []
    perfektgas.study("10,1000", "1..10", 1, 1, seed="1..20", progress=lambda *call: calls.append(call))
    assert calls, "progress was never called"
    assert all(all_runs == 400 for _, all_runs in calls)
    done = [done for done, _ in calls]
    assert done == sorted(done) and done[-1] == 400


def test_an_exception_from_progress_ends_the_study_and_is_raised():
    class Enough(Exception):
        pass

    def progress(done, all_runs):
        raise Enough(done)

    with pytest.raises(Enough):
        perfektgas.study(10, "1..10", 1, 1, seed="1..100", progress=progress)
    # The module is as usable as before.
    assert list(perfektgas.run(10, 1, 1, 1)) == perfektgas.study(10, 1, 1, 1).iloc[0, 5:].tolist()
