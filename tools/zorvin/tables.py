"""Tidy tables of zorvinsim results: one row per observation, with what is
known of its run as columns, for pandas and for the exports of
``zorvin-results``.

Three kinds of table:

  scalars   one row per scalar of a run: run, point, repetition, module,
            name, value, then the run's columns;
  vectors   one row per point of a vector: run, point, repetition,
            module, name, time, value (value2 as well when a vector has
            two values), then the run's columns;
  runs      one row per run: run, point, repetition, then what its run
            record says of its end (status, events, simulated-time,
            wall-time, host, started), then the run's columns.

point and repetition are there for the runs of a study only.  The run's
columns are named as in ``study.csv``: its inputs (every model input that
the configuration set, by its full name, such as ``ZorvinNet.numNodes``,
and ``sim-time-limit``), its seeds (``seed-0-mt``) and, in a study, its
marks (``identical-repetitions``, ``precision``).  A quantity has one
name in every table, frame and export, the study table's: the name the
program writes without its trailing colon and blank (``"collisions"``
for the scalar file's ``"collisions: "``, which a vector of the same
quantity is called already); filters on ``name`` compare that name.  The
result files themselves keep the names as written.

Sources, each given by its path:

  a study folder of zorvin-sweep (or its study.csv)
        the study table gives the runs and their columns; the scalars come
        from the study's scalar file (``study.sca``), the vectors from the
        complete runs' vector files (``run-N.vec``), the runs' ends from
        their records (``run-N.json``), all joined by run number;
  result files
        scalar files (``.sca``), vector files (``.vec``) and run record
        files (``.json``, ``.jsonl``).  A run's columns come from its
        record: a scalar block is paired with the record of its run
        (:func:`zorvin.results.join_scalars`), a vector file with the last
        record that names it as its vector file.  Without a record a run
        has no columns, and the run of a vector file is unknown.

:func:`study_table` is the study table itself made tidy: one row per run
and scalar of ``study.csv``.

Values are typed by column: a column whose every known value is an
integer, a number, or true/false holds ints, floats or bools, any other
the texts as written (``"10s"``, ``"uniform(0,0.1)"``); an unknown value
is None.  So a column has the same type in a frame, in the JSON export
and in ``pandas.read_csv`` of the CSV export.

Filters (:class:`Filters`) keep rows by run number, module, name and any
run column, with glob patterns compared with the text as it stands in the
sources (``ZorvinNet.pError=0.05`` compares the text ``0.05``).

The frame functions return ``pandas.DataFrame`` objects and need pandas;
everything else here needs the standard library only, and importing the
module imports no pandas.
"""

from __future__ import annotations

import collections
import csv
import dataclasses
import fnmatch
import itertools
import json
import math
import os
import re
from typing import IO, Any, Callable, Collection, Iterable, Iterator, Mapping, Sequence, Union

from . import results

__all__ = [
    "Table", "Filters", "TableError", "scalars_table", "vectors_table", "runs_table",
    "study_table", "scalars_frame", "vectors_frame", "run_records_frame", "study_frame",
    "record_inputs", "write_csv", "write_json",
]

SIM_TIME_LIMIT = "sim-time-limit"
DESIGN_VALUES = "design-values"
# The columns of a run in a study, then those of an observation, in the
# order they lead a table.
_STUDY_HEAD = results.STUDY_RUN_COLUMNS
_SCALAR_HEAD = (*_STUDY_HEAD, "module", "name", "value")
_VECTOR_HEAD = (*_STUDY_HEAD, "module", "name", "time", "value", "value2")
_VECTOR_LIST_HEAD = (*_STUDY_HEAD, "module", "name", "points")
# What a run record says of the run's end, as columns of the runs table.
_RECORD_END = ("status", "events", "simulated-time", "wall-time", "host", "started")
_RUNS_HEAD = (*_STUDY_HEAD, *_RECORD_END)
# The fields of an observation rather than of a run.
_ITEM_FIELDS = ("module", "name")
_RECORD_SUFFIXES = (".json", ".jsonl")

