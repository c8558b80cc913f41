"""The figure of a study: a scalar against one input, the mean over each
point's repetitions with its 95% confidence interval (Student's t), one
line per value of a second input.

What it shows, so that it cannot mislead:

* ``--per run`` (the default) shows the scalar as a run recorded it, which
  grows with the simulated time; ``--per second`` divides each run's value
  by its simulated duration, ``--per tournament`` by its tournaments, before
  the mean is taken.
* The scalars are counts (or a duration): an interval is never drawn below
  zero.  Its lower end is cut at 0 where the t interval would reach below,
  and the legend says so.
* A point whose repetitions all gave the same value has no interval: it is
  drawn as that value, hollow, and the legend says what that means; never
  as a bar of zero width.  A point of a single run is drawn the same way.
* The bars of different lines at one x are set apart a little sideways, so
  that none hides another.
* A point that did not reach the precision asked of its study
  (``precision`` is ``not reached``, ``all zero`` or ``unfinished`` in the
  table) carries a cross, on the figure of the metric that was judged
  only (``study.json`` names it), and the legend names that metric.
* Runs cut short (the table's ``ended`` is ``cpu-time-limit`` or another
  ending the study did not mean, :data:`zorvin.results.INTENDED_ENDINGS`)
  are left out unless ``--all-runs`` is given; the caption says how many
  and why.
* The caption line under the axes states the ranges on the axes and the
  lines, the number of nodes, the placement area, the simulated time the
  runs drawn actually reached, the repetitions per
  point and the seeding (from ``study.json`` beside the table, or the
  table's seed columns), for the inputs that are not on an axis.

Tables of every version of zorvin-sweep are read; what an older one does
not record (seeds, marks) the caption says is not recorded.
"""

from __future__ import annotations

import json
import math
import os
import argparse
import textwrap
from typing import Any, Callable, Collection, Iterable, Mapping, Sequence

from . import results
from .figure import PlotError, figure, save
from .stats import Point, aggregate, in_order, number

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

# Study-table column -> (what it counts, short title); None: not a count.
SCALAR_LABELS = {
    "duration (s)": (None, "Simulated duration"),
    "total transmitted messages": ("data messages transmitted", "Transmissions"),
    "total tournaments": ("tournaments", "Tournaments"),
    "error tournaments": ("tournaments with an error", "Tournaments with an error"),
    "prioritization errors": ("prioritization errors", "Prioritization errors"),
    "collisions": ("collisions", "Collisions"),
}

# --per: the column a run's value is divided by, and the unit it gives.
PER = {"run": (None, "per run"), "second": ("duration (s)", "per simulated second"),
       "tournament": ("total tournaments", "per tournament")}
NODES = "ZorvinNet.numNodes"
AREA_X = ("ZorvinNet.pos.min_px", "ZorvinNet.pos.max_px")
AREA_Y = ("ZorvinNet.pos.min_py", "ZorvinNet.pos.max_py")
SIM_TIME = "sim-time-limit"
DURATION = "duration (s)"
# Sideways distance between the bars of neighbouring lines, in points.
DODGE_POINTS = 3.5
# The mark of a point that did not reach its precision goal: over the
# point, thin enough to leave it and its bar visible.
CROSS = {"marker": "x", "linestyle": "", "color": "black", "markersize": 6,
         "markeredgewidth": 0.8}


def label(key: str) -> str:
    return INPUT_LABELS.get(key, key)


def short(key: str) -> str:
    return key.rsplit(".", 1)[-1]


def scalar_column_of(name: str, columns: Sequence[str]) -> str:
    """The study-table column meant by --y: the column itself, or a scalar
    name as the model writes it (with its colon)."""
    for c in (name, results.scalar_column(name)):
        if c in columns:
            return c
    raise PlotError(f"no column {name!r} in the study table; it has: {', '.join(columns)}")


# ------------------------------------------------------------- the table

