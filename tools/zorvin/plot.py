"""zorvin-plot: figures of zorvinsim results, as PNG or SVG.

    zorvin-plot study STUDY.csv --x KEY --y SCALAR [--by KEY2] [--where KEY=V ...]
        a scalar against one varied input: the mean over the repetitions
        with its 95% confidence interval (Student's t), one line per value
        of a second varied input.
    zorvin-plot vector RUN.vec
        the three per-tournament series of a run over simulated time, per
        tournament and cumulative.
    zorvin-plot scalars RESULTS.sca
        the six scalars of each run in the file, side by side.
    zorvin-plot topology RUN.elog
        the placement of the nodes of a run and its one-hop links, from
        the run's event log (record-eventlog = true); y grows downward, as
        in the viewer's page.

The output file is named with -o; its extension (.png or .svg) chooses the
format.  --size WIDTHxHEIGHT gives the size in pixels (at 100 dpi).  A
figure is written only when its input is usable; otherwise the reason goes
to standard error and the exit code is 1.  matplotlib is imported only to
draw, so a refusal needs none.
"""

import argparse
import csv
import math
import os
import sys

from . import results, topology
from .files import read_result
from .stats import aggregate, in_order, number

# Figure sizes are given in pixels; matplotlib takes inches and dots per inch.
DPI = 100

# Axis labels a paper can use, for the inputs researchers vary most.
INPUT_LABELS = {
    "ZorvinNet.numNodes": "number of nodes",
    "ZorvinNet.pError": "carrier-burst loss probability",
    "ZorvinNet.pos.min_px": "placement area, lowest x (coordinate units)",
    "ZorvinNet.pos.min_py": "placement area, lowest y (coordinate units)",
    "ZorvinNet.pos.max_px": "placement area, highest x (coordinate units)",
    "ZorvinNet.pos.max_py": "placement area, highest y (coordinate units)",
    "sim-time-limit": "simulated time per run",
}

# Study-table column -> (axis label, short title).
SCALAR_LABELS = {
    "duration (s)": ("simulated duration (s)", "Simulated duration"),
    "total transmitted messages": ("data messages transmitted per run", "Transmissions"),
    "total tournaments": ("tournaments per run", "Tournaments"),
    "error tournaments": ("tournaments with an error per run", "Tournaments with an error"),
    "prioritization errors": ("prioritization errors per run", "Prioritization errors"),
    "collisions": ("collisions per run", "Collisions"),
}

VECTOR_LABELS = {
    "prioritization errors": "prioritization errors",
    "collisions": "collisions",
    "Message transmissions": "transmissions",
}

# The Debian package that brings a module the figures import.
DEBIAN_PACKAGES = {"matplotlib": "python3-matplotlib", "scipy": "python3-scipy"}

# Runs labelled on the x axis of a scalar panel at most, so that the
# numbers stay readable.
RUN_LABELS = 8
# Nodes up to which the topology names each node.
TOPOLOGY_LABELS = 60


class PlotError(Exception):
    """The figure cannot be made from this input; the message says why."""


def scalar_column_of(name, columns):
    """The study-table column meant by --y: the column itself, or a scalar
    name as the model writes it (with its colon)."""
    for c in (name, results.scalar_column(name)):
        if c in columns:
            return c
    raise PlotError(f"no column {name!r} in the study table; it has: {', '.join(columns)}")


def _figure(size, rows=1, cols=1, **kw):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    width, height = size
    fig, axes = plt.subplots(rows, cols, figsize=(width / DPI, height / DPI), dpi=DPI,
                             layout="constrained", squeeze=False, **kw)
    return fig, axes


def _save(fig, out):
    fig.savefig(out, dpi=DPI)
    import matplotlib.pyplot as plt
    plt.close(fig)


def _short(key):
    return key.rsplit(".", 1)[-1]


def _label(key):
    return INPUT_LABELS.get(key, key)


# ----------------------------------------------------------- the study figure

def plot_study(args):
    rows, columns = _read_study_table(args.input)
    inputs = columns[2:len(columns) - len(results.STUDY_SCALAR_COLUMNS)]
    for key in filter(None, (args.x, args.by)):
        if key not in inputs:
            raise PlotError(f"{key!r} is not a varied input of the study; "
                            f"those are: {', '.join(inputs) or 'none'}")
    y = scalar_column_of(args.y, columns)
    rows = _where(rows, args.where or [], inputs)
    fixed = {k for k in inputs if k not in (args.x, args.by)}
    pooled = [k for k in fixed if len({r[k] for r in rows}) > 1]
    if pooled:
        raise PlotError(f"the study also varies {', '.join(pooled)}: pick one value of "
                        "each with --where KEY=VALUE, or plot it with --by")
    for r in rows:
        if number(r[y]) is None:
            raise PlotError(f"run {r['run']}: {y} is not a number ({r[y]!r})")
    _draw_study(args, aggregate(rows, args.x, y, args.by), y)


