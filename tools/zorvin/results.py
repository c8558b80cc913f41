"""Loading zorvinsim result files into plain records.

zorvinsim leaves its results in two text files, and this module reads both
into plain Python objects for analysis scripts:

* a scalar file (``*.sca``) holds one block per run: a run line
  ``run 3 "ZorvinNet"`` followed by lines
  ``scalar "ZorvinNet.observer" <blank><tab>"collisions: " <blank><tab>12``.
  Runs append their blocks, so one file may hold many runs, even the same
  run number twice (two invocations).  :func:`read_scalars` returns one
  :class:`ScalarRun` per whole block, in file order.
* a vector file (``*.vec``) holds the time series of one run: declaration
  lines ``vector 2  "ZorvinNet.observer"  "Message transmissions"  1``
  (fields separated by two blanks) and data lines ``2<tab>0.00213<tab>1``
  (id, time in seconds, value; a second value for two-valued vectors).  A
  vector is declared before its first data line.  :func:`read_vectors`
  returns one :class:`Vector` per declaration, in declaration order.

Names are written between double quotes without escaping; values are
printf ``%g`` texts, so ``inf`` and ``nan`` may occur and read as floats.
Any line that is not in this format (undecodable bytes, a NUL byte, a
number out of range included) raises :class:`ResultFormatError`, which
names the file and the line.

A write cut short (a killed run, a full disk) leaves part of a line, so only
a line end ends a line.  What such a cut damaged is left out and reported as
a :class:`PartialResultWarning` naming the file and the line, and everything
whole is loaded: in a vector file the lines before the cut; in a scalar file
every whole run.  A scalar block is whole when its run line and all its
lines up to the next run line are intact and it holds the six scalars of
the model; a block that lacks some (a cut inside it, or an append that
stopped between lines) is partial.  A file written before appends were made
atomic may hold such a block in the middle, the next run's line glued to
the cut line: that run line is recognised, so the runs after the damage
load too.

The study table written by ``zorvin-sweep`` (``study.csv``) is read by
:func:`read_study`.

Analysis scripts import this module by its own top-level name,
``zorvin_results``, which re-exports everything listed in ``__all__``; the
study tools import it as ``zorvin.results``.  Both are the same objects, so
an exception or warning class caught under one name is the one raised under
the other.  A loader of a further file kind goes here, as one section of
its own beside those below, and its public names into ``__all__``.

Example::

    import zorvin_results as zr
    for block in zr.read_scalars("study/study.sca"):
        print(block.run, block.value("collisions: "))
    for v in zr.read_vectors("study/run-1.vec"):
        print(v.name, len(v.times), sum(v.values))

The module needs nothing but the Python standard library, and importing it
imports nothing else of the package.  Once installed it lives in
``share/zorvinsim`` under the installation prefix: put that folder on
``PYTHONPATH`` to import it from your own scripts.
"""

import csv
import dataclasses
import math
import re
import warnings

__all__ = [
    "OBSERVER", "SCALAR_NAMES", "VECTOR_NAMES", "STUDY_SCALAR_COLUMNS",
    "ResultFormatError", "PartialResultWarning", "Scalar", "ScalarRun", "Vector",
    "parse_scalars", "read_scalars", "parse_vectors", "read_vectors",
    "read_study", "scalar_column",
]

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


def scalar_column(name):
    """The study-table column of a scalar: its name without the trailing
    colon and blanks, e.g. ``"collisions: "`` -> ``"collisions"``."""
    return name.rstrip(" ").rstrip(":").rstrip(" ")


#: Column names of the six scalars in ``study.csv``, in SCALAR_NAMES order.
STUDY_SCALAR_COLUMNS = tuple(scalar_column(n) for n in SCALAR_NAMES)


class ResultFormatError(ValueError):
    """A line of a result file that is not in the program's format."""

    def __init__(self, source, line_number, reason, line):
        self.source = source
        self.line_number = line_number
        self.reason = reason
        self.line = line
        super().__init__(f"{source}:{line_number}: {reason}: {line!r}")


