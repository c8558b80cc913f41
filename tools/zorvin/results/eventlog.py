"""Event logs (``*.elog``): one run's module tree, display strings,
bubbles, events with their sends, and the model's facts, one record per
line.  Read by :func:`read_eventlog`, which documents the format."""

from __future__ import annotations

import array
import collections
import dataclasses
import gc
import itertools
import math
import operator
import os
import re
from typing import TYPE_CHECKING, Any, Callable, Iterable, Iterator, NamedTuple, Sequence

from ..formats import EVENT_LOG
from .common import ResultFormatError, _INTEGER, _error_at, _warn


#: The version of the event-log format that zorvinsim writes, and the
#: versions that read_eventlog reads (version 1 has no facts and no windows).
EVENTLOG_VERSION = EVENT_LOG["version"]
EVENTLOG_VERSIONS = tuple(EVENT_LOG["reads"])


def _names(fields: Sequence[Sequence[Any]]) -> str:
    """The names of a record's fields in the format's description."""
    return " ".join(f[0] for f in fields)


#: select(module, kind, sender) of read_eventlog: whether to keep an event.
Select = Callable[[int, int, int], object]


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


if TYPE_CHECKING:
    # What the type checker sees of the records below; at run time their
    # fields come from the description, and a test holds the two together.
    class Event(NamedTuple):
        number: int
        time: float
        module: int
        message: int
        kind: int
        sender: int
        send_time: float
        name: str

    class Send(NamedTuple):
        message: int
        kind: int
        sender: int
        arrival_module: int
        arrival_time: float
        name: str
        event: int

    class End(NamedTuple):
        events: int
        time: float

    class Window(NamedTuple):
        start: float
        end: float | None
else:
    #: One handled event: the message delivered to ``module`` at ``time``, sent
    #: or scheduled by ``sender`` (-1 if none) at ``send_time``.
    Event = collections.namedtuple("Event", _names(EVENT_LOG["records"]["event"]))
    #: A message sent or scheduled during the event at index ``event`` (-1
    #: during initialisation); ``arrival_module`` is the module that will
    #: handle it.
    Send = collections.namedtuple("Send", _names(EVENT_LOG["records"]["send"]) + " event")
    #: The last line of a run whose event loop ended.
    End = collections.namedtuple("End", _names(EVENT_LOG["records"]["end"]))
    #: A window of ``eventlog-recording-intervals``: only events whose time lies
    #: in one were recorded; ``end`` is None for a window without upper bound.
    Window = collections.namedtuple("Window", _names(EVENT_LOG["records"]["window"]))

#: The facts of the model, by record word: the names of their fields after
#: the time and the id of the module that reported them, each with its kind
#: (int, time, or the words it may be).  Each fact reads as a named tuple
#: (time, module, fields...) of the type ``FACTS[word].record``.  What they
#: mean is in read_eventlog's documentation.
_FactKind = collections.namedtuple("_FactKind", "fields record")


def _fact_kind(word: str, fields: Any) -> _FactKind:
    """A fact's kind from the description: "int" reads as int, "time" as
    float, a list of words as a tuple of them (int standing for "int")."""
    kinds = {"int": int, "time": float}
    fields = tuple((name, kinds[kind] if isinstance(kind, str) else tuple(kinds.get(w, w) for w in kind))
                   for name, kind in fields)
    head = tuple(f[0] for f in EVENT_LOG["fact-head"])
    record = collections.namedtuple(  # type: ignore[misc]  # one record type per fact word
        word.capitalize() + "Fact", head + tuple(f for f, _ in fields))
    return _FactKind(fields, record)


FACTS = {kind_word: _fact_kind(kind_word, fields) for kind_word, fields in EVENT_LOG["facts"].items()}


class RecordTable:
    """Records of one kind kept column by column, so that millions of them
    take little memory: ``table.time`` is the column of times (an
    ``array.array`` or, for texts, a list), ``table[i]`` the i-th record as
    a named tuple, and iterating yields the records in file order."""

    def __init__(self, record: Any, typecodes: Sequence[str | None]) -> None:
        self._record = record
        self._columns: tuple[Any, ...] = tuple(array.array(code) if code else [] for code in typecodes)
        for name, column in zip(record._fields, self._columns):
            setattr(self, name, column)

    def __len__(self) -> int:
        return len(self._columns[0])

    def __getitem__(self, i: int) -> Any:
        return self._record(*(c[i] for c in self._columns))

    def __iter__(self) -> Iterator[Any]:
        return map(self._record, *self._columns)

    if TYPE_CHECKING:
        # The columns, attributes named after the record's fields.
        def __getattr__(self, name: str) -> Any: ...

        def __setattr__(self, name: str, value: Any) -> None: ...


