"""Running a study's runs as processes on this machine.

:func:`run_local` runs each pending run as its own ``zorvinsim -f study.ini
-r N`` process in the study folder, at most `jobs` at once, its console
output into ``run-N.log`` and its exit status into ``run-N.exit``.  A
thread of a pool waits for each process, so the loop wakes as soon as one
ends; only the loop starts processes and signals them.

A stop request starts no further run and is passed on to the running ones
(:mod:`zorvin.stop`).  A run counts as failed when it ended without
complete results and no stop was requested; a run that a stop request
ended is neither done nor failed, and ``--resume`` runs it again.
"""

from __future__ import annotations

import collections
import concurrent.futures
import subprocess
from typing import Sequence

from .progress import Progress
from .stop import TICK, StopRequests
from .study import Study

# How a run ended, for the counts of the progress line.
COMPLETE, FAILED, STOPPED = "complete", "failed", "stopped"


def run_local(study: Study, pending: Sequence[int], jobs: int, zorvinsim: str, progress: Progress,
              stop: StopRequests, done_before: int) -> tuple[list[int], bool]:
    """Run the pending runs; `done_before` of the study's runs were complete
    before, and the progress line counts on from there.  Returns (failed
    runs, whether a stop was requested)."""
    queue = collections.deque(pending)
    # future of the process's exit status -> (run, process)
    running: dict[concurrent.futures.Future[int], tuple[int, subprocess.Popen[bytes]]] = {}
    failed: list[int] = []
    done = done_before
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as waiters:
        try:
            while queue or running:
                if stop.count:
                    queue.clear()
                    stop.pass_on(proc for _, proc in running.values())
                while queue and len(running) < jobs:
                    run = queue.popleft()
                    proc = _start(study, run, zorvinsim)
                    running[waiters.submit(proc.wait)] = (run, proc)
                progress.update(done, len(running), len(failed))
                ended, _ = concurrent.futures.wait(
                    running, timeout=TICK, return_when=concurrent.futures.FIRST_COMPLETED)
                for future in ended:
                    run, _ = running.pop(future)
                    outcome = _account(study, run, future.result(), stop, progress)
                    if outcome != STOPPED:
                        done += 1
                    if outcome == FAILED:
                        failed.append(run)
        finally:
            # Leaving early (an error of our own) must not wait for whole runs.
            for _, proc in running.values():
                proc.kill()
    progress.update(done, 0, len(failed), final=True)
    return failed, bool(stop.count)


def _start(study: Study, run: int, zorvinsim: str) -> subprocess.Popen[bytes]:
    study.clear(run)
    with open(study.run_file(run, "log"), "wb") as log:
        return subprocess.Popen([zorvinsim, "-f", "study.ini", "-r", str(run)],
                                cwd=study.out, stdin=subprocess.DEVNULL,
                                stdout=log, stderr=subprocess.STDOUT)


def _account(study: Study, run: int, code: int, stop: StopRequests, progress: Progress) -> str:
    """Record how a run ended: COMPLETE, FAILED (and say why), or STOPPED
    on request."""
    study.record_exit(run, code)
    if study.complete_run(run) is not None:
        return COMPLETE
    if stop.count:
        return STOPPED
    progress.message(study.failure_reason(run, code))
    return FAILED
