"""Graphs given as graph6 and sparse6 lines, as networkx writes them: counted as the same graphs
given as networkx graphs, and as the tool counts the same lines; and the lines the module
refuses, with the byte or the edge at fault."""
import os
import pathlib
import random
import re
import subprocess

import networkx
import pytest

import nolone
from forests import random_forest, recursive_tree_edges

# One size around each change of either format: n in one byte up to 62, then in four; sparse6's
# vertices in k bits, its padding's special case where n = 2^k for k < 6.
SIZES = (0, 1, 2, 3, 4, 5, 8, 16, 17, 32, 33, 62, 63, 64, 65, 100)
# From here n takes eight bytes: too many vertices for graph6's n² bits.
LARGE = 258048


def forest_on(n, seed):
    """A seeded random forest on 0..n-1 as a networkx graph: a fifth of its vertices isolated,
    the others in random trees (some single vertices too)."""
    rng = random.Random(seed)
    graph = networkx.empty_graph(n)
    joined = rng.sample(range(n), n - n // 5)
    if len(joined) >= 2:
        _, edges = random_forest(joined, rng.randint(1, max(1, len(joined) // 6)), rng)
        graph.add_edges_from(edges)
    return graph


def large_forest():
    """A random tree on 0..LARGE-4, made cheaply, and three isolated vertices."""
    graph = networkx.empty_graph(LARGE)
    graph.add_edges_from(recursive_tree_edges(LARGE - 3, seed=5))
    return graph


def written(graph, formats=("graph6", "sparse6")):
    """The lines networkx writes for `graph` in each of `formats`, with and without the header:
    (name, line) with the line's end of line."""
    for name in formats:
        write = networkx.to_graph6_bytes if name == "graph6" else networkx.to_sparse6_bytes
        for header in (False, True):
            yield f"{name}{' with header' if header else ''}", write(graph, header=header)


def forms(line):
    """Each way to hand the module one line: bytes or str, with its end of line or without."""
    yield "bytes", line
    yield "bytes without newline", line.rstrip(b"\n")
    yield "str", line.decode("ascii")
    yield "str without newline", line.decode("ascii").rstrip("\n")


def small_cases():
    """(name, graph, line) for the forests of SIZES, in each format."""
    for n in SIZES:
        graph = forest_on(n, seed=n)
        for name, line in written(graph):
            yield f"n={n} {name}", graph, line


@pytest.fixture(scope="module")
def large_case():
    graph = large_forest()
    return graph, next(line for _, line in written(graph, ("sparse6",)))


def test_lines_count_as_the_graphs_they_encode():
    for case, graph, line in small_cases():
        n = graph.number_of_nodes()
        expected = nolone.counts(graph, modulus=None)
        assert len(expected) == n + 1
        for form, given in forms(line):
            assert nolone.counts(given, modulus=None) == expected, (case, form)
        assert nolone.counts(line) == [c % 1000000007 for c in expected], case
        assert nolone.counts(line, 3, modulus=7) == [c % 7 for c in expected[:4]], case
        for k in (0, 2, n // 2, n, n + 1, -1):
            assert nolone.count(line, k, modulus=None) == (expected[k] if 0 <= k <= n else 0), (case, k)


def test_a_large_sparse6_line(large_case):
    graph, line = large_case
    assert line.startswith(b":~~")  # n in eight bytes
    expected = nolone.counts(graph)
    assert len(expected) == LARGE + 1
    assert nolone.counts(line) == expected
    assert nolone.counts(">>sparse6<<" + line.decode("ascii").rstrip("\n")) == expected
    assert nolone.count(line, 1000, modulus=2**31 - 1) == nolone.count(graph, 1000, modulus=2**31 - 1)


def tool():
    """The tool built beside the module: where NOLONE_EXE names it, else in the build tree the
    module was built in (BUILD/python/nolone.*.so, BUILD/src/nolone)."""
    given = os.environ.get("NOLONE_EXE")
    path = pathlib.Path(given) if given else pathlib.Path(nolone.__file__).resolve().parents[1] / "src" / "nolone"
    if not path.is_file() or not os.access(path, os.X_OK):
        pytest.skip(f"the tool is not built at {path}")
    return path


def tool_lines(lines, *options):
    """The tool's answer lines to `lines`, one graph a line."""
    done = subprocess.run(
        [str(tool()), "--format=graph6", *options], input=b"".join(lines), capture_output=True, check=True
    )
    return done.stdout.decode("ascii").splitlines()


def test_the_tool_answers_each_line_as_the_module_counts_it(large_case):
    lines = [line for _, _, line in small_cases()] + [large_case[1]]
    assert tool_lines(lines) == [" ".join(map(str, nolone.counts(line))) for line in lines]
    small = lines[:-1]
    assert tool_lines(small, "--exact") == [" ".join(map(str, nolone.counts(line, modulus=None))) for line in small]


def refuses(error, pattern, graph):
    for call in (nolone.counts, lambda g: nolone.count(g, 1, modulus=None)):
        with pytest.raises(error, match=pattern):
            call(graph)


# (line, the byte at fault, what the message says of it)
MALFORMED = [
    (b"", 0, "ends before the number of vertices"),
    ("\n", 0, "ends before the number of vertices"),
    (">>graph6<<", 10, "ends before the number of vertices"),
    ("~?", 2, "ends inside the number of vertices"),
    ("Dh", 2, "graph6 of 5 vertices takes 2 bytes after the number of vertices, not 1"),
    ("Dh??", 3, "graph6 of 5 vertices takes 2 bytes after the number of vertices, not 3"),
    ("Dh?\nDh?", 3, "graph6 of 5 vertices takes 2 bytes after the number of vertices, not 6"),
    ("D h", 1, "' ' is not a graph6 byte"),
    (b"D\x80?", 1, r"'\x80' is not a graph6 byte"),
    ("A`", 1, "graph6 pads its last byte with 0 bits, not '`'"),
    ("~~~~~~~~", 0, "a graph of 68719476735 vertices is beyond 2147483647"),
    (":D^~", 2, "sparse6 names vertex 7, outside 0..4"),
    (":D!", 2, "'!' is not a sparse6 byte"),
    # n = 65 takes pairs of 8 bits: the last byte holds none of a pair, but is read all the same.
    (":~?@@!", 5, "'!' is not a sparse6 byte"),
    (";Dh", 0, "incremental sparse6"),
    (">>sparse6<<;Dh", 11, "incremental sparse6"),
]


@pytest.mark.parametrize("line, offset, says", MALFORMED)
def test_malformed_lines_name_the_byte_at_fault(line, offset, says):
    refuses(ValueError, f"^byte {offset}: .*{re.escape(says)}", line)
    if isinstance(line, str):
        refuses(ValueError, f"^byte {offset}: .*{re.escape(says)}", line.encode("ascii"))


def test_text_that_is_not_ascii_is_refused():
    for line, offset, shown in (("Dé?", 1, "'é'"), (":D\u2603", 2, "'\u2603'"), ("\udc80", 0, r"'\udc80'")):
        message = f"byte {offset}: {shown} is not ASCII, as every byte of graph6 and sparse6 is"
        refuses(ValueError, "^" + re.escape(message) + "$", line)


def not_forest_lines():
    """(line, message) for graphs that are not forests, named by their vertex numbers: graph6
    lists its edges column by column, sparse6 by their larger end."""
    cycle = networkx.empty_graph(8)
    cycle.add_edges_from([(0, 1), (6, 3), (3, 5), (5, 6)])
    long_cycle = networkx.cycle_graph(70)
    long_cycle.add_node(70)
    loop = networkx.empty_graph(6)
    loop.add_edges_from([(2, 4), (4, 4)])
    twice = networkx.MultiGraph([(1, 3), (3, 1)])
    twice.add_nodes_from(range(5))
    for _, line in written(cycle):
        yield line, "edge (5, 6) closes a cycle"
    for _, line in written(long_cycle):
        yield line, "edge (68, 69) closes a cycle"
    yield networkx.to_sparse6_bytes(loop), "edge (4, 4) joins 4 to itself"
    yield networkx.to_sparse6_bytes(twice), "edge (1, 3) repeats an earlier edge"


def test_lines_that_are_not_forests_name_the_edge_at_fault():
    for line, message in not_forest_lines():
        refuses(ValueError, "^" + re.escape(message) + "$", line)
        refuses(ValueError, "^" + re.escape(message) + "$", line.decode("ascii"))


def test_a_line_numbers_every_vertex_itself():
    message = "nodes cannot be given with a graph6 or sparse6 line, which numbers every vertex"
    with pytest.raises(TypeError, match="^" + re.escape(message) + "$"):
        nolone.counts("Dh?", nodes=[5])
    with pytest.raises(TypeError, match="^" + re.escape(message) + "$"):
        nolone.count(b":Cdv", 2, nodes=[])