_INTEGER = re.compile(r"[-+]?[0-9]+\Z")
_NUMBER = re.compile(r"[-+]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][-+]?[0-9]+)?\Z")
_BOOLEANS = {"true": True, "false": False}
_RUN_LIST = re.compile(r"\s*[0-9]+(\s*-\s*[0-9]+)?(\s*,\s*[0-9]+(\s*-\s*[0-9]+)?)*\s*,?\s*\Z")

# A path (text, bytes or path object), and what a function of sources takes:
# one path, or several (see _path_list).
StrPath = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]
Paths = Union[StrPath, Iterable[Any]]
# A predicate on a field's text.
Matcher = Callable[[str], bool]


class TableError(ValueError):
    """A filter that cannot be read or that names no field of the results,
    or a path that is no source."""


# ------------------------------------------------------------------ tables

@dataclasses.dataclass
class Table:
    """Columns of equal length: ``columns`` their names in order,
    ``data[name]`` their values (None where unknown)."""
    columns: list[str]
    data: dict[str, list[Any]]

    def __len__(self) -> int:
        return len(self.data[self.columns[0]]) if self.columns else 0

    def rows(self) -> Iterator[tuple[Any, ...]]:
        """The rows, each a tuple in column order."""
        return zip(*(self.data[c] for c in self.columns))


class _Builder:
    """A table filled run by run: every column once known to the builder
    is padded with None where a run does not have it.  The columns of
    `head` lead, in that order; the others follow in order of appearance."""

    def __init__(self, head: tuple[str, ...]) -> None:
        self.head = head
        self.data: dict[str, list[Any]] = {}
        self.length = 0

    def extend(self, constant: Mapping[str, Any], varying: Mapping[str, Sequence[Any]], n: int) -> None:
        """Adds n rows: `constant` {column: value} holds for all of them,
        `varying` {column: list of n values} gives each its own."""
        for c in itertools.chain(constant, varying):
            if c not in self.data:
                self.data[c] = [None] * self.length
        for c, values in self.data.items():
            values.extend(varying[c] if c in varying else itertools.repeat(constant.get(c), n))
        self.length += n

    def table(self, known: Collection[str] = ()) -> Table:
        """The table; with no row, its columns are those of the head and
        `known` (the fields of the sources) all the same, so that an empty
        table still says what it would hold."""
        if not self.length:
            for c in (*self.head, *sorted(known)):
                if c in known or c not in _STUDY_HEAD:
                    self.data.setdefault(c, [])
        columns = [c for c in self.head if c in self.data]
        columns += [c for c in self.data if c not in self.head]
        return Table(columns, {c: _typed(self.data[c]) for c in columns})


def _typed(values: Iterable[Any]) -> list[Any]:
    """A column's values with texts read as ints, floats or bools when all
    of them are (see the module); an empty text is unknown."""
    values = [None if v == "" else v for v in values]
    texts = [v for v in values if v is not None]
    if not texts or not all(isinstance(t, str) for t in texts):
        return values
    for pattern, convert in ((_INTEGER, int), (_NUMBER, float)):
        if all(pattern.match(t) for t in texts):
            return [None if v is None else convert(v) for v in values]
    if all(t in _BOOLEANS for t in texts):
        return [None if v is None else _BOOLEANS[v] for v in values]
    return values


# ----------------------------------------------------------------- filters

