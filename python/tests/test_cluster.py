"""Studies on a Dask cluster of worker processes: the very DataFrame the
local call gives, however the study is split into tasks; a worker without
perfektgas, a scheduler that goes away and a Ctrl-C each ended with one
clear word."""

import contextlib
import os
import re
import signal
import subprocess
import sys

import distributed
import pytest

import perfektgas
from perfektgas import _cluster
from conftest import assert_same_frames


@pytest.fixture(scope="module")
def client():
    # Worker processes, as on a cluster: each imports perfektgas anew.
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                  dashboard_address=None) as cluster:
        with distributed.Client(cluster) as client:
            yield client


STUDIES = [
    ("10..100000..x10", "1,2", "1..3", "-0,1", "1..7"),
    ("0,5,5", "1", "1", "1", "3,1,2"),
    ("250000,10", "0.5..2..0.5", "1", "1", "1..3"),
    ("1000", "1..300", "1", "1", "1..10"),
    ("7", "1", "1", "1", None),
    ("2000,1000", "1..3", "1..4", "-0,1,2", "1,2"),
    ("1000", "1", "0.1..0.4..0.1", "1,2", None),
    ("1000,2000", "2", "3", "1..11", "4"),
]

# How the study is split: as it is; every gas a task; tasks of a few rows;
# the vessels of a gas over several tasks.
SPLITS = [
    {},
    {"_GAS_OF_ITS_OWN": 0},
    {"_GAS_OF_ITS_OWN": 10 ** 9, "_MOST_ROWS_PER_TASK": 5, "_TASKS_PER_THREAD": 1000},
    # Every gas's vessels split, into shares of each form: whole slices of
    # a, slices of b, slices of c.
    {"_GAS_OF_ITS_OWN": 0, "_LEAST_VESSELS_PER_SHARE": 1, "_SHARES_PER_THREAD": 3},
]


@pytest.mark.parametrize("split", SPLITS)
@pytest.mark.parametrize("count, a, b, c, seed", STUDIES)
def test_a_study_on_the_cluster_is_the_local_one(client, monkeypatch, split, count, a, b, c, seed):
    for name, value in split.items():
        monkeypatch.setattr(_cluster, name, value)
    local = perfektgas.study(count, a, b, c, seed=seed)
    assert_same_frames(perfektgas.study(count, a, b, c, seed=seed, client=client), local)


@pytest.mark.parametrize("count, a, b, c, seed", STUDIES[:3])
def test_a_summary_on_the_cluster_is_the_local_one(client, count, a, b, c, seed):
    assert_same_frames(perfektgas.summary(count, a, b, c, seed=seed, client=client),
                       perfektgas.summary(count, a, b, c, seed=seed))


@pytest.mark.parametrize("count, a, b, c, seed", STUDIES[1:4])
def test_a_picture_on_the_cluster_is_the_local_one(client, count, a, b, c, seed):
    assert (perfektgas.picture(count, a, b, c, seed=seed, client=client).svg ==
            perfektgas.picture(count, a, b, c, seed=seed).svg)


# With the run state's columns: a gas's vessels split over tasks, and tasks
# of a few rows, each as the local study's.
@pytest.mark.parametrize("split", SPLITS[1:])
def test_a_study_and_a_summary_with_the_state_on_the_cluster_are_the_local_ones(
        client, monkeypatch, split):
    for name, value in split.items():
        monkeypatch.setattr(_cluster, name, value)
    args = ("100,1000", "1,1e6", "1e6", "1..3")
    for call in (perfektgas.study, perfektgas.summary):
        assert_same_frames(call(*args, seed="1..4", state=True, client=client),
                           call(*args, seed="1..4", state=True))


def test_a_study_of_windows_rand_on_the_cluster_is_the_local_one(client):
    args = ("10..1000..x10", "1..3", 1, 1)
    assert_same_frames(perfektgas.study(*args, seed="1..5", generator="windows", client=client),
                       perfektgas.study(*args, seed="1..5", generator="windows"))


def test_progress_on_the_cluster_counts_every_run(client):
    calls = []
    perfektgas.study("10,100", "1..4", 1, 1, seed="1..50", client=client,
                     progress=lambda *call: calls.append(call))
    assert calls[-1] == (400, 400)
    assert [done for done, _ in calls] == sorted(done for done, _ in calls)


