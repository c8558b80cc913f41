"""The viewer's reading of a run: the network and what the nodes did, as
derived from real runs of the program with the event log on, checked
against what the program itself reports (neighbourhood report, failure
lines of the priority verification, vectors and scalars); the page's data
escaping; the command line."""

import json
import os
import subprocess
import sys
import tempfile
import unittest

import support
import zorvin_results as zr
from zorvin import activity, topology, view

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
    """(standard output, log read for the viewer, its topology) of a run."""
    output = support.run_recorded(folder, CONFIG.format(nodes=nodes, p_error=p_error, size=size,
                                                        limit=limit) + more)
    path = os.path.join(folder, "zorvin.elog")
    topo = topology.topology(zr.read_eventlog(path, events=False))
    return output, zr.read_eventlog(path, select=activity.selection(topo)), topo


class RunTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.dir = cls.tmp.name
        cls.output, cls.log, cls.topo = recorded_run(cls.dir)
        cls.vectors = zr.read_vectors(os.path.join(cls.dir, "zorvin.vec"))
        [cls.scalars] = zr.read_scalars(os.path.join(cls.dir, "zorvin.sca"))
        cls.activity = activity.activity(cls.log, cls.topo, cls.vectors)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def test_neighbour_lists_are_the_programs(self):
        report = support.neighbour_report(self.output)
        self.assertEqual(len(report), 40)
        self.assertEqual({n.index: (n.one_hop, n.two_hop) for n in self.topo.nodes}, report)
        self.assertTrue(any(n.two_hop for n in self.topo.nodes), "a network of one hop tests little")

    def test_tournaments_are_the_observers(self):
        rows = self.activity.rows
        self.assertEqual(len(rows), self.scalars.value("total tournaments: "))
        for row in rows:
            with self.subTest(tournament=row.number):
                # What the log gives matches the vectors point by point.
                self.assertEqual(row.derived, (row.transmissions, row.collisions, row.prio_errors))
                self.assertLessEqual(row.start, row.close)
                self.assertEqual(sorted(row.winners), sorted(
                    t.node for t in row.tournaments if t.contender and t.won))
        for name, total in (("total transmitted messages: ", 0), ("collisions: ", 1),
                            ("prioritization errors: ", 2)):
            self.assertEqual(sum(r.derived[total] for r in rows), self.scalars.value(name), name)
        self.assertGreater(sum(r.collisions for r in rows), 0)
        self.assertGreater(sum(r.prio_errors for r in rows), 0)

    def test_without_vectors_the_same_tournaments(self):
        alone = activity.activity(self.log, self.topo)
        self.assertEqual([(r.close, r.derived, r.start) for r in alone.rows],
                         [(r.close, r.derived, r.start) for r in self.activity.rows])

    def test_prioritization_errors_are_the_failure_lines(self):
        found = [(e.sender, e.neighbour) for e in self.activity.prio_errors]
        self.assertEqual(found, support.prio_failures(self.output))

    def test_contenders_and_their_bits_agree(self):
        # From the run's start every queue is known; the bits each node
        # sent must be those of its priority and of what it heard.
        checked = 0
        for node in self.activity.nodes:
            for t in node.tournaments:
                if t.end is None:
                    continue
                checked += 1
                if not t.contender:
                    self.assertEqual((t.dominant, t.won), (0, False), (node.index, t))
                else:
                    bits = t.priority & 31
                    # A contender sends a dominant bit only where its bit is 0.
                    self.assertEqual(t.dominant & ~_zero_bits(bits), 0, (node.index, t))
                    if t.won:
                        self.assertEqual(t.dominant, _zero_bits(bits), (node.index, t))
        self.assertGreater(checked, 100)

    def test_bursts_data_and_collisions(self):
        total_collisions = sum(len(n.collisions) for n in self.activity.nodes)
        self.assertEqual(total_collisions, self.scalars.value("collisions: "))
        transmissions = sum(len(n.data) for n in self.activity.nodes)
        self.assertEqual(transmissions, self.scalars.value("total transmitted messages: "))
        for node in self.activity.nodes:
            for start, end, lost in node.bursts + [d + [()] for d in node.data]:
                self.assertLess(start, end)
                self.assertLessEqual(set(lost), set(self.topo.nodes[node.index].one_hop))
        self.assertTrue(any(b[2] for n in self.activity.nodes for b in n.bursts))


