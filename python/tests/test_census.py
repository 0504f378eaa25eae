"""The census of every tree of a size, on a local cluster of two worker processes: its sums against
nolone.counts over the generator's trees, exact and modulo; its parts' files, each written whole
once, read again rather than counted, and redone when a worker dies in mid-part; the trees it
keeps; its check against the generator's own count; and its command's output."""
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
import threading
import time

import pytest

import nolone
import nolone.census
from nolone.census import census, not_unimodal, trees_on

distributed = pytest.importorskip(
    "distributed", reason="Dask's distributed scheduler is not installed (Debian's python3-distributed)"
)
GENERATOR = "nauty-gentreeg"
pytestmark = [
    pytest.mark.skipif(shutil.which(GENERATOR) is None, reason="nauty-gentreeg is not installed (Debian's nauty)"),
    # Debian's tornado warns of its own use of asyncio, which is none of this test's business.
    pytest.mark.filterwarnings("ignore:make_current is deprecated:DeprecationWarning"),
]


@pytest.fixture(scope="module")
def client():
    with nolone.census.local_cluster(2) as cluster, distributed.Client(cluster) as client:
        yield client


_generated = {}


def generated(n):
    """Every tree on n vertices as the generator writes it, in one run, with its exact counts
    from nolone.counts: [(line, counts)]."""
    if n not in _generated:
        lines = subprocess.run([GENERATOR, "-q", str(n)], capture_output=True, check=True).stdout.decode().split()
        _generated[n] = [(line, nolone.counts(line, modulus=None)) for line in lines]
    return _generated[n]


def expected_sums(n, modulus):
    sums = [sum(column) for column in zip(*(counts for _, counts in generated(n)))]
    return sums if modulus is None else [total % modulus for total in sums]


def part_files(directory, n, parts, modulus):
    """The part numbers of the files in `directory`, which must all be parts' files of this census."""
    pattern = rf"census-{n}-part-0*(\d+)-of-{parts}-{'exact' if modulus is None else f'mod{modulus}'}\.json"
    names = sorted(os.listdir(directory))
    assert all(re.fullmatch(pattern, name) for name in names), names
    return sorted(int(re.fullmatch(pattern, name).group(1)) for name in names)


def modification_times(directory):
    return {path.name: path.stat().st_mtime_ns for path in pathlib.Path(directory).iterdir()}


# n, parts, modulus, whether the parts go to files.
CENSUSES = [
    (1, 1, None, True),
    (2, 3, 1000000007, True),
    (3, 5, None, True),  # the generator writes the path in every class: one part
    (5, 12, 1000, True),  # more parts than trees: some parts are empty
    (11, 4, 2, False),
    (12, 7, 97, True),
    (14, 1, None, True),
    (16, 3, 1000000007, True),
    (16, 10, None, False),
]


@pytest.mark.parametrize("n, parts, modulus, files", CENSUSES)
def test_census_sums_every_tree(client, tmp_path, n, parts, modulus, files):
    out = tmp_path / "parts" if files else None
    summary = census(n, parts, client=client, out=out, modulus=modulus)
    used = 1 if n <= 3 else parts
    assert (summary.n, summary.parts, summary.modulus, summary.counted) == (n, used, modulus, used)
    assert summary.trees == len(generated(n)) == trees_on(n)
    assert summary.sums == expected_sums(n, modulus)
    assert summary.kept == []
    if files:
        assert part_files(out, n, used, modulus) == list(range(used))
        parts_read = [json.loads(path.read_text()) for path in out.iterdir()]
        assert sum(part["trees"] for part in parts_read) == summary.trees


def test_trees_on_is_the_generators_count():
    for n in range(1, 21):
        run = subprocess.run([GENERATOR, "-u", str(n)], capture_output=True, text=True, check=True)
        assert f">Z {trees_on(n)} trees generated" in run.stderr
    assert doctest.testmod(nolone.census).attempted >= 2 and doctest.testmod(nolone.census).failed == 0


def test_kept_trees_and_every_tree_written(client, tmp_path):
    summary = census(13, 4, client=client, out=tmp_path, modulus=None, keep=not_unimodal, keep_all=True)
    every_tree = generated(13)
    kept = [(line, counts) for line, counts in every_tree if not_unimodal(line, counts)]
    assert kept and len(kept) < len(every_tree)
    assert sorted(summary.kept) == sorted(kept)
    written = []
    for path in sorted(tmp_path.glob("*.trees.gz")):
        with gzip.open(path, "rt") as file:
            written += [(line, [int(count) for count in counts]) for line, *counts in map(str.split, file)]
    assert sorted(written) == sorted(every_tree)

    # The same parts again read, the trees of each kept in its file; one without its trees counted again.
    next(tmp_path.glob("*.trees.gz")).unlink()
    again = census(13, 4, client=client, out=tmp_path, modulus=None, keep=not_unimodal, keep_all=True)
    assert (again.counted, again.sums, again.kept) == (1, summary.sums, summary.kept)
    assert len(list(tmp_path.glob("*.trees.gz"))) == 4