def test_a_refusal_is_raised_before_any_task(client):
    with pytest.raises(ValueError, match="a study may have at most 1000000 runs"):
        perfektgas.study("1..1001", 1, 1, 1, seed="1..1000", client=client)


def test_an_exception_from_progress_ends_a_cluster_study_and_the_client_goes_on(client):
    class Enough(Exception):
        pass

    def progress(done, all_runs):
        raise Enough()

    with pytest.raises(Enough):
        perfektgas.study("10,100", "1..4", 1, 1, seed="1..50", client=client, progress=progress)
    assert_same_frames(perfektgas.study(10, "1..4", 1, 1, seed="1..5", client=client),
                       perfektgas.study(10, "1..4", 1, 1, seed="1..5"))


# A worker's perfektgas, as a folder put first on its path: one whose import
# fails as a missing module's, and one of another version.
WRONG_PERFEKTGAS = [
    ("raise ModuleNotFoundError(\"No module named 'perfektgas'\", name='perfektgas')\n",
     "cannot import perfektgas: No module named 'perfektgas'"),
    ("__version__ = '0.9'\n", "has perfektgas 0.9"),
]


@contextlib.contextmanager
def worker_process(address, python_path, name):
    """A worker of its own, a process started as `dask-worker` starts it,
    with `python_path` for its PYTHONPATH; stopped at the end."""
    child = subprocess.Popen(
        [sys.executable, "-m", "distributed.cli.dask_worker", address, "--nthreads", "1",
         "--no-nanny", "--no-dashboard", "--name", name],
        env={**os.environ, "PYTHONPATH": python_path}, stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL)
    try:
        yield child
    finally:
        child.terminate()
        child.wait(timeout=60)


@pytest.mark.parametrize("source, said", WRONG_PERFEKTGAS)
def test_a_worker_without_this_perfektgas_is_named_before_any_task(tmp_path, source, said):
    (tmp_path / "perfektgas").mkdir()
    (tmp_path / "perfektgas" / "__init__.py").write_text(source)
    with distributed.LocalCluster(n_workers=1, threads_per_worker=1, processes=True,
                                  dashboard_address=None) as cluster, \
            distributed.Client(cluster) as client, \
            worker_process(cluster.scheduler_address,
                           f"{tmp_path}{os.pathsep}{os.environ['PYTHONPATH']}", "lacking"):
        client.wait_for_workers(2, timeout=60)
        (address,) = [address for address, worker in client.scheduler_info()["workers"].items()
                      if worker["name"] == "lacking"]
        calls = []
        with pytest.raises(perfektgas.ClusterError) as raised:
            perfektgas.study(10, "1..4", 1, 1, seed="1..5", client=client,
                             progress=lambda *call: calls.append(call))
        assert not cluster.scheduler.tasks and not calls
    version = perfektgas.__version__
    assert str(raised.value) == (
        f"the study needs perfektgas {version} on every worker, and the worker {address} "
        f"({sys.executable}, Python {sys.version.split()[0]}) {said}: install perfektgas "
        f"{version} there, for that Python (python3-perfektgas, or make install; see "
        f"docs/python.md); no task was run")


# The study of the child below is hours long: its gases, of the most
# particles there are, seconds each; the small ones come first, so that
# its progress is told of rows done early.
LONG_STUDY = '("1,2147483647", 1, 1, 1)'
LONG_SEEDS = "1..1000"


KILLED = f"""
import sys, perfektgas
from dask.distributed import Client
with Client(scheduler_file=sys.argv[1]) as client:
    client.wait_for_workers(2, timeout=60)
    told = []
    def progress(done, all_runs):
        if not told:
            told.append(done)
            print(done, flush=True)
            sys.stdin.readline()    # until the scheduler is killed
    try:
        perfektgas.study(*{LONG_STUDY}, seed="{LONG_SEEDS}", client=client, progress=progress)
    except perfektgas.ClusterError as error:
        print(error, flush=True)
"""


