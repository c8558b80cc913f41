"""zorvin-plot: the statistics behind the study figure, what the study
figure draws (bounds, points without an interval, dodged bars, the marks
and the caption), and every figure written as an image of the requested
size and format."""

import contextlib
import importlib.util
import io
import json
import math
import os
import tempfile
import unittest
import unittest.mock
import xml.etree.ElementTree as ET

import support
from zorvin import plot, stats, study_figure


def missing(*modules):
    """Why a test cannot run here: the Debian packages of the modules that
    are not installed; None when all are."""
    lacking = [m for m in modules if importlib.util.find_spec(m) is None]
    return " and ".join(f"python3-{m}" for m in lacking) + " not installed" if lacking else None


# The intervals take their t quantiles from scipy; the figures draw with matplotlib.
NO_SCIPY = missing("scipy")
NO_PLOTTING = missing("matplotlib", "scipy")

# The table of the zorvin-sweep before run records: still read.
HEADER = ("run,repetition,ZorvinNet.numNodes,ZorvinNet.pError,duration (s),"
          "total transmitted messages,total tournaments,error tournaments,"
          "prioritization errors,collisions\n")
# Today's: point, the inputs of the records, the seeds and the marks.
NEW_HEADER = ("run,point,repetition,ZorvinNet.pError,ZorvinNet.numNodes,sim-time-limit,seed-0-mt,"
              "duration (s),total transmitted messages,total tournaments,error tournaments,"
              "prioritization errors,collisions,identical-repetitions,precision,ended\n")


def study_csv(rows):
    """rows: (numNodes, pError, collisions); repetitions are numbered per
    point, other scalars derived."""
    lines, reps = [HEADER], {}
    for run, (n, p, c) in enumerate(rows, start=1):
        rep = reps[(n, p)] = reps.get((n, p), 0) + 1
        lines.append(f"{run},{rep},{n},{p},10,{c * 3},{c * 2},{c},{c},{c}\n")
    return "".join(lines)


def new_study_csv(rows, nodes=20):
    """rows: (pError, repetition, collisions, tournaments, precision mark
    [, how the run ended, its simulated seconds]) of a study of `nodes`
    nodes, 10 s each unless cut short, common seeds."""
    lines, points = [NEW_HEADER], {}
    for run, (p, rep, c, t, mark, *end) in enumerate(rows, start=1):
        ended, seconds = end or ("sim-time-limit", 10)
        point = points.setdefault(p, len(points) + 1)
        lines.append(f"{run},{point},{rep},{p},{nodes},10s,{rep},{seconds},{t},{t},{c},{c},{c},,"
                     f"{mark},{ended}\n")
    return "".join(lines)


@unittest.skipIf(NO_SCIPY, NO_SCIPY)
class StatisticsTest(unittest.TestCase):
    def test_t_quantiles(self):
        # Textbook values of the two-sided 95% quantile.
        for df, t in ((1, 12.7062), (4, 2.7764), (30, 2.0423), (40, 2.0211),
                      (60, 2.0003), (120, 1.9799), (1000, 1.9623)):
            with self.subTest(df=df):
                self.assertAlmostEqual(stats.t975(df), t, places=3)

    def test_mean_and_interval(self):
        mean, half, n = stats.mean_ci([1.0, 2.0, 3.0])
        self.assertEqual((mean, n), (2.0, 3))
        self.assertAlmostEqual(half, 4.3027 * 1.0 / math.sqrt(3), places=4)
        mean, half, n = stats.mean_ci([5.0])
        self.assertEqual((mean, n), (5.0, 1))
        self.assertTrue(math.isnan(half))

    def test_grouping_over_repetitions(self):
        rows = [{"n": n, "p": p, "y": y} for n, p, y in [
            ("10", "0.1", 4), ("5", "0.1", 1), ("10", "0.1", 6), ("5", "0.1", 3),
            ("5", "0", 7), ("10", "0", 8), ("5", "0", 7)]]
        series = stats.aggregate(rows, "n", "y", "p")
        # By values and x values in numeric order, not text order.
        self.assertEqual(list(series), ["0", "0.1"])
        self.assertEqual([(p.x, p.mean, p.n) for p in series["0.1"]],
                         [("5", 2.0, 2), ("10", 5.0, 2)])
        self.assertEqual([(p.x, p.mean, p.n) for p in series["0"]],
                         [("5", 7.0, 2), ("10", 8.0, 1)])
        self.assertEqual(series["0"][0].half, 0.0)   # equal values: no spread
        self.assertEqual([p.all_equal for p in series["0"]], [True, True])
        self.assertFalse(series["0.1"][0].all_equal)
        self.assertEqual(list(stats.aggregate(rows, "n", "y")), [None])


