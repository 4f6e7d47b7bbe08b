"""Studies on a Dask cluster of worker processes: the very DataFrame the
local call gives, however the study is split into tasks."""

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
]

# How the study is split: as it is; every gas a task; tasks of a few rows.
SPLITS = [
    {},
    {"_GAS_OF_ITS_OWN": 0},
    {"_GAS_OF_ITS_OWN": 10 ** 9, "_MOST_ROWS_PER_TASK": 5, "_TASKS_PER_THREAD": 1000},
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
