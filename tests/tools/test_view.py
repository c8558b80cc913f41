"""The model's own facts in the event log, checked on real runs of the
program against what it reports otherwise (neighbourhood report, failure
lines of the priority verification, vectors and scalars) and against the
protocol's rules; a log recorded over a window; the viewer's reading of
the log (network, recorded span, vectors of another run), the page's data
escaping, and the command line."""

import json
import os
import subprocess
import sys
import tempfile
import unittest

import support
import zorvin_results as zr
from zorvin import topology, view

# 40 nodes on an area where most do not hear each other: several groups
# run their tournaments out of step, node indices above 31 alias, and
# carrier bursts get lost, so that collisions and prioritization errors
# occur.
CONFIG = """[General]
network = ZorvinNet
sim-time-limit = {limit}
record-eventlog = true
[Console]
express-mode = false
event-banners = false
[Parameters]
ZorvinNet.numNodes = {nodes}
ZorvinNet.pError = {p_error}
ZorvinNet.pos.min_px = 0
ZorvinNet.pos.max_px = {size}
ZorvinNet.pos.min_py = 0
ZorvinNet.pos.max_py = {size}
"""


def recorded_run(folder, nodes=40, p_error=0.05, size=600, limit="1s", more=""):
    """(standard output, log, its topology) of a run."""
    output = support.run_recorded(folder, CONFIG.format(nodes=nodes, p_error=p_error, size=size,
                                                        limit=limit) + more)
    log = zr.read_eventlog(os.path.join(folder, "zorvin.elog"))
    return output, log, topology.topology(log)


def by_node(topo, facts):
    """The facts of each node (by index), in order."""
    found = {n.index: [] for n in topo.nodes}
    for f in facts:
        found[topo.node_of[f.module]].append(f)
    return found


def in_order(log, topo, *words):
    """Per node, its facts of those words in time order (no two of them
    share a time)."""
    found = by_node(topo, [f for w in words for f in log.facts[w]])
    for facts in found.values():
        facts.sort(key=lambda f: f.time)
    return found


class RunTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.dir = cls.tmp.name
        cls.output, cls.log, cls.topo = recorded_run(cls.dir)
        cls.vectors = zr.read_vectors(os.path.join(cls.dir, "zorvin.vec"))
        [cls.scalars] = zr.read_scalars(os.path.join(cls.dir, "zorvin.sca"))

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def test_neighbour_lists_are_the_programs(self):
        report = support.neighbour_report(self.output)
        self.assertEqual(len(report), 40)
        self.assertEqual({n.index: (n.one_hop, n.two_hop) for n in self.topo.nodes}, report)
        self.assertTrue(any(n.two_hop for n in self.topo.nodes), "a network of one hop tests little")

    def test_the_observers_tournaments_are_its_vectors(self):
        closes = self.log.facts["close"]
        self.assertEqual(len(closes), self.scalars.value("total tournaments: "))
        self.assertEqual([(c.time, c.transmissions, c.collisions, c.prio_errors) for c in closes],
                         view._points(self.vectors))
        self.assertEqual([c.number for c in closes], list(range(1, len(closes) + 1)))
        for field, name in (("transmissions", "total transmitted messages: "), ("collisions", "collisions: "),
                            ("prio_errors", "prioritization errors: ")):
            self.assertEqual(sum(getattr(c, field) for c in closes), self.scalars.value(name), name)
        self.assertGreater(sum(c.collisions for c in closes), 0)
        self.assertGreater(sum(c.prio_errors for c in closes), 0)
        # Each close follows an open of the Observer, and nothing opens twice.
        opens = self.log.facts["open"]
        self.assertTrue(len(closes) <= len(opens) <= len(closes) + 1)
        for o, c in zip(opens, closes):
            self.assertLess(o.time, c.time)
        for c, o in zip(closes, opens[1:]):
            self.assertLessEqual(c.time, o.time)

    def test_prioritization_errors_are_the_failure_lines(self):
        found = [(self.topo.node_of[e.module], e.node, e.priority, e.message_priority)
                 for e in self.log.facts["prioerror"]]
        self.assertEqual(found, support.prio_failures(self.output))
        for e in self.log.facts["prioerror"]:
            sender = self.topo.nodes[self.topo.node_of[e.module]]
            self.assertIn(e.node, sender.one_hop if e.list == "onehop" else sender.two_hop)

    def test_bits_follow_the_priorities_and_the_winners_win(self):
        # In every tournament of a node: as many bits as it compares, a
        # dominant bit sent exactly for a 0 bit while contending, a repeat
        # exactly of a dominant bit heard in sub-slot 1, a loss exactly at
        # a 1 bit with a dominant bit heard while contending, and a win
        # only with no bit lost.
        tournament, bit = zr.FACTS["tournament"].record, zr.FACTS["bit"].record
        checked = 0
        for node, facts in in_order(self.log, self.topo, "tournament", "bit", "win").items():
            tour, done = None, 0
            for f in facts:
                if isinstance(f, tournament):
                    self.assertTrue(tour is None or done == tour.bits, (node, tour))
                    tour, done, winning = f, 0, f.priority != "listen"
                    checked += 1
                elif isinstance(f, bit):
                    self.assertEqual(f.bit, done, (node, f))
                    done += 1
                    one = winning and tour.priority >> (tour.bits - 1 - f.bit) & 1
                    self.assertEqual(f.slot1 == "dominant", winning and not one, (node, f))
                    self.assertEqual(f.slot2 == "repeat", f.slot1 == "heard", (node, f))
                    lost = winning and one and "heard" in (f.slot1, f.slot2)
                    self.assertEqual(f.outcome, "lost" if lost else "winning" if winning else "out", (node, f))
                    winning = winning and not lost
                else:
                    self.assertTrue(winning and done == tour.bits, (node, f))
                    self.assertEqual(f.number, tour.number)
        self.assertGreater(checked, 400)

    def test_media_data_collisions_and_lost_copies(self):
        self.assertEqual(len(self.log.facts["collision"]), self.scalars.value("collisions: "))
        transmissions = self.scalars.value("total transmitted messages: ")
        self.assertEqual(len(self.log.facts["win"]), transmissions)
        self.assertEqual(sum(m.what == "data" for m in self.log.facts["medium"]), transmissions)
        lost = by_node(self.topo, self.log.facts["lost"])
        for node, facts in by_node(self.topo, self.log.facts["medium"]).items():
            # A carrier ends before the next begins, a data message too.
            for on, off in (("carrier-on", "carrier-off"), ("data", "data-end")):
                kinds = [f.what for f in facts if f.what in (on, off)]
                self.assertEqual(kinds[::2], [on] * len(kinds[::2]), node)
                self.assertEqual(kinds[1::2], [off] * len(kinds[1::2]), node)
            self.assertLessEqual({f.node for f in lost[node]}, set(self.topo.nodes[node].one_hop))
        self.assertTrue(self.log.facts["lost"])

    def test_queues_count_what_joins_and_leaves_them(self):
        # A stream's message joins a queue of fewer than 10, else it is
        # dropped; a contender takes the head, a loser puts it back.
        change = {"arrived": 1, "dropped": 0, "taken": -1, "returned": 1}
        contenders = by_node(self.topo, [t for t in self.log.facts["tournament"] if t.priority != "listen"])
        for node, facts in by_node(self.topo, self.log.facts["queue"]).items():
            length = 0
            for f in facts:
                if f.change in ("arrived", "dropped"):
                    self.assertEqual(f.change == "dropped", length >= 10, (node, f))
                length += change[f.change]
                self.assertEqual(f.length, length, (node, f))
            self.assertEqual(sum(f.change == "taken" for f in facts), len(contenders[node]))
        self.assertTrue(any(f.change == "returned" for f in self.log.facts["queue"]))


