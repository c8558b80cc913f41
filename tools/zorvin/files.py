"""Files written whole, and the files that programs wrote.

A file written through :class:`atomic` appears under its name only once it
is complete: it is written under the name plus ``.tmp`` and renamed into
place when the ``with`` block ends normally; when the block raises, the
temporary file is removed and an older file of the name stays as it was.
So a reader, or a tool that stops half-way, never sees half of a file.
That holds when the write itself fails (a full disk): the error names the
file, and the temporary file is removed.

Text is written as UTF-8, and a character that stands for a byte that is
not UTF-8 (how Python holds such a byte of a command line or a file name)
as that byte: a configuration line names the bytes it was given.
"""

from __future__ import annotations

import contextlib
import errno
import glob
import os
import sys
from types import TracebackType
from typing import IO, Any, Callable, Iterator, TypeVar

from . import results

T = TypeVar("T")


class atomic:
    """``with atomic(path) as f:`` writes text (UTF-8, line ends as given);
    ``atomic(path, binary=True)`` writes bytes."""

    def __init__(self, path: str, binary: bool = False) -> None:
        self.path, self.binary = path, binary
        self.tmp = path + ".tmp"

    def __enter__(self) -> IO[Any]:
        if self.binary:
            self.file: IO[Any] = open(self.tmp, "wb")
        else:
            self.file = open(self.tmp, "w", encoding="utf-8", errors="surrogateescape",
                             newline="")
        return self.file

    def __exit__(self, exc_type: type[BaseException] | None, exc: BaseException | None,
                 tb: TracebackType | None) -> None:
        try:
            with naming(self.path):
                if exc is not None:
                    raise exc
                # Closing writes what is buffered, and may find the disk full.
                self.file.close()
                os.replace(self.tmp, self.path)
        except BaseException:
            try:
                self.file.close()  # the descriptor is closed even when this fails
            except OSError:
                pass
            _remove(self.tmp)
            raise


@contextlib.contextmanager
def naming(path: str) -> Iterator[None]:
    """An OSError raised inside that names no file (a write or a close
    that failed) names `path`, and so does a full disk: a copy names its
    source, but only the file being written can fill a disk."""
    try:
        yield
    except OSError as e:
        if e.filename is None or e.errno in (errno.ENOSPC, errno.EDQUOT):
            e.filename = path
        raise


def _remove(path: str) -> None:
    try:
        os.remove(path)
    except OSError:
        pass  # gone already, or the device fails: nothing more to do


#: The errors of a device (a full disk or quota, an I/O error) that end a
#: study at once rather than count as a missing file.
DEVICE_ERRORS = (errno.ENOSPC, errno.EDQUOT, errno.EIO)


def remove_temporary_files(folder: str) -> None:
    """Remove every temporary file of atomic() in the folder."""
    for path in glob.glob(os.path.join(glob.escape(folder), "*.tmp")):
        _remove(path)


def os_error_text(e: OSError) -> str:
    """One line for an OSError: the file it names, then what went wrong."""
    what = e.strerror or str(e)
    return f"{e.filename}: {what}" if e.filename is not None else what


def write_text(path: str, text: str) -> None:
    """Write a whole text file at once, as :class:`atomic` does."""
    with atomic(path) as f:
        f.write(text)


def read_text(path: str, last_bytes: int | None = None) -> str:
    """The text of a file a program wrote, bytes that are not UTF-8
    replaced; with ``last_bytes``, only that much of its end, so that a
    huge log costs no more than its tail."""
    with open(path, "rb") as f:
        if last_bytes is not None:
            f.seek(max(0, os.fstat(f.fileno()).st_size - last_bytes))
        return f.read().decode("utf-8", "replace")


def read_result(reader: Callable[..., T], path: str, tool: str, error: Callable[[str], Exception],
                **options: Any) -> T:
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
