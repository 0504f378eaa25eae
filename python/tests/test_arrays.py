"""Counts as NumPy arrays (array=True): the lists' counts, zeros past each graph's, in uint32 or
uint64; and the module without NumPy."""
import math
import random
import re
import subprocess
import sys

import networkx
import numpy
import pytest

import nolone
from forests import random_forest, recursive_tree_edges


def star(leaves):
    """The star of a centre and `leaves` leaves: C(leaves, k - 1) ways for k >= 2."""
    return [(0, leaf) for leaf in range(1, leaves + 1)]


def mixed_graphs(rng):
    """Graphs of every kind a batch takes, of n = 0 and 1 and around the sizes where counts pass
    2^32 (stars of 34 and 35 leaves), 2^63 and where a forest is no longer counted in machine
    words (stars of 63 to 67 leaves: C(67, 33) is between 2^63 and 2^64)."""
    graphs = [networkx.Graph(), b"?", networkx.empty_graph(1), "@", networkx.empty_graph(3)]
    for leaves in (34, 35, 63, 64, 66, 67):
        graphs.append(star(leaves))
    for n in (2, 5, 20, 65, 130):
        graph = networkx.Graph(recursive_tree_edges(n, seed=n))
        _, forest = random_forest([f"v{i}" for i in range(n)], max(1, n // 9), rng) if n > 2 else ([], [("a", "b")])
        graphs += [
            graph,
            forest,
            networkx.to_graph6_bytes(graph, header=False),
            networkx.to_sparse6_bytes(graph, header=False).decode(),
        ]
    # Isolated vertices beside a path, in a line.
    path_and_more = networkx.empty_graph(6)
    path_and_more.add_edges_from([(0, 1), (1, 2)])
    graphs.append(networkx.to_sparse6_bytes(path_and_more, header=False))
    rng.shuffle(graphs)
    return graphs


def assert_padded(array, lists, columns, dtype):
    """`array` holds `lists` in rows of `columns`, zeros after each."""
    assert array.dtype == dtype and array.shape == (len(lists), columns)
    for row, counts in zip(array, lists):
        assert [int(count) for count in row[: len(counts)]] == counts
        assert not row[len(counts):].any()


def test_arrays_hold_the_lists_counts_and_zeros_past_them():
    every = mixed_graphs(random.Random(3))
    # Exact counts in an array only of the graphs whose counts fit 64 bits: not the tree of 130.
    fitting = [graph for graph, counts in zip(every, nolone.counts_many(every, modulus=None)) if max(counts) < 2**64]
    assert len(fitting) == len(every) - 4
    for modulus, dtype in ((None, numpy.uint64), (2, numpy.uint32), (1000000007, numpy.uint32),
                           (2**31 - 1, numpy.uint32)):
        graphs = fitting if modulus is None else every
        largest = max(len(counts) for counts in nolone.counts_many(graphs)) - 1
        for max_k in (None, -1, 0, 1, 20, largest, largest + 7):
            lists = nolone.counts_many(graphs, max_k, modulus=modulus)
            columns = largest + 1 if max_k is None else max_k + 1
            for threads in (1, 2):
                array = nolone.counts_many(graphs, max_k, modulus=modulus, threads=threads, array=True)
                assert_padded(array, lists, columns, dtype)
            for graph, counts in zip(graphs, lists):
                own = len(counts) if max_k is None else columns
                assert_padded(nolone.counts(graph, max_k, modulus=modulus, array=True)[None, :], [counts], own, dtype)
    assert_padded(nolone.counts_many([], array=True), [], 0, numpy.uint32)
    assert_padded(nolone.counts_many(iter([]), 3, modulus=None, array=True), [], 4, numpy.uint64)
    assert nolone.counts_many([[(0, 1)]], array=False) == [[1, 0, 1]]


def test_exact_counts_are_whole_across_the_64_bit_words():
    # Every int straight from a word, the largest above 2^63; the sums of the trees' counts at
    # once from the array.
    for leaves in (35, 63, 64, 67):
        expected = [1, 0] + [math.comb(leaves, k - 1) for k in range(2, leaves + 2)]
        assert nolone.counts(star(leaves), modulus=None) == expected
        assert [nolone.count(star(leaves), k, modulus=None) for k in range(leaves + 2)] == expected
        assert nolone.counts(star(leaves), modulus=None, array=True).tolist() == expected
    assert 2**63 < math.comb(67, 33) < 2**64
    trees = [star(67), star(40)]
    sums = nolone.counts_many(trees, modulus=None, array=True).sum(axis=0, dtype=object)
    assert list(sums) == [a + b for a, b in zip(nolone.counts(star(67), modulus=None),
                                              nolone.counts(star(40), modulus=None) + [0] * 27)]


def test_an_exact_count_beyond_64_bits_is_refused_in_an_array():
    # C(68, 34) > 2^64: the star of 68 leaves passes it from k = 32, C(68, 31), on.
    counts = nolone.counts(star(68), modulus=None)
    first = next(k for k, count in enumerate(counts) if count >= 2**64)
    assert first - 1 == min(j for j in range(69) if math.comb(68, j) >= 2**64)
    text = f"the exact count for k = {first} is 2**64 or more, beyond an array of uint64 (array=False gives ints)"
    with pytest.raises(OverflowError, match=f"^{re.escape(text)}$"):
        nolone.counts(star(68), modulus=None, array=True)
    for threads in (1, 2):
        with pytest.raises(OverflowError) as raised:
            nolone.counts_many([star(3), star(68)], modulus=None, threads=threads, array=True)
        assert str(raised.value) == "graph 1: " + text
    # Below that k, or modulo a number, it fits.
    assert nolone.counts(star(68), first - 1, modulus=None, array=True).tolist() == counts[:first]
    assert nolone.counts_many([star(68)], array=True).dtype == numpy.uint32


BLOCKED = """
import sys
sys.modules["numpy"] = None  # import numpy now raises ImportError
import nolone
assert nolone.counts([(0, 1), (1, 2)]) == [1, 0, 2, 1]
assert nolone.counts_many([[(0, 1)], b":Cdv"], modulus=None) == [[1, 0, 1], [1, 0, 3, 2, 1]]
for call in (lambda: nolone.counts([(0, 1)], array=True), lambda: nolone.counts_many([], array=True)):
    try:
        call()
    except ImportError as error:
        print(error)
"""

UNASKED = """
import sys
import nolone
nolone.counts([(0, 1)])
nolone.counts_many([[(0, 1)]], modulus=None)
print("numpy" in sys.modules)
nolone.counts([(0, 1)], array=True)
print("numpy" in sys.modules)
"""


def test_the_module_works_without_numpy_and_imports_it_only_for_an_array():
    blocked = subprocess.run([sys.executable, "-c", BLOCKED], capture_output=True, text=True, timeout=60)
    assert blocked.returncode == 0, blocked.stderr
    message = "array=True needs NumPy, which cannot be imported: import of numpy halted; None in sys.modules"
    assert blocked.stdout == f"{message}\n{message}\n"
    unasked = subprocess.run([sys.executable, "-c", UNASKED], capture_output=True, text=True, timeout=60)
    assert (unasked.returncode, unasked.stdout) == (0, "False\nTrue\n"), unasked.stderr