def read_table(path: str) -> tuple[list[dict[str, str]], list[str]]:
    """(rows as dicts of texts, column names) of a study table with a run."""
    if not os.path.isfile(path):
        raise PlotError(f"cannot read {path}")
    import csv
    with open(path, encoding="utf-8", newline="") as f:
        reader = csv.DictReader(f)
        columns = list(reader.fieldnames or [])
        rows = list(reader)
    if not rows:
        raise PlotError(f"{path} holds no complete run")
    return rows, columns


def where(rows: list[dict[str, str]], conditions: Iterable[str], inputs: Collection[str]) -> list[dict[str, str]]:
    """The rows that meet every --where KEY=VALUE."""
    for cond in conditions:
        key, sep, value = cond.partition("=")
        if not sep or key not in inputs:
            raise PlotError(f"--where {cond!r}: expected KEY=VALUE with an input of the study")
        rows = [r for r in rows if r[key] == value]
        if not rows:
            raise PlotError(f"--where {cond!r}: no run has that value")
    return rows


def _value_of(y: str, per: str) -> Callable[[Mapping[str, str]], float]:
    """A row's value of y, divided by the --per column."""
    divisor = PER[per][0]
    if SCALAR_LABELS.get(y, ("", ""))[0] is None and divisor:
        raise PlotError(f"--per {per}: {y} is not a count")

    def value(row: Mapping[str, str]) -> float:
        v = number(row[y])
        if v is None:
            raise PlotError(f"run {row['run']}: {y} is not a number ({row[y]!r})")
        if not divisor:
            return v
        d = number(row[divisor])
        if not d:
            raise PlotError(f"run {row['run']}: {divisor} is {row[divisor]}, so {y} "
                            f"{PER[per][1]} is not defined")
        return v / d
    return value


# ------------------------------------------------------------- the caption

def _one_value(rows: Iterable[dict[str, str]], column: str) -> str | None:
    values = {r[column] for r in rows}
    return values.pop() if len(values) == 1 else None


def study_state(table_path: str) -> dict[str, Any]:
    """study.json beside the table, {} when there is none that reads."""
    try:
        with open(os.path.join(os.path.dirname(table_path), "study.json"), encoding="utf-8") as f:
            state = json.load(f)
    except (OSError, ValueError):
        return {}
    return state if isinstance(state, dict) else {}


def judged_metric(state: dict[str, Any]) -> str | None:
    """The study-table column that the study's precision goal judged, or
    None."""
    try:
        return results.scalar_column(state["definition"]["precision"]["metric"])
    except (KeyError, TypeError):
        return None


def _seeding(state: dict[str, Any], rows: Iterable[dict[str, str]], seeds: Sequence[str]) -> str:
    """How the study seeded its runs, for the caption."""
    try:
        mode = state["seeding"]["seeds"]
    except (KeyError, TypeError):
        mode = None
    if mode is None and seeds:
        by_rep: dict[str, set[tuple[str, ...]]] = {}
        for r in rows:
            by_rep.setdefault(r["repetition"], set()).add(tuple(r[s] for s in seeds))
        mode = "common" if all(len(v) == 1 for v in by_rep.values()) else "independent"
    return {"common": "common random numbers (repetition r: same seed at every point)",
            "independent": "independent seeds"}.get(mode, "seeding not recorded")


def _simulated(rows: list[dict[str, str]], roles: dict[str, list[str]], on_axes: Collection[str | None]) -> str | None:
    """The simulated time the runs drawn reached (their duration scalar),
    beside the limit they were given when that is one value."""
    limit = (_one_value(rows, SIM_TIME)
             if SIM_TIME in roles["inputs"] and SIM_TIME not in on_axes else None)
    durations = sorted(float(r[DURATION]) for r in rows if number(r.get(DURATION, "")) is not None)
    if not durations:
        return f"{limit} simulated per run" if limit else None
    # To 4 digits: a run ends with its first event at or after the limit.
    low, high = f"{durations[0]:.4g}", f"{durations[-1]:.4g}"
    reached = f"{low} s" if low == high else f"{low} to {high} s"
    return f"{reached} simulated per run" + (f" (sim-time-limit {limit})" if limit else "")


