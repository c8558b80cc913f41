"""Stop requests: Ctrl-C (SIGINT) and SIGTERM, counted and passed on to the
processes a tool runs.

Once :class:`StopRequests` is made, the two signals no longer raise in the
tool: their handler only counts them, so whatever the tool was doing when
one came finishes normally, and no file is left half-written.  The loops
that wait read ``count`` at least every ``TICK`` seconds, which bounds how
long a request waits before it is acted on.  Passed on, the first request
asks the processes to end (SIGTERM: zorvinsim stops its run and records what
it has); every further one kills them (SIGKILL).
"""

from __future__ import annotations

import signal
import subprocess
import time
from types import FrameType
from typing import Iterable

# The longest a stop request waits before a waiting loop notices it.
TICK = 0.1


class StopRequests:
    """The count of SIGINT and SIGTERM received since it was made, and how
    many of them were passed on to processes."""

    def __init__(self) -> None:
        self.count = 0
        self.passed_on = 0
        for sig in (signal.SIGINT, signal.SIGTERM):
            signal.signal(sig, self._handle)

    def _handle(self, signum: int, frame: FrameType | None) -> None:
        self.count += 1

    def pass_on(self, processes: Iterable[subprocess.Popen[bytes]]) -> None:
        """Send the processes the signal that the newest request asks for,
        if a request came since the last call."""
        if self.count > self.passed_on:
            self.passed_on = self.count
            sig = signal.SIGTERM if self.count == 1 else signal.SIGKILL
            for proc in processes:
                proc.send_signal(sig)  # a no-op for a process already reaped

    def sleep(self, seconds: float) -> None:
        """Sleep, but return as soon as a new request has come."""
        seen = self.count
        deadline = time.monotonic() + seconds
        while self.count == seen:
            left = deadline - time.monotonic()
            if left <= 0:
                return
            time.sleep(min(TICK, left))

    def wait(self, proc: subprocess.Popen[bytes]) -> int:
        """Wait for a process, passing every request on to it; returns its
        exit status."""
        while True:
            try:
                return proc.wait(timeout=TICK)
            except subprocess.TimeoutExpired:
                self.pass_on([proc])
