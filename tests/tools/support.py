"""Shared pieces of the study-tool tests: where the tools and the program
are, result files in the program's exact formats, and runs of the program
with their event log and what their console output reports."""

import os
import re
import struct
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.normpath(os.path.join(HERE, os.pardir, os.pardir))
TOOLS = os.path.join(SOURCE, "tools")
SWEEP = os.path.join(TOOLS, "zorvin-sweep")
PLOT = os.path.join(TOOLS, "zorvin-plot")
VIEW = os.path.join(TOOLS, "zorvin-view")
SLURM_CLUSTER = os.path.join(HERE, "slurm_cluster.sh")

# The tests import the results module as its users do, and the tools'
# package as the tools' scripts do.
sys.path.insert(0, TOOLS)


def zorvinsim():
    """(path, None) of the built program, or (None, why it cannot be used)."""
    path = os.environ.get("ZORVINSIM") or os.path.join(SOURCE, "build", "zorvinsim")
    if not (os.path.isfile(path) and os.access(path, os.X_OK)):
        return None, f"zorvinsim is not built ({path}); set ZORVINSIM or run make build"
    return path, None


def ini_sections(text):
    """Section name -> entries [(key, value, line index from 0)] in order,
    and the [(line index, include line)] of a configuration the study tool
    generated: a reader just good enough for those files (no continuation
    lines, quotes or patterns), not the program's reader."""
    sections, includes, current = {}, [], None
    for n, line in enumerate(text.splitlines()):
        line = line.strip()
        if not line or line[0] in "#;":
            continue
        if line.startswith("include "):
            includes.append((n, line))
        elif line.startswith("["):
            current = line[1:line.index("]")]
            sections.setdefault(current, [])
        else:
            key, _, value = line.partition("=")
            sections[current].append((key.strip(), value.strip(), n))
    return sections, includes


SCALARS = ("duration (s)", "total transmitted messages: ", "total tournaments: ",
           "error tournaments: ", "prioritization errors: ", "collisions: ")


def scalar_block(run, values, module="ZorvinNet.observer"):
    """The block a run appends to a scalar file: the run line, then one
    line per scalar in the program's format."""
    lines = [f'run {run} "ZorvinNet"\n']
    for name, value in zip(SCALARS, values):
        lines.append(f'scalar "{module}" \t"{name}" \t{value:.12g}\n')
    return "".join(lines)


def vector_text(points, first_id=0):
    """A vector file of one run: points are (time, prio errors, collisions,
    transmissions) per closed tournament, recorded as the model does
    (collisions, then prioritization errors, then transmissions), each
    vector declared before its first value."""
    ids = {"prioritization errors": first_id, "collisions": first_id + 1,
           "Message transmissions": first_id + 2}
    declared, out = set(), []
    for t, prio, coll, tx in points:
        for name, value in (("collisions", coll), ("prioritization errors", prio),
                            ("Message transmissions", tx)):
            if name not in declared:
                out.append(f'vector {ids[name]}  "ZorvinNet.observer"  "{name}"  1\n')
                declared.add(name)
            out.append(f"{ids[name]}\t{t:.12g}\t{value:.12g}\n")
    return "".join(out)


def png_size(path):
    """(width, height) of a PNG file; AssertionError when it is not one."""
    with open(path, "rb") as f:
        head = f.read(24)
    assert head[:8] == b"\x89PNG\r\n\x1a\n", f"{path} is not a PNG"
    assert head[12:16] == b"IHDR", f"{path} has no IHDR chunk first"
    return struct.unpack(">II", head[16:24])


_NEIGHBOURS = re.compile(r"^neighbours\((\d+)\) => \{\n((?:\t\t\d+\t\(d=[^)]*\)\n)*)\}", re.MULTILINE)
_TWO_HOP = re.compile(r"^Two hop neighbours\((\d+)\) => \{\n((?:\t\t\d+\t\(d=[^)]*\)\n)*)\}", re.MULTILINE)
_PRIO_FAILURE = re.compile(r"^(\d+): Prio verification failed for neighbour (\d+) \(Prio=(\d+) < (\d+)\)",
                           re.MULTILINE)


def recorded_network(sim_time, description, console, nodes=14):
    """The configuration text of the viewers' tests: `nodes` nodes on
    0..450 with pError 0.05, the event log on, `description` as the
    configuration's description and `console` the lines of [Console]."""
    return f"""[General]
network = ZorvinNet
sim-time-limit = {sim_time}
record-eventlog = true
description = "{description}"
[Console]
{console}
[Parameters]
ZorvinNet.numNodes = {nodes}
ZorvinNet.pError = 0.05
ZorvinNet.pos.min_px = 0
ZorvinNet.pos.max_px = 450
ZorvinNet.pos.min_py = 0
ZorvinNet.pos.max_py = 450
"""


def run_recorded(folder, config):
    """Runs the built program on the configuration text, which must switch
    the event log on, in folder; returns its standard output.  Module
    messages stay on, so the output holds the neighbourhood report."""
    program, why = zorvinsim()
    if program is None:
        raise AssertionError(why)
    ini = os.path.join(folder, "run.ini")
    with open(ini, "w", encoding="utf-8") as f:
        f.write(config)
    p = subprocess.run([program, "-f", ini], cwd=folder, capture_output=True, text=True, timeout=300)
    if p.returncode != 0:
        raise AssertionError(f"zorvinsim failed ({p.returncode}):\n{p.stdout[-2000:]}{p.stderr}")
    if not os.path.exists(os.path.join(folder, "zorvin.elog")):
        raise AssertionError(f"{program} wrote no event log zorvin.elog with record-eventlog = true:\n"
                             f"{p.stderr}")
    return p.stdout


def neighbour_report(output):
    """{node: (one-hop list, two-hop list)} as the program's neighbourhood
    report prints them, in its order.  A node without neighbours prints no
    two-hop list."""
    found = {int(m.group(1)): ([int(n) for n in re.findall(r"\t\t(\d+)\t", m.group(2))], [])
             for m in _NEIGHBOURS.finditer(output)}
    for m in _TWO_HOP.finditer(output):
        found[int(m.group(1))][1].extend(int(n) for n in re.findall(r"\t\t(\d+)\t", m.group(2)))
    return found


def prio_failures(output):
    """(sending node, neighbour, its priority, the message's priority) of
    each priority-verification failure line."""
    return [tuple(map(int, m)) for m in _PRIO_FAILURE.findall(output)]


def placement_log(positions, links=()):
    """The set-up part of an event log of a network whose nodes stand at
    the given positions: the module tree (each node with its Air), each
    node's display string as the network sets it and then as the
    placement does, and the neighbour lists of the given one-hop links
    (pairs of node indices), as the Airs report them."""
    count = len(positions)
    lines = ['elog 2', 'run 1 "ZorvinNet"', 'module 0 -1 "ZorvinNet" "Network"']
    for i in range(count):
        lines.append(f'module {i + 1} 0 "ZorvinNet.node[{i}]" "Node"')
        lines.append(f'module {count + i + 1} {i + 1} "ZorvinNet.node[{i}].air" "Air"')
    for i, (x, y) in enumerate(positions):
        lines.append(f'display {i + 1} "p=50,100,ring,50,50;i=misc/node_vs"')
        lines.append(f'display {i + 1} "p={x:f},{y:f};i=misc/node_vs"')
    for i in range(count):
        for a, b in links:
            if i in (a, b):
                lines.append(f"neighbour 0 {count + i + 1} {b if i == a else a} onehop")
    return "\n".join(lines) + "\n"
