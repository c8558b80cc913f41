"""Running a study's runs as Slurm job arrays.

:func:`run_slurm` submits the pending runs with ``sbatch``, one array task
per run, and follows them with ``squeue`` until they have left the queue.
Every task runs ``zorvinsim -f study.ini -r N`` in the study folder, which
must be on a file system that the compute nodes share, and leaves the same
files as a local run: ``run-N.log``, the result files and, last and whole,
``run-N.exit``.  A task that leaves the queue without an exit file (it was
cancelled, or ran out of time or memory) has failed; Slurm's own output of
a task is kept only when the task failed.

A stop request cancels the arrays with ``scancel``; so does an error while
submitting, for the arrays already submitted.  ``squeue`` failing 30 times
in a row ends the following with a :class:`StudyError`; the tasks may still
run, and ``--resume`` collects them later.
"""

from __future__ import annotations

import argparse
import os
import shlex
import shutil
import subprocess
import time
from typing import Any, Iterable, Sequence

from .errors import StudyError
from .progress import Progress
from .stop import StopRequests
from .study import Study

# Slurm refuses array task ids at or above MaxArraySize, 1001 by default:
# larger studies are submitted as several arrays, each offset by a multiple
# of this.
ARRAY_CHUNK = 1000
# squeue failures in a row after which the arrays are given up.
SQUEUE_ATTEMPTS = 30
# How long exit files may take to reach this host over a shared file system.
EXIT_FILE_GRACE = 10.0


def run_slurm(study: Study, pending: Sequence[int], options: argparse.Namespace, zorvinsim: str,
              progress: Progress, stop: StopRequests, done_before: int) -> tuple[list[int], bool]:
    """Run the pending runs on Slurm; `options` holds the command line's
    partition, time, mem and sbatch_arg, and `done_before` of the study's
    runs were complete before.  Returns (failed runs, whether a stop request
    cancelled the arrays)."""
    if not pending:
        return [], False
    for tool in ("sbatch", "squeue", "scancel"):
        if shutil.which(tool) is None:
            raise StudyError(f"--slurm needs {tool} on the PATH")
    for run in pending:
        study.clear(run)
    arrays = _submit(study, pending, _sbatch_options(study, options), zorvinsim)
    progress.message(f"zorvin-sweep: submitted Slurm job array {arrays.ids} "
                     f"({len(pending)} tasks)")
    tasks = _Tasks(study, pending, arrays, progress)
    if not _follow(arrays, tasks, progress, stop, done_before):
        arrays.cancel()
        progress.message(f"zorvin-sweep: cancelled Slurm job(s) {arrays.ids}")
        progress.update(done_before + len(tasks.finished), 0, len(tasks.failed), final=True)
        return tasks.failed, True
    tasks.await_exit_files(stop)
    tasks.fail_the_missing()
    tasks.remove_empty_outputs()
    progress.update(done_before + len(pending), 0, len(tasks.failed), final=True)
    return tasks.failed, False


def array_spec(ids: Iterable[int]) -> str:
    """Sorted task ids -> Slurm's compact form, e.g. 1-3,5,7-8."""
    parts: list[str] = []
    # start and prev are both None, or both the ints of the range being read.
    start: Any = None
    prev: Any = None
    for i in ids:
        if prev is not None and i == prev + 1:
            prev = i
            continue
        if start is not None:
            parts.append(f"{start}-{prev}" if prev > start else f"{start}")
        start = prev = i
    if start is not None:
        parts.append(f"{start}-{prev}" if prev > start else f"{start}")
    return ",".join(parts)


def _slurm(cmd: list[str]) -> subprocess.CompletedProcess[str]:
    return subprocess.run(cmd, capture_output=True, text=True, stdin=subprocess.DEVNULL)


class _JobArrays:
    """The submitted arrays, as (job id, offset): task i of an array runs
    run offset + i."""

    def __init__(self) -> None:
        self.jobs: list[tuple[str, int]] = []
        self.squeue_failures = 0

    @property
    def ids(self) -> str:
        return ",".join(job for job, _ in self.jobs)

    def cancel(self) -> None:
        _slurm(["scancel", *[job for job, _ in self.jobs]])

    def task_output(self, study: Study, run: int) -> str | None:
        """The file of Slurm's own output of the task of a run."""
        for job, offset in self.jobs:
            if offset < run <= offset + ARRAY_CHUNK:
                return study.path(f"slurm-{job}_{run - offset}.out")
        return None

    def poll(self) -> tuple[int, bool]:
        """(tasks running, whether any task is still queued) from squeue;
        while squeue fails, the arrays count as queued."""
        res = _slurm(["squeue", "-h", "-r", "-j", self.ids, "-o", "%i %T"])
        if res.returncode != 0 and "Invalid job id" not in res.stderr:
            self.squeue_failures += 1
            if self.squeue_failures >= SQUEUE_ATTEMPTS:
                raise StudyError(f"squeue keeps failing ({res.stderr.strip()}); job(s) "
                                 f"{self.ids} may still run: look later with --resume")
            return 0, True
        self.squeue_failures = 0
        states = [line.split()[-1] for line in res.stdout.splitlines() if line.strip()]
        running = sum(s in ("RUNNING", "COMPLETING") for s in states)
        return running, bool(states) and res.returncode == 0


