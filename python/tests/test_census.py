"""The census of every tree of a size: one part counted natively (nolone.census_part), and the
census on a local cluster of two worker processes: its trees, sums, tests and modes against the
generator's trees counted apart (by brute force up to 12 vertices, by nolone.counts_many beyond)
and against the tool's `--census`; its parts' files, each written whole once, read again rather
than counted, counted again when damaged, and redone when a worker dies in mid-part; the trees
it keeps and writes; and its command's output."""
import doctest
import gzip
import ipaddress
import json
import os
import pathlib
import re
import shutil
import signal
import subprocess
import sys
import textwrap
import threading
import time

import pytest

import nolone
import nolone.census
from nolone.census import CensusWarning, census, not_unimodal, trees_on

distributed = pytest.importorskip(
    "distributed", reason="Dask's distributed scheduler is not installed (Debian's python3-distributed)"
)
GENERATOR = "nauty-gentreeg"
pytestmark = [
    # Debian's tornado warns of its own use of asyncio, which is none of this test's business.
    pytest.mark.filterwarnings("ignore:make_current is deprecated:DeprecationWarning"),
]
needs_generator = pytest.mark.skipif(shutil.which(GENERATOR) is None, reason="nauty-gentreeg is not installed (Debian's nauty)")
TOOL = os.environ.get("NOLONE_EXE")


@pytest.fixture(scope="module")
def client():
    with nolone.census.local_cluster(2) as cluster, distributed.Client(cluster) as client:
        yield client


def counts_by_brute_force(parents):
    """The counts of the tree with this parent array, every subset of its vertices tried."""
    n = len(parents)
    neighbours = [0] * n
    for child, parent in enumerate(parents):
        if parent != 0:
            neighbours[child] |= 1 << (parent - 1)
            neighbours[parent - 1] |= 1 << child
    counts = [0] * (n + 1)
    for chosen in range(1 << n):
        if all(neighbours[v] & chosen for v in range(n) if chosen >> v & 1):
            counts[chosen.bit_count()] += 1
    return counts


def edges_of(parents):
    return [(child, parent) for child, parent in enumerate(parents, 1) if parent != 0]


_generated = {}


def generated(n, classes=()):
    """Every tree on n vertices of the generator's classes (its options -D#, -Z#:#), as it writes
    them, from one run of nauty-gentreeg apart from nolone, with its exact counts: [(parents,
    counts)], by brute force up to 12 vertices, else by nolone.counts_many."""
    key = (n, tuple(classes))
    if key not in _generated:
        run = subprocess.run([GENERATOR, "-q", "-p", *classes, str(n)], capture_output=True, text=True, check=True)
        trees = [[int(parent) for parent in line.split()] for line in run.stdout.splitlines()]
        if n <= 12:
            counts = [counts_by_brute_force(parents) for parents in trees]
        else:
            counts = nolone.counts_many([edges_of(parents) for parents in trees], modulus=None)
        _generated[key] = list(zip(trees, counts))
    return _generated[key]


def not_log_concave(counts):
    return any(counts[k] ** 2 < counts[k - 1] * counts[k + 1] for k in range(3, len(counts) - 1))


def expected_summary(trees):
    """What a census of these trees finds, from their counts: trees, sums, not-unimodal,
    not-log-concave, modes."""
    n = len(trees[0][0]) if trees else 0
    modes = [0] * (n + 1)
    for _, counts in trees:
        if n >= 2:
            largest = max(counts[2:])
            modes[counts.index(largest, 2)] += 1
    return {
        "trees": len(trees),
        "sums": [sum(column) for column in zip(*(counts for _, counts in trees))],
        "not_unimodal": sum(not_unimodal(parents, counts) for parents, counts in trees),
        "not_log_concave": sum(not_log_concave(counts) for _, counts in trees),
        "modes": modes,
    }


def check_listed(trees, kind, every, wanted):
    """The trees listed are `wanted` (or as many as there are) trees of the kind, each a tree of
    `every`."""
    test = {"not-unimodal": lambda counts: not_unimodal(None, counts), "not-log-concave": not_log_concave}[kind]
    of_kind = [parents for parents, counts in every if test(counts)]
    assert len(trees) == min(wanted, len(of_kind))
    assert all(tree in of_kind for tree in trees)


