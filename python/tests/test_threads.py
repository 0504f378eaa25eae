"""Counts alongside other threads, and stopped by Ctrl-C."""
import signal
import threading
import time

import pytest

import nolone
from forests import recursive_tree_edges


def test_other_threads_run_while_a_count_goes_on():
    edges = recursive_tree_edges(100000, seed=1)
    started = threading.Event()
    result = []

    def count():
        started.set()
        result.append(nolone.counts(edges))

    counter = threading.Thread(target=count)
    counter.start()
    started.wait()
    # Were the GIL held through the count, this thread would get it back only once it ended.
    sum(i * i for i in range(20000))
    still_counting = counter.is_alive()
    counter.join()
    assert still_counting
    assert len(result[0]) == 100001


def test_two_threads_count_at_once_each_its_own_trees():
    # Trees large enough to be counted without the GIL, many of them on each thread's engine.
    batches = [
        [recursive_tree_edges(n, seed=n) for n in range(200, 1200, 20)],
        [[(i, i + 1) for i in range(n)] for n in range(200, 1200, 20)],
    ]
    alone = [[nolone.counts(tree) for tree in batch] for batch in batches]
    together = [None, None]
    barrier = threading.Barrier(2)

    def count(which):
        barrier.wait()
        together[which] = [nolone.counts(tree) for tree in batches[which]]

    threads = [threading.Thread(target=count, args=(which,)) for which in (0, 1)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert together == alone


def test_counts_on_several_threads_are_those_of_one():
    for edges in (recursive_tree_edges(30000, seed=3), [(i, i + 1) for i in range(8000)]):
        one = nolone.counts(edges, modulus=998244353)
        for threads in (0, 2, 3):
            assert nolone.counts(edges, modulus=998244353, threads=threads) == one
    small = recursive_tree_edges(600, seed=4)
    assert nolone.counts(small, modulus=None, threads=2) == nolone.counts(small, modulus=None)
    assert nolone.count(small, 300, threads=2) == nolone.count(small, 300)


def test_threads_is_a_number_of_at_least_zero():
    with pytest.raises(ValueError, match="threads = -1 is negative"):
        nolone.counts([(1, 2)], threads=-1)
    with pytest.raises(TypeError, match="threads must be an int, not str"):
        nolone.count([(1, 2)], 1, threads="2")


@pytest.mark.parametrize("threads", [1, 2])
def test_ctrl_c_stops_a_long_count(threads):
    # About 4 s of counting; the signal comes after 0.3 s, and the count must end within 2 s.
    edges = recursive_tree_edges(1000000, seed=2)
    main = threading.main_thread().ident
    sent = []

    def press_ctrl_c():
        sent.append(time.monotonic())
        signal.pthread_kill(main, signal.SIGINT)

    previous = signal.signal(signal.SIGINT, signal.default_int_handler)
    timer = threading.Timer(0.3, press_ctrl_c)
    interrupted = False
    try:
        timer.start()
        nolone.counts(edges, threads=threads)
    except KeyboardInterrupt:
        interrupted = True
    finally:
        ended = time.monotonic()
        timer.join()
        signal.signal(signal.SIGINT, previous)
    assert interrupted
    assert ended - sent[0] < 2.0
