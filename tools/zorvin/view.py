"""zorvin-view: a run of zorvinsim in the browser, as one HTML page.

    zorvin-view RUN.elog [--vec RUN.vec] [--sca RUN.sca] [--from T] [--to T] -o run.html

The event log (``record-eventlog = true``) holds the network and every
event of the run; the vector file gives the tournaments exactly as the
Observer counted them, the scalar file the run's totals.  --from and --to
(seconds) show part of the log.  The page is self-contained: its script,
style and data are inline, and it opens from disk without a network.

What the page shows (how each item follows from the log is the docstring
of :mod:`zorvin.activity`, the network that of :mod:`zorvin.topology`):

* the topology: every node at its position, a line for each one-hop link;
  a node's fill darkens with the data messages it sent in the window, a
  red ring marks the prioritization errors it took part in.  Clicking a
  node marks its one-hop neighbours and its two-hop neighbours (the lists
  of the program's neighbourhood report) and lists them.  At the cursor's
  time, the nodes sending a carrier burst or a data message are marked.
* the timeline: a row per node with its carrier bursts (start of
  tournament, dominant bit, repeat, other), the sub-slots of the bits of
  its tournaments behind them, the carrier copies it lost, its data
  messages and its collisions, in simulated time.  The wheel scrolls the
  rows, Ctrl+wheel zooms, dragging pans, a click sets the cursor.
* the tournaments as the Observer counted them, one row each: number,
  start, close, contenders with their priorities (node index and its five
  contended bits), winners, listeners, and the transmissions, collisions
  and prioritization errors of the vectors; rows with an error are
  marked.  Clicking a row moves the cursor to its start and the timeline
  to the tournament.
* the scalars of the run (from the scalar file) and the configuration it
  ran with (from the log).

Every text the page takes from its inputs is put into the page as text,
never as markup: the data is one JSON document in which ``<``, ``>``,
``&`` and the line separators are escaped, so that it cannot end its
script element, and the page's script inserts texts with ``textContent``.
When the page is ready to use it sets ``performance.mark("ready")``.

The exit code is 0 when the page was written, 1 when an input cannot be
read or holds no network, 2 for a wrong command line.
"""

import argparse
import bisect
import json
import math
import os
import sys

from . import activity, results, topology
from .files import read_result, write_text

_HERE = os.path.dirname(os.path.abspath(__file__))

# Kinds of carrier bursts, as the page's script numbers them.
_OTHER, _SOT, _DOMINANT, _REPEAT = range(4)
# Flags of a node's tournament, as the page's script reads them.
_CONTENDER, _WON = 1, 2


class ViewError(Exception):
    """The page cannot be made from these inputs; the message says why."""


# ------------------------------------------------------------- the inputs

def load(args):
    """(log, topology, activity, scalars) of the command line's inputs;
    what a cut-off write damaged is reported on standard error."""
    try:
        topo = topology.topology(_read(results.read_eventlog, args.eventlog, events=False))
    except topology.TopologyError as e:
        raise ViewError(f"{args.eventlog}: {e}") from None
    log = _read(results.read_eventlog, args.eventlog, select=activity.selection(topo))
    vectors = _read(results.read_vectors, args.vec) if args.vec else None
    for v in vectors or ():
        if not all(map(math.isfinite, v.times + v.values)):
            raise ViewError(f"{args.vec}: vector {v.name!r} holds a value that is not a number")
    act = activity.activity(log, topo, vectors)
    if vectors is not None:
        # Every tournament closes in an event of a MAC: within the log's
        # span, a point of the vectors without one is of another run.
        strays = [r for r in act.rows if r.derived is None and act.first <= r.close <= act.last]
        if strays:
            print(f"zorvin-view: warning: {len(strays)} tournaments of {args.vec} close when no "
                  f"MAC of {args.eventlog} ends one (the first at {strays[0].close:g} s): "
                  "are they of the same run?", file=sys.stderr)
    scalars = _scalars(args.sca, log.run) if args.sca else None
    return log, topo, act, scalars


def _read(reader, path, **options):
    return read_result(reader, path, "zorvin-view", ViewError, **options)


