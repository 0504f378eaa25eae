"""The census of the trees on n vertices on Dask's distributed scheduler: every tree that nauty's
tree generator makes, counted by nolone's own census (the generator built into the library, each
tree counted from the last, exactly, in machine words), part by part on the workers, with the
sums of the trees' counts and the trees whose counts fail a test. About 0.1 to 0.3 µs a tree.

    python3 -m nolone.census N [--degree D] [--diameter LO:HI] [--parts P]
                               [--scheduler ADDRESS | --workers W] [--out DIR] [--modulus M | --exact]
                               [--listed K] [--keep-all] [--keep MODULE:FUNCTION] [--quiet]

The trees come in P parts, the generator's classes res/P for res = 0..P-1, each part one task:
on its worker nolone.census_part counts it inside the process. A part's result (its trees, the
exact sums of their counts, the trees not unimodal and not log-concave, the modes, the first K
trees of each kind) is written to DIR as a JSON file, under a temporary name, synced and then
renamed, so that a file in DIR is always a whole part: a census run again reads the parts there
and counts only the others (a damaged file is counted again, with a warning naming it), and a
part whose worker died is counted again on another worker (Dask's scheduler hands it on). The
client keeps running totals only. With --keep-all a part also writes every tree of each kind,
gzip-compressed, beside its file.

The summary on standard output is what `nolone --census=N` prints: `trees T`, `sums s_0 ... s_N`,
`not-unimodal U`, `not-log-concave L`, `modes m_0 ... m_N`, and the trees listed, `tree KIND
P_1 ... P_N` as parent arrays (0 for the root), the first K of each kind in part order. Progress
goes to standard error. A predicate `--keep MODULE:FUNCTION` is told every tree (its parent array
and exact counts) on the workers, in Python: the slow path, about 1 µs a tree more.

    >>> from nolone.census import census
    >>> census(12, parts=4, workers=2).sums  # doctest: +SKIP
    [551, 0, 6061, 9202, 27120, 45792, 66374, 73849, 62938, 39373, 17015, 4515, 551]
"""
from __future__ import annotations

import argparse
import bisect
import dataclasses
import gzip
import importlib
import inspect
import itertools
import json
import logging
import math
import os
import signal
import sys
import threading
import time
import uuid
import warnings
from typing import Any, Callable, Optional, Sequence, TextIO

import nolone

MAX_VERTICES = 64  # the census's largest trees: every count is a machine word
MAX_PARTS = 2**31 - 1  # the generator's classes are counted in a C int
TREES_PER_PART = 1 << 21  # by default, parts of about this many trees: a second or so each
DEFAULT_LISTED = 3  # the trees of each kind listed by default, as `nolone --census` lists

Keep = Callable[[list[int], list[int]], object]
"""A predicate on a tree: keep(parents, counts), parents its parent array (entry i the parent of
vertex i + 1, 0 for the root) and counts its exact counts for k = 0..n; the tree is kept when it
returns a true value. It is sent to the workers by pickle, by name: a function of a module that
every worker can import, or an object of such a class."""


class CensusWarning(UserWarning):
    """A part's file in `out` that could not be read, counted again."""


