#!/usr/bin/python3
"""Draws docs/tournament.png: the carrier bursts of three nodes over one tournament.

The data is a real run of zorvinsim: three nodes placed on a line, so that
node 1 hears both others and nodes 0 and 2 are two hops apart, run with its
event log on.  Everything drawn is what the model reported in the log as it
happened:

* each Air's ``medium`` facts: when its radio's carrier bursts and data
  message were on the medium;
* each MAC's ``tournament`` fact (its reference instant, when its start of
  tournament began, the priority it contended with), its ``bit`` facts
  (the end of each bit, whether it sent its dominant bit or a repeat, and
  where it lost) and its ``win``;
* the Airs' ``neighbour`` facts, which show the line.

A burst is drawn as what its node's MAC said it sent in the span where the
burst began: the start of tournament, or the bit that the MAC reports as
sent dominant or repeated.

The placement is random: the script tries the seeds 1, 2, ... until the
neighbour lists show the line 0 - 1 - 2.

    docs/tournament_figure.py --zorvinsim build/zorvinsim -o docs/tournament.png
"""

import argparse
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "tools"))
import zorvin_results as zr  # noqa: E402
from zorvin import topology  # noqa: E402

CONFIG = """[General]
network = ZorvinNet
sim-time-limit = 0.12s
seed-0-mt = {seed}
record-eventlog = true
[Console]
express-mode = false
event-banners = false
[Parameters]
ZorvinNet.numNodes = 3
ZorvinNet.pError = 0
ZorvinNet.pos.min_px = 0
ZorvinNet.pos.max_px = 380
ZorvinNet.pos.min_py = 0
ZorvinNet.pos.max_py = 0
"""


def run(zorvinsim, seed, folder):
    """The event log of the run with that seed."""
    with open(os.path.join(folder, "tournament.ini"), "w", encoding="utf-8") as f:
        f.write(CONFIG.format(seed=seed))
    subprocess.run([zorvinsim, "-f", "tournament.ini"], cwd=folder, capture_output=True, check=True)
    return zr.read_eventlog(os.path.join(folder, "zorvin.elog"), select=lambda *_: False)


def find_line_run(zorvinsim, folder, tries=200):
    """(seed, log, topology) of the first seed whose placement is the line 0 - 1 - 2."""
    for seed in range(1, tries + 1):
        log = run(zorvinsim, seed, folder)
        topo = topology.topology(log)
        if [sorted(n.one_hop) for n in topo.nodes] == [[1], [0, 2], [1]]:
            return seed, log, topo
    sys.exit(f"no seed up to {tries} places the nodes on the line 0 - 1 - 2")


def node_tournaments(log, topo):
    """Per node, its tournaments in order: [tournament fact, its bit facts, won]."""
    facts = sorted((f for word in ("tournament", "bit", "win") for f in log.facts[word]), key=lambda f: f.time)
    found = {n.index: [] for n in topo.nodes}
    for f in facts:
        mine = found[topo.node_of[f.module]]
        if isinstance(f, zr.FACTS["tournament"].record):
            mine.append([f, [], False])
        elif mine and isinstance(f, zr.FACTS["bit"].record):
            mine[-1][1].append(f)
        elif mine:
            mine[-1][2] = True
    return found


def first_tournament(log, topo):
    """What each node did in the first tournament of the Observer that
    ended in a transmission: {node: (tournament fact, bit facts, won)},
    the winner's reference instant and the end of its data message."""
    first_win = log.facts["win"][0]
    close = next(c for c in log.facts["close"] if c.time > first_win.time)
    opened = max(o.time for o in log.facts["open"] if o.time < first_win.time)
    nodes = {node: next(tuple(t) for t in tours if opened <= t[0].time <= close.time)
             for node, tours in node_tournaments(log, topo).items()
             if any(opened <= t[0].time <= close.time for t in tours)}
    ref = nodes[topo.node_of[first_win.module]][0].time
    data_end = min(m.time for m in log.facts["medium"] if m.what == "data-end" and m.time > first_win.time)
    return nodes, ref, data_end