def _range(rows: Iterable[dict[str, str]], key: str) -> str:
    """"number of nodes 10 to 40 (4 values)": what an axis or the lines vary."""
    values = in_order([r[key] for r in rows])
    if len(values) == 1:
        return f"{label(key)} {values[0]}"
    return f"{label(key)} {values[0]} to {values[-1]} ({len(values)} values)"


def _area(rows: list[dict[str, str]], roles: dict[str, list[str]]) -> str | None:
    """"area 400 x 400": the placement area, when the runs share one."""
    sides: list[str] = []
    for low, high in (AREA_X, AREA_Y):
        if low not in roles["inputs"] or high not in roles["inputs"]:
            return None
        bounds: list[Any] = [number(_one_value(rows, c) or "") for c in (low, high)]
        if None in bounds:
            return None
        sides.append(f"{bounds[1] - bounds[0]:g}")
    return f"area {sides[0]} x {sides[1]}"


def _left_out_text(left_out: Sequence[dict[str, str]]) -> str:
    """"2 runs cut short left out (run 7: cpu-time-limit, ...)"."""
    runs = [f"run {r['run']}: {r['ended']}" for r in left_out]
    shown = ", ".join(runs[:5]) + (", ..." if len(runs) > 5 else "")
    return f"{len(runs)} run{'s' if len(runs) > 1 else ''} cut short left out ({shown})"


def caption(args: argparse.Namespace, rows: list[dict[str, str]], roles: dict[str, list[str]],
            series: dict[str | None, list[Point]],
            state: dict[str, Any] | None = None, left_out: Sequence[dict[str, str]] = ()) -> str:
    """The line under the axes: nodes, simulated time reached, repetitions,
    seeding, the runs left out and, with a precision goal, how many points
    reached it."""
    state = state or {}
    on_axes = {args.x, args.by}
    parts = [_range(rows, key) for key in (args.x, args.by) if key]
    if NODES in roles["inputs"] and NODES not in on_axes and _one_value(rows, NODES):
        parts.append(f"{_one_value(rows, NODES)} nodes")
    area = _area(rows, roles)
    if area:
        parts.append(area)
    if SIM_TIME not in on_axes:
        simulated = _simulated(rows, roles, on_axes)
        if simulated:
            parts.append(simulated)
    counts = sorted({p.n for points in series.values() for p in points})
    reps = f"{counts[0]}" if len(counts) == 1 else f"{counts[0]} to {counts[-1]}"
    parts.append(f"{reps} repetition{'s' if counts[-1] > 1 else ''} per point")
    parts.append(_seeding(state, rows, roles["seeds"]))
    if left_out:
        parts.append(_left_out_text(left_out))
    if args.log_y:
        zero = sum(p.mean <= 0 for points in series.values() for p in points)
        if zero:
            parts.append(f"{zero} point{'s' if zero > 1 else ''} at 0 not drawn on the "
                         "log scale")
    parts.extend(_precision_text(args, rows, state))
    return "; ".join(parts)


def _precision_text(args: argparse.Namespace, rows: list[dict[str, str]], state: dict[str, Any]) -> list[str]:
    marks = [r.get("precision", "") for r in rows]
    if not any(marks):
        return []
    metric = judged_metric(state)
    if metric is None:
        return ["precision goal of the study: metric not recorded, no marks drawn"]
    if metric != scalar_column_of(args.y, list(rows[0])):
        return [f"precision goal judged on {metric}, not on this scalar"]
    points = {(r.get(args.by) if args.by else None, r[args.x]): r.get("precision") for r in rows}
    reached = sum(m == "reached" for m in points.values())
    zero = sum(m == "all zero" for m in points.values())
    goal = state["definition"]["precision"]
    target = (f"+-{goal['absolute-half-width']:g}" if "absolute-half-width" in goal
              else f"+-{goal.get('half-width', 0):g} times the mean")
    return [f"precision goal on {metric} ({target}) reached at {reached} of {len(points)} "
            "points" + (f", {zero} all zero (no run saw one)" if zero else "")]


# ------------------------------------------------------------- the figure

