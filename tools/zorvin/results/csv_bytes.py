"""Bytes that are not UTF-8 in the CSV tables of a study (``study.csv``,
``runs.csv``): the rule that writes them as UTF-8 text and reads them back.

Python holds a byte that is no part of UTF-8 text (from a command line, a
file name, or a run record's ``\\udcXX`` escape read by ``json``) as the
lone surrogate U+DC00 + byte, and ``str.encode("utf-8", "surrogateescape")``
gives the bytes back.  CSV has no escapes of its own, so a table writes
such a character as the six characters ``\\udcXX`` (XX from 80 to ff, lower
case, the text the run records use); and so that the rule reads back
exactly, a backslash that itself starts ``\\udc5c`` or ``\\udcXX`` in the
text is written ``\\udc5c``.  Every other text, all text of tables written
so far, is written as it stands.  (A surrogate that stands for no byte,
which only a foreign writer's JSON can hold, has no bytes to give back: it
is written as U+FFFD.)"""

from __future__ import annotations

import re
from typing import Iterable

# A backslash of the text that would read as an escape.
_AMBIGUOUS = re.compile(r"\\(?=udc(?:5c|[89a-f][0-9a-f]))")
_SURROGATE = re.compile("[\ud800-\udfff]")
_ESCAPE = re.compile(r"\\udc(5c|[89a-f][0-9a-f])")


def escape(text: str) -> str:
    """The text as a table writes it: UTF-8 text whatever it holds."""
    text = _AMBIGUOUS.sub(r"\\udc5c", text)
    return _SURROGATE.sub(_escape_one, text)


def _escape_one(match: re.Match[str]) -> str:
    code = ord(match.group())
    return f"\\udc{code - 0xdc00:02x}" if 0xdc80 <= code <= 0xdcff else "\ufffd"


def unescape(text: str) -> str:
    """The text that escape() wrote this from."""
    return _ESCAPE.sub(lambda m: "\\" if m.group(1) == "5c" else chr(0xdc00 + int(m.group(1), 16)),
                       text)


def escaped_row(row: Iterable[object]) -> list[object]:
    """A row for a csv.writer, its texts escaped; numbers stay as they are."""
    return [escape(v) if isinstance(v, str) else v for v in row]