def _scalars(path, run):
    """The last block of the run in a scalar file (appends may hold it
    more than once), or None."""
    blocks = [b for b in _read(results.read_scalars, path) if b.run == run]
    if not blocks:
        print(f"zorvin-view: warning: {path} holds no scalars of run {run}", file=sys.stderr)
        return None
    return blocks[-1]


# ------------------------------------------------------ the page's data

class _Clock:
    """Times of the window as whole nanoseconds from its start, which keeps
    the data small and exact enough to draw."""

    def __init__(self, start):
        self.start = start

    def __call__(self, t):
        return round((t - self.start) * 1e9)


def page_data(source, log, topo, act, scalars, window):
    """The JSON-ready data of the page for the window (start, end) in
    seconds."""
    start, end = window
    ns = _Clock(start)
    tick_ns = activity.CLOCK_TICK * 1e9
    nodes = []
    missed = {n.index: [] for n in topo.nodes}
    for n, a in zip(topo.nodes, act.nodes):
        nodes.append(_node(n, a, ns, start, end, missed))
    for node in nodes:
        # The copies a node lost, as [start, end, sender] in time order.
        node["miss"] = [v for copy in sorted(missed[node["i"]]) for v in copy]
    errors = {}
    for e in act.prio_errors:
        if start <= e.time <= end:
            for i in (e.sender, e.neighbour):
                errors[i] = errors.get(i, 0) + 1
    for node in nodes:
        node["pe"] = errors.get(node["i"], 0)
    return {
        "source": os.path.basename(source), "run": log.run, "network": log.network,
        "start": start, "end": end, "span": ns(end), "tick": tick_ns,
        "slots": activity.SUB_SLOTS, "bitTicks": activity.BIT_TICKS,
        "sotTicks": activity.SOT_TICKS, "bits": activity.PRIORITY_BITS,
        "range": topology.HEARING_RANGE * topology.UNITS_PER_METRE,
        "nodes": nodes,
        "rows": [_row(r) for r in act.rows if _in_window(r, start, end)],
        "scalars": None if scalars is None else [[s.module, s.name, s.text] for s in scalars.scalars],
        "config": [[c.section, c.key, c.value] for c in log.config],
    }