class InFolder(unittest.TestCase):
    """A test with a scratch folder, self.dir, removed afterwards."""

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name

    def tearDown(self):
        self.tmp.cleanup()


@unittest.skipIf(NO_PLOTTING, NO_PLOTTING)
class FigureTest(InFolder):

    def write(self, name, text):
        path = os.path.join(self.dir, name)
        with open(path, "w") as f:
            f.write(text)
        return path

    def run_plot(self, *args):
        """Run the tool in this process (matplotlib loads once for all
        figures); returns (exit code, standard error)."""
        err = io.StringIO()
        with contextlib.redirect_stderr(err), contextlib.redirect_stdout(io.StringIO()):
            code = plot.main(list(args))
        return code, err.getvalue()

    def test_each_figure_as_png_of_the_requested_size(self):
        csv_path = self.write("study.csv", study_csv(
            [(n, p, n * (1 + 10 * float(p)) + r) for n in (5, 10) for p in ("0", "0.1")
             for r in range(3)]))
        sca = self.write("study.sca", "".join(
            support.scalar_block(r, [10, r * 3, r * 2, r, r, r]) for r in range(1, 5)))
        vec = self.write("run-1.vec", support.vector_text(
            [(0.001 * i, i % 3 == 0, i % 5 == 0, 1) for i in range(1, 200)]))
        elog = self.write("run-1.elog", support.placement_log(
            [(40 * (i % 10), 40 * (i // 10)) for i in range(100)]))
        cases = [
            ("study", ["study", csv_path, "--x", "ZorvinNet.numNodes",
                       "--y", "collisions: ", "--by", "ZorvinNet.pError"], (1200, 800)),
            ("vector", ["vector", vec, "--size", "900x1100"], (900, 1100)),
            ("scalars", ["scalars", sca, "--size", "1000x600"], (1000, 600)),
            ("topology", ["topology", elog, "--size", "700x700"], (700, 700)),
            # For a paper: 3.5 and 7 inches wide at 300 dots per inch.
            ("study for a column", ["study", csv_path, "--x", "ZorvinNet.numNodes",
                                    "--y", "collisions", "--by", "ZorvinNet.pError",
                                    "--size", "column"], (1050, 780)),
            ("scalars for a page", ["scalars", sca, "--size", "page"], (2100, 1080)),
        ]
        for kind, args, size in cases:
            with self.subTest(kind):
                out = os.path.join(self.dir, kind + ".png")
                code, err = self.run_plot(*args, "-o", out)
                self.assertEqual(code, 0, err)
                self.assertEqual(support.png_size(out), size)
                self.assertGreater(os.path.getsize(out), 10000)

    def test_svg_and_default_name(self):
        vec = self.write("run-3.vec", support.vector_text([(0.5, 0, 0, 1), (1.0, 1, 0, 1)]))
        code, err = self.run_plot("vector", vec)
        self.assertEqual(code, 0, err)
        support.png_size(os.path.join(self.dir, "run-3.png"))
        svg = os.path.join(self.dir, "run-3.svg")
        code, err = self.run_plot("vector", vec, "-o", svg)
        self.assertEqual(code, 0, err)
        self.assertTrue(ET.parse(svg).getroot().tag.endswith("svg"))

    def test_pdf_for_a_paper(self):
        csv_path = self.write("study.csv", study_csv([(5, "0", 1), (5, "0", 2), (10, "0", 4)]))
        out = os.path.join(self.dir, "study.pdf")
        code, err = self.run_plot("study", csv_path, "--x", "ZorvinNet.numNodes", "--y",
                                  "collisions", "--size", "column", "-o", out)
        self.assertEqual(code, 0, err)
        with open(out, "rb") as f:
            pdf = f.read()
        self.assertTrue(pdf.startswith(b"%PDF"))
        self.assertIn(b"/FontFile2", pdf)  # TrueType fonts embedded, as publishers ask

    def test_topology_draws_each_node_and_link(self):
        # A line of three nodes, 190 units apart, and one that hears nobody.
        elog = self.write("line.elog", support.placement_log([(0, 0), (190, 0), (380, 0), (1000, 1000)],
                                                             links=[(0, 1), (1, 2)]))
        svg = os.path.join(self.dir, "line.svg")
        code, err = self.run_plot("topology", elog, "-o", svg)
        self.assertEqual(code, 0, err)
        root = ET.parse(svg).getroot()
        ns = {"s": "http://www.w3.org/2000/svg"}
        links = root.findall(".//s:g[@id='LineCollection_1']/s:path", ns)
        self.assertEqual(len(links), 2)
        markers = root.findall(".//s:g[@id='PathCollection_1']//s:use", ns)
        self.assertEqual(len(markers), 4)
        code, err = self.run_plot("topology", elog)
        self.assertEqual(code, 0, err)
        support.png_size(os.path.join(self.dir, "line-topology.png"))

    def test_cut_off_files_plot_what_is_whole(self):
        vec_text = support.vector_text([(0.001 * i, 0, 0, 1) for i in range(1, 20)])
        vec = self.write("run-1.vec", vec_text[:-3])
        # Run 2 cut short by a full disk, run 3 appended to its cut line.
        sca = self.write("all.sca", support.scalar_block(1, [10, 1, 2, 3, 4, 5])
                         + support.scalar_block(2, [10, 1, 2, 3, 4, 5])[:-40]
                         + support.scalar_block(3, [10, 1, 2, 3, 4, 5]))
        cases = [("vector", vec, f"{vec}:{vec_text.count(chr(10))}: the last line is cut off"),
                 ("scalars", sca, f"{sca}:8: run 2 is partial: line 14 is cut off")]
        for kind, path, warning in cases:
            with self.subTest(kind):
                out = os.path.join(self.dir, kind + "-cut.png")
                code, err = self.run_plot(kind, path, "-o", out)
                self.assertEqual(code, 0, err)
                self.assertIn(f"zorvin-plot: warning: {warning}", err)
                support.png_size(out)

    def test_refusals(self):
        two = self.write("study.csv", study_csv([(5, "0", 1), (10, "0", 2)]))
        pooled = self.write("pooled.csv", study_csv(
            [(5, "0", 1), (5, "0.1", 2), (10, "0", 3), (10, "0.1", 4)]))
        cases = [
            ("x is not an input", ["study", two, "--x", "sim-time-limit", "--y", "collisions"],
             "not an input"),
            ("duration per second", ["study", two, "--x", "ZorvinNet.numNodes", "--y", "duration (s)",
                                     "--per", "second"], "is not a count"),
            ("unknown scalar", ["study", two, "--x", "ZorvinNet.numNodes", "--y", "speed"],
             "no column"),
            ("a third input would be pooled", ["study", pooled, "--x", "ZorvinNet.numNodes",
                                               "--y", "collisions"], "--where"),
            ("no such value", ["study", pooled, "--x", "ZorvinNet.numNodes", "--y",
                               "collisions", "--where", "ZorvinNet.pError=0.5"], "no run"),
            ("not a vector file", ["vector", pooled], pooled),
            ("not an event log", ["topology", pooled], pooled),
        ]
        for what, args, message in cases:
            with self.subTest(what):
                code, err = self.run_plot(*args, "-o", os.path.join(self.dir, "x.png"))
                self.assertEqual(code, 1)
                self.assertIn(message, err)
        self.assertFalse(os.path.exists(os.path.join(self.dir, "x.png")))
        # With --where the same table plots.
        code, err = self.run_plot("study", pooled, "--x", "ZorvinNet.numNodes", "--y",
                                  "collisions", "--where", "ZorvinNet.pError=0.1", "-o",
                                  os.path.join(self.dir, "ok.png"))
        self.assertEqual(code, 0, err)


@unittest.skipIf(NO_PLOTTING, NO_PLOTTING)
class StudyFigureTest(InFolder):
    """What the study figure draws, read from its axes before it is saved."""

    def draw(self, table, *args, study_json=None):
        """The figure's parts: bars (display x, low, high) and points
        (display x, y) per kind, legend texts, caption, means per line."""
        with open(os.path.join(self.dir, "study.csv"), "w") as f:
            f.write(table)
        if study_json is not None:
            with open(os.path.join(self.dir, "study.json"), "w") as f:
                json.dump(study_json, f)
        seen = {}

        def keep(fig, out, size):
            ax = fig.axes[0]
            seen["bars"] = []
            for c in ax.containers:
                for seg in c.lines[2][0].get_segments():
                    shown = c.lines[2][0].get_transform().transform(seg)
                    seen["bars"].append((round(shown[0][0], 1), seg[0][1], seg[1][1]))
            seen["hollow"], seen["crosses"], seen["means"] = [], [], []
            for line in ax.lines:
                xy = line.get_transform().transform(line.get_xydata()) if len(line.get_xdata()) else []
                points = [(round(x, 1), y) for (x, _), y in zip(xy, line.get_ydata())]
                if line.get_marker() == "x":
                    seen["crosses"] += points
                elif line.get_markerfacecolor() == "white":
                    seen["hollow"] += points
                elif line.get_linestyle() == "-":
                    seen["means"].append(list(line.get_ydata()))
            seen["legend"] = [t.get_text() for t in ax.get_legend().get_texts()]
            seen["scales"] = (ax.get_xscale(), ax.get_yscale())
            seen["caption"] = fig._supxlabel.get_text().replace("\n", " ") if fig._supxlabel else ""
            # Where the axis labels land once the layout has placed them.
            fig.canvas.draw()
            renderer = fig.canvas.get_renderer()
            seen["label extents"] = [t.get_window_extent(renderer)
                                     for t in (ax.xaxis.label, ax.yaxis.label)]
            seen["figure box"] = fig.bbox
        with unittest.mock.patch.object(study_figure, "save", keep):
            err = io.StringIO()
            with contextlib.redirect_stderr(err), contextlib.redirect_stdout(io.StringIO()):
                code = plot.main(["study", os.path.join(self.dir, "study.csv"), "--x",
                                  "ZorvinNet.pError", "--y", "collisions", *args,
                                  "-o", os.path.join(self.dir, "x.png")])
        self.assertEqual(code, 0, err.getvalue())
        return seen

    def test_intervals_of_counts_stop_at_zero(self):
        # 0, 0, 3: mean 1, t interval 1 +- 4.3.
        seen = self.draw(new_study_csv([("0.1", r, c, 10, "") for r, c in ((1, 0), (2, 0), (3, 3))]))
        [(_, low, high)] = seen["bars"]
        self.assertEqual(low, 0.0)
        self.assertAlmostEqual(high, 1 + 4.3027, places=3)
        self.assertIn("mean, 95% CI, cut at 0", seen["legend"])

    def test_identical_repetitions_are_one_value_without_an_interval(self):
        seen = self.draw(new_study_csv([("0", r, 2, 10, "") for r in (1, 2, 3)]
                                       + [("0.1", r, c, 10, "") for r, c in ((1, 10), (2, 11), (3, 12))]))
        self.assertEqual(len(seen["bars"]), 1)           # only the point that varies
        self.assertEqual([y for _, y in seen["hollow"]], [2])
        self.assertIn("repetitions equal: no CI", seen["legend"])
        self.assertNotIn("mean, 95% CI, cut at 0", seen["legend"])

    def test_bars_of_different_lines_at_one_x_stand_apart(self):
        # Two lines, 20 and 40 nodes, with intervals at pError 0.
        table = NEW_HEADER + "".join(
            f"{run},{point},{rep},0,{nodes},10s,{rep},10,5,5,{c},{c},{c},,,sim-time-limit\n"
            for run, (point, nodes, rep, c) in enumerate(
                [(1, 20, 1, 10), (1, 20, 2, 12), (2, 40, 1, 20), (2, 40, 2, 23)], start=1))
        seen = self.draw(table, "--by", "ZorvinNet.numNodes")
        xs = sorted({x for x, _, _ in seen["bars"]})
        self.assertEqual(len(xs), 2, seen["bars"])
        # study_figure.DODGE_POINTS apart, at 100 dots per inch.
        self.assertAlmostEqual(xs[1] - xs[0], study_figure.DODGE_POINTS * 100 / 72, places=0)

    def test_per_tournament_and_the_marks_of_the_precision_goal(self):
        table = new_study_csv([("0", 1, 2, 4, "reached"), ("0", 2, 3, 12, "reached"),
                               ("0.1", 1, 5, 10, "not reached"), ("0.1", 2, 9, 10, "not reached"),
                               ("0.2", 1, 0, 10, "all zero"), ("0.2", 2, 0, 10, "all zero")])
        goal = {"definition": {"precision": {"half-width": 0.1, "metric": "collisions: "}}}
        seen = self.draw(table, "--per", "tournament", study_json=goal)
        self.assertEqual(seen["means"], [[(2 / 4 + 3 / 12) / 2, (5 / 10 + 9 / 10) / 2, 0]])
        self.assertEqual([y for _, y in seen["crosses"]], [0.7, 0])
        self.assertIn("precision goal on collisions not reached", seen["legend"])
        self.assertIn("precision goal on collisions (+-0.1 times the mean) reached at 1 of 3 "
                      "points, 1 all zero", seen["caption"])
        # The marks belong to the metric judged: none on another scalar's figure.
        seen = self.draw(table, "--y", "total tournaments", study_json=goal)
        self.assertEqual(seen["crosses"], [])
        self.assertIn("precision goal judged on collisions, not on this scalar", seen["caption"])
        absolute = {"definition": {"precision": {"absolute-half-width": 2, "metric": "collisions"}}}
        seen = self.draw(table, study_json=absolute)
        self.assertIn("precision goal on collisions (+-2) reached", seen["caption"])

    def test_runs_cut_short_are_left_out_unless_asked_and_the_caption_says_so(self):
        rows = [("0", 1, 2, 4, ""), ("0", 2, 4, 4, ""), ("0", 3, 90, 4, "", "cpu-time-limit", 2.5)]
        seen = self.draw(new_study_csv(rows))
        self.assertEqual(seen["means"], [[3]])
        self.assertIn("10 s simulated per run (sim-time-limit 10s); 2 repetitions per point",
                      seen["caption"])
        self.assertIn("1 run cut short left out (run 3: cpu-time-limit)", seen["caption"])
        seen = self.draw(new_study_csv(rows), "--all-runs")
        self.assertEqual(seen["means"], [[32]])
        self.assertIn("2.5 to 10 s simulated per run (sim-time-limit 10s); 3 repetitions",
                      seen["caption"])
        self.assertNotIn("left out", seen["caption"])

    def test_logarithmic_axes(self):
        rows = [("0.01", 1, 0, 4, ""), ("0.01", 2, 0, 4, ""), ("0.1", 1, 5, 4, ""),
                ("0.1", 2, 9, 4, "")]
        seen = self.draw(new_study_csv(rows), "--log-y", "--log-x")
        self.assertEqual(seen["scales"], ("log", "log"))
        self.assertIn("1 point at 0 not drawn on the log scale", seen["caption"])
        self.assertEqual(self.draw(new_study_csv(rows))["scales"], ("linear", "linear"))
        # pError 0 has no place on a log axis.
        with open(os.path.join(self.dir, "study.csv"), "w") as f:
            f.write(new_study_csv([("0", 1, 1, 4, ""), ("0.1", 1, 2, 4, "")]))
        err = io.StringIO()
        with contextlib.redirect_stderr(err):
            code = plot.main(["study", os.path.join(self.dir, "study.csv"), "--x",
                              "ZorvinNet.pError", "--y", "collisions", "--log-x",
                              "-o", os.path.join(self.dir, "x.png")])
        self.assertNotEqual(code, 0)
        self.assertIn("--log-x: ZorvinNet.pError has values that are not positive numbers",
                      err.getvalue())

    def test_long_axis_labels_are_not_clipped(self):
        rows = [(p, r, c, 10, "") for p in ("0", "0.1") for r, c in ((1, 1), (2, 3))]
        long_label = ("collisions counted at every receiver of every tournament, per run of "
                      "ten simulated seconds, averaged over the repetitions")
        for size in ("column", "page", "800x500"):
            with self.subTest(size):
                seen = self.draw(new_study_csv(rows), "--size", size, "--ylabel", long_label,
                                 "--xlabel", long_label)
                box = seen["figure box"]
                for extent in seen["label extents"]:
                    self.assertGreaterEqual(extent.y0, box.y0 - 0.5)
                    self.assertLessEqual(extent.y1, box.y1 + 0.5)
                    self.assertGreaterEqual(extent.x0, box.x0 - 0.5)
                    self.assertLessEqual(extent.x1, box.x1 + 0.5)

    def test_caption_states_nodes_time_repetitions_and_seeding(self):
        rows = [(p, r, c, 10, "") for p in ("0", "0.05", "0.2") for r, c in ((1, 1), (2, 2), (3, 4))]
        # The placement area as the records give it.
        table = new_study_csv(rows, nodes=30).replace(
            "sim-time-limit,", "ZorvinNet.pos.min_px,ZorvinNet.pos.max_px,ZorvinNet.pos.min_py,"
            "ZorvinNet.pos.max_py,sim-time-limit,").replace(",30,10s,", ",30,0,400,100,300,10s,")
        seen = self.draw(table)
        self.assertEqual(seen["caption"], "carrier-burst loss probability 0 to 0.2 (3 values); "
                                          "30 nodes; area 400 x 200; 10 s simulated per run "
                                          "(sim-time-limit 10s); 3 repetitions per "
                                          "point; common random numbers (repetition r: same "
                                          "seed at every point)")
        seen = self.draw(new_study_csv(rows), study_json={"seeding": {"seeds": "independent"}})
        self.assertIn("; independent seeds", seen["caption"])
        # A table of the earlier zorvin-sweep: no seeds, no time limit.
        os.remove(os.path.join(self.dir, "study.json"))
        seen = self.draw(HEADER.replace("ZorvinNet.numNodes,", "") + "1,1,0,10,3,2,1,1,1\n"
                         "2,2,0,10,6,4,2,2,2\n")
        self.assertEqual(seen["caption"], "carrier-burst loss probability 0; 10 s simulated "
                                          "per run; 2 repetitions per point; seeding not recorded")


if __name__ == "__main__":
    unittest.main()