@pytest.mark.parametrize("n", range(1, 13))
@needs_generator
def test_one_part_is_every_tree_counted_by_brute_force(n):
    every = generated(n)
    part = nolone.census_part(n, keep=2)
    expected = expected_summary(every)
    assert {key: part[key] for key in expected} == expected
    assert (part["n"], part["part"], part["parts"], part["generated"], part["modulus"]) == (n, 0, 1, len(every), None)
    assert part["trees"] == trees_on(n)
    check_listed(part["not_unimodal_trees"], "not-unimodal", every, 2)
    check_listed(part["not_log_concave_trees"], "not-log-concave", every, 2)


# n, parts, the generator's classes as census() takes them and as nauty-gentreeg's options.
PARTS = [
    (4, 3, {}, []),
    (9, 40, {}, []),  # more parts than trees: some are empty
    (14, 5, {"max_degree": 3}, ["-D3"]),
    (15, 4, {"min_diameter": 5, "max_diameter": 7}, ["-Z5:7"]),
    (15, 3, {"max_degree": 4, "min_diameter": 9}, ["-D4", "-Z9:14"]),
    (16, 7, {"max_diameter": 4}, ["-Z0:4"]),
    (17, 6, {}, []),
]


@pytest.mark.parametrize("n, parts, classes, options", PARTS)
@needs_generator
def test_the_parts_counted_apart_add_up_to_the_generators_trees(n, parts, classes, options):
    every = generated(n, options)
    expected = expected_summary(every)
    results = [nolone.census_part(n, part, parts, **classes) for part in range(parts)]
    assert all(result["trees"] == result["generated"] for result in results)
    for key, value in expected.items():
        added = [sum(column) for column in zip(*(result[key] for result in results))] if isinstance(value, list) else sum(
            result[key] for result in results
        )
        assert added == value, key
    whole = nolone.census_part(n, **classes, modulus=1000)
    assert whole["sums"] == [total % 1000 for total in expected["sums"]] and whole["modulus"] == 1000


@needs_generator
def test_a_census_part_refuses_and_stops():
    for arguments, message in [
        ({"n": 0}, "n must lie in 1..64, not 0"),
        ({"n": 65}, "n must lie in 1..64, not 65"),
    ]:
        with pytest.raises(ValueError, match=re.escape(message)):
            nolone.census_part(**arguments)
    with pytest.raises(TypeError, match="each_tree must be callable or None, not int"):
        nolone.census_part(5, each_tree=3)
    with pytest.raises(TypeError, match="progress must be callable or None, not str"):
        nolone.census_part(5, progress="no")

    # What the callable told each tree raises stops the census and is raised, as is a census
    # started from it, while the first runs.
    told = []

    def stop_at_the_third(parents, counts):
        told.append((parents, counts))
        if len(told) == 3:
            raise LookupError("enough")

    with pytest.raises(LookupError, match="enough"):
        nolone.census_part(8, each_tree=stop_at_the_third)
    assert told == generated(8)[:3]
    with pytest.raises(RuntimeError, match="^another census is running in this process$"):
        nolone.census_part(6, each_tree=lambda parents, counts: nolone.census_part(3))
    assert nolone.census_part(6)["trees"] == 6  # and the generator is free again

    # Ctrl-C (here SIGALRM's handler raising KeyboardInterrupt) stops a long census within
    # milliseconds; progress is told meanwhile.
    told_progress = []
    previous = signal.signal(signal.SIGALRM, lambda *_: (_ for _ in ()).throw(KeyboardInterrupt()))
    try:
        signal.setitimer(signal.ITIMER_REAL, 0.5)
        started = time.monotonic()
        with pytest.raises(KeyboardInterrupt):
            nolone.census_part(30, progress=lambda done, trees: told_progress.append((done, trees)))
        assert time.monotonic() - started < 60
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0)
        signal.signal(signal.SIGALRM, previous)
    assert told_progress and all(trees == trees_on(30) and 0 < done < trees for done, trees in told_progress)


def test_trees_on_is_the_generators_count():
    for n in range(1, 21):
        assert nolone.census_part(n)["generated"] == trees_on(n)
    assert trees_on(30) == 14830871802  # as the generator's notes list it
    assert doctest.testmod(nolone.census).attempted >= 3 and doctest.testmod(nolone.census).failed == 0