class Filters:
    """Which rows to keep, from texts ``FIELD=PATTERN`` and
    ``FIELD!=PATTERN``.

    FIELD is ``run``, ``module``, ``name`` or a column of the runs
    (``ZorvinNet.pError``, ``seed-0-mt``, ``precision``, ...).  PATTERN is
    a glob pattern (``*``, ``?``, ``[...]``, case-sensitive) matched
    against the whole text of the field; for ``run`` it may also be a list
    of run numbers and ranges such as ``1,3,5-10``.  A row is kept when,
    for every field named, it matches one of the field's ``=`` patterns
    (if it has any) and none of its ``!=`` patterns; a field a row does
    not have matches no pattern."""

    def __init__(self, specs: str | Iterable[str] = ()) -> None:
        self.keep: dict[str, list[Matcher]] = collections.defaultdict(list)
        self.drop: dict[str, list[Matcher]] = collections.defaultdict(list)
        # One filter given alone is that filter, not its characters.
        for spec in [specs] if isinstance(specs, str) else specs:
            field, sep, pattern = spec.partition("=")
            negated = field.endswith("!")
            field = field.removesuffix("!").strip()
            if not sep or not field:
                raise TableError(f"filter {spec!r}: expected FIELD=PATTERN or FIELD!=PATTERN")
            (self.drop if negated else self.keep)[field].append(_matcher(field, pattern))

    def fields(self) -> set[str]:
        return set(self.keep) | set(self.drop)

    def check(self, known: Iterable[str]) -> None:
        """Refuses a filter on a field that none of `known` is."""
        unknown = sorted(self.fields() - set(known))
        if unknown:
            raise TableError(f"no field {', '.join(unknown)} in these results; the fields are: "
                             + ", ".join(sorted(set(known))))

    def matches(self, texts: Mapping[str, str | None], fields: Iterable[str]) -> bool:
        """Whether the filters on `fields` keep a row whose fields have
        these texts ({field: text or None})."""
        for field in fields:
            text = texts.get(field)
            keep, drop = self.keep.get(field), self.drop.get(field)
            if keep and (text is None or not any(m(text) for m in keep)):
                return False
            if drop and text is not None and any(m(text) for m in drop):
                return False
        return True

    def run_fields(self) -> set[str]:
        return self.fields() - set(_ITEM_FIELDS)

    def item_fields(self) -> set[str]:
        return self.fields() & set(_ITEM_FIELDS)


def _matcher(field: str, pattern: str) -> Matcher:
    """A predicate on a field's text."""
    if field == "run" and _RUN_LIST.match(pattern):
        ranges: list[tuple[int, int]] = []
        for item in filter(None, (p.strip() for p in pattern.split(","))):
            low, _, high = item.partition("-")
            ranges.append((int(low), int(high or low)))
        return lambda text: any(low <= int(text) <= high for low, high in ranges)
    return lambda text: fnmatch.fnmatchcase(text, pattern)


# ----------------------------------------------------------------- sources

#: A run as the sources know it: ``head`` {run, point, repetition} (what
#: is known of them), ``columns`` {name: text} of its inputs, seeds and
#: marks, ``record`` its RunRecord or None.
Run = collections.namedtuple("Run", "head columns record")


def _text(value: object) -> str:
    """A record's JSON value as study.csv writes it."""
    if isinstance(value, bool):
        return "true" if value else "false"
    return repr(value) if isinstance(value, float) else str(value)


def record_inputs(record: results.RunRecord) -> dict[str, str]:
    """{column: text} of the inputs a run record shows: every model input
    by its full name, then sim-time-limit as the run read it (empty when
    none), as the study table writes them."""
    given = {name: _text(value) for name, value in record.inputs().items()}
    limit = record.entry(SIM_TIME_LIMIT)
    given[SIM_TIME_LIMIT] = limit["value"] if limit else ""
    # Only a run that opened its design values records the switch; its
    # configured design values are among the model inputs above.
    if DESIGN_VALUES in record.data:
        given[DESIGN_VALUES] = record.data[DESIGN_VALUES]
    return given


def _record_columns(record: results.RunRecord) -> dict[str, str]:
    columns = record_inputs(record)
    columns.update((key, str(seed)) for key, seed in record.seeds().items())
    return columns


def _texts(run: Run) -> dict[str, str | None]:
    """The texts of a run's fields, for the filters."""
    texts: dict[str, str | None] = {k: str(v) for k, v in run.head.items()}
    texts.update(run.columns)
    return texts


