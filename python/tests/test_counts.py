"""The module's counts against an exhaustive count, closed forms and products of trees, for
graphs given every way the module takes them."""
import doctest
import math
import pathlib
import random
import re
import subprocess
import sys

import networkx
import pytest

import nolone
from forests import brute_force_counts, multiply, random_forest, random_tree_edges

LABEL_KINDS = {
    "ints from 1": lambda n: list(range(1, n + 1)),
    "negative ints": lambda n: list(range(-n, 0)),
    "ints far apart": lambda n: [i * 10**6 for i in range(n)],
    "ints beyond 64 bits": lambda n: [2**70 + i for i in range(n)],
    "strings": lambda n: [f"v{i}" for i in range(n)],
    "mixed": lambda n: [[i, f"s{i}", (i, "t"), frozenset({i}), i + 0.5][i % 5] for i in range(n)],
}


def graph_forms(labels, edges):
    """Each way to hand the module one forest: (name, graph, nodes) with a fresh graph."""
    networkx_graph = networkx.Graph()
    networkx_graph.add_nodes_from(labels)
    networkx_graph.add_edges_from(edges)
    yield "networkx", networkx_graph, None
    yield "tuples", list(edges), labels
    yield "lists", [list(edge) for edge in edges], labels
    yield "generator", (edge for edge in edges), iter(labels)


@pytest.mark.parametrize("kind", LABEL_KINDS)
def test_counts_match_every_subset(kind):
    rng = random.Random(kind)
    for n in range(1, 12):
        labels = LABEL_KINDS[kind](n)
        _, edges = random_forest(labels, rng.randint(1, min(n, 3)), rng)
        expected = brute_force_counts(labels, edges)
        for form, graph, nodes in graph_forms(labels, edges):
            assert nolone.counts(graph, modulus=None, nodes=nodes) == expected, form
        for modulus in (2, 1000000007):
            reduced = [c % modulus for c in expected]
            assert nolone.counts(edges, nodes=labels, modulus=modulus) == reduced
        assert nolone.counts(edges, nodes=labels) == [c % 1000000007 for c in expected]
        max_k = rng.randint(0, n)
        assert nolone.counts(edges, max_k, nodes=labels, modulus=None) == expected[: max_k + 1]
        for k in range(-1, n + 2):
            expected_k = expected[k] if 0 <= k <= n else 0
            assert nolone.count(edges, k, nodes=labels, modulus=None) == expected_k
            assert nolone.count(edges, k, nodes=labels, modulus=2) == expected_k % 2


def test_vertices_are_those_named_once_each():
    # Labels that Python holds equal are one vertex, whether given by edges or as nodes.
    assert nolone.counts([(1, 2), (2.0, "x")], nodes=[True, "x", 3]) == brute_force_counts(
        [1, 2, "x", 3], [(1, 2), (2, "x")]
    )
    assert nolone.counts([]) == [1]
    assert nolone.counts([], nodes=range(3)) == [1, 0, 0, 0]
    assert nolone.counts(networkx.empty_graph(2)) == [1, 0, 0]
    # A bound past every vertex, or none at all, gives the whole polynomial; below 0, nothing.
    whole = nolone.counts([(1, 2), (2, 3)])
    assert nolone.counts([(1, 2), (2, 3)], 2**100) == whole
    assert nolone.counts([(1, 2), (2, 3)], -1) == []
    assert nolone.count([(1, 2), (2, 3)], 2**100) == 0
    assert nolone.count([(1, 2), (2, 3)], -(2**100)) == 0


def test_networkx_random_tree_against_every_subset():
    # networkx 3.2 added random_labeled_tree; random_tree, before it, went in 3.4.
    random_tree = getattr(networkx, "random_labeled_tree", None) or networkx.random_tree
    for seed in range(5):
        tree = random_tree(12, seed=seed)
        assert nolone.counts(tree, modulus=None) == brute_force_counts(list(tree.nodes), list(tree.edges))


def test_exact_counts_of_stars_are_binomials():
    # A star's centre and k - 1 of its m leaves, for k >= 2: C(m, k - 1) ways.
    for leaves in (1, 2, 7, 300, 15000):
        star = [(0, leaf) for leaf in range(1, leaves + 1)]
        expected = [1, 0]
        binomial = 1
        for chosen in range(1, leaves + 1):
            binomial = binomial * (leaves - chosen + 1) // chosen
            expected.append(binomial)
        got = nolone.counts(star, modulus=None)
        assert got == expected
        middle = max(2, leaves // 2 + 1)
        assert nolone.count(star, middle, modulus=None) == math.comb(leaves, middle - 1)
        assert nolone.counts(star, modulus=2147483647) == [c % 2147483647 for c in expected]
    # Beyond the 4300 decimal digits that CPython reads by default: read in base 16.
    assert math.comb(15000, 7500).bit_length() * math.log10(2) > 4300


def test_forest_counts_are_products_of_its_trees():
    rng = random.Random(7)
    sizes = (1, 2, 150, 400)
    labels = [[f"t{t}-{i}" for i in range(size)] if t % 2 else list(range(1000 * t, 1000 * t + size)) for t, size in enumerate(sizes)]
    trees = [random_tree_edges(part, rng) for part in labels]
    forest = [edge for tree in trees for edge in tree]
    rng.shuffle(forest)
    every_vertex = [label for part in labels for label in part]
    for modulus in (None, 1000000000):
        product = [1]
        for part, tree in zip(labels, trees):
            product = multiply(product, nolone.counts(tree, nodes=part, modulus=modulus), modulus)
        assert nolone.counts(forest, nodes=every_vertex, modulus=modulus) == product
        assert nolone.count(forest, 300, nodes=every_vertex, modulus=modulus) == product[300]
    graph = networkx.Graph(forest)
    graph.add_nodes_from(every_vertex)
    assert nolone.counts(graph) == nolone.counts(forest, nodes=every_vertex)


def test_documented_examples_and_version():
    # The package's functions are the extension's, known by the package's name, so that doctest
    # finds their examples there (and pickle sends them as nolone.counts).
    with_examples = {test.name for test in doctest.DocTestFinder().find(nolone) if test.examples}
    assert {"nolone", "nolone.counts", "nolone.count", "nolone.counts_many"} <= with_examples
    assert doctest.testmod(nolone, extraglobs={"nolone": nolone}).failed == 0
    assert nolone.counts.__doc__ and nolone.count.__doc__ and "[1, 0, 3, 2, 1]" in nolone.__doc__
    project = (pathlib.Path(__file__).parents[2] / "CMakeLists.txt").read_text()
    assert nolone.__version__ == re.search(r"project\(nolone VERSION (\S+)", project).group(1)


def test_memory_freed_after_a_count_goes_back_to_the_system():
    # In a fresh process, as a Dask worker is: after counts, small and large, a block the program
    # then frees leaves its resident memory, the allocator left as the program set it.
    script = """
import os
import nolone

def resident():
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")

nolone.counts([(0, 1), (1, 2)])
nolone.counts([(i, i + 1) for i in range(50000)])
nolone.counts_many([[(0, 1)], [(i, i + 1) for i in range(3000)]], threads=2)
before = resident()
block = b"\\1" * (300 << 20)
held = resident()
del block
print(held - before, resident() - before)
"""
    run = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, check=True)
    held, kept = (int(word) for word in run.stdout.split())
    assert held >= 250 << 20
    assert kept < 50 << 20
