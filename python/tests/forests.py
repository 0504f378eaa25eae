"""Forests for the module's tests, and an independent count that tries every subset."""
import itertools
import random


def brute_force_counts(vertices, edges):
    """The counts for k = 0..n, n = len(vertices), found by trying every subset of the vertices:
    entry k is how many k-subsets leave no chosen vertex without a chosen neighbour."""
    index = {v: i for i, v in enumerate(vertices)}
    neighbours = [0] * len(vertices)
    for u, v in edges:
        neighbours[index[u]] |= 1 << index[v]
        neighbours[index[v]] |= 1 << index[u]
    counts = [0] * (len(vertices) + 1)
    for chosen in range(1 << len(vertices)):
        if all(not (chosen >> i) & 1 or chosen & neighbours[i] for i in range(len(vertices))):
            counts[bin(chosen).count("1")] += 1
    return counts


def random_tree_edges(labels, rng):
    """A random tree on `labels`: each label after the first joins an earlier one, and the
    edges come in random order and direction."""
    labels = list(labels)
    rng.shuffle(labels)
    edges = [(labels[i], labels[rng.randrange(i)]) for i in range(1, len(labels))]
    edges = [(u, v) if rng.random() < 0.5 else (v, u) for u, v in edges]
    rng.shuffle(edges)
    return edges


def random_forest(labels, trees, rng):
    """A random forest on `labels` in `trees` trees (some may be single vertices): the trees'
    label lists and all their edges, shuffled together."""
    labels = list(labels)
    rng.shuffle(labels)
    cuts = sorted(rng.sample(range(1, len(labels)), trees - 1))
    parts = [labels[a:b] for a, b in zip([0] + cuts, cuts + [len(labels)])]
    edges = list(itertools.chain.from_iterable(random_tree_edges(part, rng) for part in parts))
    rng.shuffle(edges)
    return parts, edges


def recursive_tree_edges(n, seed):
    """A random tree on 0..n-1, each vertex below a random earlier one: large trees made fast."""
    rng = random.Random(seed)
    return [(i, rng.randrange(i)) for i in range(1, n)]


def multiply(p, q, modulus=None):
    """The product of two polynomials given by their coefficients, reduced when `modulus` is."""
    product = [0] * (len(p) + len(q) - 1)
    for i, a in enumerate(p):
        for j, b in enumerate(q):
            product[i + j] += a * b
    return [c % modulus for c in product] if modulus else product