def part_files(directory, n, parts, name=None):
    """The part numbers of the .json files in `directory`, which must all be parts' files of this census."""
    pattern = rf"{name or f'census-{n}'}-part-0*(\d+)-of-{parts}\.json"
    names = sorted(name for name in os.listdir(directory) if name.endswith(".json"))
    assert all(re.fullmatch(pattern, name) for name in names), names
    return sorted(int(re.fullmatch(pattern, name).group(1)) for name in names)


def modification_times(directory):
    return {path.name: path.stat().st_mtime_ns for path in pathlib.Path(directory).iterdir()}


# n, parts, classes, nauty-gentreeg's options for them, modulus, whether the parts go to files.
CENSUSES = [
    (1, 1, {}, [], None, True),
    (2, 3, {}, [], 1000000007, True),
    (3, 5, {}, [], None, True),
    (5, 12, {}, [], 1000, True),  # more parts than trees: some parts are empty
    (12, 7, {}, [], 97, True),
    (14, 1, {"max_degree": 3}, ["-D3"], None, True),
    (16, 3, {"min_diameter": 6, "max_diameter": 8}, ["-Z6:8"], None, False),
]


@pytest.mark.parametrize("n, parts, classes, options, modulus, files", CENSUSES)
@needs_generator
def test_census_sums_every_tree(client, tmp_path, n, parts, classes, options, modulus, files):
    out = tmp_path / "parts" if files else None
    summary = census(n, parts, client=client, out=out, modulus=modulus, listed=4, **classes)
    every = generated(n, options)
    expected = expected_summary(every)
    if modulus is not None:
        expected["sums"] = [total % modulus for total in expected["sums"]]
    assert {key: getattr(summary, key) for key in expected} == expected
    assert (summary.n, summary.parts, summary.modulus, summary.counted, summary.kept) == (n, parts, modulus, parts, None)
    check_listed(summary.not_unimodal_trees, "not-unimodal", every, 4)
    check_listed(summary.not_log_concave_trees, "not-log-concave", every, 4)
    if files:
        name = nolone.census._census_name(n, classes.get("max_degree"), classes.get("min_diameter"), classes.get("max_diameter"))
        assert part_files(out, n, parts, name) == list(range(parts))


@pytest.mark.skipif(TOOL is None, reason="the tool nolone is not given (NOLONE_EXE)")
def test_the_lines_are_the_tools(client):
    """With one part, what the tool prints; with more, its sums and tests, and the trees it lists
    in each part, in part order."""
    for n, parts, classes, options in [(11, 1, {}, []), (13, 3, {"max_degree": 4}, ["--degree=4"]), (16, 4, {}, [])]:
        lines = census(n, parts, client=client, listed=2, **classes).lines()
        tool = [
            subprocess.run(
                [TOOL, f"--census={n}", f"--part={part}/{parts}", "--listed=2", *options],
                capture_output=True, text=True, check=True,
            ).stdout.splitlines()
            for part in range(parts)
        ]
        if parts == 1:
            assert lines == tool[0]
        numbers = [[[int(word) for word in line.split()[1:]] for line in part[:5]] for part in tool]
        added = [[sum(column) for column in zip(*rows)] for rows in zip(*numbers)]
        assert lines[:5] == [
            f"{head} " + " ".join(map(str, values)) for head, values in zip(["trees", "sums", "not-unimodal", "not-log-concave", "modes"], added)
        ]
        for kind in ("not-unimodal", "not-log-concave"):
            listed = [line for part in tool for line in part[5:] if line.startswith(f"tree {kind} ")][:2]
            assert [line for line in lines[5:] if line.startswith(f"tree {kind} ")] == listed


