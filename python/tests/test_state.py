"""The run state: on run()'s Report, as study()'s and summary()'s columns
(state=True), the very bits of the command line's --state, and the values
a gas derived by hand leaves."""

import io
import pickle

import numpy
import pytest

import perfektgas
from conftest import (SMALL_EDGES, assert_frame_is_csv, assert_same_frames, bits, command_line,
                      csv_rows, same_double)
from tiny_gas import TinyGas

STATE = ["t", "dlr", "ri", "v", "P1", "P2", "P3"]
INTEGERS = ("seed", "count", "strokes", "runs", "guard_held")


def same_bits(one, other):
    """Tuples alike value by value, each double to the bit (NaNs too)."""
    return len(one) == len(other) and all(
        bits(x) == bits(y) if isinstance(x, float) else x == y and type(x) is type(y)
        for x, y in zip(one, other))


def csv_of(count, a, b, c, seed=None, generator="linux", summary=False):
    arguments = ["--state", "--format=csv"] + (["--summary"] if summary else [])
    arguments += [f"--seed={seed}"] if seed is not None else []
    text, _ = command_line(*arguments, "--", str(count), str(a), str(b), str(c),
                           generator=generator)
    return text


def assert_frame_is_state_csv(frame, text):
    """The frame's cells are the CSV's fields: guard a bool column of its
    "true" and "false", the rest as assert_frame_is_csv holds them."""
    names, rows = csv_rows(text)
    if "guard" in names:
        column = names.index("guard")
        assert frame["guard"].dtype == numpy.bool_
        assert frame["guard"].tolist() == [row[column] == "true" for row in rows]
        assert {row[column] for row in rows} <= {"true", "false"}
        rows = [row[:column] + row[column + 1:] for row in rows]
        names = names[:column] + names[column + 1:]
        frame = frame.drop(columns="guard")
    assert_frame_is_csv(frame, "\n".join(",".join(line) for line in [names] + rows),
                        INTEGERS)


# The edges (conftest's); vessels where the guard holds (large extents, P1
# then every particle's term) and where it just fails; a large gas.
RUNS = SMALL_EDGES + [
    (10, "1e6", "1e6", "1e6", 1),
    (10, "1e6", "1e6", "1", 1),
    (65536, "1e9", "2e9", "3e9", 0),
    (20000000, "3", "2", "1", 12),
]


def state_of_csv(text):
    names, rows = csv_rows(text)
    assert len(rows) == 1
    return dict(zip(names, rows[0]))


@pytest.mark.parametrize("generator", ["linux", "windows"])
@pytest.mark.parametrize("count, a, b, c, seed", RUNS)
def test_a_runs_state_is_the_command_lines(count, a, b, c, seed, generator):
    report = perfektgas.run(count, a, b, c, seed=seed, generator=generator)
    fields = state_of_csv(csv_of(count, a, b, c, seed, generator))
    state = report.state
    assert isinstance(state, perfektgas.RunState)
    for name in STATE:
        assert same_double(getattr(state, name), fields[name]), (name, state, fields)
    assert type(state.guard) is bool and state.guard == (fields["guard"] == "true")
    # P, T and nn are the report's own.
    assert same_bits((state.P, state.T, state.nn), tuple(report))


def test_the_guard_holds_in_a_large_vessel_and_then_p1_takes_every_term():
    held = perfektgas.run(10, 1e6, 1e6, 1e6, seed=1).state
    failed = perfektgas.run(10, 1e6, 1e6, 1, seed=1).state
    assert held.guard and held.P1 > 0
    assert not failed.guard and failed.P1 == 0
    assert held.ri == failed.ri


# A gas of a few particles derived by hand (tiny_gas), seeds of glibc's
# rand() with a particle on the last one's position among them.
@pytest.mark.parametrize("generator", ["linux", "windows"])
@pytest.mark.parametrize("count, seed", [(0, 1), (1, 9), (2, 4), (5, 1), (5, 2), (5, 3), (8, 77)])
@pytest.mark.parametrize("a, b, c", [(1, 2, 3), (1e4, 1e4, 1e4), (1e4, 1e4, 0.5)])
def test_a_tiny_gas_leaves_the_state_derived_by_hand(count, seed, generator, a, b, c):
    gas = TinyGas(count, seed, generator)
    report = perfektgas.run(count, a, b, c, seed=seed, generator=generator)
    state = report.state
    assert same_bits((state.t, state.dlr, state.ri, state.v), (gas.t, gas.dlr, gas.ri, gas.v))
    assert state.guard == gas.guard(a, b, c)
    if not state.guard:
        assert state.P1 == 0
    assert same_bits((state.P,), ((state.P1 + state.P2) + state.P3,))
    assert same_bits((state.P, state.T, state.nn), tuple(report))


def test_a_report_is_still_its_three_values_and_keeps_its_state_through_pickle():
    report = perfektgas.run(100, 1, 2, 3, seed=4)
    pressure, temperature, strokes = report
    assert report == (pressure, temperature, strokes) and len(report) == 3
    again = pickle.loads(pickle.dumps(report))
    assert again == report and same_bits(again.state, report.state)
    assert "<th>guard</th>" in report.state._repr_html_()


STUDIES = [
    ("0,1,2,1000", "1,1e6", "1e6", "1..3", "1..3"),
    ("100", "0.1..0.3..0.1", "5..1", "-0", "4294967290..4294967295"),
    ("10..100000..x10", "1e5", "1e5,1", "1e5", None),
]


@pytest.mark.parametrize("generator", ["linux", "windows"])
@pytest.mark.parametrize("count, a, b, c, seed", STUDIES)
def test_a_studys_state_columns_are_the_command_lines(count, a, b, c, seed, generator):
    frame = perfektgas.study(count, a, b, c, seed=seed, generator=generator, state=True)
    assert list(frame.columns)[8:] == STATE + ["guard"]
    assert_frame_is_state_csv(frame, csv_of(count, a, b, c, seed, generator))
    assert frame["guard"].any() and not frame["guard"].all() or count == "100"
    # The state's columns follow the same rows as without them.
    assert_same_frames(frame.iloc[:, :8],
                       perfektgas.study(count, a, b, c, seed=seed, generator=generator))


@pytest.mark.parametrize("count, a, b, c, seed", STUDIES)
def test_a_summarys_state_columns_are_the_command_lines(count, a, b, c, seed):
    frame = perfektgas.summary(count, a, b, c, seed=seed, state=True)
    assert frame.columns[-1] == "guard_held" and frame["guard_held"].dtype == numpy.int64
    assert_frame_is_state_csv(frame, csv_of(count, a, b, c, seed, summary=True))


@pytest.mark.parametrize("summary", [False, True])
def test_read_csv_reads_the_command_lines_state_to_the_frame(summary):
    values = ("1,50", "1,1e6", "1e6", "1", "1..4")
    text = csv_of(*values, summary=summary)
    call = perfektgas.summary if summary else perfektgas.study
    assert_same_frames(perfektgas.read_csv(io.StringIO(text)), call(*values[:4], seed=values[4],
                                                                     state=True))


@pytest.mark.parametrize("call", [perfektgas.study, perfektgas.summary])
@pytest.mark.parametrize("state", ["yes", 1, None])
def test_state_is_true_or_false(call, state):
    with pytest.raises(TypeError) as raised:
        call(1, 1, 1, 1, state=state)
    assert str(raised.value) == f"state must be True or False, got {type(state).__name__} {state!r}"