class _Study:
    """A study folder: its table, and its runs' files beside it."""

    def __init__(self, path: str) -> None:
        self.folder = path if os.path.isdir(path) else os.path.dirname(path) or "."
        self.table = path if not os.path.isdir(path) else os.path.join(path, "study.csv")
        if not os.path.exists(self.table):
            raise TableError(f"{path}: not a study folder: it holds no study.csv")
        self.rows = results.read_study(self.table)
        # From the header line: a table without rows has its columns too.
        self.header = results.study_header(self.table)
        self.roles = results.study_columns(self.header)

    def path(self, name: str) -> str:
        return os.path.join(self.folder, name)

    def runs(self, with_records: bool = False) -> Iterator[Run]:
        for row in self.rows:
            head = {c: row[c] for c in _STUDY_HEAD if c in row}
            columns = {c: str(row[c]) for role in ("inputs", "seeds", "marks") for c in self.roles[role]}
            record = self._record(row["run"]) if with_records else None
            yield Run(head, columns, record)

    def _record(self, run: int) -> results.RunRecord | None:
        path = self.path(f"run-{run}.json")
        if not os.path.exists(path):
            return None
        records = results.read_run_records(path)
        return records[-1] if records else None

    def scalar_blocks(self) -> Iterator[tuple[Run, results.ScalarRun]]:
        by_run = {run.head["run"]: run for run in self.runs()}
        for block in results.read_scalars(self.path("study.sca")):
            if block.run in by_run:
                yield by_run[block.run], block

    def vector_files(self) -> Iterator[tuple[Run, str]]:
        for run in self.runs():
            path = self.path(f"run-{run.head['run']}.vec")
            if os.path.exists(path):
                yield run, path

    def fields(self) -> set[str]:
        header = self.header
        return {*(c for c in _STUDY_HEAD if c in header),
                *(c for role in ("inputs", "seeds", "marks") for c in self.roles[role])}


class _Files:
    """Result files: scalar files, vector files and run record files."""

    def __init__(self, paths: list[str]) -> None:
        self.scalars = [p for p in paths if p.endswith(".sca")]
        self.vectors = [p for p in paths if p.endswith(".vec")]
        self.records = [r for p in paths if p.endswith(_RECORD_SUFFIXES)
                        for r in results.read_run_records(p)]

    def _run(self, record: results.RunRecord | None, run: int | None = None) -> Run:
        if record is None:
            return Run({} if run is None else {"run": run}, {}, None)
        return Run({"run": record.run}, _record_columns(record), record)

    def runs(self, with_records: bool = False) -> Iterator[Run]:
        return (self._run(r) for r in self.records)

    def scalar_blocks(self) -> Iterator[tuple[Run, results.ScalarRun]]:
        for path in self.scalars:
            blocks = results.read_scalars(path)
            # The records of the runs that wrote this file, when they say so.
            writers = [r for r in self.records if _names_file(r, "output-scalar-file", path)]
            joined = results.join_scalars(writers or self.records, blocks) if self.records else []
            paired = {id(b): r for r, b in joined if b is not None}
            for block in blocks:
                yield self._run(paired.get(id(block)), block.run), block

    def vector_files(self) -> Iterator[tuple[Run, str]]:
        for path in self.vectors:
            writers = [r for r in self.records if _names_file(r, "output-vector-file", path)]
            yield self._run(writers[-1] if writers else None), path

    def fields(self) -> set[str]:
        return {"run", *(c for r in self.records for c in _record_columns(r))}


def _names_file(record: results.RunRecord, key: str, path: str) -> bool:
    named = record.data["results"]["files"].get(key)
    return named is not None and os.path.realpath(named) == os.path.realpath(path)


def _path_list(paths: Paths) -> list[Any]:
    """`paths` as a list of paths: a lone path (a text, bytes or a path
    object) is one path, never the characters of its name; a list or tuple
    given where paths are spread (``scalars_frame(["a.sca", "b.sca"])``)
    is its paths."""
    if isinstance(paths, (str, bytes, os.PathLike)):
        return [paths]
    paths = list(paths)
    if len(paths) == 1 and isinstance(paths[0], (list, tuple)):
        return list(paths[0])
    return paths


