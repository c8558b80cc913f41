"""Loading zorvinsim result files into plain records and pandas frames.

The name under which analysis scripts import the results loader,
``import zorvin_results as zr``.  It re-exports every public name of the
package modules ``zorvin.results`` (the loaders) and ``zorvin.tables``
(tidy tables and pandas frames) as the same objects, so the names are
interchangeable; those modules document the file formats and what the
functions return.  It needs nothing but the Python standard library and
the ``zorvin`` package folder beside this file (or installed with it);
only the frame functions need pandas.
"""

from zorvin.results import *  # noqa: F401,F403  (the names of __all__)
from zorvin.tables import *  # noqa: F401,F403
from zorvin import results as _results, tables as _tables

__all__ = [*_results.__all__, *_tables.__all__]
