"""zorvin-results: list and export the results of studies and runs.

    zorvin-results list {runs,scalars,vectors} SOURCE... [--filter F ...]
    zorvin-results export {runs,scalars,vectors} SOURCE... [--filter F ...]
                   [--format csv|json] [-o FILE]
    zorvin-results check STUDY

A SOURCE is a study folder of zorvin-sweep (or its study.csv), or a
result file: a scalar file (.sca), a vector file (.vec) or a run record
file (.json, .jsonl).  The tables, their columns and the filters are those
of :mod:`zorvin.tables`: one row per run, per scalar of a run, or per
point of a vector, with the run's inputs, seeds and marks as columns.

``list`` writes a table to read: columns whose value is the same in every
row are named once above it, and vectors are listed one line each with
their number of points.  ``export`` writes every row, as CSV (by default,
and for a FILE ending in .csv) or as JSON (``--format json``, or a FILE
ending in .json), to standard output or, whole, to FILE.

``check`` proves a study folder (:mod:`zorvin.check`): every row of its
table against its run's record and files, and the study's summary against
the table; it names every mismatch on standard output and exits 1 on any.

What a cut-off write damaged in a file is left out and named in a warning
on standard error.  Exit code 0; 1 when a source cannot be read or a filter
is wrong (the message on standard error), or a check found a mismatch; 2
for a usage error.
"""

from __future__ import annotations

import argparse
import json
import os
import sys
from typing import IO, Sequence

from . import check, results, tables
from .files import atomic

FORMATS = ("csv", "json")
# How an unknown value is listed.
UNKNOWN = "-"


def main(argv: Sequence[str]) -> int:
    """Run the command line `argv`; returns the exit code."""
    args = parse_args(argv)
    if args.command == "check":
        return _check(args.study)
    try:
        table, damaged = results.read_noting_damage(_table, args)
        for message in damaged:
            print(f"zorvin-results: warning: {message}", file=sys.stderr)
        _write(args, table)
    except BrokenPipeError:
        # The reader stopped (| head): what it took is what it wanted.
        os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())
        return 0
    except (tables.TableError, results.ResultFormatError) as e:
        print(f"zorvin-results: {e}", file=sys.stderr)
        return 1
    except OSError as e:
        print(f"zorvin-results: {e.filename}: {e.strerror}", file=sys.stderr)
        return 1
    return 0


def _check(folder: str) -> int:
    try:
        found = check.check_study(folder)
    except (OSError, ValueError, KeyError, TypeError, results.ResultFormatError) as e:
        print(f"zorvin-results: check {folder}: the study does not read: {e}", file=sys.stderr)
        return 1
    for mismatch in found:
        print(f"{folder}: {mismatch}")
    if found:
        print(f"zorvin-results: check {folder}: {len(found)} mismatches", file=sys.stderr)
        return 1
    print(f"{folder}: every row of study.csv follows from its run's record and files, and "
          "the study's summary from the table")
    return 0


def _table(args: argparse.Namespace) -> tables.Table:
    if args.kind == "runs":
        return tables.runs_table(args.sources, args.filter)
    if args.kind == "scalars":
        return tables.scalars_table(args.sources, args.filter)
    return tables.vectors_table(args.sources, args.filter, points=args.command == "export")


def _write(args: argparse.Namespace, table: tables.Table) -> None:
    if args.command == "list":
        write_listing(table, sys.stdout)
    elif args.output is None:
        _export(args.format, table, sys.stdout)
    else:
        with atomic(args.output) as f:
            _export(args.format, table, f)


def _export(form: str, table: tables.Table, out: IO[str]) -> None:
    (tables.write_json if form == "json" else tables.write_csv)(table, out)


def _shown(value: object) -> str:
    if value is None:
        return UNKNOWN
    text = tables.csv_text(value)
    # A text that starts or ends in a blank, which a listing would hide, is quoted.
    return json.dumps(text) if text != text.strip() else text


