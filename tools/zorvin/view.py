"""zorvin-view: a run of zorvinsim in the browser, as one HTML page.

    zorvin-view RUN.elog [--vec RUN.vec] [--sca RUN.sca] [--from T] [--to T] -o run.html

The event log (``record-eventlog = true``) holds the network, every event
of the run and the facts the model reported as they happened: a MAC's
tournaments and the outcome of each bit, wins, what each Air put on the
medium and which carrier copies were lost, collisions, prioritization
errors, and the Observer's tournaments with their counts.  The page draws
those facts; nothing is worked out again from the events.  The scalar file
gives the run's totals; the vector file, when given, is checked against
the Observer's tournaments in the log.  --from and --to (seconds) show part
of the log; a log recorded over windows (``eventlog-recording-intervals``)
shows those windows.  The page is self-contained: its script, style and
data are inline, and it opens from disk without a network.

What the page shows (view.js draws it, the same code as a live page):

* the topology: every node at its position, a line for each one-hop link;
  a node's fill darkens with the data messages it sent in the window, a
  red ring marks the prioritization errors it took part in.  Clicking a
  node marks its one-hop neighbours and its two-hop neighbours (the Airs'
  own lists) and lists them, with its queue at the cursor.  At the
  cursor's time, the nodes sending a carrier burst or a data message are
  marked.
* the timeline: a row per node with its carrier bursts (start of
  tournament, dominant bit, repeat, other), the bits of its tournaments
  behind them, the carrier copies it lost, its data messages and its
  collisions, in simulated time; the time outside the window, or between
  recording windows, is shaded.  The wheel scrolls the rows, Ctrl+wheel
  zooms, dragging pans, a click sets the cursor.
* the tournaments the Observer closed in the window, one row each: number,
  start (its opening), close, contenders with their priorities (node index
  and its contended bits), winners, listeners, and the Observer's counts
  of transmissions, collisions and prioritization errors: the points of
  its vectors.  Clicking a row moves the cursor to its start and the
  timeline to the tournament.
* the scalars of the run (from the scalar file) and the configuration it
  ran with (from the log).

Every text the page takes from its inputs is put into the page as text,
never as markup: the data is one JSON document in which ``<``, ``>``,
``&`` and the line separators are escaped, so that it cannot end its
script element, and the page's script inserts texts with ``textContent``.
When the page is ready to use it sets ``performance.mark("ready")``.

The exit code is 0 when the page was written, 1 when an input cannot be
read, holds no network or is a log without facts (format version 1), 2
for a wrong command line.
"""

from __future__ import annotations

import argparse
import json
import math
import os
import sys
from typing import Any, Callable, Sequence, TypeVar

from . import results, topology
from .files import read_result, write_text

_HERE = os.path.dirname(os.path.abspath(__file__))
T = TypeVar("T")


class ViewError(Exception):
    """The page cannot be made from these inputs; the message says why."""


# ------------------------------------------------------------- the inputs

def load(args: argparse.Namespace) -> tuple[results.EventLog, topology.Topology, results.ScalarRun | None]:
    """(log read with its lines but without its events and sends, its
    topology, scalars) of the command line's inputs; a vector file that
    disagrees with the log is reported on standard error, as is what a
    cut-off write damaged."""
    log = _read(results.read_eventlog, args.eventlog, select=_no_event, lines=True)
    try:
        topo = topology.topology(log)
    except topology.TopologyError as e:
        raise ViewError(f"{args.eventlog}: {e}") from None
    if args.vec:
        vectors = _read(results.read_vectors, args.vec)
        for v in vectors:
            if not all(map(math.isfinite, v.times + v.values)):
                raise ViewError(f"{args.vec}: vector {v.name!r} holds a value that is not a number")
        _check_vectors(args, log, vectors)
    scalars = _scalars(args.sca, log.run) if args.sca else None
    return log, topo, scalars


def _no_event(module: int, kind: int, sender: int) -> bool:
    return False


def recorded_span(log: results.EventLog) -> tuple[float, float]:
    """(start, end) of the simulated time the log records: its recording
    windows, or the whole run, up to its end (or its last fact, when the
    run was killed)."""
    last = max([log.end.time] if log.end else [f[-1].time for f in log.facts.values() if f] or [0.0])
    if not log.windows:
        return 0.0, last
    end = log.windows[-1].end
    return log.windows[0].start, last if end is None else min(end, last)


def _recorded(log: results.EventLog, t: float) -> bool:
    return not log.windows or any(w.start <= t and (w.end is None or t <= w.end) for w in log.windows)


def _check_vectors(args: argparse.Namespace, log: results.EventLog, vectors: list[results.Vector]) -> None:
    """Warns when the Observer's vectors, where the log recorded, are not
    the tournaments the log's Observer closed."""
    points = _points(vectors)
    if points is None:
        return
    start, end = recorded_span(log)
    closes = [(c.time, c.transmissions, c.collisions, c.prio_errors) for c in log.facts["close"]]
    shown = [p for p in points if start <= p[0] <= end and _recorded(log, p[0])]
    if shown != closes:
        i = next((i for i, (a, b) in enumerate(zip(shown, closes)) if a != b), min(len(shown), len(closes)))
        at = shown[i][0] if i < len(shown) else closes[i][0]
        print(f"zorvin-view: warning: the tournaments of {args.vec} are not those the Observer of "
              f"{args.eventlog} closed ({len(shown)} against {len(closes)} where the log records, the "
              f"first difference at {at:g} s): are they of the same run?", file=sys.stderr)