def trees_on(n: int) -> int:
    """The number of trees on n unlabelled vertices, by Otter's formula over the rooted trees:
    what the generator makes, known before it runs.

    >>> [trees_on(n) for n in range(1, 13)]
    [1, 1, 1, 2, 3, 6, 11, 23, 47, 106, 235, 551]
    """
    # rooted[m]: rooted trees on m vertices; divisor_sums[k]: the sum of d * rooted[d] over d | k.
    rooted = [0, 1]
    divisor_sums = [0, 1]
    for m in range(1, n):
        rooted.append(sum(divisor_sums[k] * rooted[m - k + 1] for k in range(1, m + 1)) // m)
        k = m + 1
        divisor_sums.append(sum(d * rooted[d] for d in range(1, k + 1) if k % d == 0))
    # Otter: t(n) = r(n) - (the sum of r(i) r(n - i) over 0 < i < n, less r(n/2) for even n) / 2.
    pairs = sum(rooted[i] * rooted[n - i] for i in range(1, n))
    if n % 2 == 0:
        pairs -= rooted[n // 2]
    return rooted[n] - pairs // 2


def default_parts(n: int) -> int:
    """The parts a census of the trees on n vertices takes by default: about TREES_PER_PART trees
    each (of all the trees, whatever the classes), whatever the workers, so that a census run
    again with other workers finds its parts.

    >>> [default_parts(n) for n in (20, 25, 30)]
    [1, 50, 7072]
    """
    return max(1, min(-(-trees_on(n) // TREES_PER_PART), MAX_PARTS))


def not_unimodal(parents: Sequence[int], counts: Sequence[int]) -> bool:
    """A predicate for `keep`: whether the counts from k = 2 on fail to be unimodal (they rise
    again after falling); the census's own test, as an example of one written in Python.

    >>> not_unimodal([0, 1, 2, 3], [1, 0, 3, 2, 1]), not_unimodal([], [1, 0, 3, 1, 2])
    (False, True)
    """
    fell = False
    for before, after in zip(counts[2:], counts[3:]):
        if after < before:
            fell = True
        elif after > before and fell:
            return True
    return False


@dataclasses.dataclass
class Census:
    """A census's summary."""

    n: int
    parts: int
    max_degree: Optional[int]
    min_diameter: Optional[int]
    max_diameter: Optional[int]
    modulus: Optional[int]  # None: exact sums
    trees: int  # the trees counted
    sums: list[int]  # sums[k]: the sum over the trees of their counts of k vertices, modulo `modulus`
    not_unimodal: int
    not_log_concave: int
    modes: list[int]
    not_unimodal_trees: list[list[int]]  # the first `listed` of each kind, in part order
    not_log_concave_trees: list[list[int]]
    kept: Optional[int]  # the trees `keep` kept; None without a predicate
    kept_trees: list[tuple[list[int], list[int]]]  # the first `listed` of them, with their counts
    counted: int  # the parts counted by this run; the others were read from `out`
    seconds: float  # this run's wall time

    def lines(self) -> list[str]:
        """The summary as the command writes it, a line each: those of `nolone --census=N`, and
        with a predicate `kept K` and each tree listed as `tree kept P_1 ... P_N`."""
        lines = [
            f"trees {self.trees}",
            "sums " + " ".join(map(str, self.sums)),
            f"not-unimodal {self.not_unimodal}",
            f"not-log-concave {self.not_log_concave}",
            "modes " + " ".join(map(str, self.modes)),
            *("tree not-unimodal " + " ".join(map(str, tree)) for tree in self.not_unimodal_trees),
            *("tree not-log-concave " + " ".join(map(str, tree)) for tree in self.not_log_concave_trees),
        ]
        if self.kept is not None:
            lines.append(f"kept {self.kept}")
            lines += ["tree kept " + " ".join(map(str, tree)) for tree, _ in self.kept_trees]
        return lines


@dataclasses.dataclass(frozen=True)
class _Part:
    """One part of a census, as sent to a worker."""

    n: int
    parts: int
    part: int
    max_degree: Optional[int]
    min_diameter: Optional[int]
    max_diameter: Optional[int]
    listed: int
    keep: Optional[Keep]
    keep_name: Optional[str]
    keep_all: bool
    out: Optional[str]
    run: str  # this run's token, in its temporary files' names

    @property
    def name(self) -> str:
        """The part's file name in `out`, less its extension: census-N[-degree-D][-diameter-LO-HI]-part-R-of-P."""
        return _census_name(self.n, self.max_degree, self.min_diameter, self.max_diameter) + (
            f"-part-{self.part:0{len(str(self.parts - 1))}d}-of-{self.parts}"
        )

    def path(self, extension: str) -> str:
        assert self.out is not None
        return os.path.join(self.out, self.name + extension)

    def identity(self) -> dict:
        """What a part's file must say to be this part's."""
        return {
            "n": self.n,
            "part": self.part,
            "parts": self.parts,
            "max_degree": self.max_degree,
            "min_diameter": self.min_diameter,
            "max_diameter": self.max_diameter,
        }


def _census_name(n: int, max_degree: Optional[int], min_diameter: Optional[int], max_diameter: Optional[int]) -> str:
    name = f"census-{n}"
    if max_degree is not None:
        name += f"-degree-{max_degree}"
    if min_diameter is not None or max_diameter is not None:
        name += f"-diameter-{'' if min_diameter is None else min_diameter}-{'' if max_diameter is None else max_diameter}"
    return name


def _sync(path: str) -> None:
    """Waits until the file or directory `path` is on the disk (fsync)."""
    descriptor = os.open(path, os.O_RDONLY)
    try:
        os.fsync(descriptor)
    finally:
        os.close(descriptor)


def _write_whole(path: str, run: str, write: Callable[[str], None]) -> None:
    """write(temporary) writes the file under a temporary name of this run beside `path`, which
    is then synced to the disk and renamed to `path`, and the directory synced: `path` is never
    seen half written, not even after the machine stops."""
    directory, name = os.path.split(path)
    temporary = os.path.join(directory, f".{name}.{run}-{uuid.uuid4().hex[:8]}.tmp")
    try:
        write(temporary)
        _sync(temporary)
        os.replace(temporary, path)
    except BaseException:
        try:
            os.remove(temporary)
        except FileNotFoundError:
            pass
        raise
    _sync(directory)


# The generator is one to a process: the parts sent to the threads of one worker take turns.
_one_census_at_a_time = threading.Lock()


def _count_part(part: _Part) -> dict:
    """Counts one part on a worker, writes its files when there is an `out`, and returns its result."""
    kept = [0]
    kept_trees: list = []
    with _one_census_at_a_time, _Files(part) as files:
        each_tree = None
        if part.keep is not None:
            keep, listed, kept_file = part.keep, part.listed, files.kept

            def each_tree(parents: list[int], counts: list[int]) -> None:
                if keep(parents, counts):
                    kept[0] += 1
                    if len(kept_trees) < listed:
                        kept_trees.append([parents, counts])
                    if kept_file is not None:
                        kept_file.write("kept " + " ".join(map(str, parents)) + "\n")

        result = nolone.census_part(
            part.n,
            part.part,
            part.parts,
            max_degree=part.max_degree,
            min_diameter=part.min_diameter,
            max_diameter=part.max_diameter,
            keep=part.listed,
            kinds_file=files.kinds,
            each_tree=each_tree,
        )
        files.done()
    if result["trees"] != result["generated"]:
        raise RuntimeError(f"part {part.part} of {part.parts}: counted {result['trees']} trees, but the generator made {result['generated']}")
    result.update(part.identity())
    result["listed"] = part.listed
    result["keep"] = part.keep_name
    result["kept"] = kept[0] if part.keep is not None else None
    result["kept_trees"] = kept_trees
    result["trees_file"] = files.kinds_name
    result["kept_file"] = files.kept_name
    if part.out is not None:

        def write_result(path: str) -> None:
            with open(path, "w", encoding="ascii") as file:
                json.dump(result, file)

        _write_whole(part.path(".json"), part.run, write_result)
    return result


class _Files:
    """A part's files of every tree of each kind (and of those its predicate kept), with --keep-all:
    written under temporary names, then synced and renamed when the part is whole."""

    def __init__(self, part: _Part):
        self.part = part
        self.kinds = self.kinds_name = self.kept_name = None
        self.kept = None
        self.temporaries: list[tuple[str, str]] = []
        if part.keep_all and part.out is not None:
            self.kinds_name = part.name + ".trees.gz"
            self.kinds = self._temporary(self.kinds_name)
            if part.keep is not None:
                self.kept_name = part.name + ".kept.gz"

    def _temporary(self, name: str) -> str:
        assert self.part.out is not None
        temporary = os.path.join(self.part.out, f".{name}.{self.part.run}-{uuid.uuid4().hex[:8]}.tmp")
        self.temporaries.append((temporary, os.path.join(self.part.out, name)))
        return temporary

    def __enter__(self) -> "_Files":
        if self.kept_name is not None:
            self.kept = gzip.open(self._temporary(self.kept_name), "wt", encoding="ascii", compresslevel=6)
        return self

    def done(self) -> None:
        """Closes, syncs and renames the files, the part counted; the directory is synced with the
        part's own file, renamed after them."""
        if self.kept is not None:
            self.kept.close()
            self.kept = None
        for temporary, path in self.temporaries:
            _sync(temporary)
            os.replace(temporary, path)
        self.temporaries = []

    def __exit__(self, *exception: Any) -> None:
        if self.kept is not None:
            self.kept.close()
        for temporary, _ in self.temporaries:
            try:
                os.remove(temporary)
            except FileNotFoundError:
                pass


_RESULT_FIELDS = {
    "trees": int,
    "generated": int,
    "sums": list,
    "not_unimodal": int,
    "not_log_concave": int,
    "modes": list,
    "not_unimodal_trees": list,
    "not_log_concave_trees": list,
    "listed": int,
    "kept_trees": list,
}


def _read_part(part: _Part) -> Optional[dict]:
    """The part's result as written in `out` by an earlier run, or None when it is to be counted:
    not there, damaged (with a warning naming it), listing fewer trees than asked, or without the
    files that keep_all wants."""
    path = part.path(".json")
    try:
        with open(path, encoding="ascii") as file:
            result = json.load(file)
        if not isinstance(result, dict):
            raise ValueError("not a JSON object")
        for key, kind in _RESULT_FIELDS.items():
            if not isinstance(result.get(key), kind) or isinstance(result.get(key), bool):
                raise ValueError(f"no {key}")
        if len(result["sums"]) != part.n + 1 or len(result["modes"]) != part.n + 1:
            raise ValueError(f"not {part.n + 1} sums and modes")
        if not all(type(number) is int and number >= 0 for number in result["sums"] + result["modes"]):
            raise ValueError("a sum or mode not a number")
        if any(result.get(key) != value for key, value in part.identity().items()):
            raise ValueError("of another part")
        if result["trees"] != result["generated"]:
            raise ValueError("its trees are not the generator's")
        if part.keep is not None and result.get("keep") == part.keep_name and not isinstance(result.get("kept"), int):
            raise ValueError("no kept")
    except FileNotFoundError:
        return None
    except (OSError, UnicodeDecodeError, ValueError) as error:
        reason = error.msg if isinstance(error, json.JSONDecodeError) else str(error)
        warnings.warn(f"{path} is damaged ({reason}): counted again", CensusWarning, stacklevel=3)
        return None
    if result.get("keep") != part.keep_name:
        raise ValueError(
            f"{path} kept the trees of {result.get('keep')}, not of {part.keep_name}: count into another directory, or remove it"
        )
    if result["listed"] < part.listed:
        return None
    if part.keep_all and any(
        not isinstance(result.get(key), str) or not os.path.exists(os.path.join(part.out, result[key]))
        for key in ("trees_file",) + (("kept_file",) if part.keep is not None else ())
    ):
        return None
    return result


def _keep_name(keep: Optional[Keep]) -> Optional[str]:
    """How a part's file names the predicate that chose its kept trees: module:name."""
    if keep is None:
        return None
    named = keep if inspect.isroutine(keep) or inspect.isclass(keep) else type(keep)
    name = f"{getattr(named, '__module__', None)}:{getattr(named, '__qualname__', repr(named))}"
    if named is not keep and type(keep).__repr__ is not object.__repr__:
        name += " " + repr(keep)
    return name


class _Totals:
    """The running totals of the parts counted or read: what the client holds, whatever the
    number of parts. The trees listed are the first `listed` of each kind in part order: a part's
    are held only while the parts before it that are in do not list as many."""

    def __init__(self, n: int, listed: int):
        self.listed = listed
        self.parts = self.trees = self.not_unimodal = self.not_log_concave = 0
        self.kept: Optional[int] = None
        self.sums = [0] * (n + 1)
        self.modes = [0] * (n + 1)
        self.first: dict[str, tuple[list[int], dict[int, list]]] = {
            kind: ([], {}) for kind in ("not_unimodal_trees", "not_log_concave_trees", "kept_trees")
        }

    def add(self, result: dict) -> None:
        self.parts += 1
        self.trees += result["trees"]
        self.sums = [total + part for total, part in zip(self.sums, result["sums"])]
        self.modes = [total + part for total, part in zip(self.modes, result["modes"])]
        self.not_unimodal += result["not_unimodal"]
        self.not_log_concave += result["not_log_concave"]
        if result.get("kept") is not None:
            self.kept = (self.kept or 0) + result["kept"]
        for kind, (numbers, trees) in self.first.items():
            listed = result[kind][: self.listed]
            if not listed:
                continue
            at = bisect.bisect(numbers, result["part"])
            if sum(len(trees[number]) for number in numbers[:at]) >= self.listed:
                continue
            numbers.insert(at, result["part"])
            trees[result["part"]] = listed
            # Drop the parts after those that list enough.
            held = 0
            for i, number in enumerate(numbers):
                held += len(trees[number])
                if held >= self.listed:
                    for dropped in numbers[i + 1 :]:
                        del trees[dropped]
                    del numbers[i + 1 :]
                    break

    def listed_trees(self, kind: str) -> list:
        numbers, trees = self.first[kind]
        return [tree for number in numbers for tree in trees[number]][: self.listed]


def _duration(seconds: float) -> str:
    if seconds < 90:
        return f"{seconds:.0f} s"
    if seconds < 90 * 60:
        return f"{seconds / 60:.1f} min"
    return f"{seconds / 3600:.1f} h"


class _Progress:
    """Lines of progress on `stream`, one every `interval` seconds at most, and the last."""

    def __init__(self, stream: Optional[TextIO], what: str, parts: int, expected: Optional[int], interval: float = 0.5):
        self.stream = stream
        self.what = what
        self.parts = parts
        self.expected = expected  # the trees in all, when known beforehand
        self.interval = interval
        self.started = time.monotonic()
        self.told = -math.inf
        self.parts_done = self.trees_done = self.trees_counted = self.parts_counted = 0

    def start(self, totals: _Totals, workers: Optional[int]) -> None:
        """Tells the parts already done and starts the clock."""
        self.parts_done = totals.parts
        self.trees_done = totals.trees
        self.started = time.monotonic()
        if self.stream is not None:
            on = "" if workers is None else f" on {workers} worker{'s' * (workers != 1)}"
            self.write(
                f"census of {self.what}: {self.parts} part{'s' * (self.parts != 1)}, "
                f"{totals.parts} already done, {self.parts - totals.parts} to count{on}"
            )

    def add(self, result: dict) -> None:
        """Tells a part counted."""
        self.parts_done += 1
        self.parts_counted += 1
        self.trees_done += result["trees"]
        self.trees_counted += result["trees"]
        now = time.monotonic()
        last = self.parts_done == self.parts
        if self.stream is None or (not last and now - self.told < self.interval):
            return
        self.told = now
        elapsed = now - self.started
        if self.expected is not None:
            trees = f"{self.trees_done}/{self.expected} trees"
            share_left = (self.expected - self.trees_done) / max(self.trees_counted, 1)
        else:
            trees = f"{self.trees_done} trees"
            share_left = (self.parts - self.parts_done) / self.parts_counted
        left = "done" if last else "about " + _duration(share_left * elapsed) + " left"
        self.write(f"{self.parts_done}/{self.parts} parts, {trees}, {_duration(elapsed)}, {left}")

    def write(self, text: str) -> None:
        assert self.stream is not None
        print(text, file=self.stream, flush=True)


def local_cluster(workers: int) -> Any:
    """A Dask LocalCluster of `workers` processes of one thread each that listens on the loopback
    alone, on ports the system picks: its scheduler, its workers, and the HTTP servers (health,
    metrics) that Dask starts beside each even with no dashboard, on every address and port 8787
    unless told otherwise. No dashboard; Dask's logs kept to errors.

    Its workers start with SIGINT ignored, as this process ignores it while the cluster starts (a
    second or two, in which a Ctrl-C is not seen): Ctrl-C at the terminal reaches every process of
    the census, and would stop each worker with a traceback of its own, while this process stops
    the census and closes the cluster. (A worker started later, in place of one that died, takes
    Ctrl-C as Python does, and is spawned.) Not to be called while this process runs a census
    (nolone.census_part) on another thread: a worker forked meanwhile would find the generator
    taken for good."""
    import dask
    from distributed import LocalCluster
    from distributed.versions import get_versions

    loopback = "127.0.0.1"
    in_main_thread = threading.current_thread() is threading.main_thread()
    if in_main_thread:
        handler = signal.signal(signal.SIGINT, signal.SIG_IGN)
    # The workers are forked from this process rather than spawned: they start with nolone and
    # Dask imported, and close at once. Each worker tells the scheduler the versions of Dask's
    # packages (importing NumPy and pandas to find them), as the client does: asked here first,
    # they are imported once, before the fork. A census of 20 vertices on one worker took 2.5 s
    # so, 3.5 s forked alone, 5 s spawned (docs/performance.md).
    get_versions()
    try:
        with dask.config.set({"distributed.worker.multiprocessing-method": "fork"}):
            return LocalCluster(
                n_workers=workers,
                threads_per_worker=1,
                processes=True,
                host=loopback,
                scheduler_port=0,
                dashboard_address=None,
                scheduler_kwargs={"dashboard_address": f"{loopback}:0"},
                worker_dashboard_address=f"{loopback}:0",
                silence_logs=logging.ERROR,
            )
    finally:
        if in_main_thread:
            signal.signal(signal.SIGINT, handler)


def _count_on(client: Any, missing: list, progress: _Progress, totals: _Totals) -> None:
    """Counts the parts `missing` on the client's workers, a bounded number of them handed to the
    scheduler at a time, each result added to the totals as it comes and then dropped."""
    from distributed import as_completed

    workers = max(1, sum(client.nthreads().values()))
    waiting = iter(missing)
    submitted = []

    def submit(part: _Part) -> Any:
        key = f"{part.name}-{part.run}"
        submitted.append(client.submit(_count_part, part, key=key, pure=False))
        return submitted[-1]

    done = as_completed([submit(part) for part in itertools.islice(waiting, 4 * workers + 4)])
    try:
        for future in done:
            try:
                result = future.result()
            except ModuleNotFoundError as error:
                part = missing[0]
                if part.keep is None:
                    raise
                raise ModuleNotFoundError(
                    f"{error} on a worker: the predicate {part.keep_name} must be importable on every worker "
                    "(its module on their PYTHONPATH, or installed there)",
                    name=error.name,
                ) from None
            future.release()
            totals.add(result)
            progress.add(result)
            following = next(waiting, None)
            if following is not None:
                done.add(submit(following))
    finally:
        client.cancel([future for future in submitted if not future.done()])


def census(
    n: int,
    parts: Optional[int] = None,
    *,
    max_degree: Optional[int] = None,
    min_diameter: Optional[int] = None,
    max_diameter: Optional[int] = None,
    client: Any = None,
    workers: Optional[int] = None,
    out: Optional[str | os.PathLike] = None,
    modulus: Optional[int] = None,
    listed: int = DEFAULT_LISTED,
    keep: Optional[Keep] = None,
    keep_all: bool = False,
    progress: Optional[TextIO] = None,
) -> Census:
    """The census of the trees on n vertices (1 <= n <= 64): their number and, for each k, the
    sum of their counts, exact unless a modulus is given; the trees whose counts from k = 2 on are
    not unimodal, and not log-concave; the modes; and the first `listed` trees of each kind.

    parts:     the parts the generator's trees come in, one task each; by default about 2**21
               trees a part (default_parts).
    max_degree, min_diameter, max_diameter: only the trees of at most this degree, of a diameter
               within these bounds (the generator's classes; None: no bound).
    client:    a distributed.Client, or a scheduler's address, whose workers count; by default a
               LocalCluster on this machine's loopback of `workers` processes of one thread each
               (by default one a processor), started only when some part is to be counted.
    out:       a directory for the parts' files: the parts already there are read, not counted.
    modulus:   the sums printed modulo this number, 2..2**31-1; the parts' own are exact.
    keep:      a predicate keep(parents, counts) told every tree, in Python on the workers (the
               slow path); `kept` and `kept_trees` tell what it kept. Its module must be
               importable on every worker.
    keep_all:  write every tree of each kind (and every tree `keep` kept), gzip-compressed,
               beside its part's file in `out`.
    progress:  a stream, such as sys.stderr, for lines of progress, a few a second at most.

    Raises ValueError for arguments out of range or a part in `out` that kept the trees of
    another predicate, RuntimeError when the trees counted are not as many as there are, and
    what a part raised on its worker. Warns (CensusWarning) of each damaged part file, which is
    counted again.
    """

    def check_int(value: Any, name: str, low: int, high: int, none: bool = False) -> None:
        if none and value is None:
            return
        if isinstance(value, bool) or not isinstance(value, int) or not low <= value <= high:
            raise ValueError(f"{name} must be {'None or ' if none else ''}an int in {low}..{high}, not {value!r}")

    check_int(n, "n", 1, MAX_VERTICES)
    if parts is None:
        parts = default_parts(n)
    check_int(parts, "parts", 1, MAX_PARTS)
    check_int(max_degree, "max_degree", 0, 2**31 - 1, none=True)
    check_int(min_diameter, "min_diameter", 0, 2**31 - 1, none=True)
    check_int(max_diameter, "max_diameter", 0, 2**31 - 1, none=True)
    check_int(modulus, "modulus", 2, 2**31 - 1, none=True)
    check_int(listed, "listed", 0, 2**31 - 1)
    if keep is not None and not callable(keep):
        raise TypeError(f"keep must be callable or None, not {type(keep).__name__}")
    if keep_all and out is None:
        raise ValueError("keep_all writes the trees into `out`: give a directory")
    if client is not None and workers is not None:
        raise ValueError("workers starts a cluster of its own: not with a client")
    check_int(workers, "workers", 1, 1 << 16, none=True)

    started = time.monotonic()
    out = None if out is None else os.path.abspath(out)
    run = uuid.uuid4().hex[:12]
    every_part = [
        _Part(n, parts, part, max_degree, min_diameter, max_diameter, listed, keep, _keep_name(keep), keep_all, out, run)
        for part in range(parts)
    ]
    totals = _Totals(n, listed)
    missing = []
    if out is not None:
        os.makedirs(out, exist_ok=True)
    for part in every_part:
        result = _read_part(part) if out is not None else None
        if result is None:
            missing.append(part)
        else:
            totals.add(result)
    classes = max_degree is not None or min_diameter is not None or max_diameter is not None
    expected = None if classes else trees_on(n)
    what = f"the {expected} trees on {n} vertices" if expected is not None else f"the trees on {n} vertices"
    if max_degree is not None:
        what += f" of degree at most {max_degree}"
    if classes and (min_diameter is not None or max_diameter is not None):
        what += f" of diameter {'' if min_diameter is None else min_diameter}..{'' if max_diameter is None else max_diameter}"
    report = _Progress(progress, what, parts, expected)

    try:
        if not missing:
            report.start(totals, None)
        elif client is None or isinstance(client, str):
            try:
                from distributed import Client
            except ImportError as error:
                raise ImportError(f"{error}: the census runs on Dask's distributed scheduler (Debian's python3-distributed)") from None

            if client is None:
                workers = workers or len(os.sched_getaffinity(0))
                with local_cluster(workers) as cluster, Client(cluster) as own:
                    report.start(totals, workers)
                    _count_on(own, missing, report, totals)
            else:
                with Client(client) as own:
                    report.start(totals, sum(own.nthreads().values()))
                    _count_on(own, missing, report, totals)
        else:
            report.start(totals, sum(client.nthreads().values()))
            _count_on(client, missing, report, totals)
    finally:
        if out is not None:
            # What this run's workers that died while writing left; other runs' are theirs.
            for name in os.listdir(out):
                if name.startswith(".census-") and name.endswith(".tmp") and f".{run}-" in name:
                    try:
                        os.remove(os.path.join(out, name))
                    except FileNotFoundError:
                        pass

    if expected is not None and totals.trees != expected:
        raise RuntimeError(f"counted {totals.trees} trees on {n} vertices, but there are {expected}")
    sums = totals.sums if modulus is None else [total % modulus for total in totals.sums]
    return Census(
        n,
        parts,
        max_degree,
        min_diameter,
        max_diameter,
        modulus,
        totals.trees,
        sums,
        totals.not_unimodal,
        totals.not_log_concave,
        totals.modes,
        totals.listed_trees("not_unimodal_trees"),
        totals.listed_trees("not_log_concave_trees"),
        totals.kept if keep is not None else None,
        [(tree, counts) for tree, counts in totals.listed_trees("kept_trees")],
        len(missing),
        time.monotonic() - started,
    )


def _keep(text: str) -> int | Keep:
    """--keep's argument: a number of trees to list, as --listed takes it, or the predicate
    MODULE:NAME, imported."""
    if text.isdigit():
        return _in_range(0, 2**31 - 1, "K")(text)
    return _predicate(text)


def _predicate(name: str) -> Keep:
    """The predicate MODULE:NAME, imported."""
    module, _, attribute = name.partition(":")
    if not module or not attribute:
        raise argparse.ArgumentTypeError(f"{name!r} is not MODULE:FUNCTION")
    try:
        found: Any = importlib.import_module(module)
        for step in attribute.split("."):
            found = getattr(found, step)
    except (ImportError, AttributeError) as error:
        raise argparse.ArgumentTypeError(f"{name}: {error}") from None
    if not callable(found):
        raise argparse.ArgumentTypeError(f"{name} is not callable")
    return found


def _in_range(low: int, high: int, what: str) -> Callable[[str], int]:
    def parse(text: str) -> int:
        try:
            value = int(text)
        except ValueError:
            raise argparse.ArgumentTypeError(f"{what} must be an integer, not {text!r}") from None
        if not low <= value <= high:
            raise argparse.ArgumentTypeError(f"{what} must be in {low}..{high}, not {value}")
        return value

    return parse


def _diameter(text: str) -> tuple[Optional[int], Optional[int]]:
    """LO:HI, LO: or :HI, as `nolone --census` takes it."""
    low, colon, high = text.partition(":")
    try:
        bounds = tuple(None if bound == "" else int(bound) for bound in (low, high))
        if not colon or any(bound is not None and not 0 <= bound <= 2**31 - 1 for bound in bounds):
            raise ValueError
    except ValueError:
        raise argparse.ArgumentTypeError(f"{text!r} is not LO:HI, LO: or :HI, each in 0..{2**31 - 1}") from None
    return bounds  # type: ignore[return-value]


def _show_warning(message: Any, category: Any, filename: str, lineno: int, file: Any = None, line: Any = None) -> None:
    print(f"nolone: warning: {message}", file=sys.stderr, flush=True)


def main(arguments: Optional[Sequence[str]] = None) -> int:
    parser = argparse.ArgumentParser(
        prog="python3 -m nolone.census",
        description="Counts every tree on N vertices, as nauty's tree generator makes them, with nolone's census "
        "on Dask's distributed scheduler, part by part, and writes what `nolone --census=N` writes: the lines "
        "`trees T`, `sums s_0 ... s_N` (exact unless --modulus), `not-unimodal U`, `not-log-concave L`, "
        "`modes m_0 ... m_N` and the trees listed, `tree KIND P_1 ... P_N`, on standard output; progress on "
        "standard error. Each part's result goes to a file in DIR once whole, and a census run again counts "
        "only the parts not there.",
    )
    parser.add_argument("n", metavar="N", type=_in_range(1, MAX_VERTICES, "N"), help=f"vertices, 1..{MAX_VERTICES}")
    parser.add_argument("--degree", metavar="D", type=_in_range(0, 2**31 - 1, "D"), help="only the trees of degree at most D")
    parser.add_argument(
        "--diameter", metavar="LO:HI", type=_diameter, help="only the trees of diameter LO..HI; LO: or :HI bounds one side"
    )
    parser.add_argument(
        "--parts", metavar="P", type=_in_range(1, MAX_PARTS, "P"),
        help=f"parts of the generator's trees, one task each (default: about {TREES_PER_PART} trees a part)",
    )
    where = parser.add_mutually_exclusive_group()
    where.add_argument("--scheduler", metavar="ADDRESS", help="a running Dask scheduler, such as tcp://host:8786")
    where.add_argument(
        "--workers", metavar="W", type=_in_range(1, 1 << 16, "W"),
        help="worker processes of a local cluster on the loopback, one thread each (default: one a processor)",
    )
    parser.add_argument("--out", metavar="DIR", help="the directory for the parts' files (default: census-N, with the classes)")
    how = parser.add_mutually_exclusive_group()
    how.add_argument("--modulus", metavar="M", type=_in_range(2, 2**31 - 1, "M"), help="sums modulo M (default: exact)")
    how.add_argument("--exact", action="store_const", dest="modulus", const=None, help="exact sums (the default)")
    parser.add_argument(
        "--listed", metavar="K", type=_in_range(0, 2**31 - 1, "K"), default=DEFAULT_LISTED,
        help=f"list the first K trees of each kind, in part order (default {DEFAULT_LISTED})",
    )
    parser.add_argument(
        "--keep-all", action="store_true",
        help="write every tree of each kind, gzip-compressed, a line each 'KIND P_1 .. P_N', a file a part in DIR",
    )
    parser.add_argument(
        "--keep", metavar="MODULE:FUNCTION", type=_keep,
        help="also tell FUNCTION(parents, counts) every tree, in Python on the workers (slow: about 1 us a tree "
        "more), and write `kept K` and the first trees it kept as `tree kept P_1 ... P_N`; MODULE must be "
        "importable on every worker. `--keep K`, a number, is --listed K",
    )
    parser.add_argument("--quiet", action="store_true", help="no progress on standard error")
    options = parser.parse_args(arguments)
    if isinstance(options.keep, int):
        options.listed, options.keep = options.keep, None
    min_diameter, max_diameter = options.diameter if options.diameter is not None else (None, None)
    out = options.out
    if out is None:
        out = _census_name(options.n, options.degree, min_diameter, max_diameter)
    warnings.showwarning = _show_warning
    try:
        summary = census(
            options.n,
            options.parts,
            max_degree=options.degree,
            min_diameter=min_diameter,
            max_diameter=max_diameter,
            client=options.scheduler,
            workers=options.workers,
            out=out,
            modulus=options.modulus,
            listed=options.listed,
            keep=options.keep,
            keep_all=options.keep_all,
            progress=None if options.quiet else sys.stderr,
        )
    except KeyboardInterrupt:
        print("nolone: census stopped: the parts written stay, and a census run again counts the others", file=sys.stderr)
        return 130
    except Exception as error:  # as raised here, or by a part on its worker
        print(f"nolone: census of {options.n} vertices: {error}", file=sys.stderr)
        return 1
    print("\n".join(summary.lines()))
    if not options.quiet:
        print(f"{summary.parts} parts, {summary.counted} counted, {summary.seconds:.2f} s", file=sys.stderr)
    return 0


if __name__ == "__main__":
    # Run as nolone.census, not as __main__, so that the workers find what they are sent by name.
    from nolone.census import main as census_main

    sys.exit(census_main())