class PartialResultWarning(UserWarning):
    """Part of a result file was cut off while being written and is left
    out; what is whole was loaded.  ``line_number`` is where the damaged
    part starts: the cut line in a vector file, the run line of the damaged
    block in a scalar file."""

    def __init__(self, source, line_number, reason):
        self.source = source
        self.line_number = line_number
        self.reason = reason
        super().__init__(f"{source}:{line_number}: {reason}")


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
    scalars: list
    line_number: int = 0
    partial: bool = False

    def get(self, name, module=OBSERVER):
        """The first scalar of that module and name, or None."""
        for s in self.scalars:
            if s.name == name and s.module == module:
                return s
        return None

    def value(self, name, module=OBSERVER):
        """The value of a scalar; KeyError when the run did not record it."""
        s = self.get(name, module)
        if s is None:
            raise KeyError(f"run {self.run} has no scalar {module} {name!r}")
        return s.value

    def has_model_scalars(self):
        """True when the block holds all six scalars of the model, i.e. the
        run got as far as its end-of-run summary."""
        return all(self.get(n) is not None for n in SCALAR_NAMES)


@dataclasses.dataclass
class Vector:
    """One output vector of a run.  ``times`` and ``values`` are parallel
    lists; ``values2`` holds the second values of a two-valued vector and
    is empty otherwise."""
    id: int
    module: str
    name: str
    tuple: int
    times: list = dataclasses.field(default_factory=list)
    values: list = dataclasses.field(default_factory=list)
    values2: list = dataclasses.field(default_factory=list)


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


def _error_at(data, index, source, reason):
    """The format error of the line that holds data[index] (text or bytes)."""
    newline = b"\n" if isinstance(data, bytes) else "\n"
    start = data.rfind(newline, 0, index) + 1
    stop = data.find(newline, index)
    line = data[start:stop if stop >= 0 else len(data)]
    if isinstance(line, bytes):
        line = line.decode("utf-8", "backslashreplace")
    return ResultFormatError(source, data.count(newline, 0, index) + 1, reason,
                             line.removesuffix("\r"))


def _split(data, source):
    """(lines, cut): the texts of the lines of a file's contents (text, or
    the bytes read from it) that end in a line end, a carriage return
    before it dropped, and (number, text) of a last line without line end,
    or None.  The cut
    line is kept apart before decoding: a cut may split a character."""
    newline = b"\n" if isinstance(data, bytes) else "\n"
    end = data.rfind(newline) + 1
    body, rest = data[:end], data[end:]
    if isinstance(data, bytes):
        try:
            body = body.decode("utf-8")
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


def _integer(text, source, number, line):
    if not _INTEGER.match(text):
        raise ResultFormatError(source, number, "not an integer", line)
    if len(text.lstrip("-")) > _INTEGER_DIGITS:
        raise ResultFormatError(source, number, "number out of range", line)
    return int(text)


def _number(text, source, number, line):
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


def _warn(source, reports):
    # Attributed to the caller of the public function that loaded the file.
    for number, reason in sorted(reports):
        warnings.warn(PartialResultWarning(source, number, reason), stacklevel=3)


def read_noting_damage(read, path, **options):
    """(read(path, **options), the warnings it raised, a PartialResultWarning
    for each damaged part among them): for a caller that accounts for a
    cut-off write itself rather than leaving it to the warning filters."""
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always", PartialResultWarning)
        result = read(path, **options)
    return result, [w.message for w in caught]


def _starts_run_line(text):
    return "run ".startswith(text[:4])


def _starts_program_line(text):
    return _starts_run_line(text) or 'scalar "'.startswith(text[:8])


# ------------------------------------------------------------ scalar files

