"""The network of a run as its event log records it: the nodes, where they
stand and who hears whom.

A node is a submodule ``node[i]`` of the top module; its parts are its
submodules ``mac``, ``radio``, ``air`` and ``stream[j]``.  The placement
writes each node's position into its display string as ``p=x,y`` (six
decimals, tenths of a metre), so a node stands at the ``p`` of the last
display string set on it before the first event.  Who hears whom is what
each node's Air reported when it made its neighbour lists (the
``neighbour`` facts of the log, format version 2): the one-hop list in
its order, the two-hop list in the order the neighbourhood report prints
it.

Standard library only.
"""

from __future__ import annotations

import dataclasses
import math
import re

from .results.eventlog import EventLog

#: Position units per metre.
UNITS_PER_METRE = 10

_NODE_NAME = re.compile(r"node\[([0-9]+)\]\Z")
_PART_NAME = re.compile(r"(mac|radio|air|stream)(?:\[([0-9]+)\])?\Z")


class TopologyError(ValueError):
    """The log does not describe a network of nodes that can be placed."""


@dataclasses.dataclass
class Node:
    """A node: its index, module id and path, position (``placed`` once a
    display string gave it), the module ids of its parts and its neighbour
    lists (node indices)."""
    index: int
    id: int
    path: str
    x: float = 0.0
    y: float = 0.0
    placed: bool = False
    mac: int = -1
    radio: int = -1
    air: int = -1
    streams: list[int] = dataclasses.field(default_factory=list)
    one_hop: list[int] = dataclasses.field(default_factory=list)
    two_hop: list[int] = dataclasses.field(default_factory=list)


@dataclasses.dataclass
class Topology:
    """The nodes of a run in index order, and which node (by index) each
    module id of a node or of one of its parts belongs to."""
    nodes: list[Node]
    node_of: dict[int, int]

    def links(self) -> list[tuple[int, int]]:
        """Every one-hop link once, as (lower index, higher index)."""
        return [(n.index, m) for n in self.nodes for m in n.one_hop if m > n.index]


def display_position(text: str) -> tuple[float, float] | None:
    """(x, y) of a display string's ``p`` tag, or None without one that
    gives two finite numbers."""
    for tag in text.split(";"):
        name, _, args = tag.partition("=")
        if name == "p":
            xy = args.split(",")
            try:
                x, y = float(xy[0]), float(xy[1])
            except (ValueError, IndexError):
                return None
            return (x, y) if math.isfinite(x) and math.isfinite(y) else None
    return None


def topology(log: EventLog) -> Topology:
    """The :class:`Topology` of an event log (read with or without its
    events).  Raises TopologyError when the log does not list neighbours
    (format version 1), the network has no node or a node has no
    position."""
    if log.version < 2:
        raise TopologyError(f"an event log of format version {log.version} does not say who hears "
                            "whom: record the run again with this zorvinsim")
    nodes = _nodes(log)
    if not nodes:
        raise TopologyError("the network has no node")
    by_id = {n.id: n for n in nodes}
    for d in log.displays:
        if d.event >= 0:
            break
        node = by_id.get(d.module)
        if node is not None:
            p = display_position(d.text)
            if p is not None:
                node.x, node.y = p
                node.placed = True
    unplaced = [n.path for n in nodes if not n.placed]
    if unplaced:
        raise TopologyError(f"no position in the display string of {unplaced[0]}"
                            + (f" and {len(unplaced) - 1} more nodes" if len(unplaced) > 1 else ""))
    node_of: dict[int, int] = {}
    for n in nodes:
        for module in (n.id, n.mac, n.radio, n.air, *n.streams):
            if module >= 0:
                node_of[module] = n.index
    by_index = {n.index: n for n in nodes}
    for fact in log.facts["neighbour"]:
        node = by_index.get(node_of.get(fact.module, -1))
        if node is not None:
            (node.one_hop if fact.list == "onehop" else node.two_hop).append(fact.node)
    return Topology(nodes, node_of)


def _nodes(log: EventLog) -> list[Node]:
    top = [m.id for m in log.modules if m.parent == -1]
    if len(top) != 1:
        raise TopologyError(f"the log has {len(top)} top modules, not one")
    by_index: dict[int, Node] = {}
    by_id: dict[int, Node] = {}
    for m in log.modules:
        name = m.path.rsplit(".", 1)[-1]
        if m.parent == top[0]:
            match = _NODE_NAME.match(name)
            if match:
                node = Node(int(match.group(1)), m.id, m.path)
                by_index[node.index] = by_id[m.id] = node
        elif m.parent in by_id:
            match = _PART_NAME.match(name)
            if match:
                node = by_id[m.parent]
                if match.group(1) == "stream":
                    node.streams.append(m.id)
                else:
                    setattr(node, match.group(1), m.id)
    return [by_index[i] for i in sorted(by_index)]
