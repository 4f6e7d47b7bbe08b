"""While the engine computes: the GIL is released, a Ctrl-C ends the call
as KeyboardInterrupt and leaves the module usable, and a study of a
million runs stays within 200 MB."""

import os
import re
import signal
import subprocess
import sys
import threading
import time

import pytest

import perfektgas
from conftest import assert_same_frames

class _Enough(Exception):
    """Raised by a progress callback to end a call that would not end soon."""


def test_another_thread_runs_while_a_long_study_computes():
    # A million gases of the most particles there may be: the study ends
    # only when its progress callback says so, whatever the engine's speed.
    rounds_done = threading.Event()
    calls_during_rounds = []

    def progress(done, all_runs):
        if rounds_done.is_set():
            raise _Enough
        calls_during_rounds.append(done)

    stopped = []

    def long_study():
        try:
            perfektgas.study(2147483647, 1, 1, 1, seed="1..1000000", threads=1, progress=progress)
        except _Enough:
            stopped.append(True)

    computing = threading.Thread(target=long_study)
    computing.start()
    # Each of these needs the GIL back after its sleep. Were it held by the
    # study between its calls of `progress`, every round would wait for a
    # call of its own.
    rounds = 0
    for _ in range(100):
        time.sleep(0.001)
        rounds += 1
    went_on = computing.is_alive()
    rounds_done.set()
    computing.join()
    assert rounds == 100
    assert went_on
    assert stopped == [True]
    assert len(calls_during_rounds) < 50, "this thread ran only while progress was told"


# The child starts a call far too long to end soon by itself, says so at
# its first progress, is interrupted, and then runs once more.
CHILD = """
import sys, perfektgas
started = []
def progress(done, all_runs):
    if not started:
        started.append(done)
        print("started", flush=True)
try:
    if sys.argv[1] == "study":
        perfektgas.study(10000000, 1, 1, 1, seed="1..1000000", threads=1, progress=progress)
    else:
        perfektgas.run(2147483647, 1, 1, 1, threads=1, progress=progress)
    print("finished", flush=True)
except KeyboardInterrupt:
    print("interrupted", flush=True)
print(tuple(perfektgas.run(1000, 10, 10, 10)), flush=True)
"""


# A study would take the better part of an hour; the run, seconds, but
# between its batches it is told of the signal, long before its end.
@pytest.mark.parametrize("call", ["study", "run"])
def test_a_ctrl_c_ends_a_call_as_keyboard_interrupt_and_the_module_goes_on(call):
    child = subprocess.Popen([sys.executable, "-c", CHILD, call], stdout=subprocess.PIPE,
                             text=True)
    try:
        assert child.stdout.readline() == "started\n"
        child.send_signal(signal.SIGINT)
        out, _ = child.communicate(timeout=60)
    finally:
        child.kill()
    assert child.returncode == 0
    assert out.splitlines() == ["interrupted", str(tuple(perfektgas.run(1000, 10, 10, 10)))]


MILLION = """
import resource, perfektgas
frame = perfektgas.study(1, "1..1000", 1, 1, seed="1..1000")
print(len(frame), resource.getrusage(resource.RUSAGE_SELF).ru_maxrss)
"""


def test_a_study_of_a_million_runs_stays_within_200_megabytes():
    out = subprocess.run([sys.executable, "-c", MILLION], capture_output=True, text=True,
                         check=True).stdout
    rows, kibibytes = map(int, out.split())
    assert rows == 1000000
    assert kibibytes * 1024 <= 200 * 1000 * 1000, f"{kibibytes} KiB at most"


LOWERED = """
import resource, perfektgas
# Calls before the limit, which read the platform's figures.
perfektgas.picture(0, "1..10", "1..10", 1)
before = perfektgas.run(10, 1, 1, 1)
with open("/proc/self/statm") as statm:
    size = int(statm.read().split()[0]) * resource.getpagesize()
resource.setrlimit(resource.RLIMIT_AS, (size + (32 << 20), resource.RLIM_INFINITY))
try:
    perfektgas.picture(0, "1..1000", "1..1000", 1)
    print("ran")
except MemoryError as error:
    print(error)
print(perfektgas.run(10, 1, 1, 1) == before)
"""


# The limits are read again at a study's start: a limit lowered since the
# last call refuses a study that no longer fits, before any run; a small
# run still runs.
def test_an_address_space_limit_lowered_between_calls_refuses_the_next_study():
    out = subprocess.run([sys.executable, "-c", LOWERED], capture_output=True, text=True,
                         check=True).stdout
    refusal, small_run = out.splitlines()
    assert re.fullmatch(r"a study of 1000000 runs needs [0-9.]+ [KMG]iB of address space at its "
                        r"peak; [0-9.]+ [KMG]iB left under the address-space limit of "
                        r"[0-9.]+ [KMG]iB", refusal), refusal
    assert small_run == "True"


def test_calls_from_several_threads_at_once_give_each_its_own_rows():
    from concurrent.futures import ThreadPoolExecutor
    studies = [(count, "1..20", 1, 1) for count in (10, 1000, 100000, 7)]
    alone = [perfektgas.study(*values, seed="1..10") for values in studies]
    with ThreadPoolExecutor(max_workers=len(studies)) as pool:
        together = list(pool.map(lambda values: perfektgas.study(*values, seed="1..10"), studies))
    for one, other in zip(together, alone):
        assert_same_frames(one, other)


# multiprocessing's "fork" children (Linux's default start method) of a
# process whose engine has run on threads: the threads are not in a child,
# and its studies once waited for them for ever.
FORKED = """
import multiprocessing, pickle, sys, perfektgas
STUDIES = [(1000, "1..3", 1, 1, "1..20"), (4 << 21, "1,2", 1, 1, "3")]
def study(values):
    *extents, seed = values
    return perfektgas.study(*extents, seed=seed, threads=4)
perfektgas.study(1000, "1..3", 1, 1, seed="1..40", threads=4)
with multiprocessing.get_context("fork").Pool(2) as pool:
    frames = pool.map(study, STUDIES)
sys.stdout.buffer.write(pickle.dumps(frames))
"""


def test_studies_in_forked_children_after_a_threaded_study_give_their_rows():
    import pickle
    # Far beyond the work's second or two: a hang fails.
    out = subprocess.run([sys.executable, "-c", FORKED], capture_output=True, check=True,
                         timeout=300).stdout
    frames = pickle.loads(out)
    expected = [perfektgas.study(1000, "1..3", 1, 1, seed="1..20", threads=1),
                perfektgas.study(4 << 21, "1,2", 1, 1, seed="3", threads=1)]
    assert len(frames) == len(expected)
    for got, alone in zip(frames, expected):
        assert_same_frames(got, alone)


# A gas of the most particles in 40 vessels is one pass over the gas for 40
# runs, whose rows come at its end; the study, hours long, is stopped at its
# first progress beyond 0, which comes from inside the first gas.
def test_progress_moves_and_stops_inside_a_large_gas():
    class Enough(Exception):
        pass

    told = []

    def progress(done, all_runs):
        told.append((done, all_runs))
        if done > 0:
            raise Enough(done)

    with pytest.raises(Enough):
        perfektgas.study(2147483647, "1..40", 1, 1, seed="1..1000", threads=2, progress=progress)
    done, all_runs = told[-1]
    assert all_runs == 40000
    assert 0 < done < 40, told
