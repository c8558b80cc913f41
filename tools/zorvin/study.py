"""A study of zorvinsim: a grid of input values times repetitions, its
numbered runs, and the files of its folder.

The grid is every combination of the ``--vary`` values, the last key
changing fastest; each point is run ``repeat`` times.  Runs are numbered
from 1 with the repetitions of one point next to each other: run r is
repetition ((r-1) % repeat) + 1 of grid point (r-1) // repeat.  The study
folder holds:

  study.ini     the generated configuration: one section "Run N" per run
                with its varied values and its own result-file names, then
                an include of the base.  The first matching entry of a
                section wins, so the generated lines stand before
                everything the base brings.  The seed of a run is its run
                number (unless the base sets seeds), so repetitions differ.
  study.json    what makes the study this study (base file and text, grid,
                repetitions); a folder holding another study is refused.
  runs.csv      run -> repetition and varied values.
  run-N.sca/.vec/.log/.exit
                each run's result files, console output and exit status;
                every run is its own ``zorvinsim -f study.ini -r N`` process
                and no two processes write the same file.
  study.sca     the scalar files of the complete runs in run order: byte for
                byte what ``zorvinsim -f study.ini -r 1-R`` would append to
                one scalar file.
  study.csv     one row per complete run: run, repetition, the varied inputs
                and the six scalars of the model.

Every file the tool writes appears whole (:mod:`zorvin.files`).  Failures
to set up a study raise :class:`StudyError`, whose ``code`` is the exit code
of the command.
"""

import csv
import hashlib
import itertools
import json
import os
import pathlib
import re
import shutil

from . import results
from .files import atomic, read_text, write_text

# The exit codes of zorvin-sweep.
EXIT_OK, EXIT_FAILED, EXIT_INTERRUPTED = 0, 1, 2

# Keys the tool sets in every run section itself, one file per run: run N's
# is run-N.<suffix>.
OWN_FILES = {"output-scalar-file": "sca", "output-vector-file": "vec", "snapshot-file": "sna"}
# What an earlier attempt of a run may have left in the folder.
RUN_FILE_SUFFIXES = ("sca", "vec", "sna", "log", "exit", "exit.tmp")
# How much of the end of a run's log is searched for its error message.
LOG_TAIL_BYTES = 65536


class StudyError(Exception):
    """The study cannot be set up or followed; the message says why, the
    code is the tool's exit code."""

    def __init__(self, message, code=EXIT_FAILED):
        super().__init__(message)
        self.code = code


# ------------------------------------------------------------- --vary values

def split_values(text):
    """Split a --vary value list at commas that stand outside parentheses
    and double quotes, so `uniform(0, 0.1)` stays one value."""
    values, depth, quoted, current = [], 0, False, []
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


def parse_vary(spec):
    """KEY=V1,V2,... -> (key, [values]), checked to make valid ini lines."""
    key, sep, rest = spec.partition("=")
    key = key.strip()
    if not sep or not key:
        raise StudyError(f"--vary {spec!r}: expected KEY=V1,V2,...")
    _check_key(spec, key)
    values = split_values(rest)
    for value in values:
        _check_value(spec, value)
    return key, values


def _check_key(spec, key):
    if any(c in key for c in "\r\n") or key[0] in "[#;" or re.match(r"include[ \t]", key):
        raise StudyError(f"--vary {spec!r}: {key!r} cannot be an ini key")
    if key in OWN_FILES:
        raise StudyError(f"--vary {spec!r}: zorvin-sweep sets {key} itself, one per run")


def _check_value(spec, value):
    if not value:
        raise StudyError(f"--vary {spec!r}: empty value")
    if any(c in value for c in "\r\n"):
        raise StudyError(f"--vary {spec!r}: a value cannot hold a line break")
    if value.startswith('"'):
        if not re.fullmatch(r'"[^"]*"', value):
            raise StudyError(f"--vary {spec!r}: {value} must be one quoted string")
    elif ";" in value or "#" in value or '"' in value:
        raise StudyError(f"--vary {spec!r}: {value} needs double quotes "
                         "(; and # start a comment in an ini file)")


# ---------------------------------------------------------------- the study