def plot_study(args: argparse.Namespace) -> None:
    rows, columns = read_table(args.input)
    roles = results.study_columns(columns)
    inputs = roles["inputs"]
    key: str
    for key in filter(None, (args.x, args.by)):
        if key not in inputs:
            raise PlotError(f"{key!r} is not an input of the study; "
                            f"those are: {', '.join(inputs) or 'none'}")
    y = scalar_column_of(args.y, columns)
    rows = where(rows, args.where or [], inputs)
    left_out = [] if args.all_runs else [r for r in rows if not results.ended_as_intended(r)]
    rows = [r for r in rows if args.all_runs or results.ended_as_intended(r)]
    if not rows:
        raise PlotError(f"every run was cut short ({_left_out_text(left_out)}); "
                        "draw them with --all-runs")
    state = study_state(args.input)
    pooled = [k for k in inputs if k not in (args.x, args.by) and len({r[k] for r in rows}) > 1]
    if pooled:
        raise PlotError(f"the study also varies {', '.join(pooled)}: pick one value of "
                        "each with --where KEY=VALUE, or plot it with --by")
    series = aggregate(rows, args.x, _value_of(y, args.per), args.by)
    judged = judged_metric(state)
    short_of_goal = {(r[args.by] if args.by else None, r[args.x]) for r in rows
                     if judged == y and r.get("precision") not in (None, "", "reached")}
    with figure(args.size) as (fig, axes):
        ax = axes[0][0]
        _draw(fig, ax, args, series, short_of_goal)
        ax._zorvin_notes["metric"] = judged
        _label(fig, ax, args, y, caption(args, rows, roles, series, state, left_out))
        save(fig, args.output, args.size)


def _positions(series: dict[str | None, list[Point]]) -> tuple[dict[str, float], bool, list[str]]:
    """x of every x value: its number when all are numbers, else its place."""
    all_x = in_order([p.x for points in series.values() for p in points])
    numeric = all(number(v) is not None for v in all_x)
    return {v: float(v) if numeric else i for i, v in enumerate(all_x)}, numeric, all_x


def _draw(fig: Any, ax: Any, args: argparse.Namespace, series: dict[str | None, list[Point]],
          short_of_goal: Collection[tuple[str | None, str]]) -> None:
    """Each line with its bars, dodged sideways; the legend's handles."""
    from matplotlib.transforms import offset_copy
    pos, numeric, all_x = _positions(series)
    if args.log_x and not (numeric and all(v > 0 for v in pos.values())):
        raise PlotError(f"--log-x: {args.x} has values that are not positive numbers")
    ax._zorvin_notes = {"cut": False, "equal": False, "goal": False}
    k = len(series)
    for i, (b, points) in enumerate(series.items()):
        shift = offset_copy(ax.transData, fig=fig, x=(i - (k - 1) / 2) * DODGE_POINTS, y=0,
                            units="points")
        line, = ax.plot([pos[p.x] for p in points], [p.mean for p in points], "-",
                        transform=shift, label=None if b is None else b, zorder=2)
        _draw_points(ax, points, pos, shift, line.get_color(), ax._zorvin_notes)
        goal = [p for p in points if (b, p.x) in short_of_goal]
        if goal:
            ax.plot([pos[p.x] for p in goal], [p.mean for p in goal], **CROSS,
                    transform=shift, zorder=4, clip_on=False)
            ax._zorvin_notes["goal"] = True
    # Lines drawn shifted sideways do not widen the axes by themselves.
    ax.update_datalim([(pos[p.x], v) for points in series.values() for p in points
                       for v in (p.mean, p.mean + (p.half if math.isfinite(p.half) else 0))])
    ax.autoscale_view()
    if not numeric:
        ax.set_xticks(range(len(all_x)), all_x)


def _draw_points(ax: Any, points: list[Point], pos: dict[str, float], shift: Any, color: Any,
                 notes: dict[str, Any]) -> None:
    """Filled points with their interval; hollow points without one."""
    with_bar = [p for p in points if p.n > 1 and not p.all_equal and math.isfinite(p.half)]
    lower = [p.mean - max(0.0, p.mean - p.half) for p in with_bar]
    notes["cut"] = notes["cut"] or any(p.mean - p.half < 0 for p in with_bar)
    if with_bar:
        ax.errorbar([pos[p.x] for p in with_bar], [p.mean for p in with_bar],
                    yerr=[lower, [p.half for p in with_bar]], fmt="o", color=color,
                    capsize=2.5, transform=shift, zorder=3, clip_on=False)
    single = [p for p in points if p not in with_bar]
    if single:
        ax.plot([pos[p.x] for p in single], [p.mean for p in single], "o", color=color,
                markerfacecolor="white", transform=shift, zorder=3, clip_on=False)
        notes["equal"] = True


