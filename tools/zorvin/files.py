"""Files written whole, and the files that programs wrote.

A file written through :class:`atomic` appears under its name only once it
is complete: it is written under the name plus ``.tmp`` and renamed into
place when the ``with`` block ends normally; when the block raises, the
temporary file is removed and an older file of the name stays as it was.
So a reader, or a tool that stops half-way, never sees half of a file.
"""

import os
import sys

from . import results


class atomic:
    """``with atomic(path) as f:`` writes text (UTF-8, line ends as given);
    ``atomic(path, binary=True)`` writes bytes."""

    def __init__(self, path, binary=False):
        self.path, self.binary = path, binary
        self.tmp = path + ".tmp"

    def __enter__(self):
        if self.binary:
            self.file = open(self.tmp, "wb")
        else:
            self.file = open(self.tmp, "w", encoding="utf-8", newline="")
        return self.file

    def __exit__(self, exc_type, *rest):
        self.file.close()
        if exc_type is None:
            os.replace(self.tmp, self.path)
        else:
            os.remove(self.tmp)


def write_text(path, text):
    """Write a whole text file at once, as :class:`atomic` does."""
    with atomic(path) as f:
        f.write(text)


def read_text(path, last_bytes=None):
    """The text of a file a program wrote, bytes that are not UTF-8
    replaced; with ``last_bytes``, only that much of its end, so that a
    huge log costs no more than its tail."""
    with open(path, "rb") as f:
        if last_bytes is not None:
            f.seek(max(0, os.fstat(f.fileno()).st_size - last_bytes))
        return f.read().decode("utf-8", "replace")


def read_result(reader, path, tool, error, **options):
    """reader(path, **options) for a tool that shows what is whole: what a
    cut-off write damaged in the file is reported on standard error as the
    tool's warning; a file that cannot be read raises error(message)."""
    try:
        loaded, damaged = results.read_noting_damage(reader, path, **options)
    except OSError as e:
        raise error(f"cannot read {path}: {e.strerror}") from None
    for warning in damaged:
        print(f"{tool}: warning: {warning}", file=sys.stderr)
    return loaded
