"""The census of the trees on n vertices: every tree that nauty's generator makes (nauty-gentreeg,
Debian's package nauty) counted with nolone on Dask's distributed scheduler, and for each k the
sum over the trees of their counts.

    python3 -m nolone.census N [--parts P] [--scheduler ADDRESS | --workers W] [--out DIR]
                               [--modulus M | --exact] [--keep MODULE:FUNCTION] [--keep-all]

The trees come in P parts, the generator's classes (`nauty-gentreeg -q N res/P` for res = 0..P-1),
each part one task: on its worker the generator writes the part's trees as sparse6 lines, and
nolone.counts_many counts them in one batch. A part's result is its number of trees, for each k
the sum of its trees' counts (exact ints, or modulo M), and the trees that a predicate `keep`
kept, with their counts. Each part's result is written to DIR as a JSON file, first under a
temporary name and then renamed, so that a file in DIR is always a whole part: a census run again
reads the parts already there and counts only the others, and a part whose worker died is counted
again on another worker (Dask's scheduler hands it on), its file written once. With --keep-all a
part also writes every tree's line and counts, gzip-compressed, beside its file.

Without --scheduler the census starts a LocalCluster of W worker processes of one thread each on
this machine; with it, it runs on that scheduler's workers, each of which needs nolone, the
generator and DIR at the same path. The trees counted are checked against the generator's own
count (`nauty-gentreeg -u N`), and the summary goes to standard output, progress to standard
error. From Python:

    >>> from nolone.census import census
    >>> census(12, parts=4, workers=2, modulus=None).sums  # doctest: +SKIP
    [551, 0, 6061, 9202, 27120, 45792, 66374, 73849, 62938, 39373, 17015, 4515, 551]
"""
from __future__ import annotations

import argparse
import dataclasses
import gc
import gzip
import importlib
import inspect
import itertools
import json
import math
import os
import re
import signal
import subprocess
import sys
import threading
import time
import uuid
from typing import Any, Callable, Optional, Sequence, TextIO

import nolone

GENERATOR = "nauty-gentreeg"
MAX_VERTICES = 128  # the most the generator takes
MAX_PARTS = 2**31 - 1  # the generator's classes are counted in a C int
DEFAULT_MODULUS = 1000000007
TREES_PER_PART = 25_000  # by default, parts of about this many trees: a fraction of a second each

Keep = Callable[[str, list[int]], object]
"""A predicate on a tree: keep(line, counts), line its sparse6 line (str, without the end of
line), counts its counts for k = 0..n; the tree is kept when it returns a true value. It is sent
to the workers by pickle: a function of an importable module, or an object of an importable class."""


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
    each, whatever the workers, so that a census run again with other workers finds its parts."""
    return max(1, min(-(-trees_on(n) // TREES_PER_PART), 1_000_000))


def not_unimodal(line: str, counts: Sequence[int]) -> bool:
    """A predicate for `keep`: whether the counts from k = 2 on fail to be unimodal (they rise
    again after falling). Meaningful on exact counts (modulus=None).

    >>> not_unimodal(":Cdv", [1, 0, 3, 2, 1]), not_unimodal("", [1, 0, 3, 1, 2])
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
    modulus: Optional[int]  # None: exact sums
    trees: int  # the trees counted, as many as the generator makes
    sums: list[int]  # sums[k]: the sum over the trees of their counts for k, modulo `modulus`
    kept: list[tuple[str, list[int]]]  # each tree that `keep` kept, part by part in the generator's order
    counted: int  # the parts counted by this run; the others were read from `out`
    seconds: float  # this run's wall time

    def lines(self) -> list[str]:
        """The summary as the command writes it, a line each: `trees T`, `sums s_0 ... s_n`, and
        each kept tree as `tree LINE c_0 ... c_n`."""
        return [
            f"n {self.n}",
            f"parts {self.parts}",
            f"counted {self.counted}",
            f"modulus {'exact' if self.modulus is None else self.modulus}",
            f"trees {self.trees}",
            "sums " + " ".join(map(str, self.sums)),
            f"kept {len(self.kept)}",
            *(f"tree {line} " + " ".join(map(str, counts)) for line, counts in self.kept),
            f"seconds {self.seconds:.2f}",
        ]


