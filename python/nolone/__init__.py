# The package nolone: the functions of the extension module nolone._nolone, under the package's
# own name, and the census of every tree of a size in nolone.census (`python3 -m nolone.census`).
from . import _nolone
from ._nolone import *  # noqa: F401,F403  (counts, count, counts_many, ...: whatever it defines)

__doc__ = _nolone.__doc__
__version__ = _nolone.__version__
__all__ = sorted(name for name in vars(_nolone) if not name.startswith("_"))

# Each function is known as nolone.NAME: pickle sends it by that name (as Dask does to its
# workers), and help() and doctest find it in this package.
for _name in __all__:
    _function = getattr(_nolone, _name)
    if getattr(_function, "__module__", None) == _nolone.__name__:
        _function.__module__ = __name__
del _name, _function
