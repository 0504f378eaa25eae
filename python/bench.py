"""Times the Python module against the nolone tool on the same trees, in CPU seconds, side by side:
the whole polynomial of a uniformly random tree of a million vertices given as a list of edge
tuples, and the whole polynomials of 10 000 random trees of 20 vertices given as edge lists; then
counts_many over 10 000 random recursive trees of 20 vertices (each vertex joined to an earlier
one drawn at random), as edge lists and as sparse6 lines, into lists and into NumPy arrays,
against the tool on one thread, and its exact counts against its counts modulo a number; then
two threads counting two trees at once against one after the other, in wall-clock seconds, beside
two runs of the tool at once, which show how far the machine itself lets two counts run apart.

Run with Debian's python3 after building (cmake --preset ci && cmake --build --preset ci):
    /usr/bin/python3 python/bench.py [--build build/ci] [--runs 5] [--large-n 1000000]
The module is taken from BUILD/python and the tool from BUILD/src/nolone. Each figure is the
median of RUNS runs, the tool's and the module's alternating so that drifts of a shared machine
fall on both alike; each ratio is the median of the runs' ratios.
"""
import argparse
import heapq
import os
import pathlib
import random
import resource
import statistics
import subprocess
import sys
import tempfile
import threading
import time


def random_tree(n, rng):
    """A uniformly random tree on 1..n (a random Prüfer code, decoded), with its edges in random
    order and direction."""
    if n < 2:
        return []
    code = [rng.randint(1, n) for _ in range(n - 2)]
    degree = [1] * (n + 1)
    for v in code:
        degree[v] += 1
    leaves = [v for v in range(1, n + 1) if degree[v] == 1]
    heapq.heapify(leaves)
    edges = []
    for v in code:
        edges.append((heapq.heappop(leaves), v))
        degree[v] -= 1
        if degree[v] == 1:
            heapq.heappush(leaves, v)
    edges.append((heapq.heappop(leaves), heapq.heappop(leaves)))
    edges = [(u, v) if rng.random() < 0.5 else (v, u) for u, v in edges]
    rng.shuffle(edges)
    return edges


def write_cases(path, trees):
    """The trees as the tool reads them, each asking for its whole polynomial (K = N)."""
    with open(path, "w") as out:
        for edges in trees:
            n = len(edges) + 1
            out.write(f"{n} {n}\n")
            out.write("".join(f"{u} {v}\n" for u, v in edges))


def tool_cpu_seconds(tool, input_path, options=()):
    """The CPU time (user + system) of one run of the tool on the file, answers discarded."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    subprocess.run([tool, "--all", "--quiet", *options, input_path], stdout=subprocess.DEVNULL, check=True)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


def module_cpu_seconds(count):
    """The CPU time of this process (all its threads) while `count` runs, and what it gave."""
    before = time.process_time()
    result = count()
    return time.process_time() - before, result


def as_lists(result):
    """Answers as lists of ints: a NumPy array's rows (of trees of one size, with no zeros past
    a tree's own counts) as lists."""
    return result.tolist() if hasattr(result, "tolist") else result


def compare(name, runs, tool, input_path, count, target, options=()):
    """Runs the tool and the module in turn, checks that they agree, and prints the figures."""
    tool_times, module_times, ratios = [], [], []
    for _ in range(runs):
        tool_time = tool_cpu_seconds(tool, input_path, options)
        module_time, result = module_cpu_seconds(count)
        tool_times.append(tool_time)
        module_times.append(module_time)
        ratios.append(module_time / tool_time)
    answers = subprocess.run(
        [tool, "--all", "--quiet", *options, input_path], capture_output=True, text=True, check=True
    )
    expected = [[int(word) for word in line.split()] for line in answers.stdout.splitlines()]
    agree = expected == as_lists(result)
    ratio = statistics.median(ratios)
    print(
        f"{name:<34} {statistics.median(tool_times):9.4f} {statistics.median(module_times):9.4f}"
        f" {ratio:7.2f}  (target {target}: {'met' if ratio <= target else 'missed'};"
        f" answers {'agree' if agree else 'DIFFER'})"
    )
    return agree


def compare_module(name, runs, first, second, target):
    """Runs two calls of the module in turn, checks that they agree, and prints the figures, the
    second's time over the first's."""
    first_times, second_times, ratios = [], [], []
    for _ in range(runs):
        first_time, first_result = module_cpu_seconds(first)
        second_time, second_result = module_cpu_seconds(second)
        first_times.append(first_time)
        second_times.append(second_time)
        ratios.append(second_time / first_time)
    agree = as_lists(first_result) == as_lists(second_result)
    ratio = statistics.median(ratios)
    print(
        f"{name:<34} {statistics.median(first_times):9.4f} {statistics.median(second_times):9.4f}"
        f" {ratio:7.2f}  (target {target}: {'met' if ratio <= target else 'missed'};"
        f" answers {'agree' if agree else 'DIFFER'})"
    )
    return agree