def test_a_scheduler_killed_mid_study_is_one_clear_error(tmp_path):
    # A scheduler, its workers and the study's client, each a process of
    # its own, as on a cluster.
    scheduler_file = str(tmp_path / "scheduler.json")
    started = []
    try:
        scheduler = subprocess.Popen(
            [sys.executable, "-m", "distributed.cli.dask_scheduler", "--host", "127.0.0.1",
             "--port", "0", "--no-dashboard", "--scheduler-file", scheduler_file],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        started.append(scheduler)
        started.append(subprocess.Popen(
            [sys.executable, "-m", "distributed.cli.dask_worker", "--scheduler-file",
             scheduler_file, "--nworkers", "2", "--nthreads", "1", "--no-dashboard"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True))
        client = subprocess.Popen([sys.executable, "-c", KILLED, scheduler_file],
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, text=True, start_new_session=True)
        started.append(client)
        done_before = int(client.stdout.readline())
        scheduler.kill()
        scheduler.wait()
        client.stdin.write("\n")
        client.stdin.flush()
        out, err = client.communicate(timeout=60)
    finally:
        for child in started:
            # The workers' own processes with them: each child leads a
            # group of its own.
            with contextlib.suppress(ProcessLookupError):
                os.killpg(child.pid, signal.SIGKILL)
            child.wait()
    match = re.fullmatch(
        r"the cluster went away \(its scheduler, tcp://127\.0\.0\.1:\d+, no longer answers\) "
        r"with (\d+) of the study's 2000 rows done; the study ended there, and the client is "
        r"closed: start the study again on a cluster that is there\n", out)
    assert match, out
    assert done_before <= int(match.group(1)) < 2000
    assert err == ""


INTERRUPTED = f"""
import gc, os, sys, threading, time
import distributed, perfektgas

def tell_when_running(cluster):
    # Once the scheduler has tasks on a worker, the study waits for them.
    while not any(cluster.scheduler.workers[w].processing for w in cluster.scheduler.workers):
        time.sleep(0.01)
    print("started", flush=True)

if __name__ == "__main__":
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                  dashboard_address=None) as cluster, \\
            distributed.Client(cluster) as client:
        threading.Thread(target=tell_when_running, args=(cluster,), daemon=True).start()
        try:
            perfektgas.study(*{LONG_STUDY}, seed="{LONG_SEEDS}", client=client)
        except KeyboardInterrupt:
            print("interrupted", flush=True)
        # Its tasks cancelled: but for those running, none is left.
        print(len(cluster.scheduler.tasks) <= 2, flush=True)
        # What asyncio says of tasks whose error was never retrieved, it
        # says as they are collected; what the workers say as the cluster
        # is closed under them is theirs.
        gc.collect()
        print("closing", file=sys.stderr, flush=True)
"""


def test_a_ctrl_c_ends_a_cluster_study_without_a_word_from_dask(tmp_path):
    script = tmp_path / "interrupted.py"
    script.write_text(INTERRUPTED)
    child = subprocess.Popen([sys.executable, str(script)], stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, text=True)
    try:
        assert child.stdout.readline() == "started\n"
        child.send_signal(signal.SIGINT)
        out, err = child.communicate(timeout=60)
    finally:
        child.kill()
        child.wait()
    assert out == "interrupted\nTrue\n"
    assert "Task exception was never retrieved" not in err and "AllExit" not in err, err
    assert "closing\n" in err and "Traceback" not in err.split("closing\n")[0], err


def documented_script():
    """The script of docs/python.md that runs a study on a LocalCluster."""
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, os.pardir, "docs",
                        "python.md")
    with open(path, encoding="utf-8") as file:
        blocks = re.findall(r"```python\n(.*?)```", file.read(), re.S)
    (script,) = [block for block in blocks if block.startswith("# cluster-study.py")]
    return script


def test_the_documented_script_runs_a_study_on_a_local_cluster(tmp_path):
    script = tmp_path / "cluster-study.py"
    script.write_text(documented_script())
    done = subprocess.run([sys.executable, str(script)], capture_output=True, text=True,
                          cwd=tmp_path, timeout=120, check=False)
    assert done.returncode == 0, done.stderr
    local = perfektgas.study("10..100000..x10", "1..4", 1, 1, seed="1..8")
    assert done.stdout == str(local.groupby("count")["temperature"].mean()) + "\n"
