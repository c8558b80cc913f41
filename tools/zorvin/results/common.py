"""What the loaders of every file kind share: the model's result names, the
errors and warnings they raise, and the reading of numbers and lines."""

from __future__ import annotations

import math
import re
import warnings
from typing import Any, Callable, Iterable, TypeVar

T = TypeVar("T")


#: Module path under which the model records all its results.
OBSERVER = "ZorvinNet.observer"

#: The six scalars the model records at the end of every run, in recording
#: order.  Five of the names end in a colon and a blank: that is how the
#: model writes them, and lookups must use them as they stand.
SCALAR_NAMES = (
    "duration (s)",
    "total transmitted messages: ",
    "total tournaments: ",
    "error tournaments: ",
    "prioritization errors: ",
    "collisions: ",
)

#: The three per-tournament vectors the model records, in naming order.
VECTOR_NAMES = ("prioritization errors", "collisions", "Message transmissions")


def scalar_column(name: str) -> str:
    """The study-table column of a scalar: its name without the trailing
    colon and blanks, e.g. ``"collisions: "`` -> ``"collisions"``."""
    return name.rstrip(" ").rstrip(":").rstrip(" ")


#: Column names of the six scalars in ``study.csv``, in SCALAR_NAMES order.
STUDY_SCALAR_COLUMNS = tuple(scalar_column(n) for n in SCALAR_NAMES)


# The most of the line that the message of a format error quotes: a run
# record is one line of kilobytes, which would bury the reason.
QUOTED_LINE = 100


class ResultFormatError(ValueError):
    """A line of a result file that is not in the program's format;
    ``line`` holds it whole, the message its start."""

    def __init__(self, source: str, line_number: int, reason: str, line: str) -> None:
        self.source = source
        self.line_number = line_number
        self.reason = reason
        self.line = line
        quoted = repr(line) if len(line) <= QUOTED_LINE else \
            f"{line[:QUOTED_LINE]!r}... ({len(line)} characters)"
        super().__init__(f"{source}:{line_number}: {reason}: {quoted}")


class PartialResultWarning(UserWarning):
    """Part of a result file was cut off while being written and is left
    out; what is whole was loaded.  ``line_number`` is where the damaged
    part starts: the cut line in a vector file, the run line of the damaged
    block in a scalar file."""

    def __init__(self, source: str, line_number: int, reason: str) -> None:
        self.source = source
        self.line_number = line_number
        self.reason = reason
        super().__init__(f"{source}:{line_number}: {reason}")


# ------------------------------------------------- lines of both file kinds

_RUN_LINE = re.compile(r'run (-?[0-9]+) "([^"]*)"\Z')
# The separator after a closing quote is a blank and a tab; the value is a
# %g text without blanks.
_SCALAR_LINE = re.compile(r'scalar "(.*?)" \t"(.*)" \t(\S+)\Z')
_VECTOR_LINE = re.compile(r'vector (-?[0-9]+)  "(.*?)"  "(.*)"  ([0-9]+)\Z')
_INTEGER = re.compile(r"-?[0-9]+\Z")
# A number is what %g writes: a finite value in these characters, or one of
# glibc's texts for the special values.  float() alone would also take
# blanks, underscores, digits of other scripts and "infinity".
_FINITE_CHARS = "0123456789.+-eE"
_SPECIAL = frozenset(("inf", "-inf", "+inf", "nan", "-nan", "+nan"))
# The program's integers are at most 64 bits wide.
_INTEGER_DIGITS = 19


def _error_at(data: Any, index: int, source: str, reason: str) -> ResultFormatError:
    """The format error of the line that holds data[index] (text or bytes)."""
    newline = b"\n" if isinstance(data, bytes) else "\n"
    start = data.rfind(newline, 0, index) + 1
    stop = data.find(newline, index)
    line = data[start:stop if stop >= 0 else len(data)]
    if isinstance(line, bytes):
        line = line.decode("utf-8", "backslashreplace")
    return ResultFormatError(source, data.count(newline, 0, index) + 1, reason,
                             line.removesuffix("\r"))


def _split(data: Any, source: str, errors: str = "strict") -> tuple[list[str], tuple[int, str] | None]:
    """(lines, cut): the texts of the lines of a file's contents (text, or
    the bytes read from it) that end in a line end, a carriage return
    before it dropped, and (number, text) of a last line without line end,
    or None.  The cut
    line is kept apart before decoding: a cut may split a character.
    Bytes that are not UTF-8 are refused, or decoded by the codec error
    handler `errors` when it is not "strict"."""
    newline = b"\n" if isinstance(data, bytes) else "\n"
    end = data.rfind(newline) + 1
    body, rest = data[:end], data[end:]
    if isinstance(data, bytes):
        try:
            body = body.decode("utf-8", errors)
        except UnicodeDecodeError as e:
            raise _error_at(body, e.start, source, "not UTF-8") from None
        rest = rest.decode("utf-8", "backslashreplace")
    nul = body.find("\0")
    if nul >= 0:
        raise _error_at(body, nul, source, "holds a NUL byte")
    lines = body.split("\n")
    lines.pop()  # the empty text after the last line end
    if "\r" in body:
        lines = [t.removesuffix("\r") for t in lines]
    cut = (len(lines) + 1, rest) if rest.strip() else None
    return lines, cut


def _integer(text: str, source: str, number: int, line: str) -> int:
    if not _INTEGER.match(text):
        raise ResultFormatError(source, number, "not an integer", line)
    if len(text.lstrip("-")) > _INTEGER_DIGITS:
        raise ResultFormatError(source, number, "number out of range", line)
    return int(text)


def _number(text: str, source: str, number: int, line: str) -> float:
    try:
        value = float(text)
    except ValueError:
        raise ResultFormatError(source, number, "not a number", line) from None
    if text.strip(_FINITE_CHARS):
        if text not in _SPECIAL:
            raise ResultFormatError(source, number, "not a number", line)
    elif math.isinf(value):
        raise ResultFormatError(source, number, "number out of range", line)
    return value


def _warn(source: str, reports: Iterable[tuple[int, str]]) -> None:
    # Attributed to the caller of the public function that loaded the file.
    for number, reason in sorted(reports):
        warnings.warn(PartialResultWarning(source, number, reason), stacklevel=3)


def read_noting_damage(read: Callable[..., T], path: Any, **options: Any) -> tuple[T, list[Warning | str]]:
    """(read(path, **options), the messages of the warnings it raised, a
    PartialResultWarning for each damaged part among them): for a caller
    that accounts for a cut-off write itself rather than leaving it to the
    warning filters."""
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always", PartialResultWarning)
        result = read(path, **options)
    return result, [w.message for w in caught]


def _starts_run_line(text: str) -> bool:
    return "run ".startswith(text[:4])


def _starts_program_line(text: str) -> bool:
    return _starts_run_line(text) or 'scalar "'.startswith(text[:8])
