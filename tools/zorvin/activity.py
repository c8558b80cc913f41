"""What the nodes of a run did, derived from its event log: carrier bursts,
lost carrier copies, data transmissions, collisions and tournaments.

Everything here follows from the events the log records and from the
protocol the modules run; nothing is guessed from timing alone.

*On the medium.*  A node's radio hands each carrier-on, carrier-off, data
message and end of data to the node's Air, which puts it on the medium at
once, as copies to every one-hop neighbour.  So a **carrier burst** of a
node lasts from the event in which its Air handles a carrier-on from its
own radio to the event in which it handles the matching carrier-off, and
a **data transmission** from the Air's data message to its end of data
(when the radio cut the air time short, the transmission is drawn for the
longest air time of a data message).  The copies of a carrier-on are the
Air's sends in that event; each one-hop neighbour that got none **lost**
that carrier copy (a carrier error).

*Collisions.*  A radio that receives a data message while a reception is
in progress reports a collision to the Observer and sends its MAC a
collision notice in the same event: each such notice is a **collision**
at that node.

*Tournaments of a node.*  A MAC starts its part in a tournament when its
start-of-tournament period ends: the timer of that period fires and the
MAC schedules the first sub-slot of bit 0.  That instant r is the
reference of the tournament's bits: for bit i (0 the most significant of
5), sub-slot 1 lasts from r + (35 + 208 i) to r + (104 + 208 i) clock
ticks and sub-slot 2 from r + (139 + 208 i) to r + (208 + 208 i), the tick
being 3.472222e-05 s; the start-of-tournament carrier lies in the 207
ticks before r.  A MAC with a waiting data message **contends** with it,
the message's priority being its node's index (of which the 5 low bits
take part); one with an empty queue only listens.  The queue is followed
from the events: a data message from the node's stream joins it unless 10
wait, a contender takes one out, and a contender that did not win puts it
back when the bits are over.  In sub-slot 1 of each bit a contender that
still wins and has a 0 bit starts a carrier (a **dominant bit**); in
sub-slot 2 every node that heard one starts a carrier (a **repeat**).  A
contender **wins** when it hands its data message to its radio after the
bits; it **ends** its tournament when the pause after the data phase is
over, and a MAC that then synchronises anew holds no priority until its
next tournament.

*Tournaments as the Observer counts them.*  The Observer keeps one global
tournament: any MAC's start opens it, and the first end that finds it open
closes it and records one point in each of its vectors.  The table's rows
are these closed tournaments: with the run's vector file, exactly its
points (their time is the close); without it, the closes that the same
rule gives from the starts and ends in the log.  A row holds the nodes'
tournaments that started while it was open: its **start** is the first of
them (the reference r of the node that opened it), its contenders and
winners are theirs.  Transmissions, collisions and prioritization errors
count, like the Observer's, from one close to the next; they are the
vector's values when the vector file is given.

*Prioritization errors.*  When a node's Air puts its data message of
priority P on the medium it checks, for its one-hop list and then for its
two-hop list, whether a node n of the list holds a higher priority p < P
than the message (the priority its MAC contended with in its latest
tournament; listeners hold none) without a node that n hears, or that is
two hops from n, holding a still higher one.  The first such n of each list
is a prioritization error: the sending node and n **took part in** it.
The check is made again here from the priorities the log shows at that
event.

A log recorded over a window (``eventlog-recording-intervals``) starts in
the middle of things, with the queues unknown.  A node then surely contends
when a message is known to wait (one arrived, or a lost tournament put its
message back) or when its bits show it (a dominant bit sent, a win); it
surely listens when a contender of its priority would have sent a bit or
won that it did not; a contender that lost before its first 0 bit looks
like a listener, so such a node is **undetermined** (``contender`` None,
counted as holding no priority) until its queue is known: empty when its
idle wait ends without a message or when it surely listened, not empty
when its idle wait ends with a carrier that starts a tournament.  A row
whose tournament opened before the window has no start.

Standard library only.
"""

import bisect
import dataclasses

from .results import OBSERVER

