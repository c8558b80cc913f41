"""Scalar files (``*.sca``): one block per run, a run line
``run 3 "ZorvinNet"`` followed by its scalar lines; runs append their
blocks, so one file may hold many runs.  Read by :func:`read_scalars`."""

from __future__ import annotations

import dataclasses
import os
import re

from .common import (
    OBSERVER, ResultFormatError, SCALAR_NAMES, _RUN_LINE, _SCALAR_LINE, _integer, _number,
    _split, _starts_program_line, _starts_run_line, _warn, scalar_column)


@dataclasses.dataclass(frozen=True)
class Scalar:
    """One recorded scalar.  ``text`` is the value exactly as written, so a
    scalar can be copied on without reformatting its number."""
    module: str
    name: str
    value: float
    text: str


@dataclasses.dataclass
class ScalarRun:
    """The block of one run in a scalar file: its run line and its scalars
    in recording order.  ``partial`` marks a block that a cut write left
    incomplete (only returned on request, see :func:`read_scalars`)."""
    run: int
    network: str
    scalars: list[Scalar]
    line_number: int = 0
    partial: bool = False

    def get(self, name: str, module: str = OBSERVER) -> Scalar | None:
        """The first scalar of that module and name, or None.  The name
        may be given as the file writes it (``"collisions: "``) or as the
        tables name the quantity (``"collisions"``)."""
        mine = [s for s in self.scalars if s.module == module]
        for s in mine:
            if s.name == name:
                return s
        for s in mine:
            if scalar_column(s.name) == name:
                return s
        return None

    def value(self, name: str, module: str = OBSERVER) -> float:
        """The value of a scalar; KeyError when the run did not record it."""
        s = self.get(name, module)
        if s is None:
            raise KeyError(f"run {self.run} has no scalar {module} {name!r}")
        return s.value

    def has_model_scalars(self) -> bool:
        """True when the block holds all six scalars of the model, i.e. the
        run got as far as its end-of-run summary."""
        return all(self.get(n) is not None for n in SCALAR_NAMES)


class _ScalarBlocks:
    """The blocks of a scalar file as they are read, and where writes were
    cut off inside them."""

    def __init__(self, source: str) -> None:
        self.source = source
        self.blocks: list[ScalarRun] = []
        self.cut_in: dict[int, int] = {}  # index of a block -> number of the line cut off in it
        self.reports: list[tuple[int, str]] = []  # (line number, reason)

    def run_line(self, m: re.Match[str], number: int, line: str) -> None:
        run = _integer(m.group(1), self.source, number, line)
        self.blocks.append(ScalarRun(run, m.group(2), [], number))

    def scalar_line(self, m: re.Match[str], number: int, line: str) -> None:
        if not self.blocks:
            raise ResultFormatError(self.source, number, "scalar before any run line", line)
        value = _number(m.group(3), self.source, number, line)
        self.blocks[-1].scalars.append(Scalar(m.group(1), m.group(2), value, m.group(3)))

    def cut_line(self, number: int, text: str) -> None:
        """A line a write cut short: the start of a run line loses that run;
        the start of any other line leaves its block partial."""
        if _starts_run_line(text):
            self.reports.append((number, "a run line is cut off; that run's scalars are lost"))
        elif not self.blocks:
            self.reports.append((number, "a cut-off line is left out"))
        else:
            self.cut_in.setdefault(len(self.blocks) - 1, number)

    def sorted_out(self, keep_partial: bool) -> list[ScalarRun]:
        """The whole blocks, and the partial ones when asked for, marked and
        reported."""
        kept = []
        for i, b in enumerate(self.blocks):
            if i in self.cut_in:
                reason = f"line {self.cut_in[i]} is cut off"
            elif not b.has_model_scalars():
                have = sum(b.get(n) is not None for n in SCALAR_NAMES)
                reason = f"it has {have} of the model's {len(SCALAR_NAMES)} scalars"
            else:
                kept.append(b)
                continue
            b.partial = True
            if keep_partial:
                kept.append(b)
            self.reports.append((b.line_number, f"run {b.run} is partial: {reason}"
                                 + ("" if keep_partial else "; left out")))
        return kept


def _parse_scalars(data: str | bytes, source: str,
                   partial: bool) -> tuple[list[ScalarRun], list[tuple[int, str]]]:
    lines, cut = _split(data, source)
    read = _ScalarBlocks(source)
    for number, line in enumerate(lines, start=1):
        if not line.strip():
            continue
        m = _RUN_LINE.match(line)
        if m:
            read.run_line(m, number, line)
            continue
        m = _SCALAR_LINE.match(line)
        if m:
            read.scalar_line(m, number, line)
            continue
        # A cut line that the next run's line was appended to.  A whole
        # scalar line ends in a value without blanks or quotes, and the
        # network name holds no quote, so a match can only start at the
        # appended run line.
        m = _RUN_LINE.search(line)
        if not (m and _starts_program_line(line[:m.start()])):
            raise ResultFormatError(source, number, "not a run or scalar line", line)
        read.cut_line(number, line[:m.start()])
        read.run_line(m, number, line)
    if cut:
        read.cut_line(*cut)
    return read.sorted_out(partial), read.reports


def parse_scalars(data: str | bytes, source: str = "<text>", partial: bool = False) -> list[ScalarRun]:
    """Parse the contents of a scalar file, as text or as the bytes read
    from it; see :func:`read_scalars`."""
    blocks, reports = _parse_scalars(data, source, partial)
    _warn(source, reports)
    return blocks


def read_scalars(path: str | os.PathLike[str], partial: bool = False) -> list[ScalarRun]:
    """The whole run blocks of a scalar file, as :class:`ScalarRun` records
    in file order.  An empty file gives an empty list.  Every partial block
    and every cut-off run line is reported by a
    :class:`PartialResultWarning`; with ``partial=True`` the partial blocks
    are returned as well, in their place, marked ``partial``."""
    with open(path, "rb") as f:
        blocks, reports = _parse_scalars(f.read(), str(path), partial)
    _warn(str(path), reports)
    return blocks
