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


def count_bag(client, trees, **options):
    """The counts of each tree, each counted on whichever worker the scheduler picks."""
    return client.gather(client.map(nolone.counts, trees, **options))


def test_a_bag_of_trees_counted_by_two_workers():
    rng = random.Random(11)
    trees = [random_tree_edges(range(rng.randrange(2, 400)), rng) for _ in range(60)]
    with distributed.LocalCluster(
        n_workers=2, processes=True, threads_per_worker=1, dashboard_address=None
    ) as cluster, distributed.Client(cluster) as client:
        assert len(client.scheduler_info()["workers"]) == 2
        assert count_bag(client, trees) == [nolone.counts(tree) for tree in trees]
        assert count_bag(client, trees[:5], modulus=None) == [nolone.counts(tree, modulus=None) for tree in trees[:5]]