#: The nominal tick of a node's protocol clock, in seconds.
CLOCK_TICK = 3.472222e-05
#: Ticks of the start-of-tournament carrier before a tournament's reference.
SOT_TICKS = 207
#: Ticks of one priority bit, and (start, end) of its two sub-slots.
BIT_TICKS = 208
SUB_SLOTS = ((35, 104), (139, 208))
#: Priority bits compared in a tournament.
PRIORITY_BITS = 5
#: Ticks from a tournament's reference to the end of the pause after its
#: data phase, when its nodes end it: the bits, the data phase, the pause.
TOURNAMENT_TICKS = BIT_TICKS * PRIORITY_BITS + 252 + 24
#: A MAC's priority while it holds no message.
NO_PRIORITY = 0xFFFF
#: Data messages a MAC's queue takes from its stream.
QUEUE_LIMIT = 10
#: The longest air time of a data message (length 128), in seconds.
DATA_AIR_TIME = (128 + 4) * 0.000032

# The message kinds the derivation reads.
_IDLE_TIMEOUT, _SUBSLOT_START, _SUBSLOT_END, _SOT_TIMEOUT, _GUARD_TIMEOUT = 1, 3, 4, 5, 6
_DATA_PHASE_END, _RCV_DATA, _RCV_CARRIER, _CARRIER_START = 8, 11, 12, 13
_CARRIER_ON, _CARRIER_OFF, _CARRIER_DETECTED, _DATA, _COLLISION, _TX_END = 15, 16, 17, 19, 21, 22

# What happened in an event, for the Observer's counts, in event order.
_START, _END, _TRANSMISSION, _COLLIDED, _PRIO_ERROR = range(5)


@dataclasses.dataclass
class NodeTournament:
    """One node's part in a tournament: its reference instant ``start``
    (seconds), whether it contended (None: undetermined) and with which
    priority (NO_PRIORITY when it did not), whether it won, when it ended
    (None if the log ends first), and bit masks (bit i of the tournament
    is 1 << i) of the bits in which it sent a dominant bit and a repeat."""
    node: int
    start: float
    contender: bool
    priority: int
    won: bool = False
    end: float = None
    dominant: int = 0
    repeated: int = 0


@dataclasses.dataclass
class NodeActivity:
    """What one node did: ``bursts`` are [start, end, lost] with the
    indices of the neighbours that lost the carrier-on copy; ``data`` are
    [start, end]; ``collisions`` are times; ``transmissions`` counts its
    won tournaments and ``prio_errors`` the prioritization errors it took
    part in.  An end is None when the log ends first."""
    index: int
    bursts: list = dataclasses.field(default_factory=list)
    data: list = dataclasses.field(default_factory=list)
    collisions: list = dataclasses.field(default_factory=list)
    tournaments: list = dataclasses.field(default_factory=list)
    transmissions: int = 0
    prio_errors: int = 0


@dataclasses.dataclass
class TournamentRow:
    """A tournament as the Observer counts it: its number in the run (the
    point of the vectors, from 1), its start (None when it opened before
    the log), the close, the nodes' tournaments in it, and its
    transmissions, collisions and prioritization errors (None when the
    vector file lacks that vector); ``derived`` holds the three counts as
    the log gives them, None for a point of the vectors that the log does
    not cover."""
    number: int
    start: float
    close: float
    tournaments: list
    transmissions: int
    collisions: int
    prio_errors: int
    derived: tuple

    @property
    def contenders(self):
        return [t for t in self.tournaments if t.contender]

    @property
    def winners(self):
        return [t.node for t in self.tournaments if t.won]


@dataclasses.dataclass
class PrioError:
    """A prioritization error: at ``time`` node ``sender`` sent while node
    ``neighbour`` (in its one-hop or two-hop list) held a higher priority."""
    time: float
    sender: int
    neighbour: int
    two_hop: bool


@dataclasses.dataclass
class Activity:
    """The activity of every node (by index), the tournament rows and the
    prioritization errors of a log; ``first`` and ``last`` are the times
    of its first and last event."""
    nodes: list
    rows: list
    prio_errors: list
    first: float
    last: float