class CarrierLossTest(unittest.TestCase):
    def test_lost_copies_follow_the_loss_probability(self):
        # Every copy of every carrier-on is lost with pError = 1, none with 0.
        for p_error, all_lost in (("0", False), ("1", True)):
            with self.subTest(pError=p_error), tempfile.TemporaryDirectory() as d:
                _, log, topo = recorded_run(d, nodes=6, p_error=p_error, size=300, limit="0.2s")
                self.assertEqual(bool(log.facts["lost"]), all_lost)
                lost = by_node(topo, log.facts["lost"])
                for node, media in by_node(topo, log.facts["medium"]).items():
                    carriers = sum(m.what == "carrier-on" for m in media)
                    self.assertGreater(carriers, 0)
                    expected = topo.nodes[node].one_hop * carriers if all_lost else []
                    self.assertEqual(sorted(f.node for f in lost[node]), sorted(expected), node)


class WindowTest(unittest.TestCase):
    """A log recorded over windows holds the facts of the whole run's log
    in those windows, and says which they are."""

    def test_facts_of_a_window_are_those_of_the_whole_log(self):
        with tempfile.TemporaryDirectory() as whole, tempfile.TemporaryDirectory() as part:
            _, full, _ = recorded_run(whole, nodes=12, limit="0.6s")
            _, log, _ = recorded_run(part, nodes=12, limit="0.6s",
                                     more="[General]\neventlog-recording-intervals = 0.1..0.2, 0.4..\n")
        self.assertEqual(log.windows, [zr.Window(0.1, 0.2), zr.Window(0.4, None)])
        self.assertEqual(view.recorded_span(log), (0.1, full.end.time))
        for word in zr.FACTS:
            with self.subTest(word):
                # The set-up's facts come before the first window.
                self.assertEqual(log.facts[word], [f for f in full.facts[word] if view._recorded(log, f.time)
                                                   or word == "neighbour"])
        self.assertTrue(log.facts["close"])


class FaultsOfTheOldViewerTest(unittest.TestCase):
    """A log of the example recorded over a window (and the manual page's
    own example): drawn over that window, with the tournaments the
    Observer closed in it, and its vectors found to be of the same run."""

    def test_example_recorded_over_a_window(self):
        example = os.path.join(support.SOURCE, "examples", "zorvin.ini")
        with tempfile.TemporaryDirectory() as d:
            with open(os.path.join(d, "log.ini"), "w", encoding="utf-8") as f:
                f.write("[General]\nrecord-eventlog = true\neventlog-recording-intervals = 1..1.5\n"
                        f"sim-time-limit = 2.5s\ninclude {example}\n")
            program, why = support.zorvinsim()
            self.assertIsNotNone(program, why)
            subprocess.run([program, "-f", "log.ini", "-r", "1"], cwd=d, check=True, capture_output=True)
            p = subprocess.run([sys.executable, support.VIEW, "zorvin.elog", "--vec", "zorvin.vec", "--sca",
                                "zorvin.sca", "-o", "win.html"], cwd=d, capture_output=True, text=True)
            self.assertEqual((p.returncode, p.stderr), (0, ""))
            data = _page_data(os.path.join(d, "win.html"))
            points = view._points(zr.read_vectors(os.path.join(d, "zorvin.vec")))
        self.assertEqual(data["window"], [1, 1.5])
        closes = [line.split(" ") for line in data["lines"] if line.startswith("close ")]
        in_window = [p for p in points if 1 <= p[0] <= 1.5]
        self.assertEqual([(float(c[1]), *map(int, c[4:])) for c in closes], in_window)
        self.assertLess(len(in_window), len(points) / 3)
        times = [float(line.split(" ")[1]) for line in data["lines"] if line.split(" ")[0] in zr.FACTS
                 and not line.startswith("neighbour ")]
        self.assertTrue(times and 1 <= min(times) and max(times) <= 1.5)

    def test_vectors_of_another_run_are_found_out(self):
        with tempfile.TemporaryDirectory() as a, tempfile.TemporaryDirectory() as b:
            support.run_recorded(a, CONFIG.format(nodes=6, p_error=0, size=300, limit="0.4s"))
            support.run_recorded(b, CONFIG.format(nodes=6, p_error=0, size=300, limit="0.4s")
                                 + "[General]\nseed-0-mt = 9\n")
            p = subprocess.run([sys.executable, support.VIEW, os.path.join(a, "zorvin.elog"), "--vec",
                                os.path.join(b, "zorvin.vec"), "-o", os.path.join(a, "x.html")],
                               capture_output=True, text=True)
        self.assertEqual(p.returncode, 0, p.stderr)
        self.assertIn("are they of the same run?", p.stderr)


