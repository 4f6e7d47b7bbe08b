"""A study's runs on a Dask cluster's workers.

The study is split into tasks, each the runs of one count for some of its
seeds in some of its vessels: small gases in batches, so that a task is
worth its cost of being sent; a large gas (a count and a seed) a task of its
own with all its vessels, or, where there are fewer large gases than worker
threads, its vessels split over several tasks, each drawing the gas once
for its share. Each task plans its part of the study from texts that read
back to the very numbers the whole study was planned from (its count, its
seeds and, where split, its extents written out), so that every vessel is
the same double and every row the bits of its single run. The tasks' rows
are put back in the program's order: count outermost, then the vessels, the
seed innermost. Dask's own scheduler and workers do all the rest.

Before any task, every worker is asked whether it has perfektgas, of this
version: a study does not start on a cluster where it could not end.
"""

import logging
import time

import numpy

from . import ClusterError, _perfektgas

# Particles at which a gas is a task of its own: from there on one gas
# costs some 30 ms on one thread (10^8 particles some 0.3 s on this
# machine), far more than Dask's own cost of a task (about a millisecond).
_GAS_OF_ITS_OWN = 10000000
# Runs (rows) a task of small gases holds at most: its rows, 32 bytes
# each, stay a small message.
_MOST_ROWS_PER_TASK = 65536
# Tasks per worker thread that small gases are spread over at least, so
# that threads finishing early find work to the end.
_TASKS_PER_THREAD = 4
# Shares per worker thread that large gases are split into at most, where
# they are fewer than the threads: each share's work is alike, so one
# share a thread keeps every thread busy to the end.
_SHARES_PER_THREAD = 1
# Vessels a share of a split gas holds at least: a vessel costs about a
# fifth of drawing the gas, so that the gas drawn once more for each share
# costs at most as much as the share's vessels.
_LEAST_VESSELS_PER_SHARE = 5
# Seconds between looks at the tasks done and at the cluster.
_POLL = 0.01


def task(count, a, b, c, seeds, generator, threads, state=False):
    """One task on a worker: the runs of one count for the seeds (a text)
    in the vessels of a, b and c, as arrays in the program's order, with
    the run state's columns where `state`. Run by Dask; the worker needs
    perfektgas installed."""
    return _perfektgas.study(count, a, b, c, seeds, generator, threads, None, False, state)


# What a worker says of its perfektgas: run there by value (cloudpickle
# sends a function of a module the worker cannot import as its code), so
# that it runs where perfektgas is missing too.
_PROBE = '''
def probe():
    import sys
    python = f"{sys.executable}, Python {sys.version.split()[0]}"
    try:
        import perfektgas
    except ImportError as error:
        return None, str(error), python
    return getattr(perfektgas, "__version__", "of no version"), None, python
'''


def _probe():
    namespace = {"__name__": "perfektgas-worker-probe"}
    exec(_PROBE, namespace)  # noqa: S102  (the fixed source above)
    return namespace["probe"]


def check_workers(client):
    """Raises ClusterError naming each worker that lacks perfektgas or has
    another version than this one, and what to install there."""
    wrong = []
    for address, (version, error, python) in sorted(client.run(_probe()).items()):
        if version is None:
            wrong.append(f"the worker {address} ({python}) cannot import perfektgas: {error}")
        elif version != _perfektgas.VERSION:
            wrong.append(f"the worker {address} ({python}) has perfektgas {version}")
    if wrong:
        raise ClusterError(
            f"the study needs perfektgas {_perfektgas.VERSION} on every worker, and "
            + "; ".join(wrong) + f": install perfektgas {_perfektgas.VERSION} there, for that "
            "Python (python3-perfektgas, or make install; see docs/python.md); no task was run")