class WindowTest(unittest.TestCase):
    """A log recorded from the middle of a run on: what it cannot know is
    left undetermined, and what it tells is what the whole log tells."""

    def test_contenders_of_a_window(self):
        with tempfile.TemporaryDirectory() as whole, tempfile.TemporaryDirectory() as part:
            _, log, topo = recorded_run(whole)
            full = activity.activity(log, topo)
            _, log, topo = recorded_run(part, more="[General]\neventlog-recording-intervals = 0.4..\n")
            self.assertGreater(log.events.time[0], 0.4 - 1e-9)
            window = activity.activity(log, topo, zr.read_vectors(os.path.join(part, "zorvin.vec")))
        known = {(n.index, t.start): t.contender for n in full.nodes for t in n.tournaments}
        told = undetermined = 0
        for node in window.nodes:
            for t in node.tournaments:
                if t.contender is None:
                    undetermined += 1
                else:
                    told += 1
                    self.assertEqual(t.contender, known[node.index, t.start], (node.index, t.start))
        self.assertGreater(told, 10 * undetermined)
        # Transmissions and collisions count in full in each tournament
        # that opened in the window.
        rows = [r for r in window.rows if r.start is not None]
        self.assertTrue(rows)
        for r in rows:
            self.assertEqual(r.derived[:2], (r.transmissions, r.collisions), r.number)
        # The page shows the tournament that opened before the window.
        data = json.loads(view.script_json(view.page_data("part.elog", log, topo, window, None,
                                                          (window.first, window.last))))
        self.assertIsNone(data["rows"][0]["s"])
        self.assertEqual([r["n"] for r in data["rows"][1:]], [r.number for r in rows])


def _zero_bits(priority):
    """Bit i of the mask for each 0 among the 5 bits, most significant first."""
    return sum(1 << i for i in range(5) if not priority >> (4 - i) & 1)


class CarrierLossTest(unittest.TestCase):
    def test_lost_copies_follow_the_loss_probability(self):
        for p_error, all_lost in (("0", False), ("1", True)):
            with self.subTest(pError=p_error), tempfile.TemporaryDirectory() as d:
                _, log, topo = recorded_run(d, nodes=6, p_error=p_error, size=300, limit="0.2s")
                act = activity.activity(log, topo)
                bursts = [(n, b) for n, a in zip(topo.nodes, act.nodes) for b in a.bursts]
                self.assertTrue(bursts)
                for node, (_, _, lost) in bursts:
                    self.assertEqual(list(lost), node.one_hop if all_lost else [])


class TopologyTest(unittest.TestCase):
    """The hearing rule at its edge, on positions written by hand."""

    @staticmethod
    def log(positions):
        return zr.parse_eventlog(support.placement_log(positions))

    def test_range_edge_same_spot_and_two_hops(self):
        # 1 and 4 are 199 units apart, 4 and 5 exactly 200; 6 stands on 0;
        # 0 reaches 3 through 1 and through 2; 5 hears nobody.
        topo = topology.topology(self.log([(0, 0), (150, 0), (0, 150), (150, 150), (349, 0),
                                           (549, 0), (0, 0)]))
        self.assertEqual([n.one_hop for n in topo.nodes],
                         [[1, 2, 6], [0, 3, 4, 6], [0, 3, 6], [1, 2], [1], [], [0, 1, 2]])
        # In the order the program reports them: through each neighbour in
        # turn, a node reached twice once, one-hop neighbours never.
        self.assertEqual([n.two_hop for n in topo.nodes],
                         [[3, 4], [2], [1], [0, 4, 6], [0, 3, 6], [], [3, 4]])
        self.assertEqual(topo.links(), [(0, 1), (0, 2), (0, 6), (1, 3), (1, 4), (1, 6), (2, 3),
                                        (2, 6)])

    def test_node_without_position(self):
        for display in ("i=misc/node_vs", "p=nan,3;i=misc/node_vs", "p=4"):
            with self.subTest(display):
                log = zr.parse_eventlog('elog 1\nrun 1 "N"\nmodule 0 -1 "N" "Network"\n'
                                        f'module 1 0 "N.node[0]" "Node"\ndisplay 1 "{display}"\n')
                with self.assertRaisesRegex(topology.TopologyError, r"N\.node\[0\]"):
                    topology.topology(log)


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
        page = view.render({"nodes": [], "config": [["General", marker, marker]]})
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
            no_nodes = os.path.join(d, "none.elog")
            with open(no_nodes, "w") as f:
                f.write('elog 1\nrun 1 "N"\nmodule 0 -1 "N" "Network"\nend 0 0\n')
            not_a_log = os.path.join(d, "x.elog")
            with open(not_a_log, "w") as f:
                f.write('run 1 "ZorvinNet"\n')
            two = os.path.join(d, "two.elog")
            with open(two, "w") as f:
                f.write(support.placement_log([(0, 0), (50, 0)]))
            nan = os.path.join(d, "nan.vec")
            with open(nan, "w") as f:
                f.write(support.vector_text([(0.1, 0, 0, 1)]).replace("\t1\n", "\tnan\n"))
            cases = [
                ("missing file", [os.path.join(d, "missing.elog")], 1, "cannot read"),
                ("not a log", [not_a_log], 1, "x.elog:1: expected the elog record"),
                ("no node", [no_nodes], 1, "the network has no node"),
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
            self.assertEqual(len(whole["nodes"]), 5)
            self.assertEqual([s[1] for s in whole["scalars"]], list(zr.SCALAR_NAMES))
            p = self.run_view(log, "--from", "0.1", "--to", "0.2", "-o", os.path.join(d, "part.html"))
            self.assertEqual(p.returncode, 0, p.stderr)
            part = _page_data(os.path.join(d, "part.html"))
            self.assertEqual((part["start"], part["end"]), (0.1, 0.2))
            self.assertTrue(all(0.1 <= r["s"] <= 0.2 for r in part["rows"]))
            self.assertLess(len(part["rows"]), len(whole["rows"]))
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
