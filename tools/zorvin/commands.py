"""The commands as an installed Python package starts them: the console
scripts that ``pip install`` makes (zorvin-sweep, zorvin-plot, zorvin-view,
zorvin-results) call these functions, which take the arguments from
``sys.argv`` and exit with the command's exit code.  The scripts in the
source tree's tools folder call the same ``main`` functions."""

import os
import sys


def sweep():
    from . import sweep as command
    # zorvinsim is looked for beside the script first, as for the tools' own
    # scripts, then on the PATH.
    tool_dir = os.path.dirname(os.path.realpath(sys.argv[0]))
    sys.exit(command.main(sys.argv[1:], tool_dir))


def plot():
    from . import plot as command
    sys.exit(command.main(sys.argv[1:]))


def view():
    from . import view as command
    sys.exit(command.main(sys.argv[1:]))


def results():
    from . import results_cli as command
    sys.exit(command.main(sys.argv[1:]))
