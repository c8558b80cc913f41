"""A study of zorvinsim: a grid of input values times repetitions, its
numbered runs, and the files of its folder.

The grid is every combination of the ``--vary`` values, the last key
changing fastest; each point gets ``repeat`` repetitions, and with a
precision goal (:mod:`zorvin.precision`) further ones in later rounds, up
to its maximum.  Runs are numbered from 1 with the repetitions of one point
next to each other, each point owning a block of ``stride`` numbers (the
repetitions, or the maximum with a precision goal): run r is repetition
((r-1) % stride) + 1 of point (r-1) // stride.

The study owns the seeds (:mod:`zorvin.seeding`): before anything else is
written, zorvinsim reads the base in a dry run, and a base that sets seeds,
streams or run sections is refused (:mod:`zorvin.dry_run`,
:mod:`zorvin.base`); the base's files and its generator class are taken
from that reading.  The study folder holds:

  study.ini     the generated configuration: one section "Run N" per run
                scheduled so far, with its varied values, its seed and its
                own result-file names (its run record included), then an
                include of the study's copy of the base (base/), so that
                an edit of the originals reaches no run.  The first matching entry of a
                section wins, so the generated lines stand before
                everything the base brings.
  study.json    the study's definition (base file and the SHA-256 of each
                of its files as the runs read them, grid, repetitions,
                seeding, precision goal), its seeding (with the generator
                class), where its copy of the base is, and per point the
                repetitions scheduled and, with a precision goal, how far
                it got; a folder holding another study is refused.
  base/         a copy of the base's files (includes too).
  runs.csv      run -> point, repetition and varied values.
  run-N.sca/.vec/.json/.log/.exit
                each run's result files, run record, console output and
                exit status; every run is its own ``zorvinsim -f study.ini
                -r N`` process and no two processes write the same file.
  study.sca     the scalar files of the complete runs in run order: byte for
                byte what ``zorvinsim -f study.ini -r`` with their numbers
                would append to one scalar file.
  study.csv     one row per complete run (:mod:`zorvin.table`).

A run is complete when its process exited with 0, its scalar file holds
its whole block and nothing else, its record says it completed, and the
record shows that it read the study's copy of the base as copied: a file
of other bytes, or one outside the copy, makes a run that is not the
study's (:meth:`Study.foreign_inputs` names what differs).
Every file the tool writes appears whole (:mod:`zorvin.files`).  Failures
to set up a study raise :class:`StudyError`, whose ``code`` is the exit code
of the command.
"""

from __future__ import annotations

import collections
import csv
import itertools
import json
import os
import math
import pathlib
import re
import shutil
from typing import Any, Callable, Iterable, Sequence

from . import base as base_files
from . import results
from .errors import StudyError
from .files import DEVICE_ERRORS, atomic, naming, read_text, write_text
from .formats import STUDY_FILES
from .results.csv_bytes import escaped_row
from .base import Base
from .precision import Assessment, Precision
from .seeding import Seeding

# Keys the tool sets in every run section itself, one file per run: run N's
# is run-N.<suffix>.
OWN_FILES = {"output-scalar-file": "sca", "output-vector-file": "vec", "snapshot-file": "sna",
             "output-run-record-file": "json"}
# Set per run like OWN_FILES, but only when runs may record an event log:
# otherwise the program would warn in every run's log that the entry was
# not used.
EVENT_LOG_FILE = ("eventlog-file", "elog")
# Keys study.ini sets for every run, or the dry run sets in its own files,
# before the base: a base entry of one of them is read by no run by design.
SETS_FOR_EVERY_RUN = ("fname-append-host", "warn-shadowed-entries", "output-file", "express-mode",
                      "sim-time-limit")
# What an earlier attempt of a run may have left in the folder.
RUN_FILE_SUFFIXES = ("sca", "vec", "sna", "json", "elog", "log", "exit", "exit.tmp")
# How much of the end of a run's log is searched for its error message.
LOG_TAIL_BYTES = 65536
# The version of study.json; folders of earlier versions have none.
STUDY_FORMAT = STUDY_FILES["study.json"]["version"]
_FORMAT_KEY = STUDY_FILES["study.json"]["version-key"]

# A complete run: its scalar block and its record.
CompleteRun = collections.namedtuple("CompleteRun", "block record")


