"""zorvin-plot: figures of zorvinsim results, as PNG, PDF or SVG.

    zorvin-plot study STUDY.csv --x KEY --y SCALAR [--by KEY2] [--where KEY=V ...]
                [--per run|second|tournament]
        a scalar against one input of a study: the mean over the
        repetitions with its 95% confidence interval (Student's t), one
        line per value of a second input (:mod:`zorvin.study_figure` says
        what it shows and how it avoids misleading).
    zorvin-plot vector RUN.vec
        the three per-tournament series of a run over simulated time, per
        tournament and cumulative.
    zorvin-plot scalars RESULTS.sca
        the six scalars of each run in the file, side by side.
    zorvin-plot topology RUN.elog
        the placement of the nodes of a run and its one-hop links, from
        the run's event log (record-eventlog = true); y grows downward, as
        in the viewer's page.

The output file is named with -o; its extension (.png, .pdf or .svg)
chooses the format.  --size column or page gives a figure for a paper
(:mod:`zorvin.figure`), --size WIDTHxHEIGHT one in pixels (at 100 dpi).  A
figure is written only when its input is usable; otherwise the reason goes
to standard error and the exit code is 1.  matplotlib is imported only to
draw, so a refusal needs none.
"""

from __future__ import annotations

import argparse
import math
import os
import sys
from typing import Any, Callable, Sequence, TypeVar

from . import results, topology
from .figure import FORMATS, PlotError, figure, parse_size, save
from .files import read_result
from .study_figure import SCALAR_LABELS, plot_study

VECTOR_LABELS = {
    "prioritization errors": "prioritization errors",
    "collisions": "collisions",
    "Message transmissions": "transmissions",
}

# The Debian package that brings a module the figures import.
T = TypeVar("T")

DEBIAN_PACKAGES = {"matplotlib": "python3-matplotlib", "scipy": "python3-scipy"}

# Runs labelled on the x axis of a scalar panel at most, so that the
# numbers stay readable.
RUN_LABELS = 8
# Nodes up to which the topology names each node.
TOPOLOGY_LABELS = 60


def _short(key: str) -> str:
    return key.rsplit(".", 1)[-1]


# ------------------------------------------------ the figures of result files

def _load(reader: Callable[..., T], path: str, **options: Any) -> T:
    """reader(path): the figure shows what is whole."""
    return read_result(reader, path, "zorvin-plot", PlotError, **options)


def plot_vector(args: argparse.Namespace) -> None:
    vectors = _load(results.read_vectors, args.input)
    found = {v.name: v for v in vectors if v.module == results.OBSERVER}
    if not any(n in found for n in results.VECTOR_NAMES):
        raise PlotError(f"{args.input} holds none of the model's vectors")
    with figure(args.size, len(results.VECTOR_NAMES), 2, sharex=True) as (fig, axes):
        for row, name in enumerate(results.VECTOR_NAMES):
            _draw_series(axes[row], found.get(name), VECTOR_LABELS[name])
        for ax in axes[-1]:
            ax.set_xlabel("simulated time (s)")
        axes[0][0].set_title("per tournament")
        axes[0][1].set_title("cumulative")
        _title(fig, args, f"Per-tournament results of {os.path.basename(args.input)}")
        save(fig, args.output, args.size)


def _draw_series(axes_pair: Sequence[Any], vector: results.Vector | None, label: str) -> None:
    """A vector per tournament on the left, its running sum on the right."""
    per, cum = axes_pair
    if vector is None or not vector.times:
        for ax in (per, cum):
            ax.text(0.5, 0.5, "not recorded", ha="center", va="center",
                    transform=ax.transAxes)
    else:
        total: list[float] = []
        running = 0.0
        for value in vector.values:
            running += value
            total.append(running)
        per.plot(vector.times, vector.values, ".", markersize=3)
        cum.step(vector.times, total, where="post")
    per.set_ylabel(f"{label}\nper tournament")
    cum.set_ylabel(f"cumulative\n{label}")
    for ax in (per, cum):
        ax.grid(True, alpha=0.3)


def plot_scalars(args: argparse.Namespace) -> None:
    # Whole blocks only: each holds the six scalars.
    blocks = _load(results.read_scalars, args.input)
    if not blocks:
        raise PlotError(f"{args.input} holds no run with the model's scalars")
    positions = list(range(len(blocks)))
    step = max(1, math.ceil(len(blocks) / RUN_LABELS))
    with figure(args.size, 2, 3) as (fig, axes):
        for ax, name, column in zip((a for r in axes for a in r), results.SCALAR_NAMES,
                                    results.STUDY_SCALAR_COLUMNS):
            ax.bar(positions, [b.value(name) for b in blocks], color="tab:blue")
            counts, title = SCALAR_LABELS[column]
            ax.set_title(title)
            ax.set_ylabel(f"{counts} per run" if counts else "simulated duration (s)")
            ax.set_xlabel("run")
            ax.set_xticks(positions[::step], [str(b.run) for b in blocks][::step])
            ax.grid(True, axis="y", alpha=0.3)
        _title(fig, args, f"Scalars of each run in {os.path.basename(args.input)}")
        save(fig, args.output, args.size)


def plot_topology(args: argparse.Namespace) -> None:
    try:
        topo = topology.topology(_load(results.read_eventlog, args.input, events=False))
    except topology.TopologyError as e:
        raise PlotError(f"{args.input}: {e}") from None
    with figure(args.size) as (fig, axes):
        _draw_topology(axes[0][0], topo)
        _title(fig, args, f"Placement of {os.path.basename(args.input)}: {len(topo.nodes)} "
                          f"nodes, {len(topo.links())} one-hop links")
        save(fig, args.output, args.size)


