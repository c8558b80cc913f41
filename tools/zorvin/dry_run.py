"""The dry run that vets a study before its first run: zorvinsim must read
every varied key, and seed its stream with the study's seed.

A misspelt key (``ZorvinNet.perror``) would otherwise label the study with
values that no run used, and a seed set where the study does not look
would make its seeding a claim.  :func:`dry_check` runs the study's first
run for a moment of simulated time, its files in a scratch folder inside
the study folder that is removed afterwards, and raises
:class:`StudyError` when zorvinsim reports a varied entry of that run
unused, when the run's record shows a stream seeded otherwise than the
study seeds it, when the dry run fails (the runs would fail alike), or
when a stop request ended it (with the exit code of an interruption).  It
returns when the study may start.
"""

import os
import re
import shutil
import subprocess
import tempfile

from . import results
from .files import read_text, write_text
from .errors import EXIT_INTERRUPTED, StudyError
from .study import ending

# What the dry run sets in front of the study's own entries for run 1: a
# simulated time that ends the run after its first events (the first event
# is always handled, and the model reads its parameters before it), and
# result files in the scratch folder.
DRY_RUN_ENTRIES = (("sim-time-limit", "1ns"), ("output-scalar-file", "dry.sca"),
                   ("output-vector-file", "dry.vec"), ("snapshot-file", "dry.sna"),
                   ("output-run-record-file", "dry.json"))
# zorvinsim's warning at the end of a run for a configuration entry that no
# lookup of the run used.
_UNUSED_ENTRY = re.compile(r"(?P<file>.*):[0-9]+: warning: \[(?P<section>[^\]]*)\] "
                           r"(?P<key>.*)= was not used by run (?P<run>[0-9]+)\Z")
# Lines of the dry run's output shown when it fails.
DRY_RUN_TAIL = 30


def dry_check(study, zorvinsim, stop):
    """Vet the study (see the module); `stop` is passed on to the dry run."""
    overridden = {k for k, _ in DRY_RUN_ENTRIES}
    keys = [k for k in study.keys if k not in overridden]  # read by the dry run itself
    run, rep, _ = study.runs[0]
    scratch = tempfile.mkdtemp(prefix="dry-run.", dir=study.out)
    try:
        code, output = _run(scratch, run, zorvinsim, stop)
        unused = _unused_keys(output[1], scratch, study.path("study.ini"), run)
        record = _record(os.path.join(scratch, "dry.json")) if code == 0 else None
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    if code == 2 or stop.count:
        raise StudyError(f"interrupted during the dry run of run {run}; no run of the study "
                         "started", EXIT_INTERRUPTED)
    if code != 0:
        tail = "".join(output).splitlines()[-DRY_RUN_TAIL:]
        raise StudyError(f"the dry run of run {run} {ending(code)}, so the study's runs "
                         "would fail alike; its output:\n  " + "\n  ".join(tail))
    refused = [k for k in keys if k in unused]
    if refused:
        raise StudyError("; ".join(
            f"--vary {k}: no parameter or option of zorvinsim reads this key "
            f"(a dry run of run {run} left it unused); check its spelling" for k in refused))
    _check_seeds(record, study.seeding, run, rep)


def _record(path):
    """The dry run's record; StudyError when it wrote none that reads."""
    try:
        records = results.read_run_records(path)
    except (OSError, ValueError) as e:
        records, why = [], str(e)
    else:
        why = "none"
    if len(records) != 1:
        raise StudyError(f"the dry run wrote no run record ({why}): is the zorvinsim run "
                         "older than this zorvin-sweep?")
    return records[0]


def _check_seeds(record, seeding, run, rep):
    """The dry run must have one stream, seeded from the study's entry."""
    streams = record.data["rng"]["streams"]
    seeded = record.entry(seeding.key)
    expected = seeding.seed(run, rep)
    if (len(streams) != 1 or streams[0]["key"] != seeding.key
            or streams[0]["seed"] != expected or not streams[0]["configured"]
            or seeded is None or seeded["section"] != f"Run {run}"):
        where = (f"{seeded['file']}:{seeded['line']}: [{seeded['section']}] {seeded['key']}"
                 if seeded else "no entry")
        raise StudyError(f"the dry run of run {run} was not seeded by the study: its record "
                         f"shows {len(streams)} streams, stream 0 seeded with "
                         f"{streams[0]['seed'] if streams else '-'} from {where}, where the "
                         f"study sets {seeding.key} = {expected}; the base must leave seeds "
                         "and streams to the study")


def _run(scratch, run, zorvinsim, stop):
    """Run `run` of the study from the scratch folder with the dry run's
    entries; returns (exit status, [standard output, standard error])."""
    # In the study folder, so that the include needs no absolute path;
    # the first entry of a section wins, so these stand before the include.
    write_text(os.path.join(scratch, "dry.ini"), "".join(
        [f"[Run {run}]\n", *(f"{k} = {v}\n" for k, v in DRY_RUN_ENTRIES),
         "include ../study.ini\n"]))
    out, err = (os.path.join(scratch, name) for name in ("dry.out", "dry.err"))
    with open(out, "wb") as o, open(err, "wb") as e:
        proc = subprocess.Popen([zorvinsim, "-f", "dry.ini", "-r", str(run)], cwd=scratch,
                                stdin=subprocess.DEVNULL, stdout=o, stderr=e)
    code = stop.wait(proc)
    return code, [read_text(out), read_text(err)]


def _unused_keys(stderr, cwd, ini, run):
    """The keys of run `run`'s own section in the file `ini` that zorvinsim
    reported unused.  Only that file counts: the base's own entry for a
    varied key is unused because the study's one wins."""
    keys = set()
    for m in map(_UNUSED_ENTRY.match, stderr.splitlines()):
        if (m and m.group("section") == f"Run {run}" and m.group("run") == str(run)
                and os.path.realpath(os.path.join(cwd, m.group("file")))
                == os.path.realpath(ini)):
            keys.add(m.group("key"))
    return keys