def _shares(a, b, c, pieces):
    """The vessels split into at most `pieces` shares, each a product of
    consecutive a, b and c values and all together the vessels in their
    order: (a values, b values, c values) of each."""
    vessels = len(a) * len(b) * len(c)
    per_share = -(-vessels // pieces)
    if per_share >= len(b) * len(c):
        step = -(-per_share // (len(b) * len(c)))
        return [(a[i:i + step], b, c) for i in range(0, len(a), step)]
    if per_share >= len(c):
        step = -(-per_share // len(c))
        return [([x], b[j:j + step], c) for x in a for j in range(0, len(b), step)]
    return [([x], [y], c[k:k + per_share]) for x in a for y in b
            for k in range(0, len(c), per_share)]


def _tasks(plan, threads_on_cluster):
    """(count index, first seed, end seed, first vessel, end vessel, share)
    of each task, in the program's order; `share` is the share's
    (a, b, c) values where the gas's vessels are split, else None."""
    counts, seeds, vessels = plan["counts"], plan["seeds"], plan["vessels"]
    gases = len(counts) * len(seeds)
    # Gases per task where they are small: enough tasks for every thread,
    # none too big a message.
    per_task = max(1, min(-(-gases // (threads_on_cluster * _TASKS_PER_THREAD)),
                          _MOST_ROWS_PER_TASK // max(vessels, 1)))
    large = sum(len(seeds) for count in counts if count >= _GAS_OF_ITS_OWN)
    # Shares per large gas: where they are fewer than the threads, enough
    # for every thread, each of enough vessels to be worth its gas.
    pieces = 1
    if large:
        pieces = max(1, min(-(-threads_on_cluster * _SHARES_PER_THREAD // large),
                            vessels // _LEAST_VESSELS_PER_SHARE))
    shares = [(0, vessels, None)]
    if pieces > 1:
        shares, first = [], 0
        for share in _shares(plan["a"], plan["b"], plan["c"], pieces):
            end = first + len(share[0]) * len(share[1]) * len(share[2])
            shares.append((first, end, share))
            first = end
    for index, count in enumerate(counts):
        if count < _GAS_OF_ITS_OWN:
            for first in range(0, len(seeds), per_task):
                yield index, first, min(first + per_task, len(seeds)), 0, vessels, None
        else:
            for first in range(len(seeds)):
                for first_vessel, end_vessel, share in shares:
                    yield index, first, first + 1, first_vessel, end_vessel, share


def _list_text(values):
    # repr() of a double reads back to it: the very vessel of the study.
    return ",".join(repr(value) for value in values)


def columns(client, texts, generator, threads, progress, state=False):
    """The study of `texts` (count, a, b, c, seed) on `client`'s cluster:
    the columns the local study gives (with `state`, the run state's too),
    the very same."""
    _, a, b, c, _ = texts
    per_task = 1 if threads is None else threads
    plan = _perfektgas.plan(*texts, generator, per_task)
    counts, seeds, vessels = plan["counts"], plan["seeds"], plan["vessels"]
    check_workers(client)
    threads_on_cluster = max(1, sum(client.nthreads().values()))
    tasks = list(_tasks(plan, threads_on_cluster))
    futures = []
    try:
        for index, first, end, _, _, share in tasks:
            extents = (a, b, c) if share is None else tuple(_list_text(v) for v in share)
            futures.append(client.submit(task, str(counts[index]), *extents,
                                         ",".join(str(seed) for seed in seeds[first:end]),
                                         generator, per_task, state, pure=True))
        _wait(client, futures, tasks, plan["runs"], progress)
        parts = client.gather(futures)
    except BaseException:
        # A Ctrl-C, or an error, ends the study on the cluster too, where
        # the cluster is still there to be told.
        if client.status == "running":
            client.cancel(futures)
        raise
    return _ordered(parts, tasks, len(counts), vessels, len(seeds))


def _wait(client, futures, tasks, runs, progress):
    """Until every task is done: `progress` told of the rows done; the
    error of a task that failed raised; ClusterError where the cluster
    went away. Waits itself, with no Dask call pending, so that a Ctrl-C
    leaves nothing of Dask's behind (a gather interrupted leaves a task
    per future whose error is never retrieved)."""
    from distributed import as_completed
    rows_of = {future.key: (end - first) * (end_vessel - first_vessel)
               for future, (_, first, end, first_vessel, end_vessel, _) in zip(futures, tasks)}
    completed = as_completed(futures)
    done = 0
    while not completed.is_empty():
        batch = completed.next_batch(block=False)
        if client.status != "running" or any(future.status == "cancelled" for future in batch):
            address = client.scheduler.address
            _close_quietly(client)
            raise ClusterError(
                f"the cluster went away (its scheduler, {address}, no longer answers) with "
                f"{done} of the study's {runs} rows done; the study ended there, and the client "
                f"is closed: start the study again on a cluster that is there")
        if not batch:
            time.sleep(_POLL)
            continue
        for future in batch:
            if future.status != "finished":
                future.result()  # raises the task's error
            done += rows_of[future.key]
        if progress is not None:
            progress(done, runs)


class _Nothing(logging.Filter):
    def filter(self, record):
        return False


def _close_quietly(client):
    """Closes the client of a cluster that went away, without the pages of
    errors Dask logs as it stops trying to reach it (else, after its
    timeout, it logs them by itself, long after the study ended): its
    client's own, its batched stream's failing last writes to the
    scheduler, and the stop of its reconnecting, which Dask logs under the
    name of the module it runs in, asyncio's."""
    loggers = [logging.getLogger(name)
               for name in ("distributed.client", "distributed.batched", "asyncio.events")]
    nothing = _Nothing()
    for logger in loggers:
        logger.addFilter(nothing)
    try:
        client.close()
    finally:
        for logger in loggers:
            logger.removeFilter(nothing)


def _ordered(parts, tasks, counts, vessels, seeds):
    """The tasks' rows in the program's order: the rows of a count are its
    vessels, each with its seeds; a task's are the block of its vessels and
    its seeds, in the same order. The columns are the engine's, in its
    order, as every task gives them."""
    result = {}
    for name in parts[0]:
        # A study has a run at least, so a task at least.
        whole = numpy.empty(counts * vessels * seeds, dtype=parts[0][name].dtype)
        grid = whole.reshape(counts, vessels, seeds)
        for part, (index, first, end, first_vessel, end_vessel, _) in zip(parts, tasks):
            grid[index, first_vessel:end_vessel, first:end] = part[name].reshape(
                end_vessel - first_vessel, end - first)
        result[name] = whole
    return result