class TopologyTest(unittest.TestCase):
    """The network from hand-written logs."""

    def test_links_are_the_airs_lists(self):
        log = zr.parse_eventlog(support.placement_log([(0, 0), (150, 0), (0, 150), (999, 999)],
                                                      links=[(0, 1), (0, 2)]))
        topo = topology.topology(log)
        self.assertEqual([n.one_hop for n in topo.nodes], [[1, 2], [0], [0], []])
        self.assertEqual(topo.links(), [(0, 1), (0, 2)])
        self.assertEqual((topo.nodes[3].x, topo.nodes[3].y), (999, 999))

    def test_refusals(self):
        cases = [
            ("node without position", 'display 1 "i=misc/node_vs"', r"N\.node\[0\]"),
            ("no number in it", 'display 1 "p=nan,3;i=misc/node_vs"', r"N\.node\[0\]"),
            ("one number", 'display 1 "p=4"', r"N\.node\[0\]"),
            ("version 1", None, "version 1 does not say who hears whom"),
        ]
        placed = 'display 1 "p=1,2"'
        for what, display, message in cases:
            with self.subTest(what):
                text = (f'elog {1 if display is None else 2}\nrun 1 "N"\nmodule 0 -1 "N" "Network"\n'
                        f'module 1 0 "N.node[0]" "Node"\n{display or placed}\n')
                with self.assertRaisesRegex(topology.TopologyError, message):
                    topology.topology(zr.parse_eventlog(text))


class PageDataTest(unittest.TestCase):
    def test_json_cannot_leave_its_script_element(self):
        texts = ["</script><img src=x onerror=alert(1)>", "<!--", "]]>", "a & b", "\u2028\u2029",
                 '"quoted" \\ back', "</SCRIPT >"]
        data = {"config": [["General", t, t] for t in texts], "nested": {"k": texts}}
        text = view.script_json(data)
        for c in "<>&\u2028\u2029":
            self.assertNotIn(c, text)
        self.assertEqual(json.loads(text), data)

    def test_page_holds_one_data_script_and_no_data_outside_it(self):
        marker = "</script><b id=injected>"
        page = view.render({"lines": ['config "General" "%s" "%s"' % (marker, marker)]})
        self.assertNotIn(marker, page)
        self.assertEqual(page.count('<script type="application/json" id="run-data">'), 1)
        self.assertNotIn("http://", page.replace("http://www.w3.org/2000/svg", ""))
        self.assertNotIn("https://", page)