@dataclasses.dataclass(frozen=True)
class _Part:
    """One part of a census, as sent to a worker."""

    n: int
    parts: int
    part: int
    modulus: Optional[int]
    keep: Optional[Keep]
    keep_name: Optional[str]
    keep_all: bool
    out: Optional[str]
    generator: str

    @property
    def name(self) -> str:
        """The part's file name in `out`, less its extension: census-N-part-R-of-P-MODULUS."""
        digits = len(str(self.parts - 1))
        modulus = "exact" if self.modulus is None else f"mod{self.modulus}"
        return f"census-{self.n}-part-{self.part:0{digits}d}-of-{self.parts}-{modulus}"

    def path(self, extension: str) -> str:
        assert self.out is not None
        return os.path.join(self.out, self.name + extension)


def _write_whole(path: str, write: Callable[[str], None]) -> None:
    """write(temporary) writes the file under a temporary name beside `path`, which it then
    takes at once (os.replace): `path` is never seen half written."""
    directory, name = os.path.split(path)
    temporary = os.path.join(directory, f".{name}.{os.getpid()}-{uuid.uuid4().hex[:12]}.tmp")
    try:
        write(temporary)
        os.replace(temporary, path)
    except BaseException:
        try:
            os.remove(temporary)
        except FileNotFoundError:
            pass
        raise


def _count_part(part: _Part) -> dict:
    """Counts one part on a worker, writes its file when there is an `out`, and returns its result."""
    command = [part.generator, "-q", str(part.n)]
    if part.parts > 1:
        command.append(f"{part.part}/{part.parts}")
    run = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=False)
    if run.returncode != 0:
        raise RuntimeError(f"{' '.join(command)} failed ({run.returncode}): {run.stderr.decode(errors='replace').strip()}")
    lines = run.stdout.splitlines()
    # A part makes a list of ints for each of its trees, none in a cycle: the collector, which
    # would walk the worker's every object again and again meanwhile, is kept out of it.
    collecting = gc.isenabled()
    gc.disable()
    try:
        counts = nolone.counts_many(lines, modulus=part.modulus)
        sums = [sum(column) for column in zip(*counts)] if counts else [0] * (part.n + 1)
        if part.modulus is not None:
            sums = [total % part.modulus for total in sums]
        kept = []
        if part.keep is not None:
            for line, tree_counts in zip(lines, counts):
                text = line.decode("ascii")
                if part.keep(text, tree_counts):
                    kept.append([text, tree_counts])
    finally:
        if collecting:
            gc.enable()
    result = {
        "n": part.n,
        "parts": part.parts,
        "part": part.part,
        "modulus": part.modulus,
        "keep": part.keep_name,
        "trees": len(lines),
        "sums": sums,
        "kept": kept,
        "all": None,
    }
    if part.out is not None:
        if part.keep_all:
            result["all"] = part.name + ".trees.gz"

            def write_all(path: str) -> None:
                with gzip.open(path, "wt", encoding="ascii", compresslevel=6) as file:
                    for line, tree_counts in zip(lines, counts):
                        file.write(line.decode("ascii") + " " + " ".join(map(str, tree_counts)) + "\n")

            _write_whole(part.path(".trees.gz"), write_all)

        def write_result(path: str) -> None:
            with open(path, "w", encoding="ascii") as file:
                json.dump(result, file)

        _write_whole(part.path(".json"), write_result)
    return result


def _read_part(part: _Part) -> Optional[dict]:
    """The part's result as written in `out` by an earlier run, or None when it is to be counted:
    not there, or without the file of all its trees that keep_all wants."""
    try:
        with open(part.path(".json"), encoding="ascii") as file:
            result = json.load(file)
    except FileNotFoundError:
        return None
    expected = {"n": part.n, "parts": part.parts, "part": part.part, "modulus": part.modulus}
    if any(result.get(key) != value for key, value in expected.items()) or len(result.get("sums", ())) != part.n + 1:
        raise ValueError(f"{part.path('.json')} is not the part it is named for")
    if result.get("keep") != part.keep_name:
        raise ValueError(
            f"{part.path('.json')} kept the trees of {result.get('keep')}, not of {part.keep_name}: "
            "count into another directory, or remove it"
        )
    if part.keep_all and (result.get("all") is None or not os.path.exists(os.path.join(part.out, result["all"]))):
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


def _duration(seconds: float) -> str:
    if seconds < 90:
        return f"{seconds:.0f} s"
    if seconds < 90 * 60:
        return f"{seconds / 60:.1f} min"
    return f"{seconds / 3600:.1f} h"


