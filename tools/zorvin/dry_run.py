"""The dry run that vets a study before its first run: zorvinsim reads the
base, says in its run record what it read, and must read every varied key.

zorvinsim runs the study's first run for a moment of simulated time, in a
scratch folder inside the study folder that is removed afterwards, on three
configuration files read in this order:

  dry-options.ini  the options of the study's own configuration that must
                   win over the base's: no host name in file names, no
                   console output file (the first entry of a section wins);
  the base         as the user gave it, a file of its own, so that a line
                   before its first section header is refused as zorvinsim
                   refuses it, and the first header of any run section of
                   the base stands in the base;
  dry-run.ini      section [Run 1]: the dry run's own limit and result
                   files, then the study's values for the run, but not the
                   study's seed, so that any seed the base sets shows in the
                   record as the source of a stream's seed.

:func:`dry_check` returns the base as the record shows it
(:class:`zorvin.base.Base`) when the study may start.  It raises
:class:`StudyError` when the base holds what a study sets itself; when the
dry run fails (the runs would fail alike: its output is shown, the
program's own message among it); when no lookup of the run read a varied
key of its section (a misspelt ``ZorvinNet.perror`` would label the study
with values that no run used; a design value of the network, such as
``ZorvinNet.node[*].npriobits``, is read only when the base says
``design-values = open``, and the message says so); or when a stop request
ended it (with the exit code of an interruption).

Every value of every varied key is read by a dry run: after the first
point's, further dry runs take the next value of each key in turn, as
many as the key with the most values has values.  A value that the model
reads as another number (the record's parameter differs: 10.5 nodes
build 10, a bound of 400.5 places on 400; or zorvinsim warns that the
model reads the value as another, as it does for a probability of 1.5)
or with which the program fails is refused, naming the key and the
value, before any run.
"""

from __future__ import annotations

import fnmatch
import math
import os
import re
import shutil
import subprocess
import tempfile
from typing import Iterable, Sequence

from . import results
from .base import Base
from .files import read_text, write_text
from .errors import EXIT_INTERRUPTED, StudyError
from .stop import StopRequests
from .study import Study, ending

# What the dry run sets first in its run's section: a simulated time that
# ends the run after its first events (the first event is always handled,
# and the model reads its parameters before it), and result files in the
# scratch folder.
DRY_RUN_ENTRIES = (("sim-time-limit", "1ns"), ("output-scalar-file", "dry.sca"),
                   ("output-vector-file", "dry.vec"), ("snapshot-file", "dry.sna"),
                   ("output-run-record-file", "dry.json"))
# Read before the base, as the study's configuration has them.
DRY_RUN_OPTIONS = "[General]\nfname-append-host = false\n[Console]\noutput-file =\n"
# Lines of the dry run's output shown when it fails.
DRY_RUN_TAIL = 30
# zorvinsim's warning that the model reads a parameter's value as another
# number, which it tolerates (a probability of 1.5 reads as 1).
READS_AS = re.compile(r"zorvinsim: warning: (?P<name>[^=\s]+)=(?P<given>\S+): .*; "
                      r"the model reads it as (?P<read>[-+0-9.e]+)$")


def dry_check(study: Study, zorvinsim: str, stop: StopRequests) -> Base:
    """Vet the study (see the module); `stop` is passed on to the dry run."""
    run, _, values = study.runs[0]
    code, output, record, own = _dry_run(study, zorvinsim, stop, run, values)
    base = Base(record, own) if record else None
    refused = base and base.refusal_message()
    if refused:
        raise StudyError(refused)
    if code != 0:
        tail = "".join(output).splitlines()[-DRY_RUN_TAIL:]
        raise StudyError(f"the dry run of run {run} {ending(code)}, so the study's runs "
                         "would fail alike; its output:\n  " + "\n  ".join(tail))
    if base is None or record is None:
        raise StudyError("the dry run wrote no run record: is the zorvinsim run older than "
                         "this zorvin-sweep?")
    _check_varied_keys(record, own[1], study.keys, run)
    _check_values_read(study, record, output, values)
    for values in _other_values(study):
        code, output, record, _ = _dry_run(study, zorvinsim, stop, run, values)
        if code != 0 or record is None:
            given = ", ".join(f"{k}={v}" for k, v in zip(study.keys, values))
            lines = "".join(output).splitlines()
            errors = [line[4:].strip() for line in lines if line.startswith("<!> Error")]
            raise StudyError(f"--vary: a dry run with {given} {ending(code)}, so the runs "
                             "with these values would fail alike: " +
                             (errors[0] if errors else "\n  " + "\n  ".join(lines[-DRY_RUN_TAIL:])))
        _check_values_read(study, record, output, values)
    return base


def _dry_run(study: Study, zorvinsim: str, stop: StopRequests, run: int,
             values: Sequence[str]) -> tuple[int, list[str], results.RunRecord | None, list[str]]:
    """A dry run of `run` with these values of the varied keys: (exit
    status, its output, its record or None, the paths of its own files)."""
    scratch = tempfile.mkdtemp(prefix="dry-run.", dir=study.out)
    try:
        options, section = _write_files(scratch, run, zip(study.keys, values))
        code, output = _run(scratch, [options, study.base, section], run, zorvinsim, stop)
        record = _record(os.path.join(scratch, "dry.json"))
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    if code == 2 or stop.count:
        raise StudyError(f"interrupted during the dry run of run {run}; no run of the study "
                         "started", EXIT_INTERRUPTED)
    return code, output, record, [options, section]


