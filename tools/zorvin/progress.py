"""The progress line of a study on standard error.

``zorvin-sweep: D/T runs done, R running, F failed, elapsed E, left L``:
on a terminal it is rewritten in place, cut to the terminal's width; into a
file or pipe it goes as plain lines, written when the count of finished
runs has changed but at most every ``PLAIN_INTERVAL`` seconds, and always
for the final state.  The time left is estimated from the runs finished in
this invocation.  Messages (a failed run, a submitted job) go on lines of
their own above it.
"""

from __future__ import annotations

import shutil
import sys
import time
from typing import TextIO


def _clock(seconds: float) -> str:
    s = int(seconds + 0.5)
    h, m = s // 3600, s // 60 % 60
    return f"{h}:{m:02d}:{s % 60:02d}" if h else f"{m}:{s % 60:02d}"


class Progress:
    """The progress of `total` runs, `already_done` of them complete before
    this invocation started."""

    PLAIN_INTERVAL = 5.0

    def __init__(self, total: int, already_done: int, stream: TextIO = sys.stderr) -> None:
        self.total, self.already = total, already_done
        self.stream = stream
        self.tty = stream.isatty()
        self.start = time.monotonic()
        self.last_plain: float | None = None
        self.shown: int | None = None

    def line(self, done: int, running: int, failed: int) -> str:
        elapsed = time.monotonic() - self.start
        finished = done - self.already
        remaining = self.total - done
        if remaining == 0:
            left = "0:00"
        elif finished > 0:
            left = "~" + _clock(elapsed / finished * remaining)
        else:
            left = "?"
        return (f"zorvin-sweep: {done}/{self.total} runs done, {running} running, "
                f"{failed} failed, elapsed {_clock(elapsed)}, left {left}")

    def update(self, done: int, running: int, failed: int, final: bool = False) -> None:
        text = self.line(done, running, failed)
        if self.tty:
            # A wrapped line could not be rewritten in place.
            text = text[:max(20, shutil.get_terminal_size().columns - 1)]
            self.stream.write("\r\x1b[K" + text + ("\n" if final else ""))
        else:
            now = time.monotonic()
            due = self.last_plain is None or now - self.last_plain >= self.PLAIN_INTERVAL
            if final or (done != self.shown and due):
                self.stream.write(text + "\n")
                self.last_plain, self.shown = now, done
        self.stream.flush()

    def message(self, text: str) -> None:
        """A line of its own (a failed run), above the progress line."""
        self.stream.write(("\r\x1b[K" if self.tty else "") + text + "\n")
        self.stream.flush()