def write_listing(table: tables.Table, out: IO[str]) -> None:
    """The table for reading: the columns with one value in every row (of
    two or more) as a line above it, the others aligned under their
    names; nothing for a table without rows."""
    if not len(table):
        return
    same = [c for c in table.columns if len(table) > 1 and len(set(table.data[c])) == 1]
    if same:
        out.write("same in every row: " +
                  ", ".join(f"{c}={_shown(table.data[c][0])}" for c in same) + "\n")
    columns = [c for c in table.columns if c not in same]
    rows = [[_shown(v) for v in row] for row in zip(*(table.data[c] for c in columns))]
    widths = [max(len(t) for t in column) for column in zip(columns, *rows)] if columns else []
    for line in [columns, *rows]:
        out.write("  ".join(t.ljust(w) for t, w in zip(line, widths)).rstrip() + "\n")


HELP_EPILOG = """\
A SOURCE is a study folder of zorvin-sweep (or its study.csv), or result
files: scalar files (.sca), vector files (.vec) and run record files
(.json); a run's inputs and seeds come from the study table or from the
run records given with the result files.

Filters, --filter FIELD=PATTERN or --filter FIELD!=PATTERN, repeatable:
FIELD is run, module, name or a column of the runs (an input such as
ZorvinNet.pError, sim-time-limit, a seed such as seed-0-mt, a mark such as
precision); PATTERN is a glob pattern (*, ?, [...]) matched against the
whole text as the sources write it; for run also a list such as 1,3,5-10.
A row is kept when every field named matches one of its = patterns and
none of its != patterns.

Examples:
  zorvin-results list runs study
  zorvin-results list scalars study --filter 'name=prioritization*' \\
      --filter ZorvinNet.pError=0.05
  zorvin-results export scalars study -o scalars.csv
  zorvin-results export vectors zorvin.vec runs.json --filter run=2 \\
      --filter 'module=*.observer' --format json"""


def parse_args(argv: Sequence[str]) -> argparse.Namespace:
    p = argparse.ArgumentParser(prog="zorvin-results",
                                description="List and export the results of zorvinsim studies "
                                            "and runs as tidy tables.",
                                formatter_class=argparse.RawDescriptionHelpFormatter,
                                epilog=HELP_EPILOG)
    sub = p.add_subparsers(dest="command", required=True)
    common = argparse.ArgumentParser(add_help=False)
    common.add_argument("kind", choices=("runs", "scalars", "vectors"),
                        help="one row per run, per scalar of a run, or per point of a vector")
    common.add_argument("sources", nargs="+", metavar="SOURCE",
                        help="a study folder, or .sca, .vec and .json result files")
    common.add_argument("--filter", action="append", default=[], metavar="FIELD=PATTERN",
                        help="keep rows whose FIELD matches the glob PATTERN (FIELD!=PATTERN: "
                             "drop them); repeatable")
    sub.add_parser("list", parents=[common], help="list runs, scalars or vectors for reading",
                   formatter_class=argparse.RawDescriptionHelpFormatter, epilog=HELP_EPILOG)
    e = sub.add_parser("export", parents=[common], help="export as CSV or JSON",
                       formatter_class=argparse.RawDescriptionHelpFormatter, epilog=HELP_EPILOG)
    e.add_argument("--format", choices=FORMATS,
                   help="csv (default, or by the extension of -o) or json")
    e.add_argument("-o", "--output", metavar="FILE", help="write to FILE instead of standard output")
    c = sub.add_parser("check", help="prove a study: its table against its runs' records and "
                                     "files, its summary against its table")
    c.add_argument("study", metavar="STUDY", help="a study folder of zorvin-sweep")
    args = p.parse_args(argv)
    if args.command == "export" and args.format is None:
        args.format = "json" if (args.output or "").lower().endswith(".json") else "csv"
    return args