def batch_figures(nolone, runs, tool, work, count, rng):
    """counts_many over `count` random recursive trees of 20 vertices against the tool on one
    thread (-j 1), as edge lists and as sparse6 lines, into lists and into arrays; then exact
    counts against counts modulo a number, both from the module."""
    import networkx

    trees = [[(rng.randrange(v), v) for v in range(1, 20)] for _ in range(count)]
    lines = [networkx.to_sparse6_bytes(networkx.Graph(edges), header=False) for edges in trees]
    cases_path = os.path.join(work, "batch.in")
    write_cases(cases_path, trees)
    lines_path = os.path.join(work, "batch.s6")
    with open(lines_path, "wb") as out:
        out.writelines(lines)
    lines = [line.rstrip(b"\n") for line in lines]
    one_thread = ("-j", "1")
    agree = True
    for kind, path, graphs in (("edge lists", cases_path, trees), ("sparse6", lines_path, lines)):
        agree &= compare(
            f"batch of {count}, {kind}, lists", runs, tool, path,
            lambda: nolone.counts_many(graphs), 1.3, one_thread,
        )
        agree &= compare(
            f"batch of {count}, {kind}, array", runs, tool, path,
            lambda: nolone.counts_many(graphs, array=True), 1.1, one_thread,
        )
    print(f"{'CPU time (s)':<34} {'modular':>9} {'exact':>9} {'ratio':>7}")
    agree &= compare_module(
        f"batch of {count}, edge lists, lists", runs,
        lambda: nolone.counts_many(trees), lambda: nolone.counts_many(trees, modulus=None), 1.1,
    )
    return agree


def threads_figure(nolone, runs, tool, work, n, rng):
    """Wall-clock seconds of two trees counted one after the other and by two threads at once,
    beside the same for two runs of the tool, which shows how far the machine itself scales."""
    trees = [random_tree(n, rng) for _ in range(2)]
    paths = [os.path.join(work, f"thread{i}.in") for i in range(2)]
    for path, edges in zip(paths, trees):
        write_cases(path, [edges])
    figures = {"module": ([], []), "tool": ([], [])}

    def module_at_once():
        threads = [threading.Thread(target=nolone.counts, args=(edges,)) for edges in trees]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()

    def tool_at_once():
        processes = [subprocess.Popen([tool, "--all", "--quiet", path], stdout=subprocess.DEVNULL) for path in paths]
        for process in processes:
            process.wait()

    ways = {
        "module": (lambda: [nolone.counts(edges) for edges in trees], module_at_once),
        "tool": (lambda: [tool_cpu_seconds(tool, path) for path in paths], tool_at_once),
    }
    for _ in range(runs):
        for name, (apart, together) in ways.items():
            for way, times in zip((apart, together), figures[name]):
                start = time.perf_counter()
                way()
                times.append(time.perf_counter() - start)
    print(f"{'wall clock (s)':<34} {'apart':>9} {'at once':>9} {'speed-up':>8}")
    for name, (apart, together) in figures.items():
        label = f"two trees of {n}, {'module, threads' if name == 'module' else 'tool, processes'}"
        print(
            f"{label:<34} {statistics.median(apart):9.3f} {statistics.median(together):9.3f}"
            f" {statistics.median(apart) / statistics.median(together):8.2f}"
        )


def main():
    root = pathlib.Path(__file__).resolve().parents[1]
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=root / "build" / "ci", type=pathlib.Path)
    parser.add_argument("--runs", default=5, type=int)
    parser.add_argument("--large-n", default=1000000, type=int)
    parser.add_argument("--small-trees", default=10000, type=int)
    parser.add_argument("--threads-n", default=200000, type=int)
    arguments = parser.parse_args()
    sys.path.insert(0, str(arguments.build / "python"))
    import nolone

    tool = str(arguments.build / "src" / "nolone")
    print(f"nolone {nolone.__version__} from {nolone.__file__}, Python {sys.version.split()[0]} at {sys.executable}")
    rng = random.Random(2026)
    large = random_tree(arguments.large_n, rng)
    small = [random_tree(20, rng) for _ in range(arguments.small_trees)]
    print(f"{'CPU time (s)':<34} {'tool':>9} {'module':>9} {'ratio':>7}")
    agree = True
    with tempfile.TemporaryDirectory() as work:
        large_path = os.path.join(work, "large.in")
        write_cases(large_path, [large])
        agree &= compare(
            f"random tree of {arguments.large_n}, whole",
            arguments.runs, tool, large_path, lambda: [nolone.counts(large)], 1.3,
        )
        small_path = os.path.join(work, "small.in")
        write_cases(small_path, small)
        agree &= compare(
            f"{arguments.small_trees} random trees of 20, whole",
            arguments.runs, tool, small_path, lambda: [nolone.counts(edges) for edges in small], 3.0,
        )
        agree &= batch_figures(nolone, arguments.runs, tool, work, arguments.small_trees, rng)
        threads_figure(nolone, arguments.runs, tool, work, arguments.threads_n, rng)
    return 0 if agree else 1


if __name__ == "__main__":
    sys.exit(main())