def _sbatch_options(study: Study, options: argparse.Namespace) -> list[str]:
    result = ["--job-name=zorvin-sweep", f"--chdir={study.out}",
              f"--output={study.path('slurm-%A_%a.out')}"]
    for flag, value in (("--partition", options.partition), ("--time", options.time),
                        ("--mem", options.mem)):
        if value:
            result.append(f"{flag}={value}")
    return result + (options.sbatch_arg or [])


def _task_script(zorvinsim: str, offset: int) -> str:
    """The shell command of every task of the array with that offset.  The
    task writes its exit status last, under a temporary name, so that an
    exit file is always whole."""
    return (f"r=$((SLURM_ARRAY_TASK_ID + {offset})); "
            f"{shlex.quote(zorvinsim)} -f study.ini -r \"$r\" "
            f">\"run-$r.log\" 2>&1 </dev/null; rc=$?; "
            f"echo \"$rc\" >\"run-$r.exit.tmp\" && mv -f \"run-$r.exit.tmp\" \"run-$r.exit\"; "
            f"exit \"$rc\"")


def _submit(study: Study, pending: Sequence[int], sbatch_options: list[str], zorvinsim: str) -> _JobArrays:
    """Submit one array per ARRAY_CHUNK of run numbers; on any failure,
    cancel what was submitted and raise."""
    chunks: dict[int, list[int]] = {}
    for run in pending:
        chunks.setdefault((run - 1) // ARRAY_CHUNK * ARRAY_CHUNK, []).append(run)
    arrays = _JobArrays()
    try:
        for offset, runs in chunks.items():
            res = _slurm(["sbatch", "--parsable",
                          f"--array={array_spec([r - offset for r in runs])}",
                          *sbatch_options, f"--wrap={_task_script(zorvinsim, offset)}"])
            if res.returncode != 0:
                raise StudyError("sbatch refused the job array: " +
                                 (res.stderr.strip() or f"exit code {res.returncode}"))
            arrays.jobs.append((res.stdout.strip().split(";")[0], offset))
    except BaseException:
        if arrays.jobs:
            arrays.cancel()
        raise
    return arrays


def _follow(arrays: _JobArrays, tasks: _Tasks, progress: Progress, stop: StopRequests,
            done_before: int) -> bool:
    """Follow the arrays until they have left the queue (True), or until a
    stop request (False)."""
    start = time.monotonic()
    while True:
        running, queued = arrays.poll()
        tasks.collect()
        progress.update(done_before + len(tasks.finished), running, len(tasks.failed))
        if not queued:
            return True
        if stop.count:
            return False
        # Poll often while a study is young, gently once it has run a while.
        stop.sleep(min(15.0, max(1.0, (time.monotonic() - start) / 20)))


class _Tasks:
    """The pending runs' tasks: the exit status of each that has recorded
    one, and the runs that failed, each reported once."""

    def __init__(self, study: Study, pending: Sequence[int], arrays: _JobArrays, progress: Progress) -> None:
        self.study, self.pending, self.arrays, self.progress = study, pending, arrays, progress
        self.finished: dict[int, int] = {}  # run -> exit status
        self.failed: list[int] = []

    def collect(self) -> None:
        """Take in the exit files that have appeared."""
        for run in self.pending:
            if run in self.finished:
                continue
            try:
                code = self.study.exit_code(run)
            except (OSError, ValueError):
                continue
            self.finished[run] = code
            if self.study.complete_run(run) is None:
                self.failed.append(run)
                self.progress.message(self.study.failure_reason(run, code))

    def await_exit_files(self, stop: StopRequests) -> None:
        """A task that left the queue without its exit file was cancelled,
        ran out of time or memory, or its file has not reached this host
        yet over a shared file system: give the latter a few seconds."""
        deadline = time.monotonic() + EXIT_FILE_GRACE
        while len(self.finished) < len(self.pending) and time.monotonic() < deadline:
            stop.sleep(0.5)
            self.collect()

    def fail_the_missing(self) -> None:
        for run in self.pending:
            if run not in self.finished:
                self.failed.append(run)
                self.progress.message(self.study.failure_reason(run, None) +
                                      f"; Slurm's output: {self.output(run)}")

    def remove_empty_outputs(self) -> None:
        """Slurm's own output of a task is empty unless something went
        wrong: keep only what tells something."""
        for run in self.pending:
            out = self.output(run)
            if (run not in self.failed and out and os.path.isfile(out)
                    and os.path.getsize(out) == 0):
                os.remove(out)

    def output(self, run: int) -> str | None:
        return self.arrays.task_output(self.study, run)