def _node(n, a, ns, start, end, missed):
    """One node's part of the page's data: times in ns from the window's
    start, each list flat.  The copies of its carrier bursts that others
    lost go to their lists in ``missed``."""
    refs = [t.start for t in a.tournaments]
    bursts, lost = [], []
    for s, e, gone in a.bursts:
        e = end if e is None else e
        if e < start or s > end:
            continue
        if gone:
            lost.append([len(bursts) // 3, list(gone)])
            for i in gone:
                missed[i].append((ns(s), ns(e), n.index))
        bursts += [ns(s), ns(e), _burst_kind(refs, s, e)]
    data = []
    for s, e in a.data:
        if e >= start and s <= end:
            data += [ns(s), ns(e)]
    reach = activity.TOURNAMENT_TICKS * activity.CLOCK_TICK
    tournaments = []
    for t in a.tournaments:
        if t.start + reach >= start and t.start - activity.SOT_TICKS * activity.CLOCK_TICK <= end:
            tournaments += [ns(t.start), (_CONTENDER if t.contender else 0) | (_WON if t.won else 0),
                            t.dominant, t.repeated]
    return {
        "i": n.index, "path": n.path, "x": n.x, "y": n.y, "n1": n.one_hop, "n2": n.two_hop,
        "tx": sum(1 for t in a.tournaments if t.won and start <= t.start <= end),
        "b": bursts, "lost": lost, "d": data, "t": tournaments,
        "c": [ns(t) for t in a.collisions if start <= t <= end],
    }


def _burst_kind(refs, s, e):
    """What a burst of a node was, from where its middle lies among its
    tournament's start-of-tournament period and sub-slots."""
    mid = (s + e) / 2
    k = bisect.bisect_right(refs, mid + activity.SOT_TICKS * activity.CLOCK_TICK)
    if k == 0:
        return _OTHER
    offset = (mid - refs[k - 1]) / activity.CLOCK_TICK
    if -activity.SOT_TICKS <= offset < 0:
        return _SOT
    bit, within = divmod(offset, activity.BIT_TICKS)
    if offset < 0 or bit >= activity.PRIORITY_BITS:
        return _OTHER
    # Between the sub-slots, a burst begun late in sub-slot 1 or early in
    # sub-slot 2 (turnaround and propagation delays) goes to the nearer.
    middle = (activity.SUB_SLOTS[0][1] + activity.SUB_SLOTS[1][0]) / 2
    return _DOMINANT if within < middle else _REPEAT


def _in_window(row, start, end):
    """A tournament is shown when it starts in the window; one that opened
    before the log, when it closes in it."""
    t = row.start if row.start is not None else row.close
    return start <= t <= end


def _row(r):
    return {
        "n": r.number, "s": r.start, "c": r.close,
        "con": [[t.node, t.priority] for t in r.contenders],
        "win": r.winners, "lis": sum(t.contender is False for t in r.tournaments),
        "und": sum(t.contender is None for t in r.tournaments),
        "tx": r.transmissions, "co": r.collisions, "pe": r.prio_errors,
    }


# ------------------------------------------------------------ the page

def script_json(data):
    """The data as JSON that can stand in a script element: nothing in it
    can close the element or start markup, and the line separators that
    older parsers took for line ends are escaped too."""
    text = json.dumps(data, ensure_ascii=True, allow_nan=False, separators=(",", ":"))
    for c, escaped in (("&", "\\u0026"), ("<", "\\u003c"), (">", "\\u003e"),
                       ("\u2028", "\\u2028"), ("\u2029", "\\u2029")):
        text = text.replace(c, escaped)
    return text


def _asset(name, inlined=True):
    with open(os.path.join(_HERE, name), encoding="utf-8") as f:
        text = f.read()
    # A closing tag inside an inlined style or script would end its element.
    if inlined and "</" in text:
        raise ViewError(f"{name} holds '</' and cannot be inlined")
    return text


def render(data):
    """The whole page: markup, style, data and script in one text."""
    return _asset("view.html", inlined=False).format(
        style=_asset("view.css"), data=script_json(data), script=_asset("view.js"))


# ------------------------------------------------------------ command line

def _seconds(text):
    try:
        value = float(text)
    except ValueError:
        raise argparse.ArgumentTypeError(f"expected seconds, e.g. 0.5, not {text!r}") from None
    if not math.isfinite(value):
        raise argparse.ArgumentTypeError("expected a finite time")
    return value


def parse_args(argv):
    p = argparse.ArgumentParser(prog="zorvin-view",
                                description="A run of zorvinsim as one HTML page: topology, "
                                            "timeline, tournaments, scalars, configuration.")
    p.add_argument("eventlog", metavar="RUN.elog", help="the run's event log")
    p.add_argument("--vec", metavar="RUN.vec",
                   help="the run's vector file: the tournaments as the Observer counted them")
    p.add_argument("--sca", metavar="RUN.sca", help="a scalar file holding the run's scalars")
    p.add_argument("--from", dest="start", type=_seconds, metavar="T",
                   help="show the log from T seconds (default: its first event)")
    p.add_argument("--to", dest="end", type=_seconds, metavar="T",
                   help="show the log up to T seconds (default: its last event)")
    p.add_argument("-o", "--output", metavar="PAGE.html",
                   help="the page to write (default: the log's name with .html)")
    args = p.parse_args(argv)
    if args.output is None:
        args.output = os.path.splitext(args.eventlog)[0] + ".html"
    return args


def main(argv):
    """Run the command line `argv`; returns the exit code."""
    args = parse_args(argv)
    try:
        log, topo, act, scalars = load(args)
        start = act.first if args.start is None else max(args.start, act.first)
        end = act.last if args.end is None else min(args.end, act.last)
        if start > end:
            raise ViewError(f"nothing to show: the log spans {act.first:g} s to {act.last:g} s")
        write_text(args.output, render(page_data(args.eventlog, log, topo, act, scalars,
                                                 (start, end))))
    except (ViewError, results.ResultFormatError) as e:
        print(f"zorvin-view: {e}", file=sys.stderr)
        return 1
    except OSError as e:
        print(f"zorvin-view: cannot write {args.output}: {e.strerror}", file=sys.stderr)
        return 1
    print(f"zorvin-view: wrote {args.output}")
    return 0
