"""run(): one run, the very bits of the command line's --precise report."""

import decimal
import itertools

import numpy
import pytest

import perfektgas
from conftest import SMALL_EDGES, command_line, same_double


def report_of(count, a, b, c, seed=None, generator="linux"):
    """The program's --precise report of the run, as its three texts."""
    arguments = ["--precise"] + ([f"--seed={seed}"] if seed is not None else [])
    text, _ = command_line(*arguments, "--", str(count), str(a), str(b), str(c),
                           generator=generator)
    lines = text.splitlines()
    assert [line.split(": ")[0] for line in lines] == [
        "Pressure", "Temperature", "The number of strokes of the gas particles"]
    return [line.split(": ")[1] for line in lines]


def assert_is_report(got, expected):
    pressure, temperature, strokes = expected
    assert isinstance(got, perfektgas.Report)
    assert same_double(got.pressure, pressure), (got, expected)
    assert same_double(got.temperature, temperature), (got, expected)
    assert type(got.strokes) is int and got.strokes == int(strokes), (got, expected)


# The edges (conftest's), the greatest extent, and extents and a gas of
# no particular kind.
EDGES = SMALL_EDGES + [
    (100, "1.7976931348623157e308", "1", "1", 4),
    (100, "0.1", "0.2", "0.3", 0),
    (65536, "10", "20", "30", 11),
]


@pytest.mark.parametrize("generator", ["linux", "windows"])
@pytest.mark.parametrize("count, a, b, c, seed", EDGES)
def test_edges_are_the_command_lines_report(count, a, b, c, seed, generator):
    got = perfektgas.run(count, a, b, c, seed=seed, generator=generator)
    assert_is_report(got, report_of(count, a, b, c, seed, generator))


# Two hundred seeded runs over counts and vessels of every size.
COUNTS = [1, 3, 7, 50, 999, 4096, 30001, 250000]
VESSELS = [("1", "1", "1"), ("10", "20", "30"), ("0.001", "7.5", "2"), ("123.456", "0.5", "99")]
SWEEP = [(count, *vessel, seed) for (count, vessel), seed in
         zip(itertools.product(COUNTS, VESSELS), itertools.cycle(range(1, 8)))]
SWEEP = [(count, a, b, c, seed + extra) for count, a, b, c, seed in SWEEP for extra in range(0, 42, 7)]


def test_the_sweep_has_two_hundred_runs():
    assert len(SWEEP) >= 190


@pytest.mark.parametrize("count, a, b, c, seed", SWEEP)
def test_seeded_runs_are_the_command_lines_report(count, a, b, c, seed):
    assert_is_report(perfektgas.run(count, a, b, c, seed=seed), report_of(count, a, b, c, seed))


def test_a_large_run_is_the_command_lines_report_on_any_threads():
    expected = report_of(20000000, "3", "2", "1", 12)
    for threads in (None, 1, 3):
        assert_is_report(perfektgas.run(20000000, 3, 2, 1, seed=12, threads=threads), expected)


# Each form of a value is the text the command line would be given.
FORMS = [
    ((1000, 10, 10, 10), {}),
    ((numpy.int64(1000), numpy.float64(10), numpy.float32(10), numpy.int8(10)), {}),
    (("1000", "10", "10.0", "1e1"), {}),
    ((1000, decimal.Decimal("10.000"), 10.0, numpy.array(10.0)), {}),
    ((1000, 10, 10, 10), {"seed": 1}),
    ((1000, 10, 10, 10), {"seed": numpy.uint32(1)}),
    ((1000, 10, 10, 10), {"seed": "1"}),
]


@pytest.mark.parametrize("values, keywords", FORMS)
def test_every_form_of_a_value_reads_as_its_text(values, keywords):
    assert_is_report(perfektgas.run(*values, **keywords), report_of(1000, 10, 10, 10))


def test_the_shortest_text_of_a_float_reads_back_to_it():
    # 0.1 + 0.2 is not 0.3: its text must be 0.30000000000000004.
    assert_is_report(perfektgas.run(77, 0.1 + 0.2, 1, 1, seed=2),
                     report_of(77, "0.30000000000000004", 1, 1, 2))


def test_a_report_is_a_named_tuple():
    report = perfektgas.run(10, 1, 1, 1)
    pressure, temperature, strokes = report
    assert report._fields == ("pressure", "temperature", "strokes")
    assert (pressure, temperature, strokes) == (report.pressure, report.temperature, report.strokes)


@pytest.mark.parametrize("count", [1000, 250000, 20000000])
def test_progress_counts_a_runs_particles_up_to_all(count):
    calls = []
    perfektgas.run(count, 1, 1, 1, progress=lambda *call: calls.append(call))
    assert calls and calls[-1] == (count, count)
    assert all(all_particles == count for _, all_particles in calls)
    assert [done for done, _ in calls] == sorted(done for done, _ in calls)


def test_an_exception_from_progress_ends_a_run_and_is_raised():
    class Enough(Exception):
        pass

    def progress(done, all_particles):
        raise Enough()

    with pytest.raises(Enough):
        perfektgas.run(20000000, 1, 1, 1, progress=progress)
    assert_is_report(perfektgas.run(1000, 10, 10, 10), report_of(1000, 10, 10, 10))
