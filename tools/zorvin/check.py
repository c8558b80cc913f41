"""The proof of a study on demand (``zorvin-results check STUDY``): every
row of study.csv follows from what its run read and wrote, and the study's
summary follows from the table.

For every row of the table:

* its run record (run-N.json) reads, is the record of that run, and says
  the run completed, as the row's ``ended`` says it ended;
* each result file the record names is there with the SHA-256 the record
  holds (a record of a program that kept no digests is named: nothing can
  be proved of its files);
* the row's inputs and seeds are those of the record, its varied values
  those of its point in study.json and of the entries its run read, its
  point and repetition those of its run number, its scalars those of its
  scalar file;
* the configuration files the run read are the study's copy of the base,
  as copied (:meth:`zorvin.study.Study.foreign_inputs`).

For the study: the copy of the base still has the digests study.json
holds; study.sca is the scalar files of the rows in run order; the marks
(identical repetitions, precision) and every point's repetitions, mean and
half-width in study.json are what the table's rows give.

:func:`check_study` returns the mismatches, one text each, naming the run
or the file; none for a study that proves itself.
"""

from __future__ import annotations

import json
import math
import os
from typing import Any

from . import results
from .base import sha256
from .precision import Precision
from .study import CompleteRun, Study
from .table import identical_points, used_values
from .tables import record_inputs

# Means and half-widths in study.json are floats written by json: equal to
# within rounding of the last digits.
RELATIVE_TOLERANCE = 1e-9


def load_study(folder: str) -> tuple[Study, dict[str, Any]]:
    """The study of a folder, from its study.json, as zorvin-sweep left it."""
    with open(os.path.join(folder, "study.json"), encoding="utf-8") as f:
        state: dict[str, Any] = json.load(f)
    definition = state["definition"]
    goal = definition.get("precision")
    precision = None
    if goal:
        absolute = "absolute-half-width" in goal
        precision = Precision(goal["absolute-half-width" if absolute else "half-width"],
                              goal["metric"], goal["minimum"], goal["maximum"], absolute)
    study = Study(definition["base"], [(k, v) for k, v in definition["vary"]],
                  definition["repeat"], folder, definition["seeds"], precision)
    study.base_copy = state.get("base-copy")
    study.runs_read_copy = state.get("runs-read-copy", False)
    study.rng_class = state["seeding"]["rng-class"]
    study.scheduled = [p["repetitions-scheduled"] for p in state["points"]]
    return study, state


def check_study(folder: str) -> list[str]:
    """The mismatches of the study in `folder` (see the module)."""
    study, state = load_study(folder)
    rows = results.read_study(study.path("study.csv"))
    found = _check_copy(study)
    complete: dict[int, CompleteRun] = {}
    for row in rows:
        problems, done = _check_row(study, row)
        found += [f"run {row['run']}: {p}" for p in problems]
        if done is not None:
            complete[row["run"]] = done
    if len(complete) == len(rows):
        found += _check_summary(study, state, rows, complete)
    return found


def _check_copy(study: Study) -> list[str]:
    found = []
    for c in study.base_copy or []:
        path = study.path(c["copy"])
        try:
            digest = sha256(path)
        except OSError:
            found.append(f"{c['copy']}: the copy of {c['path']} is missing")
            continue
        if digest != c["sha256"]:
            found.append(f"{c['copy']}: SHA-256 {digest}, not {c['sha256']} as study.json says")
    return found


def _read_run(study: Study, run: int) -> tuple[results.RunRecord, results.ScalarRun]:
    """(record, scalar block) of a run; ValueError or OSError naming what
    does not read."""
    records = results.read_run_records(study.run_file(run, "json"))
    if len(records) != 1 or records[0].run != run:
        raise ValueError(f"run-{run}.json holds not the one record of run {run}")
    blocks = results.read_scalars(study.run_file(run, "sca"))
    if len(blocks) != 1 or blocks[0].run != run:
        raise ValueError(f"run-{run}.sca holds not the one scalar block of run {run}")
    return records[0], blocks[0]


def _check_row(study: Study, row: dict[str, Any]) -> tuple[list[str], CompleteRun | None]:
    """(mismatches of one row, its CompleteRun or None)."""
    run = row["run"]
    try:
        record, block = _read_run(study, run)
    except (OSError, ValueError) as e:
        return [str(e)], None
    found = []
    if record.status != "completed":
        found.append(f"its record says {record.status}")
    if (record.ended or "") != row.get("ended", ""):
        found.append(f"ended is {row.get('ended')!r}, its record says {record.ended!r}")
    found += _check_files(study, record)
    found += _check_inputs(study, row, record)
    found += study.foreign_inputs(record)
    for column, name in zip(results.STUDY_SCALAR_COLUMNS, results.SCALAR_NAMES):
        scalar = block.get(name)
        if scalar is None or float(scalar.text) != row[column]:
            found.append(f"{column} is {row[column]:g} in the table, "
                         f"{scalar.text if scalar else 'missing'} in run-{run}.sca")
    return found, CompleteRun(block, record)


