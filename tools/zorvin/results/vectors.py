"""Vector files (``*.vec``): the time series of one run, declaration lines
and data lines.  Read by :func:`read_vectors`."""

from __future__ import annotations

import dataclasses
import os
import re

from .common import ResultFormatError, _INTEGER, _VECTOR_LINE, _integer, _number, _split, _warn


@dataclasses.dataclass
class Vector:
    """One output vector of a run.  ``times`` and ``values`` are parallel
    lists; ``values2`` holds the second values of a two-valued vector and
    is empty otherwise."""
    id: int
    module: str
    name: str
    tuple: int
    times: list[float] = dataclasses.field(default_factory=list)
    values: list[float] = dataclasses.field(default_factory=list)
    values2: list[float] = dataclasses.field(default_factory=list)


def _declaration(m: re.Match[str], source: str, number: int, line: str) -> Vector:
    tuple_size = _integer(m.group(4), source, number, line)
    if tuple_size not in (1, 2):
        raise ResultFormatError(source, number, "tuple must be 1 or 2", line)
    return Vector(_integer(m.group(1), source, number, line), m.group(2), m.group(3),
                  tuple_size)


def _parse_vectors(data: str | bytes, source: str) -> tuple[list[Vector], list[tuple[int, str]]]:
    lines, cut = _split(data, source)
    vectors: list[Vector] = []
    by_id: dict[str, Vector] = {}  # the id as written -> its vector: data lines write it alike
    for number, line in enumerate(lines, start=1):
        if not line.strip():
            continue
        if line.startswith("vector "):
            m = _VECTOR_LINE.match(line)
            if not m:
                raise ResultFormatError(source, number, "malformed vector declaration", line)
            if m.group(1) in by_id:
                raise ResultFormatError(source, number, "vector declared twice", line)
            by_id[m.group(1)] = _declaration(m, source, number, line)
            vectors.append(by_id[m.group(1)])
            continue
        fields = line.split("\t")
        v = by_id.get(fields[0])
        if v is None:
            reason = ("data for an undeclared vector" if _INTEGER.match(fields[0])
                      else "not a vector or data line")
            raise ResultFormatError(source, number, reason, line)
        if len(fields) != 2 + v.tuple:
            raise ResultFormatError(source, number,
                                    f"expected {2 + v.tuple} tab-separated fields", line)
        v.times.append(_number(fields[1], source, number, line))
        v.values.append(_number(fields[2], source, number, line))
        if v.tuple == 2:
            v.values2.append(_number(fields[3], source, number, line))
    reports = [(cut[0], "the last line is cut off; the lines before it are loaded")] if cut else []
    return vectors, reports


def parse_vectors(data: str | bytes, source: str = "<text>") -> list[Vector]:
    """Parse the contents of a vector file, as text or as the bytes read
    from it; see :func:`read_vectors`."""
    vectors, reports = _parse_vectors(data, source)
    _warn(source, reports)
    return vectors


def read_vectors(path: str | os.PathLike[str]) -> list[Vector]:
    """All vectors of a vector file, as :class:`Vector` records in
    declaration order.  Look vectors up by name, not by id: ids count
    registrations over a whole invocation of the program, so they depend on
    which runs came before.  A last line cut off (a run killed while
    writing) is left out and reported by a :class:`PartialResultWarning`."""
    with open(path, "rb") as f:
        vectors, reports = _parse_vectors(f.read(), str(path))
    _warn(str(path), reports)
    return vectors
