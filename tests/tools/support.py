"""Shared pieces of the study-tool tests: where the tools and the program
are, and result files in the program's exact formats."""

import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.normpath(os.path.join(HERE, os.pardir, os.pardir))
TOOLS = os.path.join(SOURCE, "tools")
SWEEP = os.path.join(TOOLS, "zorvin-sweep")
PLOT = os.path.join(TOOLS, "zorvin-plot")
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
