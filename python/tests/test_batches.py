"""Batches of graphs in one call, and progress told from the calling thread."""
import gc
import random
import signal
import threading
import time

import networkx
import pytest

import nolone
from forests import random_forest, recursive_tree_edges


def mixed_graphs(rng):
    """Graphs of every kind counts takes: networkx graphs, edge lists with any labels, graph6
    and sparse6 lines as bytes and str, forests with isolated vertices, and the empty graph."""
    graphs = []
    for n in (1, 2, 5, 20, 64, 65, 300):
        labels = [f"v{i}" for i in range(n)]
        trees = max(1, n // 7)
        forest_labels, edges = random_forest(labels, trees, rng) if n > 1 else ([labels], [])
        graph = networkx.Graph()
        graph.add_nodes_from(range(n))
        graph.add_edges_from(recursive_tree_edges(n, seed=n) if n > 1 else [])
        graphs += [
            graph,
            edges if edges else [("a", "b")],
            networkx.to_graph6_bytes(graph, header=False),
            networkx.to_sparse6_bytes(graph, header=False).decode(),
        ]
    graphs.append(networkx.Graph())
    return graphs


def test_a_batch_counts_each_graph_as_counts_does():
    graphs = mixed_graphs(random.Random(5))
    for modulus in (1000000007, 2, None):
        alone = [nolone.counts(graph, modulus=modulus) for graph in graphs]
        for threads in (1, 2, 0):
            assert nolone.counts_many(graphs, modulus=modulus, threads=threads) == alone
    assert nolone.counts_many(graphs, 3) == [nolone.counts(graph, 3) for graph in graphs]
    assert nolone.counts_many(iter(graphs[:4]), max_k=-1) == [[], [], [], []]
    assert nolone.counts_many([]) == []
    # The cycle collector, paused while the answers are made, runs again after, and stays off
    # where it was off.
    assert gc.isenabled()
    gc.disable()
    try:
        nolone.counts_many(graphs)
        assert not gc.isenabled()
    finally:
        gc.enable()


@pytest.mark.parametrize(
    "bad, error, text",
    [
        ([(0, 1), (1, 2), (2, 0)], ValueError, "graph 3: edge (2, 0) closes a cycle"),
        (b":Fa@x^", ValueError, "graph 3: edge (1, 2) closes a cycle"),
        (b"!", ValueError, "graph 3: byte 0: '!' is not a graph6 byte"),
        (networkx.DiGraph([(0, 1)]), ValueError, "graph 3: "),
        (5, TypeError, "graph 3: "),
    ],
)
def test_the_first_graph_at_fault_is_named_by_its_index(bad, error, text):
    good = [[(0, 1)], b"Dh?", networkx.path_graph(5)]
    with pytest.raises(error) as raised:
        nolone.counts_many(good + [bad] + good + [[(5, 5)]], threads=2)
    assert str(raised.value).startswith(text)


def test_arguments_are_checked():
    with pytest.raises(TypeError, match="graphs must be an iterable"):
        nolone.counts_many(5)
    with pytest.raises(ValueError, match="modulus"):
        nolone.counts_many([[(0, 1)]], modulus=1)
    with pytest.raises(TypeError, match="progress must be callable"):
        nolone.counts_many([[(0, 1)]], progress=3)


def test_progress_is_told_from_the_calling_thread_and_reaches_the_end():
    trees = [recursive_tree_edges(3000, seed=seed) for seed in range(40)]
    calls = []
    caller = threading.get_ident()

    def told(*arguments):
        calls.append((threading.get_ident(), arguments))

    nolone.counts_many(trees, threads=2, progress=told)
    assert calls and all(thread == caller for thread, _ in calls)
    assert calls[-1][1] == (1.0, 40, 40)
    done = [arguments[1] for _, arguments in calls]
    assert done == sorted(done)
    single = []
    nolone.counts([(i, i + 1) for i in range(300000)], progress=single.append)
    assert single and single[-1] == 1.0 and all(0 <= d <= 1 for d in single)


def test_what_progress_raises_stops_the_count_and_is_raised():
    class Enough(Exception):
        pass

    def stop(*arguments):
        raise Enough

    trees = [recursive_tree_edges(5000, seed=seed) for seed in range(200)]
    with pytest.raises(Enough):
        nolone.counts_many(trees, progress=stop)
    with pytest.raises(Enough):
        nolone.counts([(i, i + 1) for i in range(2000000)], progress=stop)


@pytest.mark.parametrize("modulus", [1000000007, None])
def test_what_progress_raises_at_the_end_is_raised(modulus):
    class Late(Exception):
        pass

    calls = []

    def at_the_end(*arguments):
        calls.append(arguments)
        if arguments[0] >= 1.0:
            raise Late

    # A small batch tells only its end; an empty one too, with its graphs.
    for graphs, told in (([[(0, 1)], [(1, 2)]], (1.0, 2, 2)), ([], (1.0, 0, 0))):
        calls.clear()
        with pytest.raises(Late):
            nolone.counts_many(graphs, modulus=modulus, progress=at_the_end)
        assert calls == [told]
    with pytest.raises(Late):
        nolone.counts([(i, i + 1) for i in range(300000)], progress=at_the_end)


def test_ctrl_c_stops_a_batch():
    trees = [recursive_tree_edges(20000, seed=seed) for seed in range(400)]
    timer = threading.Timer(0.3, signal.raise_signal, (signal.SIGINT,))
    started = time.monotonic()
    timer.start()
    with pytest.raises(KeyboardInterrupt):
        nolone.counts_many(trees, threads=2)
    timer.join()
    # Stopped well before the batch would have ended.
    assert time.monotonic() - started < 20


def test_an_interrupt_while_the_last_graph_runs_on_another_thread_stops_the_batch():
    # Of a short path and a long one on two threads, the short one ends first; the calling thread
    # then goes on telling progress while the long one is counted, and a SIGINT it hears then
    # stops that count.
    interrupter = threading.Thread(target=signal.raise_signal, args=(signal.SIGINT,))
    told = []

    def progress(done, graphs_done, graphs):
        told.append(graphs_done)
        if told.count(1) == 2:
            interrupter.start()

    paths = [[(i, i + 1) for i in range(n - 1)] for n in (2000, 30000)]
    with pytest.raises(KeyboardInterrupt):
        nolone.counts_many(paths, modulus=None, threads=2, progress=progress)
    interrupter.join()
    # Stopped with the long path still under way: its end was never told.
    assert told.count(1) >= 2 and 2 not in told