class CommandLineTest(unittest.TestCase):
    def run_view(self, *args):
        return subprocess.run([sys.executable, support.VIEW, *args], capture_output=True,
                              text=True, timeout=120)

    def test_refusals(self):
        with tempfile.TemporaryDirectory() as d:
            def write(name, text):
                path = os.path.join(d, name)
                with open(path, "w") as f:
                    f.write(text)
                return path

            no_nodes = write("none.elog", 'elog 2\nrun 1 "N"\nmodule 0 -1 "N" "Network"\nend 0 0\n')
            not_a_log = write("x.elog", 'run 1 "ZorvinNet"\n')
            old = write("old.elog", support.placement_log([(0, 0)]).replace("elog 2", "elog 1"))
            two = write("two.elog", support.placement_log([(0, 0), (50, 0)], links=[(0, 1)]))
            unknown = write("unknown.elog", support.placement_log([(0, 0), (50, 0)], links=[(0, 1)])
                            + 'event 0 0 1 7 12 1 0 "m"\nbogus 1 2\n')
            nan = write("nan.vec", support.vector_text([(0.1, 0, 0, 1)]).replace("\t1\n", "\tnan\n"))
            cases = [
                ("missing file", [os.path.join(d, "missing.elog")], 1, "cannot read"),
                ("not a log", [not_a_log], 1, "x.elog:1: expected the elog record"),
                ("a log of version 1", [old], 1, "version 1 does not say who hears whom: record the run again"),
                ("no node", [no_nodes], 1, "the network has no node"),
                ("an unknown record", [unknown], 1,
                 "unknown.elog:15: not a record of the event log: 'bogus 1 2'"),
                ("time not a number", [no_nodes, "--from", "soon"], 2, "expected seconds"),
                ("vector not a number", [two, "--vec", nan], 1, "holds a value that is not a number"),
            ]
            for what, args, code, message in cases:
                with self.subTest(what):
                    p = self.run_view(*args, "-o", os.path.join(d, "page.html"))
                    self.assertEqual(p.returncode, code, p.stderr)
                    self.assertIn(message, p.stderr)
                    self.assertFalse(os.path.exists(os.path.join(d, "page.html")))

    def test_page_of_a_run_and_of_part_of_it(self):
        with tempfile.TemporaryDirectory() as d:
            support.run_recorded(d, CONFIG.format(nodes=5, p_error=0, size=300, limit="0.3s"))
            log = os.path.join(d, "zorvin.elog")
            p = self.run_view(log, "--vec", os.path.join(d, "zorvin.vec"), "--sca",
                              os.path.join(d, "zorvin.sca"))
            self.assertEqual(p.returncode, 0, p.stderr)
            self.assertEqual(p.stderr, "")
            whole = _page_data(os.path.join(d, "zorvin.html"))
            self.assertEqual(whole["window"], [0, zr.read_eventlog(log).end.time])
            self.assertEqual(sum(line.startswith("module ") for line in whole["lines"]),
                             len(zr.read_eventlog(log, events=False).modules))
            self.assertFalse([line for line in whole["lines"] if line.startswith(("event ", "send "))])
            self.assertEqual([s[1] for s in whole["scalars"]], list(zr.SCALAR_NAMES))
            p = self.run_view(log, "--from", "0.1", "--to", "0.2", "-o", os.path.join(d, "part.html"))
            self.assertEqual(p.returncode, 0, p.stderr)
            part = _page_data(os.path.join(d, "part.html"))
            self.assertEqual(part["window"], [0.1, 0.2])
            facts = [line for line in part["lines"] if line.split(" ")[0] in zr.FACTS]
            self.assertTrue(all(0.1 <= float(f.split(" ")[1]) <= 0.2 for f in facts
                                if not f.startswith("neighbour ")))
            self.assertLess(len(part["lines"]), len(whole["lines"]))
            p = self.run_view(log, "--from", "9", "-o", os.path.join(d, "late.html"))
            self.assertEqual(p.returncode, 1)
            self.assertIn("nothing to show", p.stderr)


def _page_data(path):
    """The JSON data a page holds."""
    with open(path, encoding="utf-8") as f:
        page = f.read()
    tag = '<script type="application/json" id="run-data">'
    start = page.index(tag) + len(tag)
    return json.loads(page[start:page.index("</script>", start)])


if __name__ == "__main__":
    unittest.main()
