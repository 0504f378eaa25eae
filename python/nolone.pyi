# Type stubs of the nolone module, installed beside it: counts of the ways to choose vertices of a
# forest so that every chosen vertex has a chosen neighbour.
from typing import Hashable, Iterable, Protocol, Sequence, Union

__version__: str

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

def counts(
    graph: Graph,
    max_k: int | None = None,
    *,
    modulus: int | None = 1000000007,
    nodes: Iterable[Hashable] | None = None,
    threads: int = 1,
) -> list[int]:
    """The counts for k = 0..min(max_k, n): entry k is the number of ways to choose exactly k
    vertices so that every chosen vertex has a chosen neighbour, modulo `modulus`, or exact for
    modulus=None. max_k=None gives every k. threads: the threads the count runs on, the calling one
    included (0: every processor): an exact count's primes side by side, long products'
    transforms at once; the answers are the same."""

def count(
    graph: Graph,
    k: int,
    *,
    modulus: int | None = 1000000007,
    nodes: Iterable[Hashable] | None = None,
    threads: int = 1,
) -> int:
    """The number of ways to choose exactly k vertices so that every chosen vertex has a chosen
    neighbour, modulo `modulus`, or exact for modulus=None, on `threads` threads."""
