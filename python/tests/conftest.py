"""What the module's tests share: the command line program, whose bytes
are the reference, and comparisons to the bit.

The build runs the tests (ctest, `make test`) with the package of the build
on PYTHONPATH and these set:
  PERFEKTGAS_PROGRAM      the command line program of the same build
  PERFEKTGAS_MSVCRT_RAND  a library whose rand() is Windows' (LD_PRELOAD)
"""

import math
import os
import struct
import subprocess

import numpy
import pytest

PROGRAM = os.environ.get("PERFEKTGAS_PROGRAM", "")
MSVCRT_RAND = os.environ.get("PERFEKTGAS_MSVCRT_RAND", "")

# The edges of a run, (count, a, b, c, seed): no particle, one, two, the
# vessels that make the report infinite or NaN (an extent of 0 or -0, the
# least subnormal), negative and huge extents, the extreme seeds, and the
# unseeded gas.
SMALL_EDGES = [
    (1000, "10", "10", "10", None),
    (0, "1", "1", "1", None),
    (1, "1", "1", "1", 5),
    (2, "0.5", "0.25", "0.125", 3),
    (10, "1", "1", "-0", 1),
    (10, "0", "1", "1", 1),
    (10, "5e-324", "1", "1", 7),
    (10, "-2", "-3", "4", 2),
    (100, "1e300", "1e-300", "1", 9),
    (100, "3", "2", "1", 4294967295),
]


@pytest.fixture(scope="session", autouse=True)
def program_is_there():
    # No skipping: without the program there is no reference, and that is
    # a failure of the set-up.
    assert os.access(PROGRAM, os.X_OK), f"PERFEKTGAS_PROGRAM names no program: {PROGRAM!r}"


def command_line(*arguments, generator="linux", expect_status=0):
    """The program's standard output for `arguments`, as text; its status
    must be `expect_status`. With generator "windows", the program draws
    from Windows' rand()."""
    environment = dict(os.environ)
    if generator == "windows":
        assert os.path.exists(MSVCRT_RAND), f"PERFEKTGAS_MSVCRT_RAND: {MSVCRT_RAND!r}"
        environment["LD_PRELOAD"] = MSVCRT_RAND
    done = subprocess.run([PROGRAM, *arguments], capture_output=True, env=environment,
                          check=False)
    assert done.returncode == expect_status, done.stderr.decode()
    return done.stdout.decode(), done.stderr.decode()


def bits(value):
    """A double's 64 bits: -0.0 and 0.0 differ, as do NaNs of two signs."""
    return struct.unpack("<Q", struct.pack("<d", value))[0]


def same_double(got, text):
    """Whether the double `got` is the one the program wrote as `text`: the
    program writes the shortest text that reads back to its double, and
    "nan" or "-nan" for a NaN, which only --precise's report gives a sign."""
    if text in ("nan", "-nan"):
        return math.isnan(got) and (text == "nan" or math.copysign(1, got) < 0)
    return bits(got) == bits(float(text))


def csv_rows(text):
    """The program's CSV: its header's names, and its rows' fields."""
    lines = text.splitlines()
    return lines[0].split(","), [line.split(",") for line in lines[1:]]


def assert_frame_is_csv(frame, text, integers):
    """Each cell of `frame` is the program's field: integer columns equal
    as numbers and held as integers, the rest the very doubles."""
    names, rows = csv_rows(text)
    assert list(frame.columns) == names
    assert len(frame) == len(rows)
    for column, name in enumerate(names):
        values = frame[name].to_numpy()
        fields = [row[column] for row in rows]
        if name in integers:
            assert values.dtype.kind in "iu", name
            assert values.tolist() == [int(field) for field in fields], name
        else:
            assert values.dtype == numpy.float64, name
            wrong = [(i, got, field) for i, (got, field) in enumerate(zip(values.tolist(), fields))
                     if not same_double(got, field)]
            assert not wrong, f"{name}: first differing rows {wrong[:5]}"


def assert_same_frames(got, expected):
    """Two DataFrames alike to the bit: columns, dtypes and every value."""
    assert list(got.columns) == list(expected.columns)
    assert got.dtypes.tolist() == expected.dtypes.tolist()
    assert len(got) == len(expected)
    for name in got.columns:
        one, other = got[name].to_numpy(), expected[name].to_numpy()
        assert one.tobytes() == other.tobytes(), name