def _read_study_table(path):
    """(rows as dicts of texts, column names) of a study table with a run."""
    if not os.path.isfile(path):
        raise PlotError(f"cannot read {path}")
    with open(path, encoding="utf-8", newline="") as f:
        reader = csv.DictReader(f)
        columns = reader.fieldnames or []
        rows = list(reader)
    if not rows:
        raise PlotError(f"{path} holds no complete run")
    return rows, columns


def _where(rows, conditions, inputs):
    """The rows that meet every --where KEY=VALUE."""
    for cond in conditions:
        key, sep, value = cond.partition("=")
        if not sep or key not in inputs:
            raise PlotError(f"--where {cond!r}: expected KEY=VALUE with a varied input")
        rows = [r for r in rows if r[key] == value]
        if not rows:
            raise PlotError(f"--where {cond!r}: no run has that value")
    return rows


def _draw_study(args, series, y):
    """One line with error bars per --by value; x values that are not all
    numbers stand evenly spaced in their order."""
    numeric_x = all(number(xv) is not None for s in series.values() for xv, *_ in s)
    all_x = in_order([xv for s in series.values() for xv, *_ in s])
    fig, axes = _figure(args.size)
    ax = axes[0][0]
    for b, points in series.items():
        xs = [float(p[0]) if numeric_x else all_x.index(p[0]) for p in points]
        means = [p[1] for p in points]
        half = [0.0 if math.isnan(p[2]) else p[2] for p in points]
        label = None if b is None else f"{_short(args.by)} = {b}"
        ax.errorbar(xs, means, yerr=half, marker="o", capsize=4, label=label)
    if not numeric_x:
        ax.set_xticks(range(len(all_x)), all_x)
    _label_study(ax, args, series, y)
    ax.grid(True, alpha=0.3)
    _save(fig, args.output)


def _label_study(ax, args, series, y):
    """Axis labels, legend and the title, which names the repetitions."""
    ylabel, title = SCALAR_LABELS.get(y, (y, y))
    ax.set_xlabel(args.xlabel or _label(args.x))
    ax.set_ylabel(args.ylabel or ylabel)
    counts = sorted({p[3] for s in series.values() for p in s})
    reps = (f"{counts[0]} repetitions" if len(counts) == 1
            else f"{counts[0]} to {counts[-1]} repetitions")
    ax.set_title(args.title or f"{title} against {_label(args.x)}\n"
                 f"mean and 95% confidence interval over {reps}")
    if args.by:
        ax.legend(title=_label(args.by))


# ------------------------------------------------ the figures of result files

def _load(reader, path, **options):
    """reader(path): the figure shows what is whole."""
    return read_result(reader, path, "zorvin-plot", PlotError, **options)


def plot_vector(args):
    vectors = _load(results.read_vectors, args.input)
    found = {v.name: v for v in vectors if v.module == results.OBSERVER}
    if not any(n in found for n in results.VECTOR_NAMES):
        raise PlotError(f"{args.input} holds none of the model's vectors")
    fig, axes = _figure(args.size, len(results.VECTOR_NAMES), 2, sharex=True)
    for row, name in enumerate(results.VECTOR_NAMES):
        _draw_series(axes[row], found.get(name), VECTOR_LABELS[name])
    for ax in axes[-1]:
        ax.set_xlabel("simulated time (s)")
    axes[0][0].set_title("per tournament")
    axes[0][1].set_title("cumulative")
    fig.suptitle(args.title or f"Per-tournament results of {os.path.basename(args.input)}")
    _save(fig, args.output)


def _draw_series(axes_pair, vector, label):
    """A vector per tournament on the left, its running sum on the right."""
    per, cum = axes_pair
    if vector is None or not vector.times:
        for ax in (per, cum):
            ax.text(0.5, 0.5, "not recorded", ha="center", va="center",
                    transform=ax.transAxes)
    else:
        total, running = [], 0.0
        for value in vector.values:
            running += value
            total.append(running)
        per.plot(vector.times, vector.values, ".", markersize=3)
        cum.step(vector.times, total, where="post")
    per.set_ylabel(f"{label}\nper tournament")
    cum.set_ylabel(f"cumulative\n{label}")
    for ax in (per, cum):
        ax.grid(True, alpha=0.3)


