"""Loading zorvinsim result files into plain records.

zorvinsim leaves its results in two text files, and on request an event
log and a record of each run; this package reads them into plain Python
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

Analysis scripts import this package by its own top-level name,
``zorvin_results``, which re-exports everything listed in ``__all__``; the
study tools import it as ``zorvin.results``.  Both are the same objects, so
an exception or warning class caught under one name is the one raised under
the other.  Each file kind has its module here (``scalars``, ``vectors``,
``eventlog``, ``run_records``, ``studies``; ``common`` holds what they
share); a loader of a further file kind goes into a module of its own, and
its public names into ``__all__``.

Example::

    import zorvin_results as zr
    for block in zr.read_scalars("study/study.sca"):
        print(block.run, block.value("collisions: "))
    for v in zr.read_vectors("study/run-1.vec"):
        print(v.name, len(v.times), sum(v.values))
    log = zr.read_eventlog("zorvin.elog")
    print(len(log.events), "events,", len(log.sends), "sends")

The package needs nothing but the Python standard library, and importing
it imports nothing else of the ``zorvin`` package.  Once installed it lives
in ``share/zorvinsim`` under the installation prefix: put that folder on
``PYTHONPATH`` to import it from your own scripts.
"""

from .common import (  # noqa: F401  (read_noting_damage: for the study tools)
    OBSERVER, SCALAR_NAMES, STUDY_SCALAR_COLUMNS, VECTOR_NAMES, PartialResultWarning, ResultFormatError,
    read_noting_damage, scalar_column)
from .scalars import Scalar, ScalarRun, parse_scalars, read_scalars
from .vectors import Vector, parse_vectors, read_vectors
from .eventlog import (
    EVENTLOG_VERSION, EVENTLOG_VERSIONS, FACTS, Bubble, ConfigEntry, DisplayChange, End, Event, EventLog,
    LogModule, RecordTable, Send, Window, parse_eventlog, read_eventlog)
from .run_records import (
    RUN_RECORD_FORMAT, RunRecord, ScalarJoinWarning, join_scalars, parse_run_records, read_run_records)
from .studies import (INTENDED_ENDINGS, STUDY_MARK_COLUMNS, STUDY_RUN_COLUMNS, ended_as_intended,
                      read_study, study_columns, study_header)

__all__ = [
    "OBSERVER", "SCALAR_NAMES", "VECTOR_NAMES", "STUDY_SCALAR_COLUMNS",
    "ResultFormatError", "PartialResultWarning", "Scalar", "ScalarRun", "Vector",
    "parse_scalars", "read_scalars", "parse_vectors", "read_vectors",
    "read_study", "scalar_column", "study_columns", "study_header", "STUDY_RUN_COLUMNS", "STUDY_MARK_COLUMNS",
    "INTENDED_ENDINGS", "ended_as_intended",
    "RUN_RECORD_FORMAT", "RunRecord", "parse_run_records", "read_run_records", "join_scalars",
    "ScalarJoinWarning",
    "EVENTLOG_VERSION", "EVENTLOG_VERSIONS", "EventLog", "ConfigEntry", "LogModule", "DisplayChange",
    "Bubble", "Event", "Send", "End", "Window", "FACTS", "RecordTable", "parse_eventlog",
    "read_eventlog",
]