@needs_generator
def test_kept_trees_and_every_tree_written(client, tmp_path):
    summary = census(13, 4, client=client, out=tmp_path, keep=not_unimodal, keep_all=True, listed=2)
    every = generated(13)
    expected = expected_summary(every)
    assert summary.kept == summary.not_unimodal == expected["not_unimodal"] > 0
    assert len(summary.kept_trees) == min(2, summary.kept) and all((list(tree), counts) in every for tree, counts in summary.kept_trees)
    assert summary.lines()[-1 - len(summary.kept_trees) :] == [f"kept {summary.kept}"] + [
        "tree kept " + " ".join(map(str, tree)) for tree, _ in summary.kept_trees
    ]
    written = []
    for path in sorted(tmp_path.glob("*.gz")):
        with gzip.open(path, "rt") as file:
            written += [line.split()[0] for line in file]
    assert len(list(tmp_path.glob("*.trees.gz"))) == len(list(tmp_path.glob("*.kept.gz"))) == 4
    assert [written.count(kind) for kind in ("not-unimodal", "not-log-concave", "kept")] == [
        expected["not_unimodal"], expected["not_log_concave"], expected["not_unimodal"]
    ]
    with gzip.open(next(tmp_path.glob("*-part-0-of-4.trees.gz")), "rt") as file:
        for line in file:
            kind, *parents = line.split()
            tree = [int(parent) for parent in parents]
            counts = dict((tuple(p), c) for p, c in every)[tuple(tree)]
            assert (not_unimodal(tree, counts) if kind == "not-unimodal" else not_log_concave(counts))

    # The same parts again read, with the files of each; one without its trees counted again.
    next(tmp_path.glob("*.trees.gz")).unlink()
    again = census(13, 4, client=client, out=tmp_path, keep=not_unimodal, keep_all=True, listed=2)
    assert (again.counted, again.sums, again.kept, again.kept_trees) == (1, summary.sums, summary.kept, summary.kept_trees)
    assert len(list(tmp_path.glob("*.trees.gz"))) == 4
    # Parts that kept the trees of one predicate are not parts of a census without it.
    with pytest.raises(ValueError, match="kept the trees of nolone.census:not_unimodal, not of None"):
        census(13, 4, client=client, out=tmp_path)


