"""Loading zorvinsim result files into plain records.

The name under which analysis scripts import the results loader,
``import zorvin_results as zr``.  It re-exports every public name of the
package module ``zorvin.results`` (its ``__all__``) as the same objects, so
the two names are interchangeable; that module documents the file formats
and what the loaders return.  It needs nothing but the Python standard
library and the ``zorvin`` package folder beside this file.
"""

from zorvin.results import *  # noqa: F401,F403  (the names of __all__)
from zorvin.results import __all__  # noqa: F401