class _Progress:
    """Lines of progress on `stream`, one every `interval` seconds at most, and the last."""

    def __init__(self, stream: Optional[TextIO], n: int, parts: int, interval: float = 0.5):
        self.stream = stream
        self.n = n
        self.parts = parts
        self.expected = trees_on(n)
        self.interval = interval
        self.started = time.monotonic()
        self.told = -math.inf
        self.parts_done = self.trees_done = self.trees_counted = 0

    def start(self, present: dict, workers: Optional[int]) -> None:
        """Tells the parts already done, `present`, and starts the clock."""
        self.parts_done = len(present)
        self.trees_done = sum(result["trees"] for result in present.values())
        self.started = time.monotonic()
        if self.stream is not None:
            on = "" if workers is None else f" on {workers} worker{'s' * (workers != 1)}"
            self.write(
                f"census of the {self.expected} trees on {self.n} vertices: {self.parts} part{'s' * (self.parts != 1)}, "
                f"{len(present)} already done, {self.parts - len(present)} to count{on}"
            )

    def add(self, result: dict) -> None:
        """Tells a part counted."""
        self.parts_done += 1
        self.trees_done += result["trees"]
        self.trees_counted += result["trees"]
        now = time.monotonic()
        last = self.parts_done == self.parts
        if self.stream is None or (not last and now - self.told < self.interval):
            return
        self.told = now
        elapsed = now - self.started
        if last:
            left = "done"
        elif self.trees_counted > 0:
            left = "about " + _duration((self.expected - self.trees_done) * elapsed / self.trees_counted) + " left"
        else:
            left = "time left unknown"
        self.write(
            f"{self.parts_done}/{self.parts} parts, {self.trees_done}/{self.expected} trees, "
            f"{_duration(elapsed)}, {left}"
        )

    def write(self, text: str) -> None:
        assert self.stream is not None
        print(text, file=self.stream, flush=True)


def _generated(process: subprocess.Popen, generator: str, n: int) -> int:
    """The generator's own count of the trees on n vertices, from the line `>Z T trees generated`
    that `-u` writes on standard error."""
    _, errors = process.communicate()
    found = re.search(rb">Z (\d+) trees generated", errors)
    if process.returncode != 0 or found is None:
        raise RuntimeError(f"{generator} -u {n} did not count the trees: {errors.decode(errors='replace').strip()}")
    return int(found.group(1))


def _count_on(client: Any, missing: list, progress: _Progress, results: dict) -> None:
    """Counts the parts `missing` on the client's workers, a bounded number of them handed to the
    scheduler at a time, each result into results[part] as it comes."""
    from distributed import as_completed

    workers = max(1, sum(client.nthreads().values()))
    waiting = iter(missing)
    token = uuid.uuid4().hex[:8]
    submitted = []

    def submit(part: _Part) -> Any:
        key = f"census-{part.n}-part-{part.part}-of-{part.parts}-{token}"
        submitted.append(client.submit(_count_part, part, key=key, pure=False))
        return submitted[-1]

    done = as_completed([submit(part) for part in itertools.islice(waiting, 4 * workers + 4)])
    try:
        for future in done:
            result = future.result()
            future.release()
            results[result["part"]] = result
            progress.add(result)
            following = next(waiting, None)
            if following is not None:
                done.add(submit(following))
    finally:
        client.cancel([future for future in submitted if not future.done()])


def local_cluster(workers: int) -> Any:
    """A Dask LocalCluster of `workers` processes of one thread each that listens on the loopback
    alone, on ports the system picks: its scheduler, its workers, and the HTTP servers (health,
    metrics) that Dask starts beside each even with no dashboard, on every address and port 8787
    unless told otherwise. No dashboard.

    Its workers start with SIGINT ignored, as this process ignores it while the cluster starts (a
    second or two, in which a Ctrl-C is not seen): Ctrl-C at the terminal reaches every process of
    the census, and would stop each worker with a traceback of its own, while this process stops
    the census and closes the cluster. (A worker started later, in place of one that died, takes
    Ctrl-C as Python does.)"""
    from distributed import LocalCluster

    loopback = "127.0.0.1"
    in_main_thread = threading.current_thread() is threading.main_thread()
    if in_main_thread:
        handler = signal.signal(signal.SIGINT, signal.SIG_IGN)
    try:
        return LocalCluster(
            n_workers=workers,
            threads_per_worker=1,
            processes=True,
            host=loopback,
            scheduler_port=0,
            dashboard_address=None,
            scheduler_kwargs={"dashboard_address": f"{loopback}:0"},
            worker_dashboard_address=f"{loopback}:0",
        )
    finally:
        if in_main_thread:
            signal.signal(signal.SIGINT, handler)


