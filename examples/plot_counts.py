"""Plots the exact counts of a large random tree on a log scale: for each k, log10 of the number of
ways to choose k vertices so that every chosen vertex has a chosen neighbour.

    python3 examples/plot_counts.py counts.png [--vertices 5000] [--seed 1]

Exact counts (modulus=None) are Python ints far beyond a float's range: a tree of 5000 vertices
has counts of over a thousand digits, which matplotlib, turning them into floats, would overflow. So
they are plotted through math.log10, which takes an int of any size. matplotlib draws with its
Agg backend, which needs no display, and writes a PNG.
"""
import argparse
import math
import random

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402  (after the backend is chosen)

import nolone  # noqa: E402


def random_tree(n, seed):
    """A random tree on 0..n-1: each vertex after the first joins an earlier one."""
    rng = random.Random(seed)
    return [(vertex, rng.randrange(vertex)) for vertex in range(1, n)]


def main():
    parser = argparse.ArgumentParser(description="Plot the exact counts of a random tree on a log scale, as a PNG.")
    parser.add_argument("output", help="the PNG to write")
    parser.add_argument("--vertices", type=int, default=5000, help="the tree's vertices, at least 2 (default 5000)")
    parser.add_argument("--seed", type=int, default=1, help="the random tree's seed (default 1)")
    options = parser.parse_args()
    if options.vertices < 2:
        parser.error("--vertices must be at least 2")

    counts = nolone.counts(random_tree(options.vertices, options.seed), modulus=None)
    # No k-subset qualifies for k = 1 (a lone vertex), nor for some k near n: log10(0) is undefined.
    ks = [k for k, count in enumerate(counts) if count > 0]
    logs = [math.log10(counts[k]) for k in ks]

    figure, axes = plt.subplots(figsize=(8, 4.5), dpi=100)
    axes.plot(ks, logs, linewidth=1.2)
    axes.set_xlabel("k, the vertices chosen")
    axes.set_ylabel("log10 of the number of ways")
    axes.set_title(f"A random tree on {options.vertices} vertices: k vertices chosen, none alone")
    axes.grid(alpha=0.3)
    figure.tight_layout()
    figure.savefig(options.output, format="png")
    plt.close(figure)

    peak = max(ks, key=counts.__getitem__)
    print(f"{options.output}: the most ways, about 10^{math.log10(counts[peak]):.1f}, for k = {peak}")


if __name__ == "__main__":
    main()