class Study:
    """The definition of a study, its numbered runs and its folder.
    ``runs`` lists (run, repetition, values) in run order, values in the
    order of ``keys``."""

    def __init__(self, base, varies, repeat, out):
        self.base = os.path.abspath(base)
        self.varies = varies
        self.repeat = repeat
        self.out = os.path.abspath(out)
        self.keys = [k for k, _ in varies]
        if len(set(self.keys)) != len(self.keys):
            raise StudyError("a key is given to --vary twice")
        points = itertools.product(*[values for _, values in varies])
        self.runs = [(p * repeat + rep, rep, values)
                     for p, values in enumerate(points) for rep in range(1, repeat + 1)]

    def run_numbers(self):
        return [run for run, _, _ in self.runs]

    def definition(self):
        """What makes two studies the same: runs of one study must all come
        from the same base text, grid and repetitions."""
        with open(self.base, "rb") as f:
            digest = hashlib.sha256(f.read()).hexdigest()
        return {"base": self.base, "base-sha256": digest,
                "vary": [[k, v] for k, v in self.varies], "repeat": self.repeat}

    def path(self, name):
        return os.path.join(self.out, name)

    def run_file(self, run, suffix):
        return self.path(f"run-{run}.{suffix}")

    # ------------------------------------------------ the generated files

    def include_name(self):
        # An include line takes the next word, so the name cannot hold a
        # blank; a relative name (from the study folder) may avoid one.
        for name in (self.base, os.path.relpath(self.base, self.out)):
            if not re.search(r"\s", name):
                return name
        raise StudyError(f"the path of {self.base} holds a blank, which an "
                         "include line cannot name; move or link the file")

    def ini_text(self):
        varied = "; ".join(k + " = " + ", ".join(v) for k, v in self.varies)
        lines = [
            "# Generated by zorvin-sweep; regenerated on every start, do not edit.",
            f"# Base configuration: {self.base}",
            f"# Varied: {varied or 'nothing'}",
            f"# Repetitions per point: {self.repeat}; runs 1-{len(self.runs)}",
            "",
            "# Every process writes files of its own, and its console output goes",
            "# to its log: no host name in file names, no shared console file.",
            "[General]",
            "fname-append-host = false",
            "[Console]",
            "output-file =",
            "# Status lines instead of one banner per event keep the logs small.",
            "express-mode = true",
            "",
        ]
        for run, rep, values in self.runs:
            lines.append(f"[Run {run}]")
            lines.append(f"# repetition {rep}")
            lines.extend(f"{k} = {v}" for k, v in zip(self.keys, values))
            lines.extend(f"{key} = run-{run}.{suffix}" for key, suffix in OWN_FILES.items())
            lines.append("")
        lines.append("# Last, so that every line above wins over the base's own.")
        lines.append(f"include {self.include_name()}")
        return "\n".join(lines) + "\n"

    def base_run_sections(self):
        """The run sections that the base file itself holds."""
        with open(self.base, encoding="utf-8", errors="replace") as f:
            return [m.group(1) for m in (re.match(r"[ \t]*\[(Run [0-9]+)\]", line)
                                         for line in f) if m]

    def prepare(self, resume, check=None):
        """Create the study folder and write study.ini, runs.csv and the
        definition; a folder holding another study is refused.  A new study
        is first vetted by check(study), once study.ini is written and
        before the definition is recorded; a study resumed from its own
        definition was vetted when it started.  A refused check leaves no
        study behind."""
        if not os.path.isfile(self.base):
            raise StudyError(f"cannot read the base configuration {self.base}")
        created = not os.path.isdir(self.out)
        os.makedirs(self.out, exist_ok=True)
        vetted = self._recorded_study_is_this(resume)
        write_text(self.path("study.ini"), self.ini_text())
        with atomic(self.path("runs.csv")) as f:
            table = csv.writer(f, lineterminator="\n")
            table.writerow(["run", "repetition", *self.keys])
            table.writerows([run, rep, *values] for run, rep, values in self.runs)
        if check and not vetted:
            try:
                check(self)
            except BaseException:
                self._discard(created)
                raise
        write_text(self.path("study.json"), json.dumps(self.definition(), indent=1) + "\n")

    def _recorded_study_is_this(self, resume):
        """False when the folder records no study yet; True when it records
        this one and resume is asked for; StudyError otherwise."""
        def_path = self.path("study.json")
        if not os.path.exists(def_path):
            return False
        if not resume:
            raise StudyError(f"{self.out} already holds a study: give --resume to "
                             "complete it, or choose another --out")
        with open(def_path, encoding="utf-8") as f:
            old = json.load(f)
        new = self.definition()
        if old != new:
            what = {"base": "the base file", "base-sha256": "the base file's text",
                    "vary": "--vary", "repeat": "--repeat"}
            differ = [w for k, w in what.items() if old.get(k) != new[k]]
            raise StudyError(f"{self.out} holds a different study ({', '.join(differ)} "
                             "changed); choose another --out")
        return True

    def _discard(self, created):
        """Remove the files of a study that was refused before it began."""
        for name in ("study.ini", "runs.csv"):
            os.remove(self.path(name))
        if created:
            os.rmdir(self.out)

    # ------------------------------------------------------ the runs' files

    def complete_block(self, run):
        """The scalar block of a run that completed, or None.  Complete
        means: the process exited with 0 and its scalar file holds this
        run's whole block and nothing else.  (An interrupted run also
        records its scalars, at the time it stopped, but exits with 2.)"""
        try:
            if self.exit_code(run) != 0:
                return None
            # A cut-off file is incomplete; its run's failure says so.
            blocks, damaged = results.read_noting_damage(
                results.read_scalars, self.run_file(run, "sca"), partial=True)
        except (OSError, ValueError):
            return None
        if not damaged and len(blocks) == 1 and blocks[0].run == run:
            return blocks[0]
        return None

    def exit_code(self, run):
        """The exit status the run's process recorded; OSError when it has
        recorded none, ValueError when the file holds no number."""
        with open(self.run_file(run, "exit"), encoding="utf-8") as f:
            return int(f.read().strip())

    def record_exit(self, run, code):
        write_text(self.run_file(run, "exit"), f"{code}\n")

    def clear(self, run):
        """Remove what an earlier attempt of a run left: the scalar file is
        appended to, so a stale one would double the block."""
        for suffix in RUN_FILE_SUFFIXES:
            pathlib.Path(self.run_file(run, suffix)).unlink(missing_ok=True)

    def write_results(self):
        """study.sca and study.csv from the complete runs; returns the
        numbers of those runs."""
        blocks = {}
        for run in self.run_numbers():
            block = self.complete_block(run)
            if block is not None:
                blocks[run] = block
        with atomic(self.path("study.sca"), binary=True) as out:
            for run in blocks:
                with open(self.run_file(run, "sca"), "rb") as f:
                    shutil.copyfileobj(f, out)
        with atomic(self.path("study.csv")) as f:
            table = csv.writer(f, lineterminator="\n")
            table.writerow(["run", "repetition", *self.keys, *results.STUDY_SCALAR_COLUMNS])
            for run, rep, values in self.runs:
                if run in blocks:
                    scalars = [blocks[run].get(n).text for n in results.SCALAR_NAMES]
                    table.writerow([run, rep, *values, *scalars])
        return set(blocks)

    def failure_reason(self, run, code):
        """A one-line account of a failed run, naming its log."""
        log = self.run_file(run, "log")
        if code is None:
            what = "ended without an exit status"
        elif code == 0:
            what = "exited with 0 but recorded no complete scalars"
        else:
            what = ending(code)
        error = first_error(log)
        return f"run {run} {what}" + (f": {error}" if error else "") + f" (log: {log})"


def ending(code):
    """How a process that did not succeed ended, for a message."""
    return f"was killed by signal {-code}" if code < 0 else f"failed with exit code {code}"


def first_error(log):
    """The program's first error message in the tail of a run's log."""
    try:
        tail = read_text(log, last_bytes=LOG_TAIL_BYTES)
    except OSError:
        return None
    for line in tail.splitlines():
        if line.startswith("<!> Error"):
            return line[4:].strip()
    return None
