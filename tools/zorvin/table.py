"""study.csv: the table of a study, one row per complete run, in run order.

Its columns, in this order:

  run, point, repetition
        the run's number, its grid point (from 1) and its repetition there;
  the --vary keys
        the value each run used, from its record: a parameter's value as
        the record shows it (``0.05`` for a grid's ``5e-2``), any other
        key's entry as the run read it;
  the model inputs
        every parameter that the runs' configuration set (the record's
        parameters marked input), by its full name, constant ones included:
        ZorvinNet.numNodes, ZorvinNet.pError, ZorvinNet.pos.min_px, ...;
        a parameter varied under its full name is its --vary column
        already.  Then ``design-values`` (``open``) when a run opened the
        network's design values.  Then ``sim-time-limit`` as the run read it (the text of
        the entry, empty when none), unless it is varied: counts per run
        grow with it;
  the seeds
        one column per stream, named by its seed key (``seed-0-mt``), with
        the seed the run's record shows;
  the six scalars
        as the run's scalar file writes them;
  identical-repetitions
        ``yes`` on every row of a point with two or more complete
        repetitions whose six scalars are all equal: an interval over them
        would say nothing (the seeds do not reach what is measured, or the
        runs are too short to differ);
  precision
        with a precision goal, on every row of the point: ``reached``;
        ``not reached`` (it has the most repetitions allowed); ``all zero``
        (every repetition gave 0: no relative precision can be judged, and
        study.json gives the upper bound the data support); or
        ``unfinished`` (a failed run or an interruption stopped the rounds:
        --resume goes on); empty without a goal;
  ended
        how the run ended, from its record: ``sim-time-limit``,
        ``no-more-events``, ``model``, or, for a run cut short,
        ``cpu-time-limit`` or ``event-limit``.

Inputs and seeds come from the run records, not from the study's own
plan, so the table says what the runs were given.  Every complete run has
its row; the marks of a point (identical repetitions, precision) are
judged on its runs that ended as the study meant
(:data:`zorvin.results.INTENDED_ENDINGS`) only.
"""

from __future__ import annotations

import csv

from . import results
from .files import atomic
from .results.csv_bytes import escaped_row
from .study import CompleteRun, Study
from .tables import DESIGN_VALUES, SIM_TIME_LIMIT, record_inputs


def ended(done: CompleteRun) -> str:
    """The ending word of a complete run, "" when its record has none."""
    return done.record.ended or ""


def intended(complete: dict[int, CompleteRun]) -> dict[int, CompleteRun]:
    """The complete runs ({run: CompleteRun}) that ended as the study meant."""
    return {run: done for run, done in complete.items()
            if ended(done) in results.INTENDED_ENDINGS}


def identical_points(study: Study, complete: dict[int, CompleteRun]) -> set[int]:
    """The points whose complete repetitions (two or more) gave identical
    scalars, as point indices."""
    texts: dict[int, list[tuple[str, ...]]] = {}
    for run, done in intended(complete).items():
        scalars = tuple(s.text for s in done.block.scalars)
        texts.setdefault(study.point_of(run), []).append(scalars)
    return {p for p, found in texts.items() if len(found) > 1 and len(set(found)) == 1}


def _model_columns(study: Study, complete: dict[int, CompleteRun]) -> tuple[list[str], list[str]]:
    """(input columns, seed columns) from the records, in order of first
    appearance."""
    inputs: dict[str, None] = {}
    seeds: dict[str, None] = {}
    opened = False
    for run in sorted(complete):
        record = complete[run].record
        inputs.update(dict.fromkeys(k for k in record.inputs() if k not in study.keys))
        seeds.update(dict.fromkeys(record.seeds()))
        opened = opened or DESIGN_VALUES in record.data
    if opened and DESIGN_VALUES not in study.keys:
        inputs[DESIGN_VALUES] = None
    if SIM_TIME_LIMIT not in study.keys:
        inputs[SIM_TIME_LIMIT] = None
    return list(inputs), list(seeds)


def used_values(study: Study, run: int, record: results.RunRecord) -> dict[str, str]:
    """{varied key: the text of the value the run used}: the record's value
    of the parameter of that name, else the run's entry of the key as it
    read it (a pattern key, an option), else the grid's text."""
    given = record_inputs(record)
    used: dict[str, str] = {}
    for key, value in zip(study.keys, study.points[study.point_of(run)]):
        entry = record.entry(key, f"Run {run}")
        used[key] = (given[key] if key in given and key != SIM_TIME_LIMIT else
                     entry["value"] if entry else value)
    return used


def _row(study: Study, run: int, done: CompleteRun, inputs: list[str], seeds: list[str],
         marks: list[str]) -> list[object]:
    record = done.record
    given = record_inputs(record)
    stream_seeds = record.seeds()
    rep = (run - 1) % study.stride + 1
    values = list(used_values(study, run, record).values())
    scalars = [done.block.get(n).text for n in results.SCALAR_NAMES]
    return [run, study.point_of(run) + 1, rep, *values,
            *[given.get(c, "") for c in inputs],
            *[stream_seeds.get(c, "") for c in seeds], *scalars, *marks]


def write_table(study: Study, complete: dict[int, CompleteRun]) -> set[int]:
    """Write study.csv of the complete runs ({run: CompleteRun}); returns
    the points with identical repetitions."""
    inputs, seeds = _model_columns(study, complete)
    identical = identical_points(study, complete)
    with atomic(study.path("study.csv")) as f:
        table = csv.writer(f, lineterminator="\n")
        table.writerow(escaped_row([*results.STUDY_RUN_COLUMNS, *study.keys, *inputs, *seeds,
                                    *results.STUDY_SCALAR_COLUMNS, *results.STUDY_MARK_COLUMNS]))
        for run in sorted(complete):
            point = study.point_of(run)
            assessed = study.assessments.get(point)
            marks = ["yes" if point in identical else "", "" if assessed is None else assessed.mark,
                     ended(complete[run])]
            table.writerow(escaped_row(_row(study, run, complete[run], inputs, seeds, marks)))
    return identical