class _ScalarBlocks:
    """The blocks of a scalar file as they are read, and where writes were
    cut off inside them."""

    def __init__(self, source):
        self.source = source
        self.blocks = []
        self.cut_in = {}  # index of a block -> number of the line cut off in it
        self.reports = []  # (line number, reason)

    def run_line(self, m, number, line):
        run = _integer(m.group(1), self.source, number, line)
        self.blocks.append(ScalarRun(run, m.group(2), [], number))

    def scalar_line(self, m, number, line):
        if not self.blocks:
            raise ResultFormatError(self.source, number, "scalar before any run line", line)
        value = _number(m.group(3), self.source, number, line)
        self.blocks[-1].scalars.append(Scalar(m.group(1), m.group(2), value, m.group(3)))

    def cut_line(self, number, text):
        """A line a write cut short: the start of a run line loses that run;
        the start of any other line leaves its block partial."""
        if _starts_run_line(text):
            self.reports.append((number, "a run line is cut off; that run's scalars are lost"))
        elif not self.blocks:
            self.reports.append((number, "a cut-off line is left out"))
        else:
            self.cut_in.setdefault(len(self.blocks) - 1, number)

    def sorted_out(self, keep_partial):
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


def _parse_scalars(data, source, partial):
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


def parse_scalars(data, source="<text>", partial=False):
    """Parse the contents of a scalar file, as text or as the bytes read
    from it; see :func:`read_scalars`."""
    blocks, reports = _parse_scalars(data, source, partial)
    _warn(source, reports)
    return blocks


def read_scalars(path, partial=False):
    """The whole run blocks of a scalar file, as :class:`ScalarRun` records
    in file order.  An empty file gives an empty list.  Every partial block
    and every cut-off run line is reported by a
    :class:`PartialResultWarning`; with ``partial=True`` the partial blocks
    are returned as well, in their place, marked ``partial``."""
    with open(path, "rb") as f:
        blocks, reports = _parse_scalars(f.read(), str(path), partial)
    _warn(str(path), reports)
    return blocks


# ------------------------------------------------------------ vector files

def _declaration(m, source, number, line):
    tuple_size = _integer(m.group(4), source, number, line)
    if tuple_size not in (1, 2):
        raise ResultFormatError(source, number, "tuple must be 1 or 2", line)
    return Vector(_integer(m.group(1), source, number, line), m.group(2), m.group(3),
                  tuple_size)


def _parse_vectors(data, source):
    lines, cut = _split(data, source)
    vectors = []
    by_id = {}  # the id as written -> its vector: data lines write it alike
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


def parse_vectors(data, source="<text>"):
    """Parse the contents of a vector file, as text or as the bytes read
    from it; see :func:`read_vectors`."""
    vectors, reports = _parse_vectors(data, source)
    _warn(source, reports)
    return vectors


def read_vectors(path):
    """All vectors of a vector file, as :class:`Vector` records in
    declaration order.  Look vectors up by name, not by id: ids count
    registrations over a whole invocation of the program, so they depend on
    which runs came before.  A last line cut off (a run killed while
    writing) is left out and reported by a :class:`PartialResultWarning`."""
    with open(path, "rb") as f:
        vectors, reports = _parse_vectors(f.read(), str(path))
    _warn(str(path), reports)
    return vectors


# --------------------------------------------------------------- study table

def read_study(path):
    """The study table written by zorvin-sweep: a list of dicts, one per
    run, keyed by column name.  ``run`` and ``repetition`` are ints, the
    scalar columns (STUDY_SCALAR_COLUMNS) floats, and the varied inputs
    stay the texts they were given as on the command line."""
    rows = []
    with open(path, encoding="utf-8", newline="") as f:
        for row in csv.DictReader(f):
            row["run"] = int(row["run"])
            row["repetition"] = int(row["repetition"])
            for c in STUDY_SCALAR_COLUMNS:
                if c in row:
                    row[c] = float(row[c])
            rows.append(row)
    return rows