def _sources(paths: Paths) -> list[_Study | _Files]:
    """The study folders and the result files among `paths`."""
    studies: list[_Study | _Files] = []
    files: list[str] = []
    for path in _path_list(paths):
        if not isinstance(path, (str, bytes, os.PathLike)):
            raise TableError(f"{path!r}: expected the path of a study folder or a result file")
        path = os.fsdecode(path)
        if not os.path.exists(path):
            raise TableError(f"{path}: no such file or folder")
        if os.path.isdir(path) or path.endswith(".csv"):
            studies.append(_Study(path))
        elif path.endswith((".sca", ".vec", *_RECORD_SUFFIXES)):
            files.append(path)
        else:
            raise TableError(f"{path}: not a study folder (holding study.csv), nor a scalar "
                             "(.sca), vector (.vec) or run record (.json) file")
    return studies + ([_Files(files)] if files else [])


def _checked(paths: Paths, specs: str | Iterable[str]) -> tuple[list[_Study | _Files], Filters]:
    sources = _sources(paths)
    filters = Filters(specs)
    filters.check({"run", *_ITEM_FIELDS, *_run_fields(sources)})
    return sources, filters


def _run_fields(sources: Iterable[_Study | _Files]) -> set[str]:
    """The columns of the runs of the sources, "run" among them."""
    return {"run", *(f for s in sources for f in s.fields())}


# ------------------------------------------------------------------ tables

def scalars_table(paths: Paths, filters: str | Iterable[str] = ()) -> Table:
    """The scalars of the sources, one row per run and scalar (see the
    module); `filters` are texts FIELD=PATTERN or FIELD!=PATTERN."""
    sources, f = _checked(paths, filters)
    out = _Builder(_SCALAR_HEAD)
    for source in sources:
        for run, block in source.scalar_blocks():
            texts = _texts(run)
            if not f.matches(texts, f.run_fields()):
                continue
            kept = [(s, results.scalar_column(s.name)) for s in block.scalars]
            kept = [(s, name) for s, name in kept
                    if f.matches({**texts, "module": s.module, "name": name}, f.item_fields())]
            out.extend({**run.head, **run.columns},
                       {"module": [s.module for s, _ in kept], "name": [n for _, n in kept],
                        "value": [s.value for s, _ in kept]}, len(kept))
    return out.table(_run_fields(sources))


def vectors_table(paths: Paths, filters: str | Iterable[str] = (), points: bool = True) -> Table:
    """The points of the vectors of the sources, one row each (see the
    module); with ``points=False`` one row per vector instead, with its
    number of points (column ``points``) in place of time and values.  The
    vector files of runs that the filters on run fields drop are not read."""
    sources, f = _checked(paths, filters)
    out = _Builder(_VECTOR_HEAD if points else _VECTOR_LIST_HEAD)
    for source in sources:
        for run, path in source.vector_files():
            texts = _texts(run)
            if not f.matches(texts, f.run_fields()):
                continue
            for v in results.read_vectors(path):
                if f.matches({**texts, "module": v.module, "name": v.name}, f.item_fields()):
                    _add_vector(out, run, v, points)
    out.head = tuple(c for c in out.head if c != "value2" or out.length)
    return out.table(_run_fields(sources))


def _add_vector(out: _Builder, run: Run, v: results.Vector, points: bool) -> None:
    constant = {**run.head, "module": v.module, "name": v.name, **run.columns}
    if not points:
        out.extend({**constant, "points": len(v.times)}, {}, 1)
        return
    varying: dict[str, list[float]] = {"time": v.times, "value": v.values}
    if v.tuple == 2:
        varying["value2"] = v.values2
    out.extend(constant, varying, len(v.times))


def runs_table(paths: Paths, filters: str | Iterable[str] = ()) -> Table:
    """The runs of the sources, one row each, with what their records say
    of their end (see the module)."""
    sources, f = _checked(paths, filters)
    if f.item_fields():
        raise TableError("runs have no module or name to filter by")
    out = _Builder(_RUNS_HEAD)
    for source in sources:
        for run in source.runs(with_records=True):
            if f.matches(_texts(run), f.run_fields()):
                out.extend({**run.head, **_record_end(run.record), **run.columns}, {}, 1)
    return out.table(_run_fields(sources))


