"""Loading zorvinsim result files into plain records.

zorvinsim leaves its results in two text files, and on request an event
log and a record of each run; this module reads them into plain Python
objects for analysis scripts:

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
* an event log (``*.elog``, written with ``record-eventlog = true``) holds
  one run's module tree, display strings, bubbles, events with their
  sends, and the facts the model reported (tournaments, bits, collisions,
  ...), one record per line.  :func:`read_eventlog` returns an
  :class:`EventLog`; it documents the format.

In the scalar and vector files names are written between double quotes
without escaping; values are printf ``%g`` texts, so ``inf`` and ``nan``
may occur and read as floats.  Any line that is not in its file's format
(undecodable bytes, a NUL byte, a number out of range included) raises
:class:`ResultFormatError`, which names the file and the line.

A write cut short (a killed run, a full disk) leaves part of a line, so only
a line end ends a line.  What such a cut damaged is left out and reported as
a :class:`PartialResultWarning` naming the file and the line, and everything
whole is loaded: in a vector file or an event log the lines before the cut;
in a scalar file every whole run.  A scalar block is whole when its run line and all its
lines up to the next run line are intact and it holds the six scalars of
the model; a block that lacks some (a cut inside it, or an append that
stopped between lines) is partial.  A file written before appends were made
atomic may hold such a block in the middle, the next run's line glued to
the cut line: that run line is recognised, so the runs after the damage
load too.

A run record file (``output-run-record-file``) holds one JSON object per
line, one per run, saying what produced the run (program version,
configuration files and their SHA-256, every entry read, parameters,
seeds) and how it ended; :func:`read_run_records` returns them as
:class:`RunRecord` objects and :func:`join_scalars` pairs them with the
blocks of the scalar file the same runs appended to.

The study table written by ``zorvin-sweep`` (``study.csv``) is read by
:func:`read_study`; :func:`study_columns` tells its inputs, seeds,
scalars and marks apart.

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
    log = zr.read_eventlog("zorvin.elog")
    print(len(log.events), "events,", len(log.sends), "sends")

The module needs nothing but the Python standard library, and importing it
imports nothing else of the package.  Once installed it lives in
``share/zorvinsim`` under the installation prefix: put that folder on
``PYTHONPATH`` to import it from your own scripts.
"""

import array
import collections
import csv
import dataclasses
import gc
import itertools
import json
import math
import operator
import re
import warnings