def _points(vectors: list[results.Vector]) -> list[tuple[Any, ...]] | None:
    """(time, transmissions, collisions, prioritization errors) of each
    point of the Observer's three vectors, or None when one is missing."""
    found = {v.name: v for v in vectors if v.module == results.OBSERVER}
    names = ("Message transmissions", "collisions", "prioritization errors")
    if not all(n in found for n in names):
        return None
    times = found[names[0]].times
    if any(found[n].times != times for n in names):
        return None
    return list(zip(times, *([int(x) for x in found[n].values] for n in names)))


def _read(reader: Callable[..., T], path: str, **options: Any) -> T:
    return read_result(reader, path, "zorvin-view", ViewError, **options)


def _scalars(path: str, run: int) -> results.ScalarRun | None:
    """The last block of the run in a scalar file (appends may hold it
    more than once), or None."""
    blocks = [b for b in _read(results.read_scalars, path) if b.run == run]
    if not blocks:
        print(f"zorvin-view: warning: {path} holds no scalars of run {run}", file=sys.stderr)
        return None
    return blocks[-1]


# ------------------------------------------------------ the page's data

def page_data(source: str, log: results.EventLog, scalars: results.ScalarRun | None,
              window: tuple[float, float]) -> dict[str, Any]:
    """The JSON-ready data of the page for the window (start, end) in
    seconds: the log's lines the drawing code reads (every record but
    events and sends, and only the facts of the window, besides the
    neighbour lists, which hold from the start)."""
    start, end = window
    lines: list[str] = []
    for line in log.lines or []:
        word, _, rest = line.partition(" ")
        if word in results.FACTS and word != "neighbour":
            t = float(rest[:rest.index(" ")])
            if not start <= t <= end:
                continue
        lines.append(line)
    return {
        "source": os.path.basename(source), "window": [start, end], "lines": lines,
        "scalars": None if scalars is None else [[s.module, s.name, s.text] for s in scalars.scalars],
    }


# ------------------------------------------------------------ the page

def script_json(data: object) -> str:
    """The data as JSON that can stand in a script element: nothing in it
    can close the element or start markup, and the line separators that
    older parsers took for line ends are escaped too."""
    text = json.dumps(data, ensure_ascii=True, allow_nan=False, separators=(",", ":"))
    for c, escaped in (("&", "\\u0026"), ("<", "\\u003c"), (">", "\\u003e"),
                       ("\u2028", "\\u2028"), ("\u2029", "\\u2029")):
        text = text.replace(c, escaped)
    return text


def _asset(name: str, inlined: bool = True) -> str:
    with open(os.path.join(_HERE, name), encoding="utf-8") as f:
        text = f.read()
    # A closing tag inside an inlined style or script would end its element.
    if inlined and "</" in text:
        raise ViewError(f"{name} holds '</' and cannot be inlined")
    return text


def render(data: object) -> str:
    """The whole page: markup, style, data and script in one text."""
    return _asset("view.html", inlined=False).format(
        style=_asset("view.css"), data=script_json(data), script=_asset("view.js"))


# ------------------------------------------------------------ command line

def _seconds(text: str) -> float:
    try:
        value = float(text)
    except ValueError:
        raise argparse.ArgumentTypeError(f"expected seconds, e.g. 0.5, not {text!r}") from None
    if not math.isfinite(value):
        raise argparse.ArgumentTypeError("expected a finite time")
    return value


def parse_args(argv: Sequence[str]) -> argparse.Namespace:
    p = argparse.ArgumentParser(prog="zorvin-view",
                                description="A run of zorvinsim as one HTML page: topology, "
                                            "timeline, tournaments, scalars, configuration.")
    p.add_argument("eventlog", metavar="RUN.elog", help="the run's event log")
    p.add_argument("--vec", metavar="RUN.vec",
                   help="the run's vector file, checked against the Observer's tournaments in the log")
    p.add_argument("--sca", metavar="RUN.sca", help="a scalar file holding the run's scalars")
    p.add_argument("--from", dest="start", type=_seconds, metavar="T",
                   help="show the log from T seconds (default: where it starts recording)")
    p.add_argument("--to", dest="end", type=_seconds, metavar="T",
                   help="show the log up to T seconds (default: where it ends recording)")
    p.add_argument("-o", "--output", metavar="PAGE.html",
                   help="the page to write (default: the log's name with .html)")
    args = p.parse_args(argv)
    if args.output is None:
        args.output = os.path.splitext(args.eventlog)[0] + ".html"
    return args


def main(argv: Sequence[str]) -> int:
    """Run the command line `argv`; returns the exit code."""
    args = parse_args(argv)
    try:
        log, _, scalars = load(args)
        first, last = recorded_span(log)
        start = first if args.start is None else max(args.start, first)
        end = last if args.end is None else min(args.end, last)
        if start > end:
            raise ViewError(f"nothing to show: the log spans {first:g} s to {last:g} s")
        write_text(args.output, render(page_data(args.eventlog, log, scalars, (start, end))))
    except (ViewError, results.ResultFormatError) as e:
        print(f"zorvin-view: {e}", file=sys.stderr)
        return 1
    except OSError as e:
        print(f"zorvin-view: cannot write {args.output}: {e.strerror}", file=sys.stderr)
        return 1
    print(f"zorvin-view: wrote {args.output}")
    return 0