def _legend(ax: Any, args: argparse.Namespace) -> None:
    """The lines, then what the bars and the marks mean."""
    from matplotlib.lines import Line2D
    handles, labels = ax.get_legend_handles_labels()
    notes = ax._zorvin_notes
    bar = ax.errorbar([], [], yerr=[], fmt="o", color="0.3", capsize=2.5)
    handles.append(bar)
    labels.append("mean, 95% CI" + (", cut at 0" if notes["cut"] else ""))
    if notes["equal"]:
        handles.append(Line2D([], [], marker="o", linestyle="", color="0.3",
                              markerfacecolor="white"))
        labels.append("repetitions equal: no CI")
    if notes["goal"]:
        handles.append(Line2D([], [], **CROSS))
        labels.append(f"precision goal on {notes['metric']} not reached")
    title = label(args.by) if args.by else None
    if args.size.width >= 5:
        # A wide figure has room beside the axes, where the legend hides nothing.
        ax.legend(handles, labels, title=title, frameon=False, loc="upper left",
                  bbox_to_anchor=(1.01, 1), borderaxespad=0)
    else:
        ax.legend(handles, labels, title=title, loc="best", framealpha=0.85, edgecolor="none")


# Shortest line, in characters, that a label is wrapped to.
NARROWEST_LABEL = 8


def fit_labels(fig: Any, ax: Any) -> None:
    """Wrap the axis labels into lines until each, as drawn, is no longer
    than its axis: the constrained layout makes room across an axis, but a
    label is centred on its axis, so one longer than the axis would reach
    past the figure's edge and be cut.  Each round draws the figure, so
    the layout and the extents are the real ones."""
    labels = [(ax.xaxis.label, False), (ax.yaxis.label, True)]
    words = {id(t): t.get_text() for t, _ in labels}
    widths = {id(t): len(t.get_text()) for t, _ in labels}
    while True:
        fig.canvas.draw()
        renderer = fig.canvas.get_renderer()
        axis = ax.get_window_extent(renderer)
        changed = False
        for text, vertical in labels:
            extent = text.get_window_extent(renderer)
            too_long = (extent.height > axis.height) if vertical else (extent.width > axis.width)
            if too_long and widths[id(text)] > NARROWEST_LABEL:
                widths[id(text)] = max(NARROWEST_LABEL, int(widths[id(text)] * 0.8))
                text.set_text("\n".join(textwrap.wrap(words[id(text)], widths[id(text)])))
                changed = True
        if not changed:
            return


def _label(fig: Any, ax: Any, args: argparse.Namespace, y: str, text: str) -> None:
    counts, title = SCALAR_LABELS.get(y, (y, y))
    unit = PER[args.per][1]
    ax.set_xlabel(args.xlabel or label(args.x))
    ax.set_ylabel(args.ylabel or (f"{counts} {unit}" if counts else "simulated duration (s)"))
    if args.log_y:
        ax.set_yscale("log")
    else:
        ax.set_ylim(bottom=0)
    if args.log_x:
        ax.set_xscale("log")
    ax.grid(True, alpha=0.3, linewidth=0.5)
    _legend(ax, args)
    if args.title is not None:
        if args.title:
            ax.set_title(args.title)
    elif not args.size.paper:
        ax.set_title(f"{title} against {label(args.x)}")
    if not args.no_caption:
        # About 0.55 em a character: wrapped to the figure's width.
        width = int(args.size.width * 72 / (0.55 * (args.size.font - 1)))
        fig.supxlabel("\n".join(textwrap.wrap(text, width)), fontsize=args.size.font - 1,
                      color="0.25")
    fit_labels(fig, ax)