def _draw_topology(ax: Any, topo: topology.Topology) -> None:
    from matplotlib.collections import LineCollection
    metres = {n.index: (n.x / topology.UNITS_PER_METRE, n.y / topology.UNITS_PER_METRE)
              for n in topo.nodes}
    ax.add_collection(LineCollection([(metres[a], metres[b]) for a, b in topo.links()],
                                     colors="#9aa5b1", linewidths=0.8, zorder=1))
    xs, ys = zip(*metres.values())
    ax.scatter(xs, ys, s=max(6, min(60, 6000 / len(xs))), color="tab:blue", zorder=2)
    if len(xs) <= TOPOLOGY_LABELS:
        for i, (x, y) in metres.items():
            ax.annotate(str(i), (x, y), xytext=(4, 4), textcoords="offset points",
                        fontsize="small")
    ax.set_aspect("equal", adjustable="datalim")
    ax.invert_yaxis()
    ax.set_xlabel("x (m)")
    ax.set_ylabel("y (m)")
    ax.grid(True, alpha=0.3)


def _title(fig: Any, args: argparse.Namespace, generated: str) -> None:
    """--title, or the generated title on a screen size; a paper figure
    has none unless asked (its caption is the paper's)."""
    if args.title is not None:
        if args.title:
            fig.suptitle(args.title)
    elif not args.size.paper:
        fig.suptitle(generated)


# ------------------------------------------------------------ command line

def parse_args(argv: Sequence[str]) -> argparse.Namespace:
    p = argparse.ArgumentParser(prog="zorvin-plot", description="Figures of zorvinsim results.")
    sub = p.add_subparsers(dest="kind", required=True)
    common = argparse.ArgumentParser(add_help=False)
    common.add_argument("-o", "--output", help="output file, .png, .pdf or .svg "
                        "(default: beside the input, .png)")
    common.add_argument("--size", type=parse_size, default=parse_size("1200x800"),
                        metavar="SIZE", help="column or page (for a paper: 3.5 or 7 inches "
                        "wide), or WIDTHxHEIGHT in pixels (default 1200x800)")
    common.add_argument("--title", help="title instead of the generated one "
                        "(\"\" for none; paper sizes have none unless given)")
    s = sub.add_parser("study", parents=[common], help="a scalar against an input of a study")
    s.add_argument("input", metavar="STUDY.csv")
    s.add_argument("--x", required=True, metavar="KEY", help="input on the x axis")
    s.add_argument("--y", required=True, metavar="SCALAR",
                   help='scalar on the y axis, e.g. "prioritization errors"')
    s.add_argument("--by", metavar="KEY", help="input: one line per value")
    s.add_argument("--where", action="append", metavar="KEY=VALUE",
                   help="keep only the runs with this value of a further input")
    s.add_argument("--per", choices=("run", "second", "tournament"), default="run",
                   help="each run's value as recorded (run, the default), per simulated "
                        "second, or per tournament")
    s.add_argument("--xlabel", help="x axis label")
    s.add_argument("--ylabel", help="y axis label")
    s.add_argument("--log-y", action="store_true",
                   help="a logarithmic y axis (points whose mean is 0 cannot be drawn on it; "
                        "the caption counts them)")
    s.add_argument("--log-x", action="store_true",
                   help="a logarithmic x axis, for an input of positive numbers")
    s.add_argument("--all-runs", action="store_true",
                   help="draw the runs cut short too (ended by cpu-time-limit or an event "
                        "limit), which are left out by default")
    s.add_argument("--no-caption", action="store_true",
                   help="leave out the line under the axes (nodes, simulated time, "
                        "repetitions, seeding)")
    v = sub.add_parser("vector", parents=[common], help="the per-tournament series of a run")
    v.add_argument("input", metavar="RUN.vec")
    c = sub.add_parser("scalars", parents=[common], help="the six scalars of each run")
    c.add_argument("input", metavar="RESULTS.sca")
    t = sub.add_parser("topology", parents=[common],
                       help="the placement and one-hop links of a run, from its event log")
    t.add_argument("input", metavar="RUN.elog")
    args = p.parse_args(argv)
    if args.output is None:
        args.output = _default_output(args)
    if os.path.splitext(args.output)[1].lower() not in FORMATS:
        p.error("the output file must end in " + ", ".join(FORMATS))
    return args


def _default_output(args: argparse.Namespace) -> str:
    """A PNG beside the input, named after what it shows."""
    if args.kind == "study":
        name = f"{results.scalar_column(args.y)}-by-{_short(args.x)}".replace(" ", "-")
        return os.path.join(os.path.dirname(args.input), name + ".png")
    stem: str = os.path.splitext(args.input)[0]
    return stem + {"scalars": "-scalars", "topology": "-topology"}.get(args.kind, "") + ".png"


def main(argv: Sequence[str]) -> int:
    """Run the command line `argv`; returns the exit code."""
    args = parse_args(argv)
    try:
        {"study": plot_study, "vector": plot_vector, "scalars": plot_scalars,
         "topology": plot_topology}[args.kind](args)
    except (PlotError, results.ResultFormatError) as e:
        print(f"zorvin-plot: {e}", file=sys.stderr)
        return 1
    except ImportError as e:
        package = DEBIAN_PACKAGES.get((e.name or "").split(".")[0], "python3-matplotlib")
        print(f"zorvin-plot: {e}; install Debian's {package}", file=sys.stderr)
        return 1
    print(f"zorvin-plot: wrote {args.output}")
    return 0