def _record_end(record: results.RunRecord | None) -> dict[str, Any]:
    if record is None:
        return {}
    data = record.data
    return {"status": record.status, "events": data.get("events"),
            "simulated-time": data.get("simulated-time"), "wall-time": data.get("wall-time"),
            "host": data.get("host"), "started": data.get("started")}


def study_table(path: str | os.PathLike[str]) -> Table:
    """The study table (study.csv, or the folder holding it) made tidy: one
    row per run and scalar, with the scalar's module and its name as the
    table's column names it, then the run's columns."""
    study = _Study(os.fspath(path))
    out = _Builder(_SCALAR_HEAD)
    for row, run in zip(study.rows, study.runs()):
        scalars = study.roles["scalars"]
        out.extend({**run.head, **run.columns, "module": results.OBSERVER},
                   {"name": list(scalars), "value": [row[c] for c in scalars]},
                   len(scalars))
    return out.table(study.fields())


# ------------------------------------------------------------------ output

def csv_text(value: object) -> str:
    """A value as the CSV export writes it: as study.csv does, None as
    nothing."""
    return "" if value is None else _text(value)


def write_csv(table: Table, out: IO[str]) -> None:
    """The table as CSV with a header line; an unknown value is an empty
    field, a float is written so that it reads back exactly."""
    writer = csv.writer(out, lineterminator="\n")
    writer.writerow(table.columns)
    for row in table.rows():
        writer.writerow([csv_text(v) for v in row])


def _json_value(value: Any) -> Any:
    # JSON has no NaN nor infinity.
    return None if isinstance(value, float) and not math.isfinite(value) else value


def write_json(table: Table, out: IO[str]) -> None:
    """The table as a JSON array of objects, one per row and line, keyed by
    column; a value that is not finite is null."""
    out.write("[")
    for i, row in enumerate(table.rows()):
        record = {c: _json_value(v) for c, v in zip(table.columns, row)}
        out.write(("," if i else "") + "\n" + json.dumps(record))
    out.write("\n]\n")


# ------------------------------------------------------------------ frames

PANDAS_MISSING = ("the frame functions need pandas, which is not installed: install Debian's "
                  "python3-pandas, or run `pip install pandas` in a virtual environment")


def _pandas() -> Any:
    try:
        import pandas
    except ImportError as e:
        raise ModuleNotFoundError(PANDAS_MISSING, name="pandas") from e
    return pandas


def _frame(table: Table) -> Any:
    # A column with no known value holds NaN, as pandas reads an empty one.
    data = {c: v if any(x is not None for x in v) else [math.nan] * len(v) for c, v in table.data.items()}
    return _pandas().DataFrame(data, columns=table.columns)


def scalars_frame(*paths: Any, filters: str | Iterable[str] = ()) -> Any:
    """The scalars of study folders and result files (see the module) as a
    pandas DataFrame, one row per run and scalar, e.g.
    ``scalars_frame("study")`` or ``scalars_frame("zorvin.sca", "runs.json")``."""
    return _frame(scalars_table(paths, filters))


def vectors_frame(*paths: Any, filters: str | Iterable[str] = ()) -> Any:
    """The vectors' points as a pandas DataFrame, one row per point, e.g.
    ``vectors_frame("study", filters=["run=1-3", "name=collisions"])``."""
    return _frame(vectors_table(paths, filters))


def run_records_frame(*paths: Any, filters: str | Iterable[str] = ()) -> Any:
    """The runs as a pandas DataFrame, one row per run, with what their
    records say of their end and their inputs and seeds."""
    return _frame(runs_table(paths, filters))


def study_frame(path: str | os.PathLike[str]) -> Any:
    """A study table (the folder of zorvin-sweep, or its study.csv) as a
    tidy pandas DataFrame: one row per run and scalar."""
    return _frame(study_table(path))