def _events_table() -> RecordTable:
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
    config: list[ConfigEntry] = dataclasses.field(default_factory=list)
    windows: list[Window] = dataclasses.field(default_factory=list)
    facts: dict[str, list[Any]] = dataclasses.field(default_factory=lambda: {word: [] for word in FACTS})
    lines: list[str] | None = None
    modules: list[LogModule] = dataclasses.field(default_factory=list)
    displays: list[DisplayChange] = dataclasses.field(default_factory=list)
    bubbles: list[Bubble] = dataclasses.field(default_factory=list)
    events: RecordTable = dataclasses.field(default_factory=_events_table)
    sends: RecordTable = dataclasses.field(
        default_factory=lambda: RecordTable(Send, ("q", "l", "l", "l", "d", None, "q")))
    end: End | None = None
    first_event: int | None = None

    def sends_of(self, i: int) -> range:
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
_FIELD_GRAMMAR = {"int": _INT, "time": _NUM, "string": _STR}
_RECORD_FIELDS = {word: tuple(_FIELD_GRAMMAR[f[1]] for f in fields)
                  for word, fields in EVENT_LOG["records"].items()}
# An optional field stands with its blank in an optional group.
_RECORDS = {word: re.compile(word + "".join(("(?: " + _FIELD_GRAMMAR[f[1]] + ")?") if f[2:] == ["optional"]
                                            else " " + _FIELD_GRAMMAR[f[1]] for f in fields) + r"\Z")
            for word, fields in EVENT_LOG["records"].items()}
_ESCAPES = {"\\\\": "\\", '\\"': '"', "\\n": "\n", "\\t": "\t"}
_ESCAPE = re.compile(r"\\.")
_STRING_TOKEN = re.compile(_STR + r"\Z")


def _fields(word: str, line: str) -> tuple[Any, ...]:
    """The fields of a record read by its grammar; ValueError when the line
    does not follow it, _LineError for an unknown record word."""
    grammar = _RECORDS.get(word)
    if grammar is None:
        raise _LineError("not a record of the event log")
    m = grammar.match(line)
    if not m:
        raise ValueError(line)
    return m.groups()


def _error_after(lines_before: int, data: Any, index: int, source: str, reason: str) -> ResultFormatError:
    """The format error of data[index] in a block that follows
    lines_before whole lines."""
    e = _error_at(data, index, source, reason)
    return ResultFormatError(source, lines_before + e.line_number, reason, e.line)


def _unescape(text: str) -> str:
    return _ESCAPE.sub(lambda m: _ESCAPES[m.group(0)], text) if "\\" in text else text


class _LineError(Exception):
    """A line that breaks the log's structure; the reason names how."""


class _Names(dict[str, str]):
    """Quoted strings as written -> their texts: each distinct string of a
    log is checked and unescaped once, however often it occurs."""

    def __missing__(self, token: str) -> str:
        m = _STRING_TOKEN.match(token)
        if not m:
            raise ValueError(token)
        text = self[token] = _unescape(m.group(1))
        return text


def _ascii_int(text: str) -> int:
    if not _INTEGER.match(text) or not text.isascii():
        raise ValueError(f"{text!r} is not an integer")
    value = int(text)
    if not -2**63 <= value < 2**63:
        raise ValueError("number out of range")
    return value


def _fact_value(kind: Any, text: str) -> int | float | str:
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


def _times(texts: Iterable[str]) -> list[float]:
    """The times of a column: finite numbers, as a simulated time is (a sum
    that is not finite holds one that is not)."""
    values = list(map(float, texts))
    if not math.isfinite(sum(values)):
        raise ValueError("a time that is not finite")
    return values


# The fields of event and send records, as the description gives them.
# Their lines are split at blanks, which keeps the name whole only while it
# is the last field and the only string: a description that breaks that
# needs another reader.
_EVENT, _SEND = EVENT_LOG["records"]["event"], EVENT_LOG["records"]["send"]
if any([kind for _, kind in fields].count("string") != 1 or fields[-1][1] != "string" for fields in (_EVENT, _SEND)):
    raise ImportError("the event log's description has an event or send record whose only string is not last")
# (module, kind, sender): where they stand in an event line's fields after
# the record word.
_SELECT_AT = tuple(_names(_EVENT).split().index(name) for name in ("module", "kind", "sender"))
# The line ends in a text; the fields of an event line after the record
# word, as far as the sender (the rest stays whole).
_LINE_ENDS = operator.methodcaller("count", "\n")
_HEADER_FIELDS = operator.methodcaller("split", " ", max(_SELECT_AT) + 1)
# The fields of a send line, the name, its last, whole.
_SEND_FIELDS = operator.methodcaller("split", " ", len(_SEND))
# (module, kind, sender) of an event line's fields after the record word.
_SELECT_FIELDS = operator.itemgetter(*_SELECT_AT)
# The send lines of an event's piece (none is its first line).
_SEND_LINES = operator.methodcaller("count", "\nsend ")


