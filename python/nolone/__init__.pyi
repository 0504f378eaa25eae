# Type stubs of the package nolone, whose functions come from its extension module nolone._nolone:
# counts of the ways to choose vertices of a forest so that every chosen vertex has a chosen
# neighbour; and census_part, one part of the census of every tree of a size, which nolone.census
# runs on Dask's workers and types in its own source.
from typing import Callable, Hashable, Iterable, Literal, Protocol, Sequence, TypedDict, Union, overload

import numpy
import numpy.typing

# What array=True gives: uint32 for counts modulo a number, uint64 for exact counts.
_Counts = numpy.typing.NDArray[numpy.uint32] | numpy.typing.NDArray[numpy.uint64]

__version__: str
__all__: list[str]

class _GraphLike(Protocol):
    """A networkx graph, or anything with iterable `nodes` and `edges`."""

    @property
    def nodes(self) -> Iterable[Hashable]: ...
    @property
    def edges(self) -> Iterable[Sequence[Hashable]]: ...

Graph = Union[_GraphLike, Iterable[Sequence[Hashable]], bytes, str]
"""A networkx graph or an iterable of edge pairs (u, v), with any hashable labels; or one graph6
or sparse6 line (sparse6 starts with ':') as bytes or ASCII str, its >>graph6<< or >>sparse6<<
header and end of line optional, on the vertices 0..n-1, every one counted. A malformed line
raises ValueError naming the byte at fault, counted from 0 ("byte 3: ..."); `nodes` may not be
given with a line (TypeError)."""

@overload
def counts(
    graph: Graph,
    max_k: int | None = None,
    *,
    modulus: int | None = 1000000007,
    nodes: Iterable[Hashable] | None = None,
    threads: int = 1,
    progress: Callable[[float], object] | None = None,
    array: Literal[False] = False,
) -> list[int]:
    """The counts for k = 0..min(max_k, n): entry k is the number of ways to choose exactly k
    vertices so that every chosen vertex has a chosen neighbour, modulo `modulus`, or exact for
    modulus=None. max_k=None gives every k. threads: the threads the count runs on, the calling one
    included (0: every processor): an exact count's primes side by side, long products'
    transforms at once; the answers are the same. progress(done), done from 0 to 1, is called
    a few times a second at most while a large count runs; what it raises stops the count."""

@overload
def counts(
    graph: Graph,
    max_k: int | None = None,
    *,
    modulus: int | None = 1000000007,
    nodes: Iterable[Hashable] | None = None,
    threads: int = 1,
    progress: Callable[[float], object] | None = None,
    array: Literal[True],
) -> _Counts:
    """The counts as a 1-D NumPy array of k = 0..max_k (0..n for max_k=None), zeros past n:
    uint32 modulo a number, uint64 exact (OverflowError for a count of 2**64 or more). NumPy is
    imported only for it (ImportError without it)."""

@overload
def counts(
    graph: Graph,
    max_k: int | None = None,
    *,
    modulus: int | None = 1000000007,
    nodes: Iterable[Hashable] | None = None,
    threads: int = 1,
    progress: Callable[[float], object] | None = None,
    array: bool,
) -> list[int] | _Counts: ...

def count(
    graph: Graph,
    k: int,
    *,
    modulus: int | None = 1000000007,
    nodes: Iterable[Hashable] | None = None,
    threads: int = 1,
    progress: Callable[[float], object] | None = None,
) -> int:
    """The number of ways to choose exactly k vertices so that every chosen vertex has a chosen
    neighbour, modulo `modulus`, or exact for modulus=None, on `threads` threads."""

@overload
def counts_many(
    graphs: Iterable[Graph],
    max_k: int | None = None,
    *,
    modulus: int | None = 1000000007,
    threads: int = 1,
    progress: Callable[[float, int, int], object] | None = None,
    array: Literal[False] = False,
) -> list[list[int]]:
    """counts(graph, max_k, modulus=modulus) for each graph, in one batch counted without the
    GIL over `threads` threads, each graph on one. progress(done, graphs_done, graphs) is called
    a few times a second at most and once at the end; what it raises stops the batch. An error
    names the index of the first graph at fault ("graph 3: ...")."""

@overload
def counts_many(
    graphs: Iterable[Graph],
    max_k: int | None = None,
    *,
    modulus: int | None = 1000000007,
    threads: int = 1,
    progress: Callable[[float, int, int], object] | None = None,
    array: Literal[True],
) -> _Counts:
    """The batch's counts as a 2-D NumPy array, a row for each graph, columns k = 0..max_k
    (0..the largest n for max_k=None), zeros past a graph's n: uint32 modulo a number, uint64
    exact (OverflowError for a count of 2**64 or more). NumPy is imported only for it
    (ImportError without it)."""

@overload
def counts_many(
    graphs: Iterable[Graph],
    max_k: int | None = None,
    *,
    modulus: int | None = 1000000007,
    threads: int = 1,
    progress: Callable[[float, int, int], object] | None = None,
    array: bool,
) -> list[list[int]] | _Counts: ...

class CensusPart(TypedDict):
    n: int
    part: int
    parts: int
    trees: int
    generated: int
    sums: list[int]
    modulus: int | None
    not_unimodal: int
    not_log_concave: int
    modes: list[int]
    not_unimodal_trees: list[list[int]]
    not_log_concave_trees: list[list[int]]

def census_part(
    n: int,
    part: int = 0,
    parts: int = 1,
    *,
    max_degree: int | None = None,
    min_diameter: int | None = None,
    max_diameter: int | None = None,
    keep: int = 3,
    kinds_file: str | None = None,
    modulus: int | None = None,
    each_tree: Callable[[list[int], list[int]], object] | None = None,
    progress: Callable[[int, int], object] | None = None,
) -> CensusPart:
    """Part `part` of `parts` of every tree on n vertices (1..64), as nauty's tree generator
    makes them inside the process, counted one after another without the GIL: trees, generated
    (the generator's own count), sums (exact ints, or modulo `modulus`), the trees not unimodal
    and not log-concave, the modes, and the first `keep` trees of each kind as parent arrays.
    kinds_file: every tree of each kind written there, gzip-compressed. each_tree(parents,
    counts) is told every tree, with the GIL (the slow path); progress(trees_done, trees) a few
    times a second. One census at a time in a process (RuntimeError "another census is running
    in this process"); KeyboardInterrupt when Ctrl-C stops it."""