def test_a_census_run_again_counts_only_the_parts_missing(client, tmp_path):
    first = census(15, 6, client=client, out=tmp_path, modulus=None)
    before = modification_times(tmp_path)
    again = census(15, 6, workers=2, out=tmp_path, modulus=None)
    assert again.counted == 0 and modification_times(tmp_path) == before
    assert (again.trees, again.sums) == (first.trees, first.sums) == (trees_on(15), expected_sums(15, None))

    removed = sorted(tmp_path.iterdir())[2]
    removed.unlink()
    # What a worker killed while writing a part would leave, which a census that ends clears.
    (tmp_path / f".{removed.name}.999-0123456789ab.tmp").write_text('{"n": 15')
    third = census(15, 6, client=client, out=tmp_path, modulus=None)
    assert third.counted == 1 and (third.trees, third.sums) == (first.trees, first.sums)
    after = modification_times(tmp_path)
    assert after.keys() == before.keys()
    assert {name: time for name, time in after.items() if name != removed.name} == {
        name: time for name, time in before.items() if name != removed.name
    }
    # Parts that kept no trees are not parts of a census that keeps some.
    with pytest.raises(ValueError, match="kept the trees of None, not of nolone.census:not_unimodal"):
        census(15, 6, client=client, out=tmp_path, modulus=None, keep=not_unimodal)


class HoldUntilReleased:
    """A predicate that keeps what not_unimodal keeps, but first, until the file `release` is in
    `directory`, writes its worker's pid to the file `holding` there and waits: its part is then
    held in mid-count on that worker."""

    def __init__(self, directory):
        self.directory = str(directory)

    def __call__(self, line, counts):
        release = os.path.join(self.directory, "release")
        if not os.path.exists(release):
            holding = os.path.join(self.directory, "holding")
            with open(f"{holding}.{os.getpid()}", "w") as file:
                file.write(str(os.getpid()))
            os.replace(f"{holding}.{os.getpid()}", holding)
            deadline = time.monotonic() + 60
            while not os.path.exists(release) and time.monotonic() < deadline:
                time.sleep(0.01)
        return not_unimodal(line, counts)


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
        summary = census(14, 5, client=client, out=out, modulus=None, keep=HoldUntilReleased(signals))
    finally:
        (signals / "release").touch()
        killer.join()
    assert killed[0] in workers_before and killed[0] not in client.run(os.getpid).values()
    assert (summary.counted, summary.trees, summary.sums) == (5, trees_on(14), expected_sums(14, None))
    assert sorted(summary.kept) == sorted((line, counts) for line, counts in generated(14) if not_unimodal(line, counts))
    assert part_files(out, 14, 5, None) == list(range(5))


@pytest.mark.parametrize(
    "arguments, error, message",
    [
        ({"n": 0}, ValueError, r"n must be an int in 1\.\.128, not 0"),
        ({"n": 129}, ValueError, r"n must be an int in 1\.\.128, not 129"),
        ({"n": 5.0}, ValueError, r"n must be an int"),
        ({"n": 5, "parts": 0}, ValueError, r"parts must be an int in 1\.\.2147483647, not 0"),
        ({"n": 5, "modulus": 1}, ValueError, r"modulus must be None or an int in 2\.\.2\*\*31-1, not 1"),
        ({"n": 5, "modulus": 2**31}, ValueError, r"modulus must be None or an int"),
        ({"n": 5, "keep": 3}, TypeError, r"keep must be callable or None, not int"),
        ({"n": 5, "keep_all": True}, ValueError, r"keep_all writes the trees into `out`"),
        ({"n": 5, "workers": 0}, ValueError, r"workers must be a positive int, not 0"),
        ({"n": 5, "generator": "/nonexistent/gentreeg"}, FileNotFoundError, r"/nonexistent/gentreeg"),
    ],
)
def test_arguments_refused(arguments, error, message):
    with pytest.raises(error, match=message):
        census(**arguments)