@needs_generator
def test_a_census_run_again_counts_only_the_parts_missing_or_damaged(client, tmp_path):
    first = census(15, 7, client=client, out=tmp_path)
    before = modification_times(tmp_path)
    again = census(15, 7, workers=2, out=tmp_path, modulus=1000)  # no cluster: nothing is counted
    assert again.counted == 0 and modification_times(tmp_path) == before
    assert (again.trees, again.sums) == (first.trees, [total % 1000 for total in first.sums])
    assert (first.trees, first.sums) == (trees_on(15), expected_summary(generated(15))["sums"])

    names = sorted(path.name for path in tmp_path.iterdir())
    (tmp_path / names[2]).unlink()
    damaged = {
        names[0]: lambda text: text[: len(text) // 2],  # cut
        names[1]: lambda text: text.replace('"part": 1', '"part": 4'),  # another part's
        names[3]: lambda text: text.replace('"sums": [', '"sums": [1, '),  # a sum too many
        names[4]: lambda text: "\0" * 10,
        names[5]: lambda text: text.replace('"sums": [', '"sums": ["1", ', 1).replace(", 0, ", ", ", 1),
    }
    for name, damage in damaged.items():
        (tmp_path / name).write_text(damage((tmp_path / name).read_text()))
    # What a worker of this census or another killed while writing a part would leave: another
    # census's is left alone, this one's cleared.
    (tmp_path / f".{names[2]}.0123456789ab-01234567.tmp").write_text('{"n": 15')
    with pytest.warns(CensusWarning) as warned:
        third = census(15, 7, client=client, out=tmp_path)
    assert sorted(str(warning.message) for warning in warned) == [
        f"{tmp_path / names[0]} is damaged (Expecting ',' delimiter): counted again",
        f"{tmp_path / names[1]} is damaged (of another part): counted again",
        f"{tmp_path / names[3]} is damaged (not 16 sums and modes): counted again",
        f"{tmp_path / names[4]} is damaged (Expecting value): counted again",
        f"{tmp_path / names[5]} is damaged (a sum or mode not a number): counted again",
    ]
    assert third.counted == 6 and (third.trees, third.sums, third.modes) == (first.trees, first.sums, first.modes)
    after = modification_times(tmp_path)
    assert sorted(after) == sorted(names + [f".{names[2]}.0123456789ab-01234567.tmp"])
    assert after[names[6]] == before[names[6]]


@needs_generator
def test_the_trees_counted_are_checked_against_the_trees_there_are(client, tmp_path):
    census(10, 2, client=client, out=tmp_path)
    path = next(tmp_path.glob("*part-1-of-2.json"))
    result = json.loads(path.read_text())
    result["trees"] += 1
    result["generated"] += 1
    path.write_text(json.dumps(result))
    with pytest.raises(RuntimeError, match=r"^counted 107 trees on 10 vertices, but there are 106$"):
        census(10, 2, client=client, out=tmp_path)


class HoldUntilReleased:
    """A predicate that keeps what not_unimodal keeps, but first, until the file `release` is in
    `directory`, writes its worker's pid to the file `holding` there and waits: its part is then
    held in mid-count on that worker."""

    def __init__(self, directory):
        self.directory = str(directory)

    def __call__(self, parents, counts):
        release = os.path.join(self.directory, "release")
        if not os.path.exists(release):
            holding = os.path.join(self.directory, "holding")
            with open(f"{holding}.{os.getpid()}", "w") as file:
                file.write(str(os.getpid()))
            os.replace(f"{holding}.{os.getpid()}", holding)
            deadline = time.monotonic() + 60
            while not os.path.exists(release) and time.monotonic() < deadline:
                time.sleep(0.01)
        return not_unimodal(parents, counts)


@needs_generator
def test_a_worker_killed_in_mid_part_loses_nothing(client, tmp_path):
    signals, out = tmp_path / "signals", tmp_path / "parts"
    signals.mkdir()
    killed = []

    def kill_a_holding_worker_then_release():
        holding = signals / "holding"
        deadline = time.monotonic() + 60
        while not holding.exists() and time.monotonic() < deadline:
            time.sleep(0.01)
        killed.append(int(holding.read_text()))
        os.kill(killed[0], signal.SIGKILL)
        (signals / "release").touch()

    workers_before = set(client.run(os.getpid).values())
    killer = threading.Thread(target=kill_a_holding_worker_then_release)
    killer.start()
    try:
        summary = census(14, 5, client=client, out=out, keep=HoldUntilReleased(signals))
    finally:
        (signals / "release").touch()
        killer.join()
    assert killed[0] in workers_before and killed[0] not in client.run(os.getpid).values()
    expected = expected_summary(generated(14))
    assert (summary.counted, summary.trees, summary.sums) == (5, expected["trees"], expected["sums"])
    assert summary.kept == expected["not_unimodal"]
    assert part_files(out, 14, 5) == list(range(5))
    assert not [name for name in os.listdir(out) if name.endswith(".tmp")]


@pytest.mark.parametrize(
    "arguments, error, message",
    [
        ({"n": 0}, ValueError, r"n must be an int in 1\.\.64, not 0"),
        ({"n": 65}, ValueError, r"n must be an int in 1\.\.64, not 65"),
        ({"n": 5.0}, ValueError, r"n must be an int"),
        ({"n": 5, "parts": 0}, ValueError, r"parts must be an int in 1\.\.2147483647, not 0"),
        ({"n": 5, "modulus": 1}, ValueError, r"modulus must be None or an int in 2\.\.2147483647, not 1"),
        ({"n": 5, "max_degree": -1}, ValueError, r"max_degree must be None or an int in 0\.\.2147483647, not -1"),
        ({"n": 5, "listed": True}, ValueError, r"listed must be an int in 0\.\.2147483647, not True"),
        ({"n": 5, "keep": 3}, TypeError, r"keep must be callable or None, not int"),
        ({"n": 5, "keep_all": True}, ValueError, r"keep_all writes the trees into `out`"),
        ({"n": 5, "workers": 0}, ValueError, r"workers must be None or an int in 1\.\.65536, not 0"),
        ({"n": 5, "workers": 2, "client": "tcp://127.0.0.1:1"}, ValueError, r"workers starts a cluster of its own"),
    ],
)
def test_arguments_refused(arguments, error, message):
    with pytest.raises(error, match=message):
        census(**arguments)


@needs_generator
def test_a_predicate_the_workers_cannot_import(client, tmp_path, monkeypatch):
    # The workers started before the module's directory was on the path, as a cluster started by
    # hand elsewhere would.
    (tmp_path / "census_predicate_here.py").write_text("def always(parents, counts):\n    return True\n")
    monkeypatch.syspath_prepend(str(tmp_path))
    from census_predicate_here import always

    with pytest.raises(ModuleNotFoundError) as raised:
        census(9, 2, client=client, keep=always)
    assert str(raised.value) == (
        "No module named 'census_predicate_here' on a worker: the predicate census_predicate_here:always "
        "must be importable on every worker (its module on their PYTHONPATH, or installed there)"
    )


def run_command(*arguments, cwd, **options):
    environment = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    return subprocess.run(
        [sys.executable, "-m", "nolone.census", *arguments], capture_output=True, text=True, cwd=cwd, timeout=120,
        env=environment, **options,
    )


@needs_generator
def test_the_command(tmp_path):
    (tmp_path / "census_predicate_mine.py").write_text(
        "def three_at_the_root(parents, counts):\n    return parents.count(1) >= 3\n"
    )
    run = run_command("9", "--parts", "3", "--workers", "1", "--listed", "1", "--keep", "census_predicate_mine:three_at_the_root", cwd=tmp_path)
    assert run.returncode == 0, run.stderr
    every = generated(9)
    expected = expected_summary(every)
    lines = run.stdout.splitlines()
    kept = sum(parents.count(1) >= 3 for parents, _ in every)
    assert lines[:5] == [
        "trees 47",
        "sums " + " ".join(map(str, expected["sums"])),
        f"not-unimodal {expected['not_unimodal']}",
        f"not-log-concave {expected['not_log_concave']}",
        "modes " + " ".join(map(str, expected["modes"])),
    ]
    assert [line.split()[:2] for line in lines[5:]] == [
        ["tree", "not-unimodal"], ["tree", "not-log-concave"], ["kept", str(kept)], ["tree", "kept"]
    ]
    assert expected["not_unimodal"] > 0 and expected["not_log_concave"] > 0 and kept > 0
    stderr = run.stderr.splitlines()
    assert stderr[0] == "census of the 47 trees on 9 vertices: 3 parts, 0 already done, 3 to count on 1 worker"
    assert re.fullmatch(r"3/3 parts, 47/47 trees, \d+ s, done", stderr[-2]) and re.fullmatch(r"3 parts, 3 counted, \d+\.\d\d s", stderr[-1]), stderr
    assert part_files(tmp_path / "census-9", 9, 3) == [0, 1, 2]

    # Run again: the parts are read from census-9, and nothing is counted; a damaged one is
    # counted again with a warning.
    damaged = tmp_path / "census-9" / "census-9-part-1-of-3.json"
    damaged.write_text("{")
    again = run_command("9", "--parts", "3", "--listed", "1", "--keep", "census_predicate_mine:three_at_the_root", "--quiet", "--modulus", "7", cwd=tmp_path)
    assert again.returncode == 0 and again.stderr == (
        f"nolone: warning: {damaged} is damaged (Expecting property name enclosed in double quotes): counted again\n"
    )
    assert again.stdout.splitlines() == [lines[0], "sums " + " ".join(str(total % 7) for total in expected["sums"])] + lines[2:]

    # --keep K, a number, lists K trees of each kind, as --listed K does.
    listed = run_command("9", "--parts", "3", "--keep", "2", "--quiet", "--out", "listed", cwd=tmp_path)
    assert listed.returncode == 0 and listed.stderr == ""
    assert [line.split()[:2] for line in listed.stdout.splitlines()[5:]] == [["tree", "not-unimodal"]] * min(
        2, expected["not_unimodal"]
    ) + [["tree", "not-log-concave"]] * 2


def listening_sockets():
    """The TCP sockets in LISTEN state of this process and its children (the workers of a local
    cluster), as (address, port): read from /proc/net/tcp and tcp6, whose lines name each
    socket's inode, and the processes' descriptors, which name the inodes they hold."""
    pids = [os.getpid()] + [
        int(pid) for pid in os.listdir("/proc")
        if pid.isdigit() and _parent_of(pid) == os.getpid()
    ]
    inodes = set()
    for pid in pids:
        try:
            descriptors = os.listdir(f"/proc/{pid}/fd")
        except OSError:  # ended meanwhile
            continue
        for descriptor in descriptors:
            try:
                target = os.readlink(f"/proc/{pid}/fd/{descriptor}")
            except OSError:
                continue
            if target.startswith("socket:["):
                inodes.add(target[len("socket:["):-1])
    found = set()
    for table in ("/proc/net/tcp", "/proc/net/tcp6"):
        for line in pathlib.Path(table).read_text().splitlines()[1:]:
            fields = line.split()
            local, state, inode = fields[1], fields[3], fields[9]
            if state != "0A" or inode not in inodes:  # 0A: LISTEN
                continue
            address, port = local.split(":")
            # The address in the kernel's order: each 32-bit word's bytes reversed.
            raw = bytes.fromhex(address)
            found.add((ipaddress.ip_address(b"".join(raw[i:i + 4][::-1] for i in range(0, len(raw), 4))), int(port, 16)))
    return found


def _parent_of(pid):
    try:
        return int(pathlib.Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()[1])
    except (OSError, IndexError, ValueError):
        return None


class SocketWatch:
    """A progress stream that notes, at each line, the listening sockets opened since it was made."""

    def __init__(self):
        self.before = listening_sockets()
        self.seen = set()

    def write(self, text):
        self.seen |= listening_sockets() - self.before

    def flush(self):
        pass


def test_a_local_cluster_listens_on_the_loopback_alone(tmp_path):
    watch = SocketWatch()
    summary = census(14, 4, workers=2, progress=watch)
    assert summary.trees == trees_on(14)
    # The scheduler, the workers and their HTTP servers, none on another address: no port 8787
    # on every address, as Dask takes by default.
    assert len(watch.seen) >= 5, watch.seen
    outside = [(str(address), port) for address, port in watch.seen
               if not (address.is_loopback or getattr(address, "ipv4_mapped", None) and address.ipv4_mapped.is_loopback)]
    assert outside == []


def test_ctrl_c_ends_the_command_with_one_line(tmp_path):
    # Ctrl-C at a terminal signals every process of the foreground group: the command's and its
    # workers'. The workers' space of its own, where no worker killed before left a lock to be
    # told of.
    environment = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path), DASK_TEMPORARY_DIRECTORY=str(tmp_path))
    command = subprocess.Popen(
        [sys.executable, "-m", "nolone.census", "28", "--workers", "2"], cwd=tmp_path, env=environment,
        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, start_new_session=True,
    )
    try:
        first = command.stderr.readline()
        assert first.startswith("census of the 2023443032 trees on 28 vertices"), first
        time.sleep(0.5)  # well into the count of its first parts
        os.killpg(command.pid, signal.SIGINT)
        stdout, stderr = command.communicate(timeout=60)
    finally:
        if command.poll() is None:
            os.killpg(command.pid, signal.SIGKILL)
            command.wait()
    assert (command.returncode, stdout, stderr) == (
        130, "", "nolone: census stopped: the parts written stay, and a census run again counts the others\n"
    )
    # Its workers end with it (and are reaped soon after, by whoever inherits them).
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline:
        try:
            os.killpg(command.pid, 0)
        except ProcessLookupError:
            break
        time.sleep(0.1)
    else:
        pytest.fail("a process of the census outlived it")


