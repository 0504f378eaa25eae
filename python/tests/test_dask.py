"""A bag of trees counted on a cluster of two worker processes by Dask's distributed scheduler,
as the README shows; the same code runs on a real cluster, given its scheduler's address."""
import random

import pytest

import nolone
from forests import random_tree_edges

distributed = pytest.importorskip(
    "distributed", reason="Dask's distributed scheduler is not installed (Debian's python3-distributed)"
)
# Debian's tornado warns of its own use of asyncio, which is none of this test's business.
pytestmark = pytest.mark.filterwarnings("ignore:make_current is deprecated:DeprecationWarning")


def peaks(sizes):
    """As the README's example: for each n, the k with the most choices in the heap-shaped tree on
    n vertices, the trees built where the task runs."""
    trees = [[(i, i // 2) for i in range(1, n)] for n in sizes]
    return [counts.index(max(counts)) for counts in nolone.counts_many(trees, modulus=None)]


def count_chunks(client, graphs, per_task, **options):
    """The counts of each graph, counted in batches of `per_task` on whichever worker the
    scheduler picks."""
    chunks = [graphs[i : i + per_task] for i in range(0, len(graphs), per_task)]
    return [counts for chunk in client.gather(client.map(nolone.counts_many, chunks, **options)) for counts in chunk]


def test_batches_counted_by_two_workers():
    rng = random.Random(11)
    trees = [random_tree_edges(range(rng.randrange(2, 400)), rng) for _ in range(60)]
    with distributed.LocalCluster(
        n_workers=2, processes=True, threads_per_worker=1, dashboard_address=None
    ) as cluster, distributed.Client(cluster) as client:
        assert len(client.scheduler_info()["workers"]) == 2
        assert count_chunks(client, trees, 7) == [nolone.counts(tree) for tree in trees]
        assert count_chunks(client, trees[:5], 2, modulus=None) == [nolone.counts(tree, modulus=None) for tree in trees[:5]]
        sizes = range(200, 260)
        chunks = [sizes[i : i + 20] for i in range(0, len(sizes), 20)]
        found = [k for chunk in client.gather(client.map(peaks, chunks)) for k in chunk]
        assert found == peaks(sizes)
