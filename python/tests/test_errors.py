"""What the module refuses, and the exact words it refuses it with."""
import re

import networkx
import pytest

import nolone


def refuses(error, message, call, *args, **kwargs):
    with pytest.raises(error, match="^" + re.escape(message) + "$"):
        call(*args, **kwargs)


def test_graphs_that_are_not_forests_are_named_by_their_labels():
    for call in (nolone.counts, lambda g: nolone.count(g, 1)):
        refuses(ValueError, "edge ('c', 'a') closes a cycle", call, [("a", "b"), ("b", "c"), ("c", "a"), ("c", "d")])
        refuses(ValueError, "edge (2, 1) repeats an earlier edge", call, [(1, 2), (3, 2), (2, 1)])
        refuses(ValueError, "edge (-4, -4) joins -4 to itself", call, [(-3, -4), (-4, -4)])
        refuses(ValueError, "edge ((1,), 'x') closes a cycle", call, [((1,), 2.5), (2.5, "x"), ((1,), "x")])
        # Far into a long list of ints, numbered through an array.
        long_path = [(i, i + 1) for i in range(100000)]
        refuses(ValueError, "edge (99, 5) closes a cycle", call, long_path + [(99, 5)])
        refuses(ValueError, "edge (3, 3) joins 3 to itself", call, networkx.Graph([(1, 2), (3, 3)]))
        refuses(ValueError, "a directed graph is not a forest (count graph.to_undirected())", call,
                networkx.DiGraph([(1, 2)]))
        refuses(ValueError, "a multigraph is not a forest (count networkx.Graph(graph))", call,
                networkx.MultiGraph([(1, 2)]))
    # The same edges are accepted as a forest when the repeat is left out.
    assert nolone.counts([(1, 2), (3, 2)]) == [1, 0, 2, 1]


def test_moduli_out_of_range():
    for modulus in (1, 0, -7, 2**31, 2**80):
        refuses(ValueError, f"modulus {modulus} is outside 2..2147483647", nolone.counts, [(1, 2)], modulus=modulus)
        refuses(ValueError, f"modulus {modulus} is outside 2..2147483647", nolone.count, [(1, 2)], 2, modulus=modulus)
    assert nolone.counts([(1, 2)], modulus=2) == [1, 0, 1]
    assert nolone.counts([(1, 2)], modulus=2**31 - 1) == [1, 0, 1]


def test_wrong_types():
    edges = [(1, 2)]
    refuses(TypeError, "modulus must be an int or None, not float", nolone.counts, edges, modulus=7.0)
    refuses(TypeError, "modulus must be an int or None, not str", nolone.count, edges, 1, modulus="7")
    refuses(TypeError, "max_k must be an int or None, not str", nolone.counts, edges, "2")
    refuses(TypeError, "k must be an int, not float", nolone.count, edges, 1.0)
    refuses(TypeError, "k must be an int, not NoneType", nolone.count, edges, None)
    refuses(TypeError, "graph must be a networkx graph or an iterable of edge pairs, not int", nolone.counts, 5)
    refuses(TypeError, "nodes must be an iterable of vertices, not int", nolone.counts, edges, nodes=3)
    refuses(TypeError, "edge (1, 2, 3) is not a pair of vertices", nolone.counts, [(1, 2), (1, 2, 3)])
    refuses(TypeError, "edge 'ab' is not a pair of vertices", nolone.counts, ["ab"])
    refuses(TypeError, "edge 7 is not a pair of vertices", nolone.counts, [7])
    refuses(TypeError, "vertex [1] is not hashable", nolone.counts, [(2, 3), ([1], 2)])
    refuses(TypeError, "vertex {} is not hashable", nolone.counts, edges, nodes=[{}])

    class EdgesOnly:
        nodes = []
        edges = 5

    refuses(TypeError, "graph.edges must be an iterable of edge pairs, not int", nolone.counts, EdgesOnly())
    # Calls that do not fit the signature, told as Python tells them.
    refuses(TypeError, "count() takes 2 positional arguments but 3 were given", nolone.count, edges, 1, 7)
    refuses(TypeError, "counts() takes from 1 to 2 positional arguments but 3 were given", nolone.counts, edges, 1, 7)
    refuses(TypeError, "counts() missing required argument 'graph'", nolone.counts)
    refuses(TypeError, "count() missing required argument 'k'", nolone.count, edges)
    refuses(TypeError, "counts() got an unexpected keyword argument 'modulo'", nolone.counts, edges, modulo=7)
    refuses(TypeError, "counts() got multiple values for argument 'graph'", nolone.counts, edges, graph=edges)


def test_errors_of_the_labels_own_code_pass_through():
    class Unlucky:
        def __hash__(self):
            raise RuntimeError("no hash today")

    refuses(RuntimeError, "no hash today", nolone.counts, [(1, "a"), ("a", Unlucky())])

    def edges():
        yield (1, 2)
        raise LookupError("the edges ran dry")

    refuses(LookupError, "the edges ran dry", nolone.counts, edges())