__all__ = [
    "OBSERVER", "SCALAR_NAMES", "VECTOR_NAMES", "STUDY_SCALAR_COLUMNS",
    "ResultFormatError", "PartialResultWarning", "Scalar", "ScalarRun", "Vector",
    "parse_scalars", "read_scalars", "parse_vectors", "read_vectors",
    "read_study", "scalar_column", "study_columns", "STUDY_RUN_COLUMNS", "STUDY_MARK_COLUMNS",
    "RUN_RECORD_FORMAT", "RunRecord", "parse_run_records", "read_run_records", "join_scalars",
    "EVENTLOG_VERSION", "EVENTLOG_VERSIONS", "EventLog", "ConfigEntry", "LogModule", "DisplayChange",
    "Bubble", "Event", "Send", "End", "Window", "FACTS", "RecordTable", "parse_eventlog",
    "read_eventlog",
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


# ---------------------------------------------------------------- event logs

#: The version of the event-log format that zorvinsim writes, and the
#: versions that read_eventlog reads (version 1 has no facts and no windows).
EVENTLOG_VERSION = 2
EVENTLOG_VERSIONS = (1, 2)


@dataclasses.dataclass(frozen=True)
class ConfigEntry:
    """A configuration entry that the run's lookups see: its section, key
    and value as written (quotes kept)."""
    section: str
    key: str
    value: str


@dataclasses.dataclass(frozen=True)
class LogModule:
    """A module of the run: id, parent id (-1 for the top module), full
    path and type name."""
    id: int
    parent: int
    path: str
    type: str


@dataclasses.dataclass(frozen=True)
class DisplayChange:
    """A display string set on a module.  ``event`` is the index in
    :attr:`EventLog.events` of the event during which it was set, -1 during
    set-up and initialisation."""
    module: int
    text: str
    event: int


@dataclasses.dataclass(frozen=True)
class Bubble:
    """A bubble shown over a module, during the event at index ``event``
    (-1 before the first event)."""
    module: int
    text: str
    event: int


#: One handled event: the message delivered to ``module`` at ``time``, sent
#: or scheduled by ``sender`` (-1 if none) at ``send_time``.
Event = collections.namedtuple(
    "Event", "number time module message kind sender send_time name")
#: A message sent or scheduled during the event at index ``event`` (-1
#: during initialisation); ``arrival_module`` is the module that will
#: handle it.
Send = collections.namedtuple(
    "Send", "message kind sender arrival_module arrival_time name event")
#: The last line of a run whose event loop ended.
End = collections.namedtuple("End", "events time")
#: A window of ``eventlog-recording-intervals``: only events whose time lies
#: in one were recorded; ``end`` is None for a window without upper bound.
Window = collections.namedtuple("Window", "start end")

#: The facts of the model, by record word: the names of their fields after
#: the time and the id of the module that reported them, each with its kind
#: (int, time, or the words it may be).  Each fact reads as a named tuple
#: (time, module, fields...) of the type ``FACTS[word].record``.  What they
#: mean is in read_eventlog's documentation.
_FactKind = collections.namedtuple("_FactKind", "fields record")


def _fact_kind(word, *fields):
    record = collections.namedtuple(word.capitalize() + "Fact", ("time", "module") + tuple(f for f, _ in fields))
    return _FactKind(tuple(fields), record)


_LISTS = ("onehop", "twohop")
FACTS = {kind_word: _fact_kind(kind_word, *fields) for kind_word, fields in (
    ("neighbour", (("node", int), ("list", _LISTS))),
    ("queue", (("length", int), ("change", ("arrived", "dropped", "taken", "returned")))),
    ("tournament", (("number", int), ("sot", float), ("bits", int), ("priority", (int, "listen")))),
    ("bit", (("bit", int), ("slot1", ("dominant", "heard", "quiet")), ("slot2", ("repeat", "heard", "quiet")),
             ("outcome", ("winning", "lost", "out")))),
    ("win", (("number", int),)),
    ("medium", (("what", ("carrier-on", "carrier-off", "data", "data-end")),)),
    ("lost", (("node", int),)),
    ("collision", ()),
    ("prioerror", (("node", int), ("list", _LISTS), ("priority", int), ("message_priority", int))),
    ("open", ()),
    ("close", (("number", int), ("transmissions", int), ("collisions", int), ("prio_errors", int))),
)}


class RecordTable:
    """Records of one kind kept column by column, so that millions of them
    take little memory: ``table.time`` is the column of times (an
    ``array.array`` or, for texts, a list), ``table[i]`` the i-th record as
    a named tuple, and iterating yields the records in file order."""

    def __init__(self, record, typecodes):
        self._record = record
        self._columns = tuple(array.array(code) if code else [] for code in typecodes)
        for name, column in zip(record._fields, self._columns):
            setattr(self, name, column)

    def __len__(self):
        return len(self._columns[0])

    def __getitem__(self, i):
        return self._record(*(c[i] for c in self._columns))

    def __iter__(self):
        return map(self._record, *self._columns)


def _events_table():
    table = RecordTable(Event, ("q", "d", "l", "q", "l", "l", "d", None))
    # Index in the sends table of each event's first send: the sends of
    # event i are sends[first_send[i]:first_send[i + 1]].
    table.first_send = array.array("q")
    return table


@dataclasses.dataclass
class EventLog:
    """An event log: the records of one run in file order (see
    :func:`read_eventlog`).  ``end`` is None when the run was killed, and
    when only the set-up part was read.  ``first_event`` is the number of
    the log's first event, whether or not a selection kept it (0 when the
    log records the run from its start), None when it has none.
    ``windows`` are the recording windows (empty: every event was
    recorded); ``facts`` maps each fact word of :data:`FACTS` to the list
    of its facts in file order; ``lines`` holds, when asked for, the text
    of every record kept other than events and sends, in file order."""
    version: int = 0
    run: int = 0
    network: str = ""
    config: list = dataclasses.field(default_factory=list)
    windows: list = dataclasses.field(default_factory=list)
    facts: dict = dataclasses.field(default_factory=lambda: {word: [] for word in FACTS})
    lines: list = None
    modules: list = dataclasses.field(default_factory=list)
    displays: list = dataclasses.field(default_factory=list)
    bubbles: list = dataclasses.field(default_factory=list)
    events: RecordTable = dataclasses.field(default_factory=_events_table)
    sends: RecordTable = dataclasses.field(
        default_factory=lambda: RecordTable(Send, ("q", "l", "l", "l", "d", None, "q")))
    end: End = None
    first_event: int = None

    def sends_of(self, i):
        """The sends made while handling the event at index i (-1: during
        initialisation), as a range of indices into :attr:`sends`."""
        first = self.events.first_send
        if i < 0:
            return range(first[0] if first else len(self.sends))
        return range(first[i], first[i + 1] if i + 1 < len(first) else len(self.sends))


# The grammar of each record: its fields after the record word.  A string
# is quoted, with the escapes \\ \" \n \t only; a number is what %g writes
# (read by float); an integer is decimal.
_INT, _NUM = r"(-?[0-9]+)", r"([^ ]+)"
_STR = r'"((?:[^"\\]|\\[\\"nt])*)"'
_RECORD_FIELDS = {
    "elog": (_INT,),
    "run": (_INT, _STR),
    "config": (_STR, _STR, _STR),
    "window": (r"([^ ]+)(?: ([^ ]+))?",),
    "module": (_INT, _INT, _STR, _STR),
    "display": (_INT, _STR),
    "bubble": (_INT, _STR),
    "event": (_INT, _NUM, _INT, _INT, _INT, _INT, _NUM, _STR),
    "send": (_INT, _INT, _INT, _INT, _NUM, _STR),
    "end": (_INT, _NUM),
}
_RECORDS = {word: re.compile(word + " " + " ".join(fields) + r"\Z")
            for word, fields in _RECORD_FIELDS.items()}
_ESCAPES = {"\\\\": "\\", '\\"': '"', "\\n": "\n", "\\t": "\t"}
_ESCAPE = re.compile(r"\\.")
_STRING_TOKEN = re.compile(_STR + r"\Z")


def _fields(word, line):
    """The fields of a record read by its grammar; ValueError when the line
    does not follow it, _LineError for an unknown record word."""
    grammar = _RECORDS.get(word)
    if grammar is None:
        raise _LineError("not a record of the event log")
    m = grammar.match(line)
    if not m:
        raise ValueError(line)
    return m.groups()


def _error_after(lines_before, data, index, source, reason):
    """The format error of data[index] in a block that follows
    lines_before whole lines."""
    e = _error_at(data, index, source, reason)
    return ResultFormatError(source, lines_before + e.line_number, reason, e.line)


def _unescape(text):
    return _ESCAPE.sub(lambda m: _ESCAPES[m.group(0)], text) if "\\" in text else text


class _LineError(Exception):
    """A line that breaks the log's structure; the reason names how."""


class _Names(dict):
    """Quoted strings as written -> their texts: each distinct string of a
    log is checked and unescaped once, however often it occurs."""

    def __missing__(self, token):
        m = _STRING_TOKEN.match(token)
        if not m:
            raise ValueError(token)
        text = self[token] = _unescape(m.group(1))
        return text


def _ascii_int(text):
    if not _INTEGER.match(text) or not text.isascii():
        raise ValueError(f"{text!r} is not an integer")
    value = int(text)
    if not -2**63 <= value < 2**63:
        raise ValueError("number out of range")
    return value


def _fact_value(kind, text):
    """A field of a fact: an integer, a finite time, or one of its words."""
    if kind is int:
        return _ascii_int(text)
    if kind is float:
        return _times([text])[0]
    if text in kind:
        return text
    if int in kind and _INTEGER.match(text):
        return _ascii_int(text)
    raise ValueError(f"{text!r} is none of " + ", ".join(w if w is not int else "an integer" for w in kind))


def _times(texts):
    """The times of a column: finite numbers, as a simulated time is (a sum
    that is not finite holds one that is not)."""
    values = list(map(float, texts))
    if not math.isfinite(sum(values)):
        raise ValueError("a time that is not finite")
    return values


# The line ends in a text; the fields of an event line after the record
# word, as far as the sender (the rest stays whole).
_LINE_ENDS = operator.methodcaller("count", "\n")
_HEADER_FIELDS = operator.methodcaller("split", " ", 6)
# The fields of a send line, the name, its last, whole.
_SEND_FIELDS = operator.methodcaller("split", " ", 6)
# (module, kind, sender) of an event line's fields after the record word.
_SELECT_FIELDS = operator.itemgetter(2, 4, 5)
# The send lines of an event's piece (none is its first line).
_SEND_LINES = operator.methodcaller("count", "\nsend ")


class _Selected(dict):
    """(module, kind, sender) as written -> whether select keeps such an
    event: each combination is judged once."""

    def __init__(self, select):
        super().__init__()
        self.select = select

    def __missing__(self, key):
        keep = self[key] = bool(self.select(*map(int, key)))
        return keep


class _EventLogReader:
    """Reads a log, block by block of whole lines, into an :class:`EventLog`.

    A block is cut at its event lines, so that each piece is one event with
    the lines of its handling.  Events and sends, nearly every line of a
    log, are split at blanks (the name, their only string, is the last
    field) and kept as texts until a few thousand are waiting; then each
    column is converted at once.  The sends of an event are split all at
    once when they are all the piece holds.  When a column does not
    convert, the pieces of the waiting rows are read again line by line to
    name the line at fault.  The rare other records are read by their
    grammar.

    ``select`` (module, kind, sender) -> bool keeps an event with its lines
    or skips the piece, its answer remembered for each (module, kind,
    sender) as written; only the facts (and an end record) of a skipped
    piece are read, and only when it holds a line other than sends.

    ``lines`` keeps the text of every record read into the log other than
    events and sends."""

    def __init__(self, source, select, events, lines=False):
        self.source = source
        self.select = select
        self.read_events = events
        self.log = EventLog()
        if lines:
            self.log.lines = []
        self.number = 0       # lines read so far
        # The records allowed next: "elog", then "run", then "any" until
        # the end record, after which "nothing".
        self.state = "elog"
        self.in_body = False
        self.skipping = False  # the last event read was not selected
        self.stopped = False   # the set-up is read and events are not wanted
        self.names = _Names()
        self.selected = _Selected(select)
        # Rows waiting for conversion: split events and sends, the event of
        # each send, and (text, number of its first line, whether it starts
        # with an event line) of the lines they came from.
        self.events, self.sends, self.send_events, self.spans = [], [], [], []

    def feed(self, text):
        """Reads a block of whole lines: text that ends in a line end."""
        pieces = ("\n" + text[:-1]).split("\nevent ")
        head, events = pieces[0], pieces[1:]
        number = self.number
        if self.skipping:  # the block goes on with the lines of a skipped event
            number = self._skip(head[1:], number)
        elif head:
            self.spans.append((head[1:], number + 1, False))
            number = self._lines(head[1:].split("\n"), number)
        if events and self.log.first_event is None:
            first = events[0].split(" ", 1)[0]
            if _INTEGER.match(first):
                self.log.first_event = int(first)
        if events and not self.read_events:
            self.stopped = True
        elif events and (self.select is None or self.state != "any"):
            for piece in events:
                number = self._event(piece, number + 1)
                if len(self.events) + len(self.sends) >= _EVENTLOG_BATCH:
                    self._store()
        elif events:
            number = self._selected(events, number)
        self.number = number

    def _selected(self, events, number):
        """Reads the pieces of events that select keeps and the facts of
        the others, with nothing done per skipped piece of sends only but
        in the library's own loops; returns the number of the last line."""
        # The line number of each event line, and of the line after the last:
        # each piece is its event line and one more per line end in it.
        line_ends = list(map(_LINE_ENDS, events))
        starts = [n + i for i, n in enumerate(itertools.accumulate(line_ends, initial=number + 1))]
        try:
            keys = list(map(_SELECT_FIELDS, map(_HEADER_FIELDS, events)))
            kept = list(map(self.selected.__getitem__, keys))
        except (IndexError, ValueError):
            kept = [True] * len(events)  # a malformed event line: _event names it
        # Whether a piece holds a line other than its sends: a fact, say.
        more = map(operator.ne, line_ends, map(_SEND_LINES, events))
        self.in_body = True
        for i in itertools.compress(range(len(events)), map(operator.or_, kept, more)):
            if kept[i]:
                self._event(events[i], starts[i])
                if len(self.events) + len(self.sends) >= _EVENTLOG_BATCH:
                    self._store()
            else:
                piece = events[i]
                self._skipped(piece[piece.find("\n") + 1:] if "\n" in piece else "", starts[i])
        self.skipping = not kept[-1]
        return starts[-1] - 1

    def _skip(self, text, number):
        """Skips the lines of an unselected event, text holding those after
        the line numbered; returns the number of the last."""
        if not text:
            return number
        self._skipped(text, number)
        return number + text.count("\n") + 1

    def _skipped(self, text, number):
        """Reads the facts and an end record among the lines of an
        unselected event, text holding those after the line numbered."""
        if text.startswith("send ") and text.count("\n") == text.count("\nsend "):
            return  # sends only
        line = ""
        try:
            for number, line in enumerate(text.split("\n"), number + 1):
                word = line[:line.find(" ")]
                if word in FACTS:
                    self._fact(word, line)
                elif word == "end":
                    self._other(line, -1)
        except (_LineError, ValueError) as e:
            raise self._error(e, number, line) from None

    def _event(self, piece, number):
        """Reads the piece of one event, whose line has the given number;
        returns the number of the piece's last line."""
        end = piece.find("\n")
        header = piece if end < 0 else piece[:end]
        f = header.split(" ", 7)
        try:
            if len(f) != 8 or self.state != "any" or not header.isascii():
                self._check("event", "event " + header)
            self.in_body = True
            if self.select is not None:
                self.skipping = not self.selected[f[2], f[4], f[5]]
                if self.skipping:
                    return number + piece.count("\n")
        except (_LineError, ValueError) as e:
            raise self._error(e, number, "event " + header) from None
        self.spans.append((piece, number, True))
        self.log.events.first_send.append(len(self.log.sends) + len(self.sends))
        self.events.append(f)
        if end < 0:
            return number
        rest = piece[end + 1:]
        if rest.startswith("send ") and rest.count("\n") == rest.count("\nsend ") and rest.isascii():
            rows = list(map(_SEND_FIELDS, rest.split("\n")))
            if min(map(len, rows)) == 7:
                self.sends += rows
                self.send_events += [len(self.log.events.first_send) - 1] * len(rows)
                return number + len(rows)
        return self._lines(rest.split("\n"), number)

    def _lines(self, lines, number):
        """Reads lines other than event lines that follow the line with the
        given number; returns the number of the last."""
        line = ""
        in_body = self.state == "any"
        event = len(self.log.events.first_send) - 1
        try:
            for number, line in enumerate(lines, number + 1):
                if not line:
                    continue
                if line.startswith("send "):
                    f = line.split(" ", 6)
                    if len(f) != 7 or not in_body or f[0] != "send" or not line.isascii():
                        self._check("send", line)
                    self.sends.append(f)
                    self.send_events.append(event)
                else:
                    self._other(line, event)
                    in_body = self.state == "any"
        except (_LineError, ValueError) as e:
            raise self._error(e, number, line) from None
        return number

    def _error(self, e, number, line):
        reason = str(e) if isinstance(e, _LineError) else self._diagnose(line)
        return ResultFormatError(self.source, number, reason or "malformed line", line)

    def _check(self, word, line):
        """Raises the error of an event or send line that the fast split
        cannot vouch for: one outside the body, not split into its fields,
        or holding other than ASCII (int() takes digits of any script)."""
        if self.state != "any":
            raise self._unexpected()
        _fields(word, line)

    def _store(self):
        """Converts the waiting rows, column by column."""
        events, sends, send_events, spans = self.events, self.sends, self.send_events, self.spans
        self.events, self.sends, self.send_events, self.spans = [], [], [], []
        try:
            self._convert(events, sends, send_events)
        except (ValueError, OverflowError):
            raise self._locate(spans) from None

    def _convert(self, events, sends, send_events):
        names = self.names.__getitem__
        ev, s = self.log.events, self.log.sends
        if events:
            cols = list(zip(*events))
            for column, texts, convert in ((ev.number, cols[0], int), (ev.time, cols[1], _times),
                                           (ev.module, cols[2], int), (ev.message, cols[3], int),
                                           (ev.kind, cols[4], int), (ev.sender, cols[5], int),
                                           (ev.send_time, cols[6], _times), (ev.name, cols[7], names)):
                column.extend(convert(texts) if convert is _times else map(convert, texts))
        if sends:
            cols = list(zip(*sends))
            for column, texts, convert in ((s.message, cols[1], int), (s.kind, cols[2], int),
                                           (s.sender, cols[3], int), (s.arrival_module, cols[4], int),
                                           (s.arrival_time, cols[5], _times), (s.name, cols[6], names)):
                column.extend(convert(texts) if convert is _times else map(convert, texts))
            s.event.extend(send_events)

    def _locate(self, spans):
        """The error of the first event or send line of the spans that
        does not convert."""
        for text, first, starts_with_event in spans:
            for number, line in enumerate(text.split("\n"), first):
                if starts_with_event and number == first:
                    line = "event " + line
                if line.startswith(("event ", "send ")):
                    reason = self._diagnose(line)
                    if reason:
                        return ResultFormatError(self.source, number, reason, line)
        return ResultFormatError(self.source, spans[0][1], "malformed line", spans[0][0])

    def _unexpected(self):
        if self.state == "nothing":
            return _LineError("a record after the end record")
        return _LineError(f"expected the {self.state} record")

    # -- the rare records, read by their grammar
    def _other(self, line, event):
        word = line.split(" ", 1)[0]
        if word in FACTS:
            if self.state != "any":
                raise self._unexpected()
            self._fact(word, line)
            return
        fields = _fields(word, line)
        if self.state != "any" and word != self.state:
            raise self._unexpected()
        getattr(self, "_" + word)(event, *fields)
        if self.log.lines is not None:
            self.log.lines.append(line)

    def _fact(self, word, line):
        kind = FACTS[word]
        f = line.split(" ")
        if len(f) != 3 + len(kind.fields) or not line.isascii():
            raise _LineError(f"malformed {word} record: {len(kind.fields)} fields after time and module")
        try:
            values = [_times(f[1:2])[0], _ascii_int(f[2])]
            values += [_fact_value(k, text) for (_, k), text in zip(kind.fields, f[3:])]
        except (ValueError, OverflowError) as e:
            raise _LineError(f"malformed {word} record: {e}") from None
        self.log.facts[word].append(kind.record(*values))
        if self.log.lines is not None:
            self.log.lines.append(line)

    def _elog(self, event, version):
        if int(version) not in EVENTLOG_VERSIONS:
            raise _LineError(f"format version {version}; this reader reads versions "
                             + " and ".join(map(str, EVENTLOG_VERSIONS)))
        self.log.version = int(version)
        self.state = "run"

    def _run(self, event, number, network):
        self.log.run, self.log.network = int(number), _unescape(network)
        self.state = "any"

    def _config(self, event, section, key, value):
        self._before_events("config")
        self.log.config.append(ConfigEntry(_unescape(section), _unescape(key), _unescape(value)))

    def _window(self, event, start, end):
        self._before_events("window")
        times = _times([start] + ([end] if end is not None else []))
        self.log.windows.append(Window(times[0], times[1] if end is not None else None))

    def _module(self, event, id_, parent, path, type_):
        self._before_events("module")
        self.log.modules.append(LogModule(int(id_), int(parent), _unescape(path), _unescape(type_)))

    def _display(self, event, module, text):
        self.log.displays.append(DisplayChange(int(module), _unescape(text), event))

    def _bubble(self, event, module, text):
        self.log.bubbles.append(Bubble(int(module), _unescape(text), event))

    def _end(self, event, events, time):
        self.log.end = End(int(events), _times([time])[0])
        self.state = "nothing"

    def _before_events(self, word):
        if self.in_body:
            raise _LineError(f"a {word} record after the first event")

    @staticmethod
    def _diagnose(line):
        """Why a line is malformed; None when it is not."""
        word = line.split(" ", 1)[0]
        if word not in _RECORDS:
            return "not a record of the event log"
        m = _RECORDS[word].match(line)
        if not m:
            return f"malformed {word} record"
        for field, value in zip(_RECORD_FIELDS[word], m.groups()):
            if field is _NUM:
                try:
                    finite = math.isfinite(float(value))
                except ValueError:
                    return f"malformed {word} record: {value!r} is not a number"
                if not finite:
                    return f"malformed {word} record: {value!r} is not a finite time"
            elif field is _INT and not -2**63 <= int(value) < 2**63:
                return "number out of range"
        return None

    def finish(self, cut):
        """The log, once every block was fed; cut is (number, text) of a
        last line without line end, or None."""
        self._store()
        if self.state in ("elog", "run"):
            reason = "it is empty" if self.number == 0 else f"it has no {self.state} record"
            raise ResultFormatError(self.source, self.number + 1, f"not an event log: {reason}", "")
        if cut and not self.stopped:
            _warn(self.source, [(cut[0], "the last line is cut off; the lines before it are loaded")])
        return self.log


# Files are read in blocks of this many bytes, so that a huge log is never
# held twice in memory; events and sends are converted this many at a time,
# few enough for their texts to stay in the processor's caches.
_EVENTLOG_BLOCK = 1 << 22
_EVENTLOG_BATCH = 4096


def _eventlog_blocks(blocks, source):
    """The texts of consecutive blocks of a log's bytes (or of one text),
    each cut after its last line end, and at the end (number, text) of a
    last line without line end, or None."""
    rest = b""
    number = 0
    for block in blocks:
        if isinstance(block, str):
            end = block.rfind("\n") + 1
            body, rest = block[:end], block[end:]
        else:
            data = rest + block
            end = data.rfind(b"\n") + 1
            raw, rest = data[:end], data[end:]
            try:
                body = raw.decode("utf-8")
            except UnicodeDecodeError as e:
                raise _error_after(number, raw, e.start, source, "not UTF-8") from None
        if not body:
            continue
        nul = body.find("\0")
        if nul >= 0:
            raise _error_after(number, body, nul, source, "holds a NUL byte")
        if "\r" in body:
            # A carriage return before a line end can only end a line: a
            # string ends in its quote, and a line end in it is escaped.
            body = body.replace("\r\n", "\n")
        number += body.count("\n")
        yield body
    if isinstance(rest, bytes):
        rest = rest.decode("utf-8", "backslashreplace")
    yield (number + 1, rest) if rest.strip() else None


def _read_eventlog(blocks, source, select, events, lines=False):
    reader = _EventLogReader(source, select, events, lines)
    cut = None
    # The rows waiting for conversion are thousands of lists, which would
    # set off the cyclic garbage collector again and again, each time
    # walking all of them; none of them is part of a cycle.
    collecting = gc.isenabled()
    gc.disable()
    try:
        for block in _eventlog_blocks(blocks, source):
            if isinstance(block, str):
                reader.feed(block)
                if reader.stopped:
                    break
            else:
                cut = block
        return reader.finish(cut)
    finally:
        if collecting:
            gc.enable()


def parse_eventlog(data, source="<text>", select=None, events=True, lines=False):
    """Parse the contents of an event log, as text or as the bytes read
    from it; see :func:`read_eventlog`."""
    return _read_eventlog([data], source, select, events, lines)


def read_eventlog(path, select=None, events=True, lines=False):
    """The event log of one run (``record-eventlog = true``), as an
    :class:`EventLog`.

    The log is a text file of one record per line; the first word names
    the record, fields are separated by one blank, strings are quoted with
    the escapes ``\\\\``, ``\\"``, ``\\n`` and ``\\t``, words are bare,
    times are ``%g`` texts as in the vector file::

        elog 2
        run 1 "ZorvinNet"
        config "Parameters" "ZorvinNet.numNodes" "2"
        window 0.2 0.3
        module 3 0 "ZorvinNet.node[0]" "Node"
        display 3 "p=123.456000,78.900000;i=misc/node_vs"
        neighbour 0 7 1 onehop
        send 12 12 5 6 0 "MSG_MAC_TO_RADIO"
        event 0 0 4 17 0 4 0 "MSG_STREAM_DATA_MSG"
        send 41 19 4 5 0 "MSG_STREAM_DATA_MSG"
        queue 0 5 1 arrived
        end 13502 0.5

    ``config``, ``window``, ``module`` and the set-up's ``display``,
    ``send`` and fact lines come before the first ``event``; every
    ``event`` line is followed by the ``send``, ``display``, ``bubble`` and
    fact lines of its handling; ``end`` closes a run whose event loop
    ended.  A ``window`` line (version 2) names a window of
    ``eventlog-recording-intervals``, its end left out when it has none:
    only the events in a window were recorded.  Events and sends are
    :class:`RecordTable` s of :data:`Event` and :data:`Send` records;
    ``facts[word]`` lists the facts of each word; the others are lists.

    Facts (version 2) are what the model itself reports as it happens,
    ``<word> <time> <module id> <fields>``, read as named tuples (time,
    module, fields) with the field names below; a node is named by its
    index:

    * ``neighbour node list``: an Air's one-hop (``onehop``, in list order)
      and two-hop (``twohop``, in the order found) neighbours, at
      initialisation.
    * ``queue length change``: a MAC's queue after a stream's message
      ``arrived`` or was ``dropped`` (the queue was full), its head was
      ``taken`` to contend, or a loser's message ``returned``.
    * ``tournament number sot bits priority``: a MAC takes part in its
      tournament ``number``, at its reference instant; ``sot`` is when its
      start of tournament began, ``bits`` the priority bits compared,
      ``priority`` the one it contends with or ``listen``.
    * ``bit bit slot1 slot2 outcome``: the end of a bit at a MAC: in
      sub-slot 1 it sent its ``dominant`` bit, ``heard`` one or was
      ``quiet``; in sub-slot 2 it sent a ``repeat``, ``heard`` one or was
      ``quiet``; it is still ``winning``, ``lost`` in this bit, or was
      ``out`` (a listener, or lost before).
    * ``win number``: the winner hands its data message to its radio.
    * ``medium what``: an Air puts its radio's ``carrier-on``,
      ``carrier-off``, ``data`` or ``data-end`` on the medium; ``lost
      node``: that neighbour got no copy of the carrier-on.
    * ``collision``: a Radio found a collision of data messages.
    * ``prioerror node list priority message_priority``: an Air's priority
      verification failed for that neighbour of that list.
    * ``open`` and ``close number transmissions collisions prio_errors``:
      the Observer opened its tournament, and closed it recording the
      tournament's point of the vectors.

    Reading only part of a long log is faster:

    * ``events=False`` stops before the first event: the set-up only
      (configuration, modules, display strings, neighbours, the set-up's
      sends).
    * ``select(module, kind, sender)``, called for each event with the
      module that handles it, the message kind and the sender module,
      keeps the events for which it returns true, each with its lines; of
      the others only the facts are read.  ``select=lambda *_: False``
      reads the facts alone.

    ``lines=True`` keeps in ``lines`` the text of every record read other
    than events and sends, in file order: what a viewer draws from.

    Versions 1 and 2 are read; another version, or a line that is not in
    the format, raises :class:`ResultFormatError` naming the file and the
    line; a last line cut off (a killed run) is left out and reported by a
    :class:`PartialResultWarning`.
    """
    with open(path, "rb") as f:
        blocks = iter(lambda: f.read(_EVENTLOG_BLOCK), b"")
        return _read_eventlog(blocks, str(path), select, events, lines)


# -------------------------------------------------------------- run records

#: The record format this loader reads ("format" of every record).
RUN_RECORD_FORMAT = 1


@dataclasses.dataclass
class RunRecord:
    """One run's record (``output-run-record-file``): what produced the run
    and how it ended.  ``data`` is the whole record as read (its fields are
    described in the reference); the properties give the parts analysis
    needs most.  ``line_number`` is its line in the file."""
    data: dict
    line_number: int = 0

    @property
    def run(self):
        return self.data["run"]

    @property
    def status(self):
        """"completed", "error" or "interrupted"."""
        return self.data["exit"]["status"]

    @property
    def error(self):
        return self.data["exit"].get("error")

    @property
    def scalar_block(self):
        """Whether the run appended its block to its scalar file."""
        return self.data["results"]["scalar-block"]

    def parameters(self):
        """{name: parameter entry} in the record's order; module vectors
        folded (``ZorvinNet.node[*].px``)."""
        return {p["name"]: p for p in self.data["parameters"]}

    def inputs(self):
        """{name: value} of the parameters the configuration set, each
        with one value for all the modules it stands for."""
        return {p["name"]: p["value"] for p in self.data["parameters"]
                if p["input"] and "value" in p}

    def seeds(self):
        """{seed key: seed} of every stream, e.g. {"seed-0-mt": 3}."""
        return {s["key"]: s["seed"] for s in self.data["rng"]["streams"]}

    def seed_entries(self):
        """{seed key: the entry that set the stream's seed, None for the
        automatic seed}."""
        return {s["key"]: s["entry"] for s in self.data["rng"]["streams"]}

    def entry(self, key, section=None):
        """The first configuration entry of that key (and section) that the
        run read, as a dict with section, key, value, file, line and read;
        None when it read none."""
        for e in self.data["configuration"]["entries"]:
            if e["read"] and e["key"] == key and section in (None, e["section"]):
                return e
        return None


def _run_record(line, source, number):
    try:
        data = json.loads(line)
    except ValueError as e:
        raise ResultFormatError(source, number, f"not JSON ({e.msg})", line) from None
    if not isinstance(data, dict) or not isinstance(data.get("format"), int):
        raise ResultFormatError(source, number, "not a run record (no format number)", line)
    if data["format"] != RUN_RECORD_FORMAT:
        raise ResultFormatError(source, number, f"run record format {data['format']} is not "
                                f"known to this loader, which reads format {RUN_RECORD_FORMAT}: "
                                "read it with the tools of the zorvinsim that wrote it", line)
    missing = [k for k in ("run", "exit", "configuration", "rng", "parameters", "results")
               if k not in data]
    if missing:
        raise ResultFormatError(source, number, f"run record without {', '.join(missing)}",
                                line)
    return RunRecord(data, number)


def parse_run_records(data, source="<text>"):
    """The run records in a text (or bytes) in the file's format; a last
    line cut off is left out with a PartialResultWarning."""
    lines, cut = _split(data, source)
    records = [_run_record(line, source, n) for n, line in enumerate(lines, start=1)
               if line.strip()]
    if cut:
        _warn(source, [(cut[0], "the last record is cut off")])
    return records


def read_run_records(path):
    """The records of a run record file (JSON Lines, one object per run,
    in the order the runs ended), as :class:`RunRecord` objects.  A record
    whose format this loader does not know is refused with a
    ResultFormatError, as is a line that is not JSON."""
    with open(path, "rb") as f:
        return parse_run_records(f.read(), str(path))


def join_scalars(records, blocks):
    """Pairs (record, scalar block or None), one per record, in record
    order: the k-th record of run N that says it appended a scalar block
    gets the k-th block of run N.  The records and the blocks must come
    from files that the same runs appended to (the record file and the
    scalar file of one configuration); blocks no record claims are left
    out."""
    by_run = {}
    for block in blocks:
        by_run.setdefault(block.run, []).append(block)
    pairs = []
    for record in records:
        queue = by_run.get(record.run, [])
        pairs.append((record, queue.pop(0) if record.scalar_block and queue else None))
    return pairs


# --------------------------------------------------------------- study table

#: Columns of study.csv that number the runs; "point" (from 1) is missing
#: in tables of earlier versions of zorvin-sweep.
STUDY_RUN_COLUMNS = ("run", "point", "repetition")
#: Columns that mark the rows of a point: "yes" when the point's
#: repetitions gave identical scalars; "reached", "not reached" or
#: "unfinished" for the precision asked with --precision (empty without it).
STUDY_MARK_COLUMNS = ("identical-repetitions", "precision")
_SEED_COLUMN = re.compile(r"seed-[0-9]+-(mt|lcg32)\Z")


def study_columns(columns):
    """The roles of a study table's columns, as a dict of lists in column
    order: "inputs" (the varied keys and every model input of the runs,
    and the runs' simulated-time limit), "seeds", "scalars" (those of
    STUDY_SCALAR_COLUMNS present) and "marks".  A table of an earlier
    version (run, repetition, varied inputs, scalars) reads the same way,
    with no seeds and no marks."""
    roles = {"inputs": [], "seeds": [], "scalars": [], "marks": []}
    for c in columns:
        if c in STUDY_RUN_COLUMNS:
            continue
        if c in STUDY_SCALAR_COLUMNS:
            roles["scalars"].append(c)
        elif c in STUDY_MARK_COLUMNS:
            roles["marks"].append(c)
        elif _SEED_COLUMN.match(c):
            roles["seeds"].append(c)
        else:
            roles["inputs"].append(c)
    return roles


def read_study(path):
    """The study table written by zorvin-sweep: a list of dicts, one per
    run, keyed by column name.  The run numbering and the seeds are ints,
    the scalar columns (STUDY_SCALAR_COLUMNS) floats; the inputs stay the
    texts they are in the table (a varied input as given on the command
    line, a model input as its run's record gives it) and so do the marks.
    Tables of earlier versions, without point, seeds or marks, load too."""
    rows = []
    with open(path, encoding="utf-8", newline="") as f:
        reader = csv.DictReader(f)
        roles = study_columns(reader.fieldnames or [])
        ints = [c for c in (*STUDY_RUN_COLUMNS, *roles["seeds"]) if c in (reader.fieldnames or [])]
        for row in reader:
            for c in ints:
                row[c] = int(row[c])
            for c in roles["scalars"]:
                row[c] = float(row[c])
            rows.append(row)
    return rows