def selection(topo):
    """The predicate for read_eventlog's ``select`` that keeps the events
    the derivation reads: every event of a MAC, the events of an Air from
    its own radio, and the data messages a radio receives."""
    macs = set()
    own_radio = {}
    radios = set()
    for n in topo.nodes:
        macs.add(n.mac)
        own_radio[n.air] = n.radio
        radios.add(n.radio)
    return lambda module, kind, sender: (module in macs or own_radio.get(module) == sender
                                         or (kind == _DATA and module in radios))


class _Log:
    """Fast access to the columns of an event log."""

    def __init__(self, log):
        ev = log.events
        self.time, self.kind, self.sender = ev.time, ev.kind, ev.sender
        self.send_kind, self.send_arrival = log.sends.kind, log.sends.arrival_module
        self.sends_of = log.sends_of

    def send_kinds(self, e):
        r = self.sends_of(e)
        return self.send_kind[r.start:r.stop]


def activity(log, topo, vectors=None):
    """The :class:`Activity` of an event log read with the
    :func:`selection` of its topology (or whole).  ``vectors`` are the
    run's vectors (read_vectors), which give the table's rows."""
    cols = _Log(log)
    events = {}
    for n in topo.nodes:
        for module in (n.mac, n.air, n.radio):
            events[module] = []
    for e, module in enumerate(log.events.module):
        found = events.get(module)
        if found is not None:
            found.append(e)
    nodes = [NodeActivity(n.index) for n in topo.nodes]
    calls, priorities = [], {}
    # Queues are empty and no tournament is open when the run starts; a log
    # that starts later knows neither.
    from_start = log.first_event == 0
    for n, act in zip(topo.nodes, nodes):
        priorities[n.index] = _mac(cols, n, events[n.mac], act, calls, from_start)
        _air(cols, n, events[n.air], act, topo.node_of, calls)
        _radio(cols, events[n.radio], act, calls)
    prio_errors = _prio_errors(cols, topo, nodes, calls, priorities)
    calls.sort(key=lambda c: c[0])
    rows = _rows(cols, calls, vectors, opened_before=not from_start)
    times = log.events.time
    first = times[0] if len(times) else 0.0
    last = max(times[-1] if len(times) else 0.0, log.end.time if log.end else 0.0)
    return Activity(nodes, rows, prio_errors, first, last)