class _Selected(dict[tuple[str, str, str], bool]):
    """(module, kind, sender) as written -> whether select keeps such an
    event: each combination is judged once."""

    def __init__(self, select: Any) -> None:
        super().__init__()
        self.select = select

    def __missing__(self, key: tuple[str, str, str]) -> bool:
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

    def __init__(self, source: str, select: Select | None, events: bool,
                 lines: bool = False) -> None:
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
        self.events: list[list[str]] = []
        self.sends: list[list[str]] = []
        self.send_events: list[int] = []
        self.spans: list[tuple[str, int, bool]] = []

    def feed(self, text: str) -> None:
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

    def _selected(self, events: list[str], number: int) -> int:
        """Reads the pieces of events that select keeps and the facts of
        the others, with nothing done per skipped piece of sends only but
        in the library's own loops; returns the number of the last line."""
        # The line number of each event line, and of the line after the last:
        # each piece is its event line and one more per line end in it.
        line_ends = list(map(_LINE_ENDS, events))
        starts: list[int] = [n + i for i, n in enumerate(itertools.accumulate(line_ends, initial=number + 1))]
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

    def _skip(self, text: str, number: int) -> int:
        """Skips the lines of an unselected event, text holding those after
        the line numbered; returns the number of the last."""
        if not text:
            return number
        self._skipped(text, number)
        return number + text.count("\n") + 1

    def _skipped(self, text: str, number: int) -> None:
        """Reads the facts and an end record among the lines of an
        unselected event, text holding those after the line numbered."""
        if text.startswith("send ") and text.count("\n") == text.count("\nsend "):
            return  # sends only
        line = ""
        try:
            for number, line in enumerate(text.split("\n"), number + 1):
                word = line.split(" ", 1)[0]
                if word in FACTS:
                    self._fact(word, line)
                elif word == "end":
                    self._other(line, -1)
                elif line and word not in _RECORDS:
                    # Skipped, but not unread: a log holding records this
                    # reader does not know is refused as a whole reading does.
                    raise _LineError("not a record of the event log")
        except (_LineError, ValueError) as e:
            raise self._error(e, number, line) from None

    def _event(self, piece: str, number: int) -> int:
        """Reads the piece of one event, whose line has the given number;
        returns the number of the piece's last line."""
        end = piece.find("\n")
        header = piece if end < 0 else piece[:end]
        f = header.split(" ", len(_EVENT) - 1)
        try:
            if len(f) != len(_EVENT) or self.state != "any" or not header.isascii():
                self._check("event", "event " + header)
            self.in_body = True
            if self.select is not None:
                self.skipping = not self.selected[_SELECT_FIELDS(f)]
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
            if min(map(len, rows)) == 1 + len(_SEND):
                self.sends += rows
                self.send_events += [len(self.log.events.first_send) - 1] * len(rows)
                return number + len(rows)
        return self._lines(rest.split("\n"), number)

    def _lines(self, lines: list[str], number: int) -> int:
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
                    f = _SEND_FIELDS(line)
                    if len(f) != 1 + len(_SEND) or not in_body or f[0] != "send" or not line.isascii():
                        self._check("send", line)
                    self.sends.append(f)
                    self.send_events.append(event)
                else:
                    self._other(line, event)
                    in_body = self.state == "any"
        except (_LineError, ValueError) as e:
            raise self._error(e, number, line) from None
        return number

    def _error(self, e: Exception, number: int, line: str) -> ResultFormatError:
        reason = str(e) if isinstance(e, _LineError) else self._diagnose(line)
        return ResultFormatError(self.source, number, reason or "malformed line", line)

    def _check(self, word: str, line: str) -> None:
        """Raises the error of an event or send line that the fast split
        cannot vouch for: one outside the body, not split into its fields,
        or holding other than ASCII (int() takes digits of any script)."""
        if self.state != "any":
            raise self._unexpected()
        _fields(word, line)

    def _store(self) -> None:
        """Converts the waiting rows, column by column."""
        events, sends, send_events, spans = self.events, self.sends, self.send_events, self.spans
        self.events, self.sends, self.send_events, self.spans = [], [], [], []
        try:
            self._convert(events, sends, send_events)
        except (ValueError, OverflowError):
            raise self._locate(spans) from None

    def _convert(self, events: list[list[str]], sends: list[list[str]], send_events: list[int]) -> None:
        convert: dict[str, Any] = {"int": int, "time": _times, "string": self.names.__getitem__}
        # An event row holds the fields after the record word, a send row
        # the word too.
        for table, rows, first, fields in ((self.log.events, events, 0, _EVENT), (self.log.sends, sends, 1, _SEND)):
            if rows:
                cols = list(zip(*rows))
                for i, (name, kind, *_) in enumerate(fields, first):
                    column, texts = getattr(table, name), cols[i]
                    column.extend(_times(texts) if kind == "time" else map(convert[kind], texts))
        if sends:
            self.log.sends.event.extend(send_events)

    def _locate(self, spans: list[tuple[str, int, bool]]) -> ResultFormatError:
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

    def _unexpected(self) -> _LineError:
        if self.state == "nothing":
            return _LineError("a record after the end record")
        return _LineError(f"expected the {self.state} record")

    # -- the rare records, read by their grammar
    def _other(self, line: str, event: int) -> None:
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

    def _fact(self, word: str, line: str) -> None:
        kind = FACTS[word]
        f = line.split(" ")
        if len(f) != 3 + len(kind.fields) or not line.isascii():
            raise _LineError(f"malformed {word} record: {len(kind.fields)} fields after time and module")
        try:
            values: list[Any] = [_times(f[1:2])[0], _ascii_int(f[2])]
            values += [_fact_value(k, text) for (_, k), text in zip(kind.fields, f[3:])]
        except (ValueError, OverflowError) as e:
            raise _LineError(f"malformed {word} record: {e}") from None
        self.log.facts[word].append(kind.record(*values))
        if self.log.lines is not None:
            self.log.lines.append(line)

    def _elog(self, event: int, version: str) -> None:
        if int(version) not in EVENTLOG_VERSIONS:
            raise _LineError(f"format version {version}; this reader reads versions "
                             + " and ".join(map(str, EVENTLOG_VERSIONS)))
        self.log.version = int(version)
        self.state = "run"

    def _run(self, event: int, number: str, network: str) -> None:
        self.log.run, self.log.network = int(number), _unescape(network)
        self.state = "any"

    def _config(self, event: int, section: str, key: str, value: str) -> None:
        self._before_events("config")
        self.log.config.append(ConfigEntry(_unescape(section), _unescape(key), _unescape(value)))

    def _window(self, event: int, start: str, end: str | None) -> None:
        self._before_events("window")
        times = _times([start] + ([end] if end is not None else []))
        self.log.windows.append(Window(times[0], times[1] if end is not None else None))

    def _module(self, event: int, id_: str, parent: str, path: str, type_: str) -> None:
        self._before_events("module")
        self.log.modules.append(LogModule(int(id_), int(parent), _unescape(path), _unescape(type_)))

    def _display(self, event: int, module: str, text: str) -> None:
        self.log.displays.append(DisplayChange(int(module), _unescape(text), event))

    def _bubble(self, event: int, module: str, text: str) -> None:
        self.log.bubbles.append(Bubble(int(module), _unescape(text), event))

    def _end(self, event: int, events: str, time: str) -> None:
        self.log.end = End(int(events), _times([time])[0])
        self.state = "nothing"

    def _before_events(self, word: str) -> None:
        if self.in_body:
            raise _LineError(f"a {word} record after the first event")

    @staticmethod
    def _diagnose(line: str) -> str | None:
        """Why a line is malformed; None when it is not."""
        word = line.split(" ", 1)[0]
        if word not in _RECORDS:
            return "not a record of the event log"
        m = _RECORDS[word].match(line)
        if not m:
            return f"malformed {word} record"
        for field, value in zip(_RECORD_FIELDS[word], m.groups()):
            if value is None:  # an optional field left out
                continue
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

    def finish(self, cut: tuple[int, str] | None) -> EventLog:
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


def _eventlog_blocks(blocks: Iterable[str | bytes], source: str) -> Iterator[str | tuple[int, str] | None]:
    """The texts of consecutive blocks of a log's bytes (or of one text),
    each cut after its last line end, and at the end (number, text) of a
    last line without line end, or None."""
    rest: Any = b""  # the bytes after the last line end, or the text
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


def _read_eventlog(blocks: Iterable[str | bytes], source: str, select: Select | None, events: bool,
                   lines: bool = False) -> EventLog:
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


def parse_eventlog(data: str | bytes, source: str = "<text>", select: Select | None = None,
                   events: bool = True, lines: bool = False) -> EventLog:
    """Parse the contents of an event log, as text or as the bytes read
    from it; see :func:`read_eventlog`."""
    return _read_eventlog([data], source, select, events, lines)


def read_eventlog(path: str | os.PathLike[str], select: Select | None = None, events: bool = True,
                  lines: bool = False) -> EventLog:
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