def spans(log, topo, node, what_on, what_off):
    """(start, end) of a node's carrier bursts or data messages on the medium."""
    found, start = [], None
    for m in log.facts["medium"]:
        if topo.node_of[m.module] != node:
            continue
        if m.what == what_on:
            start = m.time
        elif m.what == what_off and start is not None:
            found.append((start, m.time))
            start = None
    return found


def kind_of(burst_start, tour, bits):
    """What the MAC said it sent in the span where the burst began."""
    if tour.sot <= burst_start <= tour.time:
        return "sot"
    begin = tour.time
    for b in bits:
        if begin < burst_start <= b.time:
            return "slot1" if b.slot1 == "dominant" else "slot2" if b.slot2 == "repeat" else None
        begin = b.time
    return None


def draw(log, topo, nodes, ref, data_end, seed, out):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    ms = lambda t: (t - ref) * 1e3  # noqa: E731
    start = min(ms(t.sot) for t, _, _ in nodes.values()) - 1.5
    end = ms(data_end) + 1.0
    fig, ax = plt.subplots(figsize=(12, 4.2), dpi=100)
    # The bits as the first node reported them.
    tour, bits, _ = nodes[min(nodes)]
    begin = tour.time
    for b in bits:
        ax.axvspan(ms(begin), ms(b.time), color=("#e8eef8", "#f6efe2")[b.bit % 2], zorder=0)
        ax.text((ms(begin) + ms(b.time)) / 2, 3.05, f"bit {b.bit}", ha="center", fontsize=9)
        begin = b.time
    ax.text((start + 0) / 2, 3.05, "start of tournament", ha="center", fontsize=9)

    colours = {"sot": "#8c8c8c", "slot1": "#1f4e9c", "slot2": "#7fa7e0", "data": "#2e8b57"}
    labels = []
    for node in range(3):
        y = 2 - node
        tour, bits, won = nodes[node]
        for s, e in spans(log, topo, node, "carrier-on", "carrier-off"):
            kind = kind_of(s, tour, bits)
            if kind and ms(e) > start and ms(s) < end:
                ax.broken_barh([(ms(s), ms(e) - ms(s))], (y - 0.3, 0.6), color=colours[kind], zorder=2)
        for s, e in spans(log, topo, node, "data", "data-end"):
            if start < ms(s) < end:
                ax.broken_barh([(ms(s), min(ms(e), end) - ms(s))], (y - 0.3, 0.6), color=colours["data"], zorder=2)
        if won:
            outcome = "wins, sends its data"
        else:
            outcome = f"loses at bit {next(b.bit for b in bits if b.outcome == 'lost')}"
        labels.append(f"node {node}\npriority {tour.priority:0{tour.bits}b}\n{outcome}")
    ax.set_yticks([2, 1, 0], labels, fontsize=9)
    ax.set_ylim(-0.6, 3.4)
    ax.set_xlim(start, end)
    ax.set_xlabel("time after the end of the start-of-tournament carrier (ms)")
    ax.set_title("One tournament of three nodes on a line (node 1 hears both others; "
                 f"nodes 0 and 2 are two hops apart; run with seed-0-mt = {seed})", fontsize=10)
    handles = [plt.Rectangle((0, 0), 1, 1, color=colours[k]) for k in ("sot", "slot1", "slot2", "data")]
    ax.legend(handles, ["start-of-tournament carrier", "own dominant 0 bit",
                        "repeated 0 bit", "data message"],
              loc="upper left", bbox_to_anchor=(0, -0.16), ncol=4, fontsize=9, frameon=False)
    fig.tight_layout()
    fig.savefig(out, metadata={"Software": None})
    plt.close(fig)


def main(argv):
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--zorvinsim", required=True, help="the program to run")
    p.add_argument("-o", "--output", required=True, help="the figure, .png or .svg")
    args = p.parse_args(argv)
    with tempfile.TemporaryDirectory() as folder:
        seed, log, topo = find_line_run(os.path.abspath(args.zorvinsim), folder)
    nodes, ref, data_end = first_tournament(log, topo)
    if sorted(nodes) != [0, 1, 2]:
        sys.exit(f"the first tournament with a transmission has nodes {sorted(nodes)}, not 0, 1 and 2")
    draw(log, topo, nodes, ref, data_end, seed, args.output)
    print(f"wrote {args.output} (seed {seed}, winners {[n for n, v in nodes.items() if v[2]]})")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
