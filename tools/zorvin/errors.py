"""The exit codes of zorvin-sweep and the error that refuses or ends a
study; the modules of a study raise it, the command line reports it.  And
the error of a damaged package, which every command reports in one line."""

from __future__ import annotations

# The exit codes of zorvin-sweep.
EXIT_OK, EXIT_FAILED, EXIT_INTERRUPTED = 0, 1, 2


class StudyError(Exception):
    """The study cannot be set up or followed; the message says why, the
    code is the tool's exit code."""

    def __init__(self, message: str, code: int = EXIT_FAILED) -> None:
        super().__init__(message)
        self.code = code


class DescriptionError(ImportError):
    """A description of a file format (zorvin.formats) that is missing,
    does not read as JSON, or lacks one of its parts: the installed package
    is damaged, and no reader can trust the names it would take from it."""