def _other_values(study: Study) -> list[tuple[str, ...]]:
    """Value tuples that, with the first point's, give every value of every
    varied key to one dry run at least: as many dry runs as the key with
    the most values has values, not one per point."""
    lists = [values for _, values in study.varies]
    most = max((len(v) for v in lists), default=1)
    return [tuple(v[i % len(v)] for v in lists) for i in range(1, most)]


def _check_values_read(study: Study, record: results.RunRecord, output: Sequence[str],
                       values: Sequence[str]) -> None:
    """A grid value that the model reads as another number (a fraction
    where it builds a count, a probability beyond 1) would label a point
    with what no run used.  The record shows what the model wrote back;
    the program's warnings in `output` what it reads without writing it
    back."""
    read = record.inputs()
    warnings = [w for w in map(READS_AS.match, "\n".join(output).splitlines()) if w]
    for warned in warnings:
        read[warned["name"]] = float(warned["read"])
    for key, value in zip(study.keys, values):
        try:
            given = float(value)
        except ValueError:
            continue  # an expression or a text: the record shows it as written
        # A pattern key (**.numNodes) stands for the parameters it matches.
        for name, used in read.items():
            if not _matches(name, key):
                continue
            number = isinstance(used, (int, float)) and not isinstance(used, bool)
            if number and used != given and not (math.isnan(used) and math.isnan(given)):
                raise StudyError(f"--vary {key}={value}: the model reads {name} as {used:g}, "
                                 f"not {value}: give the value it reads")
    # What no grid key sets comes from the base, whose value the record and
    # so the table show as written, though every run reads another.
    for warned in warnings:
        if not any(_matches(warned["name"], k) for k in study.keys):
            raise StudyError(f"the base gives {warned['name']}={warned['given']}, which the model reads "
                             f"as {warned['read']}: write the value it reads, so that the study's table "
                             "shows what its runs used")


def _write_files(scratch: str, run: int, entries: Iterable[tuple[str, str]]) -> tuple[str, str]:
    """The dry run's two files of its own (see the module): their paths."""
    options, section = (os.path.join(scratch, n) for n in ("dry-options.ini", "dry-run.ini"))
    write_text(options, DRY_RUN_OPTIONS)
    write_text(section, "".join([f"[Run {run}]\n", *(f"{k} = {v}\n" for k, v in DRY_RUN_ENTRIES),
                                 *(f"{k} = {v}\n" for k, v in entries)]))
    return options, section


def _run(scratch: str, files: Sequence[str], run: int, zorvinsim: str,
         stop: StopRequests) -> tuple[int, list[str]]:
    """Run `run` on the files from the scratch folder; returns (exit status,
    [standard output, standard error])."""
    out, err = (os.path.join(scratch, name) for name in ("dry.out", "dry.err"))
    args = [zorvinsim, *(a for f in files for a in ("-f", f)), "-r", str(run)]
    with open(out, "wb") as o, open(err, "wb") as e:
        proc = subprocess.Popen(args, cwd=scratch, stdin=subprocess.DEVNULL, stdout=o, stderr=e)
    code = stop.wait(proc)
    return code, [read_text(out), read_text(err)]


def _record(path: str) -> results.RunRecord | None:
    """The dry run's record, or None when it wrote none that reads."""
    try:
        records = results.read_run_records(path)
    except (OSError, ValueError):
        return None
    return records[0] if len(records) == 1 else None


# The last names of the parameters that the network fixes unless the
# configuration opens its design values (zorvinsim's `design-values`).
DESIGN_VALUES = ("npriobits", "numGen", "actTimeDG", "prio", "dataLen", "t", "epsilon", "alfa")


def _check_varied_keys(record: results.RunRecord, section_file: str, keys: Iterable[str], run: int) -> None:
    """Every varied key of the run's section must have been read; the keys
    the dry run sets itself before them are not."""
    own = {k for k, _ in DRY_RUN_ENTRIES}
    unread = {e["key"] for e in record.data["configuration"]["entries"]
              if e["file"] == section_file and e["section"] == f"Run {run}" and not e["read"]}
    keys = list(keys)
    refused = [k for k in keys if k in unread and k not in own]
    if refused:
        raise StudyError("; ".join(_hidden_message(k, record, keys, unread) or _unread_message(k, record, run)
                                   for k in refused))


def _matches(name: str, key: str) -> bool:
    # As the other checks here read a pattern key: ** and * alike.
    return name == key or fnmatch.fnmatchcase(name, key.replace("**", "*"))


def _hidden_message(key: str, record: results.RunRecord, keys: Sequence[str], unread: set[str]) -> str | None:
    """An unread varied key that names a parameter which another varied key,
    read before it, sets: spelt right, but the first entry that matches wins."""
    names = [p["name"] for p in record.data.get("parameters", []) if _matches(p["name"], key)]
    for other in keys:
        if other != key and other not in unread and any(_matches(n, other) for n in names):
            return (f"--vary {key}: --vary {other} sets the same parameter and stands before it, so "
                    f"no run reads {key}; vary the parameter under one key")
    return None


def _unread_message(key: str, record: results.RunRecord, run: int) -> str:
    if "." in key and key.rpartition(".")[2] in DESIGN_VALUES and \
            record.data.get("design-values") != "open":
        return (f"--vary {key}: the network fixes this design value, and the base does not "
                f"open the design values; add design-values = open to the base's [General] "
                f"section so that the study's values count")
    return (f"--vary {key}: no parameter or option of zorvinsim reads this key "
            f"(a dry run of run {run} left it unused); check its spelling")