def plot_scalars(args):
    # Whole blocks only: each holds the six scalars.
    blocks = _load(results.read_scalars, args.input)
    if not blocks:
        raise PlotError(f"{args.input} holds no run with the model's scalars")
    fig, axes = _figure(args.size, 2, 3)
    positions = list(range(len(blocks)))
    step = max(1, math.ceil(len(blocks) / RUN_LABELS))
    for ax, name, column in zip((a for r in axes for a in r), results.SCALAR_NAMES,
                                results.STUDY_SCALAR_COLUMNS):
        values = [b.value(name) for b in blocks]
        ax.bar(positions, values, color="tab:blue")
        ylabel, title = SCALAR_LABELS[column]
        ax.set_title(title)
        ax.set_ylabel(ylabel)
        ax.set_xlabel("run")
        ax.set_xticks(positions[::step], [str(b.run) for b in blocks][::step])
        ax.grid(True, axis="y", alpha=0.3)
    fig.suptitle(args.title or f"Scalars of each run in {os.path.basename(args.input)}")
    _save(fig, args.output)


def plot_topology(args):
    try:
        topo = topology.topology(_load(results.read_eventlog, args.input, events=False))
    except topology.TopologyError as e:
        raise PlotError(f"{args.input}: {e}") from None
    from matplotlib.collections import LineCollection
    fig, axes = _figure(args.size)
    ax = axes[0][0]
    metres = {n.index: (n.x / topology.UNITS_PER_METRE, n.y / topology.UNITS_PER_METRE)
              for n in topo.nodes}
    links = topo.links()
    ax.add_collection(LineCollection([(metres[a], metres[b]) for a, b in links],
                                     colors="#9aa5b1", linewidths=0.8, zorder=1))
    xs, ys = zip(*metres.values())
    ax.scatter(xs, ys, s=max(6, min(60, 6000 / len(xs))), color="tab:blue", zorder=2)
    if len(xs) <= TOPOLOGY_LABELS:
        for i, (x, y) in metres.items():
            ax.annotate(str(i), (x, y), xytext=(4, 4), textcoords="offset points", fontsize=8)
    ax.set_aspect("equal", adjustable="datalim")
    ax.invert_yaxis()
    ax.set_xlabel("x (m)")
    ax.set_ylabel("y (m)")
    ax.grid(True, alpha=0.3)
    ax.set_title(args.title or f"Placement of {os.path.basename(args.input)}: {len(xs)} nodes, "
                 f"{len(links)} one-hop links (range {topology.HEARING_RANGE} m)")
    _save(fig, args.output)


# ------------------------------------------------------------ command line

def _size(text):
    try:
        w, h = (int(v) for v in text.lower().split("x"))
    except ValueError:
        raise argparse.ArgumentTypeError("expected WIDTHxHEIGHT in pixels, e.g. 1200x800")
    if not (100 <= w <= 10000 and 100 <= h <= 10000):
        raise argparse.ArgumentTypeError("width and height from 100 to 10000 pixels")
    return w, h


def parse_args(argv):
    p = argparse.ArgumentParser(prog="zorvin-plot", description="Figures of zorvinsim results.")
    sub = p.add_subparsers(dest="kind", required=True)
    common = argparse.ArgumentParser(add_help=False)
    common.add_argument("-o", "--output", help="output file, .png or .svg "
                        "(default: beside the input, .png)")
    common.add_argument("--size", type=_size, default=(1200, 800), metavar="WxH",
                        help="size in pixels (default 1200x800)")
    common.add_argument("--title", help="title instead of the generated one")
    s = sub.add_parser("study", parents=[common], help="a scalar against a varied input")
    s.add_argument("input", metavar="STUDY.csv")
    s.add_argument("--x", required=True, metavar="KEY", help="varied input on the x axis")
    s.add_argument("--y", required=True, metavar="SCALAR",
                   help='scalar on the y axis, e.g. "prioritization errors"')
    s.add_argument("--by", metavar="KEY", help="varied input: one line per value")
    s.add_argument("--where", action="append", metavar="KEY=VALUE",
                   help="keep only the runs with this value of a further varied input")
    s.add_argument("--xlabel", help="x axis label")
    s.add_argument("--ylabel", help="y axis label")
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
    if os.path.splitext(args.output)[1].lower() not in (".png", ".svg"):
        p.error("the output file must end in .png or .svg")
    return args


def _default_output(args):
    """A PNG beside the input, named after what it shows."""
    if args.kind == "study":
        name = f"{results.scalar_column(args.y)}-by-{_short(args.x)}".replace(" ", "-")
        return os.path.join(os.path.dirname(args.input), name + ".png")
    stem = os.path.splitext(args.input)[0]
    return stem + {"scalars": "-scalars", "topology": "-topology"}.get(args.kind, "") + ".png"


def main(argv):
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