def census(
    n: int,
    parts: Optional[int] = None,
    *,
    client: Any = None,
    workers: Optional[int] = None,
    out: Optional[str | os.PathLike] = None,
    modulus: Optional[int] = DEFAULT_MODULUS,
    keep: Optional[Keep] = None,
    keep_all: bool = False,
    progress: Optional[TextIO] = None,
    generator: str = GENERATOR,
) -> Census:
    """The census of the trees on n vertices (1 <= n <= 128): their number and, for each k, the
    sum of their counts, exact for modulus=None, and the trees that keep(line, counts) keeps.

    parts:     the parts the generator's trees come in, one task each; by default about 25 000
               trees a part (default_parts). At n <= 3 one part: the generator writes the path
               on three vertices in every class.
    client:    a distributed.Client, or a scheduler's address, whose workers count; by default a
               LocalCluster of `workers` processes of one thread each (by default one a
               processor), started only when some part is to be counted.
    out:       a directory for the parts' files: the parts already there are read, not counted.
    keep_all:  write each tree's line and counts too, gzip-compressed, beside its part's file.
    progress:  a stream, such as sys.stderr, for lines of progress, a few a second at most.
    generator: nauty's tree generator, run on the workers with res/mod and here with -u.

    Raises ValueError for arguments out of range or a part in `out` that kept the trees of
    another predicate, RuntimeError when the trees counted are not as many as the generator
    makes, and what a part raised on its worker.
    """
    if isinstance(n, bool) or not isinstance(n, int) or not 1 <= n <= MAX_VERTICES:
        raise ValueError(f"n must be an int in 1..{MAX_VERTICES}, not {n!r}")
    if parts is None:
        parts = default_parts(n)
    if isinstance(parts, bool) or not isinstance(parts, int) or not 1 <= parts <= MAX_PARTS:
        raise ValueError(f"parts must be an int in 1..{MAX_PARTS}, not {parts!r}")
    if n <= 3:
        parts = 1
    if modulus is not None and (isinstance(modulus, bool) or not isinstance(modulus, int) or not 2 <= modulus <= 2**31 - 1):
        raise ValueError(f"modulus must be None or an int in 2..2**31-1, not {modulus!r}")
    if keep is not None and not callable(keep):
        raise TypeError(f"keep must be callable or None, not {type(keep).__name__}")
    if keep_all and out is None:
        raise ValueError("keep_all writes the trees into `out`: give a directory")
    if client is not None and workers is not None:
        raise ValueError("workers starts a cluster of its own: not with a client")
    if workers is not None and (isinstance(workers, bool) or not isinstance(workers, int) or workers < 1):
        raise ValueError(f"workers must be a positive int, not {workers!r}")

    started = time.monotonic()
    out = None if out is None else os.path.abspath(out)
    every_part = [
        _Part(n, parts, part, modulus, keep, _keep_name(keep), keep_all, out, generator) for part in range(parts)
    ]
    results: dict = {}
    if out is not None:
        os.makedirs(out, exist_ok=True)
        for part in every_part:
            result = _read_part(part)
            if result is not None:
                results[part.part] = result
    missing = [part for part in every_part if part.part not in results]

    try:
        check = subprocess.Popen([generator, "-u", str(n)], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    except FileNotFoundError as error:
        error.strerror += " (nauty's tree generator: Debian's package nauty)"
        raise
    try:
        report = _Progress(progress, n, parts)
        if not missing:
            report.start(results, None)
        elif client is None or isinstance(client, str):
            try:
                from distributed import Client
            except ImportError as error:
                raise ImportError(f"{error}: the census runs on Dask's distributed scheduler (Debian's python3-distributed)") from None

            if client is None:
                workers = workers or len(os.sched_getaffinity(0))
                with local_cluster(workers) as cluster, Client(cluster) as own:
                    report.start(results, workers)
                    _count_on(own, missing, report, results)
            else:
                with Client(client) as own:
                    report.start(results, sum(own.nthreads().values()))
                    _count_on(own, missing, report, results)
        else:
            report.start(results, sum(client.nthreads().values()))
            _count_on(client, missing, report, results)
        generated = _generated(check, generator, n)
    finally:
        if check.poll() is None:
            check.kill()
            check.wait()

    if out is not None:
        # What workers that died while writing left, now that no part of this census is counted.
        prefix = f".census-{n}-part-"
        suffix = f"-of-{parts}-{'exact' if modulus is None else f'mod{modulus}'}"
        for name in os.listdir(out):
            if name.startswith(prefix) and name.endswith(".tmp") and suffix + "." in name:
                os.remove(os.path.join(out, name))

    trees = sum(result["trees"] for result in results.values())
    if trees != generated:
        raise RuntimeError(f"counted {trees} trees on {n} vertices, but {generator} makes {generated}")
    sums = [sum(column) for column in zip(*(result["sums"] for result in results.values()))]
    if modulus is not None:
        sums = [total % modulus for total in sums]
    kept = [(line, counts) for part in range(parts) for line, counts in results[part]["kept"]]
    return Census(n, parts, modulus, trees, sums, kept, len(missing), time.monotonic() - started)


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


def main(arguments: Optional[Sequence[str]] = None) -> int:
    parser = argparse.ArgumentParser(
        prog="python3 -m nolone.census",
        description="Counts every tree on N vertices, as nauty-gentreeg makes them, with nolone on Dask's "
        "distributed scheduler, and writes the number of trees and for each k the sum of their counts: "
        "the lines `trees T` and `sums s_0 ... s_N` on standard output, progress on standard error. "
        "Each part's result goes to a file in DIR once whole, and a census run again counts only the "
        "parts not there.",
    )
    parser.add_argument("n", metavar="N", type=_in_range(1, MAX_VERTICES, "N"), help=f"vertices, 1..{MAX_VERTICES}")
    parser.add_argument(
        "--parts", metavar="P", type=_in_range(1, MAX_PARTS, "P"),
        help=f"parts of the generator's trees, one task each (default: about {TREES_PER_PART} trees a part)",
    )
    where = parser.add_mutually_exclusive_group()
    where.add_argument("--scheduler", metavar="ADDRESS", help="a running Dask scheduler, such as tcp://host:8786")
    where.add_argument(
        "--workers", metavar="W", type=_in_range(1, 1 << 16, "W"),
        help="worker processes of a local cluster, one thread each (default: one a processor)",
    )
    parser.add_argument("--out", metavar="DIR", help="the directory for the parts' files (default: census-N)")
    how = parser.add_mutually_exclusive_group()
    how.add_argument(
        "--modulus", metavar="M", type=_in_range(2, 2**31 - 1, "M"), default=DEFAULT_MODULUS,
        help=f"sums modulo M (default {DEFAULT_MODULUS})",
    )
    how.add_argument("--exact", action="store_const", dest="modulus", const=None, help="exact sums")
    parser.add_argument(
        "--keep", metavar="MODULE:FUNCTION", type=_predicate,
        help="keep the trees for which FUNCTION(line, counts) is true, listed as `tree LINE COUNTS` "
        "(for instance nolone.census:not_unimodal, with --exact)",
    )
    parser.add_argument("--keep-all", action="store_true", help="write every tree's line and counts, gzip-compressed, in DIR")
    parser.add_argument("--quiet", action="store_true", help="no progress on standard error")
    options = parser.parse_args(arguments)
    try:
        summary = census(
            options.n,
            options.parts,
            client=options.scheduler,
            workers=options.workers,
            out=options.out if options.out is not None else f"census-{options.n}",
            modulus=options.modulus,
            keep=options.keep,
            keep_all=options.keep_all,
            progress=None if options.quiet else sys.stderr,
        )
    except KeyboardInterrupt:
        print("census stopped: the parts already written stay, and a run again counts the others", file=sys.stderr)
        return 130
    except Exception as error:  # as raised here, or by a part on its worker
        print(f"census: {type(error).__name__}: {error}", file=sys.stderr)
        return 1
    print("\n".join(summary.lines()))
    return 0


if __name__ == "__main__":
    # Run as nolone.census, not as __main__, so that the workers find what they are sent by name.
    from nolone.census import main as census_main

    sys.exit(census_main())