def _mac(cols, node, indices, act, calls, exact):
    """The node's tournaments and transmissions from its MAC's events;
    returns its priority changes as (event indices, priorities).  ``exact``
    tells whether its queue is empty at the first event (the run's start)
    rather than unknown."""
    time, kind, sender = cols.time, cols.kind, cols.sender
    streams = set(node.streams)
    # The queue's length when exact, else a lower bound of it.  A bound
    # never passes the limit, which the queue passes only by a loser's
    # message put back.
    queue = 0
    current = None         # the tournament whose bits or result come next
    slot = 0               # sub-slots begun in the current tournament
    in_slot = False        # a sub-slot is on: carriers heard count
    heard = 0              # bits in whose sub-slots a carrier was heard
    arrived = 0            # messages queued since the current tournament began
    awaiting_end = False   # the data phase is over; the pause ends it
    change_events, change_values = [], []
    for pos, e in enumerate(indices):
        k = kind[e]
        if sender[e] != node.mac:
            if k == _DATA and sender[e] in streams:
                arrived += 1
                if queue < QUEUE_LIMIT:
                    queue += 1
            elif k == _CARRIER_DETECTED and in_slot:
                heard |= 1 << ((slot - 1) // 2)
            continue
        sent = cols.send_kinds(e)
        if k == _SOT_TIMEOUT and _SUBSLOT_START in sent:
            # A message known to wait decides at once, as does a queue
            # known to be empty; else the bits will tell.
            contender = True if queue > 0 else (False if exact else None)
            current = NodeTournament(node.index, time[e], contender, node.index & NO_PRIORITY)
            if contender:
                queue -= 1
            slot, in_slot, heard, arrived, awaiting_end = 0, False, 0, 0, False
            act.tournaments.append(current)
            change_events.append(e)
            change_values.append(current.priority)
            calls.append((e, _START, current))
        elif k == _IDLE_TIMEOUT and not len(sent):
            queue, exact = 0, True  # a ready MAC whose idle wait ends without a message
        elif k == _IDLE_TIMEOUT and _CARRIER_START in sent:
            queue = max(queue, 1)   # ... or with one, for which it starts a tournament
        elif current is None:
            if k == _DATA_PHASE_END:
                awaiting_end = True
            elif k == _GUARD_TIMEOUT and awaiting_end:
                awaiting_end = False
                calls.append((e, _END, node.index))
        elif k == _SUBSLOT_START:
            in_slot = True
            bit, second = divmod(slot, 2)
            if _CARRIER_START in sent:
                if second:
                    current.repeated |= 1 << bit
                else:
                    current.dominant |= 1 << bit
            slot += 1
        elif k == _SUBSLOT_END:
            in_slot = False
            if _RCV_DATA in sent:  # the bits are over
                won = _wins(cols, node.mac, indices, pos)
                if current.contender is None:
                    current.contender = _contends(current.priority, current.dominant, heard, won)
                    if current.contender is False:  # its queue was empty
                        queue, exact = min(arrived, QUEUE_LIMIT), True
                if not current.contender:
                    change_values[-1] = current.priority = NO_PRIORITY
                elif not won:
                    queue += 1  # the loser's message is back at the head of its queue
            elif _DATA in sent:
                current.won = True
                act.transmissions += 1
                calls.append((e, _TRANSMISSION, node.index))
        elif k == _DATA_PHASE_END:
            awaiting_end = True
        elif k == _GUARD_TIMEOUT and awaiting_end:
            awaiting_end = False
            current.end = time[e]
            current = None
            calls.append((e, _END, node.index))
            if _RCV_CARRIER in sent:  # synchronising anew: no priority held
                change_events.append(e)
                change_values.append(NO_PRIORITY)
    return change_events, change_values


def _contends(priority, dominant, heard, won):
    """Whether a node whose queue is unknown contended, from the carriers
    it sent in sub-slot 1, the bits in which it heard one, and whether it
    won; None when a contender and a listener would have looked alike (a
    contender that lost before its first 0 bit)."""
    if dominant or won:
        return True
    winning = True
    for i in range(PRIORITY_BITS):
        one = priority >> (PRIORITY_BITS - 1 - i) & 1
        if not one:
            return False  # a contender would have sent this 0 bit
        if heard >> i & 1:
            winning = False
            break
    return False if winning else None


def _wins(cols, mac, indices, pos):
    """Whether the MAC, whose bits ended in the event at indices[pos],
    won: its next timer is the winner's wait for its hand-over, not the
    end of the data phase."""
    for e in indices[pos + 1:]:
        if cols.sender[e] == mac and cols.kind[e] in (_SUBSLOT_END, _DATA_PHASE_END):
            return cols.kind[e] == _SUBSLOT_END
    return False


def _air(cols, node, indices, act, node_of, calls):
    """Carrier bursts, lost copies and data transmissions from the events
    in which the node's Air handles what its own radio sends."""
    time, kind, sender = cols.time, cols.kind, cols.sender
    burst = data = None
    for e in indices:
        if sender[e] != node.radio:
            continue
        k, t = kind[e], time[e]
        if k == _CARRIER_ON:
            if burst is not None:
                burst[1] = t
            copies = cols.sends_of(e)
            lost = ()
            if len(copies) < len(node.one_hop):
                got = {node_of.get(cols.send_arrival[s]) for s in copies
                       if cols.send_kind[s] == _CARRIER_ON}
                lost = tuple(i for i in node.one_hop if i not in got)
            burst = [t, None, lost]
            act.bursts.append(burst)
        elif k == _CARRIER_OFF and burst is not None:
            burst[1], burst = t, None
        elif k == _DATA:
            if data is not None:
                data[1] = min(t, data[0] + DATA_AIR_TIME)
            data = [t, None]
            act.data.append(data)
            calls.append((e, _PRIO_ERROR, node.index))  # checked in _prio_errors
        elif k == _TX_END and data is not None:
            data[1], data = t, None
    if data is not None and data[1] is None:
        data[1] = data[0] + DATA_AIR_TIME


def _radio(cols, indices, act, calls):
    """Collisions: the radio's collision notices to its MAC."""
    for e in indices:
        if cols.kind[e] == _DATA and _COLLISION in cols.send_kinds(e):
            act.collisions.append(cols.time[e])
            calls.append((e, _COLLIDED, act.index))


def _prio_errors(cols, topo, nodes, calls, priorities):
    """The prioritization errors of each data message put on the medium:
    the Air's check, made again with the priorities at that event.  Each
    checking call becomes a count of 0, 1 or 2 errors."""
    by_index = {n.index: n for n in topo.nodes}
    found = []
    for c, (e, what, who) in enumerate(calls):
        if what != _PRIO_ERROR:
            continue

        def prio(i):
            events, values = priorities[i]
            k = bisect.bisect_left(events, e)
            return values[k - 1] if k else NO_PRIORITY

        sender = by_index[who]
        count = 0
        for two_hop, members in ((False, sender.one_hop), (True, sender.two_hop[::-1])):
            n = _first_outranking(members, prio, who, by_index)
            if n is not None:
                count += 1
                found.append(PrioError(cols.time[e], who, n, two_hop))
                nodes[who].prio_errors += 1
                nodes[n].prio_errors += 1
        calls[c] = (e, _PRIO_ERROR, count)
    return found


def _first_outranking(members, prio, sender, by_index):
    """The first node of the list that holds a higher priority than the
    sender's message without a node near it holding a still higher one."""
    for i in members:
        p = prio(i)
        if p == NO_PRIORITY or p >= sender:
            continue
        n = by_index[i]
        excused = any(m != sender and prio(m) < p for m in n.one_hop) or \
            any(prio(m) < p for m in n.two_hop)
        if not excused:
            return i
    return None


def _rows(cols, calls, vectors, opened_before):
    """The Observer's closed tournaments: the vectors' points when given,
    each filled from the starts and counts since the previous close; else
    the closes the Observer's rule gives."""
    points = _points(vectors)
    rows, pending = [], 0
    opened, starts, counts = opened_before, [], [0, 0, 0]
    for e, what, payload in calls:
        if what == _START:
            opened = True
            starts.append(payload)
        elif what == _END:
            t = cols.time[e]
            if points is not None:
                while pending < len(points) and points[pending][0] < t:
                    rows.append(_row(len(rows) + 1, points[pending], [], None))
                    pending += 1
                closes = pending < len(points) and points[pending][0] == t
            else:
                closes = opened
            if closes:
                point = points[pending] if points is not None else (t, None, None, None)
                pending += 1
                rows.append(_row(len(rows) + 1, point, starts, tuple(counts)))
                opened, starts, counts = False, [], [0, 0, 0]
        else:
            counts[what - _TRANSMISSION] += payload if what == _PRIO_ERROR else 1
    for point in (points or [])[pending:]:
        rows.append(_row(len(rows) + 1, point, [], None))
    return rows


def _row(number, point, starts, derived):
    close, transmissions, collisions, prio_errors = point
    if derived is not None and transmissions is None:
        transmissions, collisions, prio_errors = derived
    return TournamentRow(number, starts[0].start if starts else None, close, starts,
                         transmissions, collisions, prio_errors, derived)


def _points(vectors):
    """(time, transmissions, collisions, prioritization errors) of each
    point of the Observer's vectors, or None without vectors.  The three
    vectors record at the same instants; one that was not recorded gives
    None."""
    if vectors is None:
        return None
    found = {v.name: v for v in vectors if v.module == OBSERVER}
    names = ("Message transmissions", "collisions", "prioritization errors")
    present = [found[n] for n in names if n in found]
    if not present:
        return None
    times = max((v.times for v in present), key=len)

    def values(name):
        v = found.get(name)
        return [int(x) for x in v.values] if v and len(v.values) == len(times) else [None] * len(times)

    return list(zip(times, *(values(n) for n in names)))
