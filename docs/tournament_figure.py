#!/usr/bin/python3
"""Draws docs/tournament.png: the carrier bursts of three nodes over one tournament.

The data is a real run of zorvinsim: three nodes placed on a line, so that
node 1 hears both others and nodes 0 and 2 are two hops apart, run in
normal mode with message-trace on.  Every carrier burst a radio puts on
the medium appears in the trace as a message from the radio to its Air:

    SENT:   (Message)MSG_RADIO kind=15 ... to ZorvinNet.node[1].air.from_radio arrival=0.0482...

kind 15 starts a burst, 16 ends it; a data message (kind 19) and its end
(kind 22) bound the winner's transmission.  The arrival time is the moment
the burst reaches the medium.

The placement is random: the script tries the seeds 1, 2, ... until the
neighbourhood report shows the line 0 - 1 - 2.

    docs/tournament_figure.py --zorvinsim build/zorvinsim -o docs/tournament.png
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile

CLOCK_TICK = 3.472222e-05  # s, the nominal tick of a node's protocol clock
SOT_TICKS = 207            # start-of-tournament carrier
BIT_TICKS = 208            # one priority bit: two guards and two sub-slots
SLOTS = ((35, 104), (139, 208))  # the sub-slots of bit i, in ticks after 208 i
NPRIOBITS = 5

CONFIG = """[General]
network = ZorvinNet
sim-time-limit = 0.12s
seed-0-mt = {seed}
[Console]
message-trace = true
event-banners = false
[Parameters]
ZorvinNet.numNodes = 3
ZorvinNet.pError = 0
ZorvinNet.pos.min_px = 0
ZorvinNet.pos.max_px = 380
ZorvinNet.pos.min_py = 0
ZorvinNet.pos.max_py = 0
"""

_TO_AIR = re.compile(r"^SENT:\s+\(Message\)\S* kind=(15|16|19|22) prio=(\d+) .* to ZorvinNet\.node\[(\d+)\]"
                     r"\.air\.from_radio arrival=(\S+)$")
_NEIGHBOURS = re.compile(r"^neighbours\((\d+)\) => \{\n((?:\t\t\d+\t\(d=[^)]*\)\n)*)\}", re.MULTILINE)


def run(zorvinsim, seed, folder):
    ini = os.path.join(folder, "tournament.ini")
    with open(ini, "w", encoding="utf-8") as f:
        f.write(CONFIG.format(seed=seed))
    p = subprocess.run([zorvinsim, "-f", ini], cwd=folder, capture_output=True, text=True, check=True)
    return p.stdout


def neighbours(output):
    return {int(m.group(1)): {int(n) for n in re.findall(r"\t\t(\d+)\t", m.group(2))}
            for m in _NEIGHBOURS.finditer(output)}


def find_line_run(zorvinsim, folder, tries=200):
    """The console output of the first seed whose placement is the line 0 - 1 - 2."""
    for seed in range(1, tries + 1):
        output = run(zorvinsim, seed, folder)
        if neighbours(output) == {0: {1}, 1: {0, 2}, 2: {1}}:
            return seed, output
    sys.exit(f"no seed up to {tries} places the nodes on the line 0 - 1 - 2")


def medium_events(output):
    """Per node: carrier bursts (start, end), data transmissions (start, end, priority)."""
    bursts, data, open_at = {}, {}, {}
    for line in output.splitlines():
        m = _TO_AIR.match(line)
        if not m:
            continue
        kind, prio, node, t = int(m.group(1)), int(m.group(2)), int(m.group(3)), float(m.group(4))
        if kind in (15, 19):
            open_at[node] = (t, prio)
        elif node in open_at:
            start, prio = open_at.pop(node)
            (bursts if kind == 16 else data).setdefault(node, []).append((start, t, prio))
    return bursts, data


def first_tournament(bursts, data):
    """The reference instant of the first tournament that ended in a transmission, and its winners."""
    first = min(start for spans in data.values() for start, _, _ in spans)
    winners = sorted(n for n, spans in data.items() if any(s == first for s, _, _ in spans))
    # The winner's start-of-tournament carrier is its last burst of at least
    # that length before the bits (an initiator starts it 6 ticks early); its
    # end is the tournament's reference instant.
    sot = max(b for b in bursts[winners[0]] if b[1] < first and (b[1] - b[0]) / CLOCK_TICK > SOT_TICKS - 3)
    return sot[1], first, winners


def draw(bursts, data, reference, winners, seed, out):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    ms = lambda t: (t - reference) * 1e3  # noqa: E731
    tick_ms = CLOCK_TICK * 1e3
    start = ms(reference) - (SOT_TICKS + 50) * tick_ms
    end = max(ms(e) for spans in data.values() for s, e, _ in spans if s == min(
        s2 for spans2 in data.values() for s2, _, _ in spans2)) + 1.0
    fig, ax = plt.subplots(figsize=(12, 4.2), dpi=100)
    for i in range(NPRIOBITS):
        base = i * BIT_TICKS
        mask = 1 << (NPRIOBITS - 1 - i)
        for k, (a, b) in enumerate(SLOTS):
            ax.axvspan((base + a) * tick_ms, (base + b) * tick_ms, color=("#e8eef8", "#f6efe2")[k], zorder=0)
        ax.text((base + BIT_TICKS / 2 + 17) * tick_ms, 3.05, f"bit {i} (mask {mask})", ha="center", fontsize=9)
    ax.text(-SOT_TICKS / 2 * tick_ms, 3.05, "start of tournament", ha="center", fontsize=9)

    colours = {"sot": "#8c8c8c", "slot1": "#1f4e9c", "slot2": "#7fa7e0", "data": "#2e8b57"}
    for node in range(3):
        y = 2 - node
        for s, e, _ in bursts.get(node, []):
            offset = (s - reference) / CLOCK_TICK
            kind = "sot" if offset < 0 else ("slot1" if offset % BIT_TICKS < SLOTS[1][0] - 10 else "slot2")
            if ms(e) > start and ms(s) < end:
                ax.broken_barh([(ms(s), ms(e) - ms(s))], (y - 0.3, 0.6), color=colours[kind], zorder=2)
        for s, e, _ in data.get(node, []):
            if ms(s) < end:
                ax.broken_barh([(ms(s), min(ms(e), end) - ms(s))], (y - 0.3, 0.6), color=colours["data"], zorder=2)

    labels = []
    for node in range(3):
        if node in winners:
            outcome = "wins, sends its data"
        else:  # the first 1 bit against the winner's 0
            outcome = f"loses at bit {next(i for i in range(NPRIOBITS) if node >> (NPRIOBITS - 1 - i) & 1)}"
        labels.append(f"node {node}\npriority {node:05b}\n{outcome}")
    ax.set_yticks([2, 1, 0], labels, fontsize=9)
    ax.set_ylim(-0.6, 3.4)
    ax.set_xlim(start, end)
    ax.set_xlabel("time after the end of the start-of-tournament carrier (ms)")
    ax.set_title("One tournament of three nodes on a line (node 1 hears both others; "
                 f"nodes 0 and 2 are two hops apart; run with seed-0-mt = {seed})", fontsize=10)
    handles = [plt.Rectangle((0, 0), 1, 1, color=colours[k]) for k in ("sot", "slot1", "slot2", "data")]
    ax.legend(handles, ["start-of-tournament carrier", "own dominant 0 bit (sub-slot 1)",
                        "repeated 0 bit (sub-slot 2)", "data message"],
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
        seed, output = find_line_run(os.path.abspath(args.zorvinsim), folder)
    bursts, data = medium_events(output)
    reference, _, winners = first_tournament(bursts, data)
    draw(bursts, data, reference, winners, seed, args.output)
    print(f"wrote {args.output} (seed {seed}, winners {winners})")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