# ------------------------------------------------------------- --vary values

def split_values(text: str) -> list[str]:
    """Split a --vary value list at commas that stand outside parentheses
    and double quotes, so `uniform(0, 0.1)` stays one value."""
    values: list[str] = []
    current: list[str] = []
    depth, quoted = 0, False
    for ch in text:
        if ch == '"':
            quoted = not quoted
        elif not quoted and ch == "(":
            depth += 1
        elif not quoted and ch == ")":
            depth -= 1
        elif not quoted and depth == 0 and ch == ",":
            values.append("".join(current).strip())
            current = []
            continue
        current.append(ch)
    values.append("".join(current).strip())
    return values


def parse_vary(spec: str, single: bool = False) -> tuple[str, list[str]]:
    """KEY=V1,V2,... -> (key, [values]), checked to make valid ini lines.
    With `single`, spec is the KEY=VALUE of an argument --KEY=VALUE, which
    sets a key for every run as zorvinsim's own overrides do: one value,
    whatever commas it holds, checked alike."""
    shown = f"--{spec}" if single else f"--vary {spec!r}"
    key, sep, rest = spec.partition("=")
    key = key.strip()
    if not sep or not key:
        raise StudyError(f"{shown}: expected KEY=V1,V2,...")
    _check_key(shown, key)
    values = [rest.strip()] if single else split_values(rest)
    for value in values:
        _check_value(shown, value)
    _refuse_duplicates(shown, values)
    return key, values


def _refuse_duplicates(shown: str, values: Iterable[str]) -> None:
    """Two values that the program reads as one (``0.05`` and ``5e-2``,
    ``false`` and ``0``, ``0.1s`` and ``100ms``, or one text twice) would
    run a point twice under two labels."""
    seen: dict[float | str, str] = {}
    for value in values:
        read = _read_as(value)
        if read in seen:
            first = _read_as(seen[read])
            raise StudyError(f"{shown}: {seen[read]} and {value} are one value "
                             f"({first:g}): the grid would hold that point twice"
                             if isinstance(read, float) else
                             f"{shown}: {value} is given twice")
        seen[read] = value


# The words zorvinsim reads as a truth value, which a number reads as 1 or 0.
_TRUE_WORDS = ("yes", "true", "on")
_FALSE_WORDS = ("no", "false", "off")
# A time: numbers each followed by a unit, as zorvinsim reads sim-time-limit.
_TIME_UNITS = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0, "m": 60.0, "h": 3600.0, "d": 86400.0}
_TIME_TERM = re.compile(r"\s*([-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?)\s*([a-zA-Z]+)\s*")


def _read_as(value: str) -> float | str:
    """The number a grid value stands for where the program reads one (a
    number, a truth value, a time with units, summed term by term as the
    program sums them), else the text itself."""
    try:
        return float(value)
    except ValueError:
        pass
    if value in _TRUE_WORDS or value in _FALSE_WORDS:
        return 1.0 if value in _TRUE_WORDS else 0.0
    seconds, at = 0.0, 0
    while at < len(value):
        term = _TIME_TERM.match(value, at)
        if not term or term[2] not in _TIME_UNITS:
            return value
        seconds += float(term[1]) * _TIME_UNITS[term[2]]
        at = term.end()
    return seconds if value.strip() and math.isfinite(seconds) else value


def _check_key(shown: str, key: str) -> None:
    if any(c in key for c in "\r\n") or key[0] in "[#;" or re.match(r"include[ \t]", key):
        raise StudyError(f"{shown}: {key!r} cannot be an ini key")
    if key in OWN_FILES or key == EVENT_LOG_FILE[0]:
        raise StudyError(f"{shown}: zorvin-sweep sets {key} itself, one per run")
    # The base may choose the generator; a study may not vary it.
    if key == "rng-class" or base_files.study_sets(key):
        raise StudyError(f"{shown}: the study sets the seeds and streams of every run "
                         "itself; choose --seeds common (the default) or --seeds independent")


