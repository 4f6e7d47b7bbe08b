"""A study's runs on a Dask cluster's workers.

The study is split into tasks, each the runs of one count for some of its
seeds in every vessel: one gas (a count and a seed) with all its vessels,
or, where the gases are small, a batch of them, so that a task is worth
its cost of being sent. Each task plans its part of the study from the
very texts the whole study was planned from, with its count and its seeds
written out (each reads back to the same number), so that every vessel is
the same double and every row the bits of its single run. The tasks' rows
are put back in the program's order: count outermost, then the vessels, the
seed innermost. Dask's own scheduler and workers do all the rest.
"""

import numpy

from . import _ROW_COLUMNS as _NAMES
from . import _perfektgas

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


def task(count, a, b, c, seeds, generator, threads):
    """One task on a worker: the runs of one count for the seeds (a text)
    in every vessel, as arrays in the program's order. Run by Dask; the
    worker needs perfektgas installed."""
    columns = _perfektgas.study(count, a, b, c, seeds, generator, threads, None, False)
    return {name: columns[name] for name in _NAMES}


def _batches(counts, seeds, vessels, threads_on_cluster):
    """(count, first seed, end seed) of each task, in the program's order."""
    gases = len(counts) * len(seeds)
    # Gases per task where they are small: enough tasks for every thread,
    # none too big a message.
    per_task = max(1, min(-(-gases // (threads_on_cluster * _TASKS_PER_THREAD)),
                          _MOST_ROWS_PER_TASK // max(vessels, 1)))
    for count in counts:
        step = 1 if count >= _GAS_OF_ITS_OWN else per_task
        for first in range(0, len(seeds), step):
            yield count, first, min(first + step, len(seeds))


def columns(client, texts, generator, threads, progress):
    """The study of `texts` (count, a, b, c, seed) on `client`'s cluster:
    the columns the local study gives, the very same."""
    count_text, a, b, c, seed_text = texts
    per_task = 1 if threads is None else threads
    plan = _perfektgas.plan(*texts, generator, per_task)
    counts, seeds, vessels = plan["counts"], plan["seeds"], plan["vessels"]
    threads_on_cluster = max(1, sum(client.nthreads().values()))
    batches = list(_batches(counts, seeds, vessels, threads_on_cluster))
    futures = [
        client.submit(task, str(count), a, b, c, ",".join(str(s) for s in seeds[first:end]),
                      generator, per_task, pure=True)
        for count, first, end in batches
    ]
    try:
        if progress is not None:
            from distributed import as_completed
            index_of = {future.key: i for i, future in enumerate(futures)}
            done = 0
            for future in as_completed(futures):
                _, first, end = batches[index_of[future.key]]
                done += (end - first) * vessels
                progress(done, plan["runs"])
        parts = client.gather(futures)
    except BaseException:
        # A Ctrl-C, or an error, ends the study on the cluster too.
        client.cancel(futures)
        raise
    return _ordered(parts, batches, counts, len(seeds), vessels)


def _ordered(parts, batches, counts, seeds, vessels):
    """The tasks' rows in the program's order. A task's rows are its
    vessels, each with its seeds; those of one count, side by side along
    the seeds, are that count's rows."""
    result = {}
    for name in _NAMES:
        # A study has a run at least, so a task at least.
        whole = numpy.empty(len(counts) * vessels * seeds, dtype=parts[0][name].dtype)
        at = 0
        index = 0
        while index < len(batches):
            # The tasks of one count: one after another, from its first seed.
            group = []
            while True:
                group.append(parts[index][name].reshape(vessels, -1))
                index += 1
                if index == len(batches) or batches[index][1] == 0:
                    break
            block = numpy.concatenate(group, axis=1)
            whole[at:at + block.size] = block.reshape(-1)
            at += block.size
        result[name] = whole
    return result