@pytest.mark.parametrize(
    "arguments, message",
    [
        (["0"], r"argument N: N must be in 1\.\.64, not 0"),
        (["65"], r"argument N: N must be in 1\.\.64, not 65"),
        (["9", "--exact", "--modulus", "5"], r"argument --modulus: not allowed with argument --exact"),
        (["9", "--workers", "2", "--scheduler", "tcp://127.0.0.1:1"], r"not allowed with argument --workers"),
        (["9", "--diameter", "3"], r"argument --diameter: '3' is not LO:HI, LO: or :HI, each in 0\.\.2147483647"),
        (["9", "--keep", "not_unimodal"], r"'not_unimodal' is not MODULE:FUNCTION"),
        (["9", "--keep", "nolone.census:no_such_predicate"], r"nolone.census:no_such_predicate: module .* has no attribute"),
    ],
)
def test_the_command_refuses(tmp_path, arguments, message):
    run = run_command(*arguments, cwd=tmp_path)
    assert run.returncode == 2 and re.search(message, run.stderr), run.stderr
    assert run.stdout == "" and list(tmp_path.iterdir()) == []


def test_the_commands_help(tmp_path):
    run = run_command("--help", cwd=tmp_path)
    assert run.returncode == 0
    for option in ("--degree D", "--diameter LO:HI", "--parts P", "--scheduler ADDRESS", "--workers W", "--out DIR",
                   "--modulus M", "--exact", "--listed K", "--keep-all", "--keep MODULE:FUNCTION"):
        assert option in run.stdout
