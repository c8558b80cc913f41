#!/usr/bin/python3
"""The launcher of every command of the zorvinsim tools.  It runs under the
command's name (zorvin-sweep, zorvin-plot, ...: CMake installs a copy of it
under each name that [project.scripts] of pyproject.toml lists, and the
source tree links each name to it) and starts the function of
zorvin.commands that the name gives, as the console scripts that pip makes
do: `zorvin-plot -h` lists the figures of zorvin-plot."""

import os
import sys

_HERE = os.path.dirname(os.path.realpath(__file__))
# The package beside the script in the source tree; under share/zorvinsim
# after `cmake --install`; on the interpreter's own path from the Debian
# package.
sys.path[:0] = [_HERE, os.path.join(_HERE, os.pardir, "share", "zorvinsim")]
try:
    from zorvin import commands
except ImportError as e:
    # A damaged or missing package: one line, not a traceback.
    sys.exit(f"{os.path.basename(__file__)}: zorvinsim's tools cannot be loaded: {e}")

if __name__ == "__main__":
    commands.main(os.path.basename(__file__))
