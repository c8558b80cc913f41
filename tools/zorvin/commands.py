"""The commands as an installed Python package starts them: the console
scripts that ``pip install`` makes (those that [project.scripts] of
pyproject.toml lists) call these functions, which take the arguments from
``sys.argv`` and exit with the command's exit code.  The launcher of the
source tree and of an install by CMake (tools/launcher.py) calls the same
functions through ``main``: the command zorvin-X is the function X."""

import contextlib
import os
import sys
from typing import Callable, Iterator, NoReturn

from .errors import DescriptionError

PREFIX = "zorvin-"


@contextlib.contextmanager
def _loading() -> Iterator[None]:
    """Loads a command's modules: a damaged package (a description of a
    file format missing or unreadable) is named in one line, whichever way
    the command was started."""
    try:
        yield
    except DescriptionError as e:
        sys.exit(f"{os.path.basename(sys.argv[0])}: zorvinsim's tools cannot be loaded: {e}")


def sweep() -> NoReturn:
    with _loading():
        from . import sweep as command
    # zorvinsim is looked for beside the script first, as for the tools' own
    # scripts, then on the PATH.
    tool_dir = os.path.dirname(os.path.realpath(sys.argv[0]))
    sys.exit(command.main(sys.argv[1:], tool_dir))


def plot() -> NoReturn:
    with _loading():
        from . import plot as command
    sys.exit(command.main(sys.argv[1:]))


def view() -> NoReturn:
    with _loading():
        from . import view as command
    sys.exit(command.main(sys.argv[1:]))


def results() -> NoReturn:
    with _loading():
        from . import results_cli as command
    sys.exit(command.main(sys.argv[1:]))


def function_of(command: str) -> Callable[[], NoReturn]:
    """The function above that starts `command` (zorvin-X: X); a
    LookupError for a name that is not one of the commands."""
    name = command[len(PREFIX):] if command.startswith(PREFIX) else "_"
    function = None if name.startswith("_") else globals().get(name)
    if not callable(function) or getattr(function, "__module__", None) != __name__ \
            or function in (main, function_of):
        raise LookupError(command)
    started: Callable[[], NoReturn] = function
    return started


def main(command: str) -> NoReturn:
    """Start `command`, the name under which the launcher runs."""
    try:
        function = function_of(command)
    except LookupError:
        sys.exit(f"{command}: not a command of zorvinsim; run the launcher as one of the "
                 f"commands {PREFIX}* that it is installed as")
    function()