def test_a_generator_that_fails_or_miscounts(client, tmp_path):
    with pytest.raises(ValueError, match="workers starts a cluster of its own"):
        census(5, client=client, workers=2)
    # One that fails in every part: the first part's error is raised.
    failing = tmp_path / "failing"
    failing.write_text(f'#!/bin/sh\n[ "$1" = -u ] && exec {GENERATOR} "$@"\necho "no trees today" >&2\nexit 3\n')
    failing.chmod(0o755)
    with pytest.raises(RuntimeError, match=r"failing -q 8 [01]/2 failed \(3\): no trees today"):
        census(8, 2, client=client, generator=str(failing))
    # One whose count of the trees is not the trees it writes.
    miscounting = tmp_path / "miscounting"
    miscounting.write_text(
        f'#!/bin/sh\n[ "$1" = -u ] && {{ echo ">Z 999 trees generated in 0.00 sec" >&2; exit 0; }}\nexec {GENERATOR} "$@"\n'
    )
    miscounting.chmod(0o755)
    with pytest.raises(RuntimeError, match=r"counted 23 trees on 8 vertices, but .*miscounting makes 999"):
        census(8, 2, client=client, generator=str(miscounting))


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
    summary = census(14, 4, workers=2, modulus=None, progress=watch)
    assert summary.sums == expected_sums(14, None)
    # The scheduler, the workers and their HTTP servers, none on another address: no port 8787
    # on every address, as Dask takes by default.
    assert len(watch.seen) >= 5, watch.seen
    outside = [(str(address), port) for address, port in watch.seen
               if not (address.is_loopback or getattr(address, "ipv4_mapped", None) and address.ipv4_mapped.is_loopback)]
    assert outside == []


def test_ctrl_c_stops_the_command_with_one_line(tmp_path):
    # Ctrl-C at a terminal signals every process of the foreground group: the command's and its
    # workers'.
    # The workers' space of its own, where no worker killed before left a lock to be told of.
    environment = dict(os.environ, DASK_TEMPORARY_DIRECTORY=str(tmp_path))
    command = subprocess.Popen(
        [sys.executable, "-m", "nolone.census", "22", "--workers", "2"], cwd=tmp_path, env=environment,
        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, start_new_session=True,
    )
    try:
        first = command.stderr.readline()
        assert first.startswith("census of the 5623756 trees on 22 vertices"), first
        os.killpg(command.pid, signal.SIGINT)
        stdout, stderr = command.communicate(timeout=60)
    finally:
        if command.poll() is None:
            os.killpg(command.pid, signal.SIGKILL)
            command.wait()
    assert (command.returncode, stdout) == (130, "")
    assert stderr == "census stopped: the parts already written stay, and a run again counts the others\n"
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


def run_command(*arguments, cwd):
    return subprocess.run(
        [sys.executable, "-m", "nolone.census", *arguments], capture_output=True, text=True, cwd=cwd, timeout=120
    )


def test_the_command(tmp_path):
    run = run_command("9", "--parts", "3", "--workers", "1", "--exact", "--keep", "nolone.census:not_unimodal", cwd=tmp_path)
    assert run.returncode == 0, run.stderr
    kept = [(line, counts) for line, counts in generated(9) if not_unimodal(line, counts)]
    lines = run.stdout.splitlines()
    assert lines[:7] == [
        "n 9",
        "parts 3",
        "counted 3",
        "modulus exact",
        "trees 47",
        "sums " + " ".join(map(str, expected_sums(9, None))),
        f"kept {len(kept)}",
    ]
    assert sorted(lines[7:-1]) == sorted(f"tree {line} " + " ".join(map(str, counts)) for line, counts in kept)
    assert re.fullmatch(r"seconds \d+\.\d\d", lines[-1])
    assert re.search(r"^3/3 parts, 47/47 trees, .*, done$", run.stderr, re.MULTILINE), run.stderr
    assert part_files(tmp_path / "census-9", 9, 3, None) == [0, 1, 2]

    # Run again: the parts are read from census-9, and nothing is counted.
    again = run_command("9", "--parts", "3", "--exact", "--keep", "nolone.census:not_unimodal", "--quiet", cwd=tmp_path)
    assert again.returncode == 0 and again.stderr == ""
    assert again.stdout.splitlines()[2] == "counted 0"
    assert again.stdout.splitlines()[3:-1] == lines[3:-1]


@pytest.mark.parametrize(
    "arguments, message",
    [
        (["0"], r"argument N: N must be in 1\.\.128, not 0"),
        (["129"], r"argument N: N must be in 1\.\.128, not 129"),
        (["9", "--exact", "--modulus", "5"], r"argument --modulus: not allowed with argument --exact"),
        (["9", "--workers", "2", "--scheduler", "tcp://127.0.0.1:1"], r"not allowed with argument --workers"),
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
    for option in ("--parts P", "--scheduler ADDRESS", "--workers W", "--out DIR", "--modulus M", "--exact", "--keep-all"):
        assert option in run.stdout