def _check_value(shown: str, value: str) -> None:
    if not value:
        raise StudyError(f"{shown}: empty value")
    if any(c in value for c in "\r\n"):
        raise StudyError(f"{shown}: a value cannot hold a line break")
    if value.startswith('"'):
        if not re.fullmatch(r'"[^"]*"', value):
            raise StudyError(f"{shown}: {value} must be one quoted string")
    elif ";" in value or "#" in value or '"' in value:
        raise StudyError(f"{shown}: {value} needs double quotes "
                         "(; and # start a comment in an ini file)")


# ---------------------------------------------------------------- the study

class Study:
    """The definition of a study, its numbered runs and its folder.
    ``points`` lists the grid's value tuples, in the order of ``keys``;
    ``scheduled[p]`` is how many repetitions point p has been given."""

    def __init__(self, base: str, varies: Sequence[tuple[str, Sequence[str]]], repeat: int, out: str,
                 seeds: str = "common", precision: Precision | None = None) -> None:
        self.base = os.path.abspath(base)
        self.varies = varies
        self.repeat = repeat
        self.out = os.path.abspath(out)
        self.seeds = seeds
        self.precision = precision
        self.keys = [k for k, _ in varies]
        if len(set(self.keys)) != len(self.keys):
            raise StudyError("a key is given to --vary twice")
        self.stride = precision.maximum if precision else repeat
        self.points = list(itertools.product(*[values for _, values in varies]))
        self.scheduled = [repeat] * len(self.points)
        self.assessments: dict[int, Assessment] = {}  # point -> precision.Assessment, after a round
        self.base_copy: list[dict[str, str]] | None = None  # what copy_base() recorded
        # Whether the runs include the copy: a study started by an earlier
        # version went on reading the originals, and is resumed so.
        self.runs_read_copy = False
        # The base as zorvinsim read it (take_base(), or study.json when the
        # study is resumed): its files, the base first, and the generator
        # class of its runs; and the sections of a new study's base that
        # look like run sections but are read by no run.
        self.base_files: list[str] = []
        self.rng_class: str | None = None
        self.event_log = "record-eventlog" in self.keys
        self.unread_base_sections: list[tuple[str, int, str]] = []
        self.unused_base_entries: list[tuple[dict[str, Any], str | None]] = []

    @property
    def runs(self) -> list[tuple[int, int, tuple[str, ...]]]:
        """(run, repetition, values) of every run scheduled, in run order."""
        return [(p * self.stride + rep, rep, values) for p, values in enumerate(self.points)
                for rep in range(1, self.scheduled[p] + 1)]

    def run_numbers(self) -> list[int]:
        return [run for run, _, _ in self.runs]

    def point_of(self, run: int) -> int:
        return (run - 1) // self.stride

    def path(self, name: str) -> str:
        return os.path.join(self.out, name)

    def run_file(self, run: int, suffix: str) -> str:
        return self.path(f"run-{run}.{suffix}")

    # ------------------------------------------------------------ the base

    def take_base(self, base: Base) -> None:
        """The base as the dry run read it (:class:`zorvin.base.Base`, which
        the study may use)."""
        self.base_files = base.files
        self.rng_class = base.rng_class
        self.event_log = self.event_log or base.records_event_log()
        self.unread_base_sections = base.unread_sections()
        # What study.ini or the dry run set in the base's stead.
        self.unused_base_entries = base.unused_entries(
            [*self.keys, *(k for k, _ in self.own_files()), *SETS_FOR_EVERY_RUN])

    @property
    def seeding(self) -> Seeding:
        if self.rng_class is None:
            raise RuntimeError("the study's seeding is known once zorvinsim has read the base")
        return Seeding(self.seeds, self.rng_class)

    def definition(self, current: bool = False) -> dict[str, Any]:
        """What makes two studies the same: runs of one study must all come
        from the same base texts, grid, repetitions, seeding and goal.  The
        texts are those the runs read, the copy's; with `current`, those
        of the originals as they stand now."""
        if self.base_copy and not current:
            files = {c["path"]: c["sha256"] for c in self.base_copy}
        else:
            files = {path: base_files.sha256(path) for path in self.base_files}
        return {"base": self.base, "base-files": files,
                "vary": [[k, v] for k, v in self.varies], "repeat": self.repeat,
                "seeds": self.seeds,
                "precision": self.precision.describe() if self.precision else None}

    # ------------------------------------------------ the generated files

    def own_files(self) -> list[tuple[str, str]]:
        """(key, suffix) of the files every run has of its own."""
        extra = [EVENT_LOG_FILE] if self.event_log else []
        return list(OWN_FILES.items()) + extra

    def _read_base(self) -> str:
        """The base file the runs include: the study's copy; the original
        for a study started by an earlier version, whose runs read it."""
        if not (self.runs_read_copy and self.base_copy):
            return self.base
        return self.path(self.base_copy[0]["copy"])

    def include_name(self) -> str:
        # An include line takes the next word, so the name cannot hold a
        # blank; a relative name (from the study folder) may avoid one.
        base = self._read_base()
        for name in (base, os.path.relpath(base, self.out)):
            if not re.search(r"\s", name):
                return name
        raise StudyError(f"the path of {base} holds a blank, which an "
                         "include line cannot name; move or link the file")

    def ini_text(self) -> str:
        varied = "; ".join(k + " = " + ", ".join(v) for k, v in self.varies)
        seeding = self.seeding
        lines = [
            "# Generated by zorvin-sweep; regenerated on every start, do not edit.",
            f"# Base configuration: {self.base}",
            f"# Varied: {varied or 'nothing'}",
            f"# Repetitions per point: {self.repeat}" +
            (f", up to {self.stride} for the precision goal" if self.precision else ""),
            f"# Seeds: {seeding.describe()['rule']}",
            "",
            "# Every process writes files of its own, and its console output goes",
            "# to its log: no host name in file names, no shared console file.",
            "[General]",
            "fname-append-host = false",
            "# The run sections replace values of the base by design: the entries",
            "# they stand in front of are not reported as not used.",
            "warn-shadowed-entries = false",
            "[Console]",
            "output-file =",
            "# Status lines instead of one banner per event keep the logs small.",
            "express-mode = true",
            "",
        ]
        for run, rep, values in self.runs:
            lines.append(f"[Run {run}]")
            lines.append(f"# point {self.point_of(run) + 1}, repetition {rep}")
            lines.extend(f"{k} = {v}" for k, v in zip(self.keys, values))
            lines.append(f"{seeding.key} = {seeding.seed(run, rep)}")
            lines.extend(f"{key} = run-{run}.{suffix}" for key, suffix in self.own_files())
            lines.append("")
        lines.append("# Last, so that every line above wins over the base's own.")
        lines.append(f"include {self.include_name()}")
        return "\n".join(lines) + "\n"

    def prepare(self, resume: bool, vet: Callable[[Study], Base], created: bool | None = None) -> None:
        """Create the study folder, read the base and write study.ini,
        runs.csv, study.json and the copy of the base; a folder holding
        another study is refused.  A new study is vetted by vet(study),
        which returns the base as zorvinsim read it (the dry run,
        :func:`zorvin.dry_run.dry_check`) or raises, before anything of the
        study is written; a refused study leaves no trace.  A study resumed
        from its own definition was vetted when it started: it takes the
        base's reading from study.json and continues with the repetitions
        it had scheduled.  `created` says whether the folder is new when the
        caller made it (to lock it)."""
        if not os.path.isfile(self.base):
            raise StudyError(f"cannot read the base configuration {self.base}")
        if created is None:
            created = not os.path.isdir(self.out)
        os.makedirs(self.out, exist_ok=True)
        state = self._recorded_study_is_this(resume)
        if state:
            self.scheduled = [max(self.repeat, p["repetitions-scheduled"]) for p in state["points"]]
            self.base_copy = state.get("base-copy")
            self.runs_read_copy = state.get("runs-read-copy", False)
        else:
            try:
                vetted = vet(self)
                self.take_base(vetted)
                self._check_seeding()
            except BaseException:
                if created:
                    shutil.rmtree(self.out, ignore_errors=True)
                raise
            self._copy_base(vetted)
        self.write_schedule()
        self.write_state()

    def _check_seeding(self) -> None:
        # The numbers the last round could reach, not only the first's.
        self.seeding.check(len(self.points) * self.stride, self.stride)

    def write_schedule(self) -> None:
        """study.ini and runs.csv for the runs scheduled so far."""
        write_text(self.path("study.ini"), self.ini_text())
        with atomic(self.path("runs.csv")) as f:
            table = csv.writer(f, lineterminator="\n")
            table.writerow(escaped_row([*STUDY_FILES["runs.csv"]["columns"], *self.keys]))
            table.writerows(escaped_row([run, self.point_of(run) + 1, rep, *values])
                            for run, rep, values in self.runs)

    def _copy_base(self, vetted: Base) -> None:
        """Copy the base; a file whose copy is not the text the dry run
        read changed in between, and the study would not know which text
        it ran."""
        folder = self.path("base")
        shutil.rmtree(folder, ignore_errors=True)
        self.base_copy = base_files.copy_base(self.base_files, folder)
        self.runs_read_copy = True
        changed = [c["path"] for c in self.base_copy if vetted.sha256.get(c["path"]) != c["sha256"]]
        if changed:
            raise StudyError(f"{', '.join(changed)} changed while the study was set up; "
                             f"start it again (remove {self.out} first)")

    def write_state(self) -> None:
        """study.json: the definition, the seeding, the copy of the base and
        where every point stands."""
        points: list[dict[str, Any]] = []
        for p, values in enumerate(self.points):
            point = {"point": p + 1, "values": dict(zip(self.keys, values)),
                     "repetitions-scheduled": self.scheduled[p]}
            if p in self.assessments:
                point.update(self.assessments[p].describe())
            points.append(point)
        state = {_FORMAT_KEY: STUDY_FORMAT, "definition": self.definition(),
                 "seeding": self.seeding.describe(),
                 "event-logs": self.event_log,
                 "base-copy": self.base_copy, "runs-read-copy": self.runs_read_copy,
                 "points": points}
        write_text(self.path("study.json"), json.dumps(state, indent=1) + "\n")

    def _recorded_study_is_this(self, resume: bool) -> dict[str, Any] | None:
        """None when the folder records no study yet; the recorded state
        when it records this one and resume is asked for; StudyError
        otherwise."""
        def_path = self.path("study.json")
        if not os.path.exists(def_path):
            return None
        if not resume:
            raise StudyError(f"{self.out} already holds a study: give --resume to "
                             "complete it, or choose another --out")
        with open(def_path, encoding="utf-8") as f:
            old: dict[str, Any] = json.load(f)
        if old.get(_FORMAT_KEY) != STUDY_FORMAT:
            raise StudyError(f"{self.out} holds a study of an earlier zorvin-sweep, whose runs "
                             "took their seeds from their run numbers and recorded no run "
                             "records: it cannot be continued. zorvin-plot still draws its "
                             "study.csv; to run it again, start a new study with another --out")
        # The base as zorvinsim read it when the study started: a changed
        # file list changes the text of a file that includes the others.
        self.base_files = list(old["definition"]["base-files"])
        self.rng_class = old["seeding"]["rng-class"]
        self.event_log = old.get("event-logs", self.event_log)
        new = self.definition(current=True)
        if old["definition"] != new:
            what = {"base": "the base file", "base-files": "the text of the base's files",
                    "vary": "--vary", "repeat": "--repeat", "seeds": "--seeds",
                    "precision": "--precision, --metric or --max-repeat"}
            differ = [w for k, w in what.items() if old["definition"].get(k) != new[k]]
            raise StudyError(f"{self.out} holds a different study ({', '.join(differ)} "
                             "changed); choose another --out")
        return old

    # ------------------------------------------------------ the runs' files

    def complete_run(self, run: int) -> CompleteRun | None:
        """The scalar block and the record of a run that completed, or
        None (see the module for what complete means).  An interrupted run
        also records its scalars, at the time it stopped, but exits with 2
        and its record says so."""
        sca, rec = self.run_file(run, "sca"), self.run_file(run, "json")
        try:
            if self.exit_code(run) != 0:
                return None
            # A cut-off file is incomplete; its run's failure says so.
            with naming(sca):
                blocks, damaged = results.read_noting_damage(results.read_scalars, sca, partial=True)
            with naming(rec):
                records, cut = results.read_noting_damage(results.read_run_records, rec)
        except (OSError, ValueError) as e:
            # A failing device is no missing file: the study stops on it.
            if isinstance(e, OSError) and e.errno in DEVICE_ERRORS:
                raise
            return None
        if (damaged or cut or len(blocks) != 1 or blocks[0].run != run or len(records) != 1
                or records[0].run != run or records[0].status != "completed"
                or self.foreign_inputs(records[0])):
            return None
        return CompleteRun(blocks[0], records[0])

    def foreign_inputs(self, record: results.RunRecord) -> list[str]:
        """What a run read other than the study's configuration and its copy
        of the base as copied, one text per file: [] for a run of this
        study.  Paths are taken relative to the folder of the run's first
        file, the study's configuration, so a study folder that was moved
        still proves itself.  A study started by an earlier version, whose
        runs read the originals, checks nothing."""
        if not (self.runs_read_copy and self.base_copy):
            return []
        copies = {os.path.normpath(c["copy"]): c["sha256"] for c in self.base_copy}
        files = record.data["configuration"]["files"]
        if not files or os.path.basename(files[0]["path"]) != "study.ini":
            return ["its first configuration file is not the study's study.ini"]
        root = os.path.dirname(os.path.normpath(files[0]["path"]))
        found: list[str] = []
        for f in files[1:]:
            rel = os.path.relpath(os.path.normpath(f["path"]), root)
            if rel not in copies:
                found.append(f"{f['path']} is not in the study's copy of the base")
            elif f["sha256"] != copies[rel]:
                found.append(f"{f['path']} had SHA-256 {f['sha256']}, not the copy's "
                             f"{copies[rel]}")
        return found

    def complete_runs(self) -> dict[int, CompleteRun]:
        """{run: CompleteRun} of the runs scheduled that are complete."""
        found: dict[int, CompleteRun] = {}
        for run in self.run_numbers():
            done = self.complete_run(run)
            if done is not None:
                found[run] = done
        return found

    def exit_code(self, run: int) -> int:
        """The exit status the run's process recorded; OSError when it has
        recorded none, ValueError when the file holds no number."""
        path = self.run_file(run, "exit")
        with naming(path), open(path, encoding="utf-8") as f:
            return int(f.read().strip())

    def record_exit(self, run: int, code: int) -> None:
        write_text(self.run_file(run, "exit"), f"{code}\n")

    def clear(self, run: int) -> None:
        """Remove what an earlier attempt of a run left: the scalar file and
        the record file are appended to, so stale ones would double them."""
        for suffix in RUN_FILE_SUFFIXES:
            pathlib.Path(self.run_file(run, suffix)).unlink(missing_ok=True)

    def write_scalars(self, complete: Iterable[int]) -> None:
        """study.sca from the complete runs, in run order."""
        with atomic(self.path("study.sca"), binary=True) as out:
            for run in sorted(complete):
                with open(self.run_file(run, "sca"), "rb") as f:
                    shutil.copyfileobj(f, out)

    def failure_reason(self, run: int, code: int | None) -> str:
        """A one-line account of a failed run, naming its log."""
        log = self.run_file(run, "log")
        if code is None:
            what = "ended without an exit status"
        elif code == 0:
            what = self._what_is_missing(run)
        else:
            what = ending(code)
        error = first_error(log)
        return f"run {run} {what}" + (f": {error}" if error else "") + f" (log: {log})"

    def _what_is_missing(self, run: int) -> str:
        if not os.path.exists(self.run_file(run, "json")):
            return ("exited with 0 but wrote no run record (is the zorvinsim run older than "
                    "this zorvin-sweep?)")
        foreign = self._foreign_inputs_of(run)
        if foreign:
            return "read other inputs than the study's: " + "; ".join(foreign)
        return "exited with 0 but recorded no complete scalars or no completed run record"

    def _foreign_inputs_of(self, run: int) -> list[str]:
        try:
            records = results.read_run_records(self.run_file(run, "json"))
        except (OSError, ValueError):
            return []
        return self.foreign_inputs(records[0]) if len(records) == 1 else []


def ending(code: int) -> str:
    """How a process that did not succeed ended, for a message."""
    return f"was killed by signal {-code}" if code < 0 else f"failed with exit code {code}"


def first_error(log: str) -> str | None:
    """The program's first error message in the tail of a run's log."""
    try:
        tail = read_text(log, last_bytes=LOG_TAIL_BYTES)
    except OSError:
        return None
    for line in tail.splitlines():
        if line.startswith("<!> Error"):
            return line[4:].strip()
    return None
