"""The study table that ``zorvin-sweep`` writes (``study.csv``): read by
:func:`read_study`; :func:`study_columns` tells its inputs, seeds, scalars
and marks apart."""

from __future__ import annotations

import csv
import os
import re

from ..formats import STUDY_FILES
from .common import STUDY_SCALAR_COLUMNS
from .csv_bytes import unescape
from typing import Any, Iterable, Mapping


#: Columns of study.csv that number the runs; "point" (from 1) is missing
#: in tables of earlier versions of zorvin-sweep.
STUDY_RUN_COLUMNS = tuple(STUDY_FILES["study.csv"]["run-columns"])
#: Columns that mark the rows of a point: "yes" when the point's
#: repetitions gave identical scalars; "reached", "not reached",
#: "all zero" or "unfinished" for the precision asked with --precision
#: (empty without it); and how the row's run ended ("sim-time-limit",
#: "cpu-time-limit", ...; empty when its record did not say).
STUDY_MARK_COLUMNS = tuple(STUDY_FILES["study.csv"]["mark-columns"])
#: The endings of a run that the study meant: it ran for its simulated
#: time, or the model had nothing more to do or ended the run itself.  A
#: row with another ending (cut short by cpu-time-limit or an event limit)
#: is left out of what is drawn or judged unless asked for; an empty
#: ending (a table or record of an earlier version) counts as meant.
INTENDED_ENDINGS = ("sim-time-limit", "no-more-events", "model", "")
_SEED_COLUMN = re.compile(STUDY_FILES["study.csv"]["seed-column"] + r"\Z")


def study_columns(columns: Iterable[str] | str | bytes | os.PathLike[str]) -> dict[str, list[str]]:
    """The roles of a study table's columns, as a dict of lists in column
    order: "inputs" (the varied keys and every model input of the runs,
    and the runs' simulated-time limit), "seeds", "scalars" (those of
    STUDY_SCALAR_COLUMNS present) and "marks".  A table of an earlier
    version (run, repetition, varied inputs, scalars) reads the same way,
    with no seeds and no marks.  A path (a text or path object) stands for
    the columns of the table in that file, not for its characters."""
    if isinstance(columns, (str, bytes, os.PathLike)):
        columns = study_header(columns)
    roles: dict[str, list[str]] = {"inputs": [], "seeds": [], "scalars": [], "marks": []}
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


def study_header(path: str | bytes | os.PathLike[str]) -> list[str]:
    """The column names of the study table in that file, in order (none
    for an empty file), read as :func:`read_study` reads them."""
    with open(path, encoding="utf-8", newline="") as f:
        return next(csv.reader(unescape(line) for line in f), [])


def ended_as_intended(row: Mapping[str, Any]) -> bool:
    """Whether a study-table row's run ended as the study meant
    (INTENDED_ENDINGS)."""
    return row.get("ended", "") in INTENDED_ENDINGS


def read_study(path: str | os.PathLike[str]) -> list[dict[str, Any]]:
    """The study table written by zorvin-sweep: a list of dicts, one per
    run, keyed by column name.  The run numbering and the seeds are ints,
    the scalar columns (STUDY_SCALAR_COLUMNS) floats; the inputs stay the
    texts they are in the table (a varied input as given on the command
    line, a model input as its run's record gives it) and so do the marks.
    Tables of earlier versions, without point, seeds or marks, load too.
    A text that held bytes that are not UTF-8 gets them back as Python's
    lone surrogates (:mod:`zorvin.results.csv_bytes`)."""
    rows: list[dict[str, Any]] = []
    with open(path, encoding="utf-8", newline="") as f:
        reader = csv.DictReader(unescape(line) for line in f)
        roles = study_columns(reader.fieldnames or [])
        ints = [c for c in (*STUDY_RUN_COLUMNS, *roles["seeds"]) if c in (reader.fieldnames or [])]
        row: dict[str, Any]
        for row in reader:
            for c in ints:
                row[c] = int(row[c])
            for c in roles["scalars"]:
                row[c] = float(row[c])
            rows.append(row)
    return rows