def _check_files(study: Study, record: results.RunRecord) -> list[str]:
    found = []
    files = record.data["results"]["files"]
    digests = record.data["results"].get("sha256")
    if digests is None:
        return ["its record holds no SHA-256 of its result files (an earlier zorvinsim)"]
    # The program names the files by absolute paths: taken relative to the
    # folder the run ran in (that of its study.ini), so that a moved study
    # folder is checked, not the place it was run.
    ran_in = os.path.dirname(record.data["configuration"]["files"][0]["path"])
    for key, digest in digests.items():
        if digest is None:
            continue
        name = os.path.relpath(os.path.join(ran_in, files[key]), ran_in)
        try:
            now = sha256(os.path.join(study.out, name))
        except OSError:
            found.append(f"{name} ({key}) is missing")
            continue
        if now != digest:
            found.append(f"{name} ({key}) has SHA-256 {now}, its record says {digest}")
    return found


def _same_value(label: str, used: str) -> bool:
    """Whether a table's label of a varied key names the value the run
    used: its text, or (in a table of an earlier version, which wrote the
    grid's text) the same number."""
    if label == used:
        return True
    try:
        return float(label) == float(used)
    except ValueError:
        return False


def _check_inputs(study: Study, row: dict[str, Any], record: results.RunRecord) -> list[str]:
    run = row["run"]
    point = study.point_of(run)
    found = []
    if (row["point"], row["repetition"]) != (point + 1, (run - 1) % study.stride + 1):
        found.append(f"point {row['point']}, repetition {row['repetition']} are not those of "
                     f"run {run}")
    used = used_values(study, run, record) if point < len(study.points) else {}
    for key, value in zip(study.keys, study.points[point] if point < len(study.points) else ()):
        entry = record.entry(key, f"Run {run}")
        read = entry["value"] if entry else None
        if not _same_value(row[key], used[key]) or read != value:
            found.append(f"{key} is {row[key]!r} in the table, {value!r} in study.json, "
                         f"{read!r} in its record" +
                         (f" (which used {used[key]!r})" if used[key] != read else ""))
    roles = results.study_columns(list(row))
    given = record_inputs(record)
    for column in roles["inputs"]:
        if column not in study.keys and row[column] != given.get(column, ""):
            found.append(f"{column} is {row[column]!r} in the table, "
                         f"{given.get(column, '')!r} in its record")
    seeds = record.seeds()
    for column in roles["seeds"]:
        if row[column] != seeds.get(column):
            found.append(f"{column} is {row[column]} in the table, {seeds.get(column)} in its "
                         "record")
    return found


def _check_summary(study: Study, state: dict[str, Any], rows: list[dict[str, Any]],
                   complete: dict[int, CompleteRun]) -> list[str]:
    found = []
    expected = b"".join(_bytes(study.run_file(r["run"], "sca")) or b"" for r in rows)
    if _bytes(study.path("study.sca")) != expected:
        found.append("study.sca is not the scalar files of the table's runs in run order")
    identical = identical_points(study, complete)
    for row in rows:
        mark = "yes" if study.point_of(row["run"]) in identical else ""
        if row["identical-repetitions"] != mark:
            found.append(f"run {row['run']}: identical-repetitions is "
                         f"{row['identical-repetitions']!r}, the table's runs give {mark!r}")
    if study.precision:
        found += _check_precision(study, state, rows)
    return found


def _check_precision(study: Study, state: dict[str, Any], rows: list[dict[str, Any]]) -> list[str]:
    assert study.precision is not None  # checked by the caller
    column = results.scalar_column(study.precision.metric)
    values: dict[int, list[float]] = {p: [] for p in range(len(study.points))}
    for row in rows:
        if results.ended_as_intended(row):
            values[study.point_of(row["run"])].append(row[column])
    found = []
    for p, point in enumerate(state["points"]):
        got = study.precision.assess(values[p])
        for field, value in (("repetitions", got.repetitions), ("mean", got.mean),
                             ("half-width", got.half_width), ("reached", got.reached)):
            if not _same(point.get(field), value):
                found.append(f"point {p + 1}: {field} is {point.get(field)} in study.json, "
                             f"the table gives {value}")
        marks = {r["precision"] for r in rows if study.point_of(r["run"]) == p}
        if marks and marks != {got.mark}:
            found.append(f"point {p + 1}: precision marks {sorted(marks)}, the table gives "
                         f"{got.mark!r}")
    return found


def _same(recorded: float | None, value: object) -> bool:
    if isinstance(value, float):
        if not math.isfinite(value):
            return recorded is None
        return recorded is not None and math.isclose(recorded, value, rel_tol=RELATIVE_TOLERANCE,
                                                     abs_tol=1e-12)
    return recorded == value


def _bytes(path: str) -> bytes | None:
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError:
        return None
