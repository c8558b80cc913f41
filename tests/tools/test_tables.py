"""Tidy tables of results: the filters, the frames, and zorvin-results
listing and exporting them, on a small study of the real program.

The study: ZorvinNet.numNodes 3 and 35 times ZorvinNet.pError 0 and 0.05,
two repetitions each (runs 1-8, points 1-4; runs 7 and 8 have 35 nodes
and pError 0.05), a fifth of a second per run.
"""

import csv
import json
import os
import subprocess
import sys
import tempfile
import unittest

import support
import zorvin_results as zr

RESULTS = os.path.join(support.TOOLS, "zorvin-results")


def results_command(*args, cwd=None):
    return subprocess.run([sys.executable, RESULTS, *args], capture_output=True, text=True,
                          cwd=cwd, timeout=120)


class StudyTables(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        program, why = support.zorvinsim()
        if program is None:
            raise AssertionError(why)
        cls.tmp = tempfile.TemporaryDirectory()
        cls.study = os.path.join(cls.tmp.name, "study")
        p = subprocess.run([sys.executable, support.SWEEP, os.path.join(support.SOURCE, "examples", "study.ini"),
                            "--vary", "ZorvinNet.numNodes=3,35", "--vary", "ZorvinNet.pError=0,0.05",
                            "--vary", "sim-time-limit=0.2s", "--repeat", "2", "--out", cls.study,
                            "--local", "2", "--zorvinsim", program],
                           capture_output=True, text=True, timeout=300)
        if p.returncode != 0:
            raise AssertionError(p.stderr)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def path(self, name):
        return os.path.join(self.study, name)

    def test_filters(self):
        tables = {"scalars": lambda f: zr.scalars_table([self.study], f),
                  "vectors": lambda f: zr.vectors_table([self.study], f, points=False),
                  "runs": lambda f: zr.runs_table([self.study], f)}
        # One name per quantity: the scalar file's without its colon and blank.
        six = {zr.scalar_column(n) for n in support.SCALARS}
        cases = [
            ("scalars", [], set(range(1, 9)), six),
            ("scalars", ["run=1,3-4"], {1, 3, 4}, six),
            ("scalars", ["run=?"], set(range(1, 9)), six),
            ("scalars", ["name=prioritization*"], set(range(1, 9)), {"prioritization errors"}),
            ("scalars", ["name=collisions"], set(range(1, 9)), {"collisions"}),
            ("scalars", ["name=*: "], set(), set()),
            # Inputs compare as their text: 0.05 is not 0.050.
            ("scalars", ["ZorvinNet.pError=0.05"], {3, 4, 7, 8}, six),
            ("scalars", ["ZorvinNet.pError=0.050"], set(), set()),
            ("scalars", ["ZorvinNet.pError=0.05", "ZorvinNet.numNodes=3?"], {7, 8}, six),
            # One field's patterns are alternatives; != drops.
            ("scalars", ["ZorvinNet.numNodes=3", "ZorvinNet.numNodes=35"], set(range(1, 9)), six),
            ("scalars", ["ZorvinNet.pError!=0", "name!=duration*"], {3, 4, 7, 8}, six - {"duration (s)"}),
            ("scalars", ["module=*.observer", "seed-0-mt=2", "repetition=2"], {2, 4, 6, 8}, six),
            ("vectors", ["run=1-2", "name=coll*"], {1, 2}, {"collisions"}),
            ("vectors", ["module=other.*"], set(), set()),
            ("runs", ["point=4"], {7, 8}, None),
        ]
        for kind, filters, want_runs, want_names in cases:
            with self.subTest(kind=kind, filters=filters):
                t = tables[kind](filters)
                self.assertEqual(set(t.data["run"]) if len(t) else set(), want_runs)
                if want_names is not None:
                    self.assertEqual(set(t.data["name"]) if len(t) else set(), want_names)
        for filters, message in ((["ZorvinNet.perror=0"], "no field ZorvinNet.perror in these results"),
                                 (["run"], "expected FIELD=PATTERN"), (["=3"], "expected FIELD=PATTERN")):
            with self.subTest(filters=filters), self.assertRaisesRegex(zr.TableError, message):
                tables["scalars"](filters)
        with self.assertRaisesRegex(zr.TableError, "no module or name"):
            tables["runs"](["name=x"])

    def test_an_export_of_a_study_reads_in_pandas_as_its_frames(self):
        import pandas as pd
        out = os.path.join(self.tmp.name, "scalars.csv")
        p = results_command("export", "scalars", self.study, "-o", out)
        self.assertEqual((p.returncode, p.stdout, p.stderr), (0, "", ""))
        exported = pd.read_csv(out)
        # The study table and the scalar files, two ways to the same frame.
        pd.testing.assert_frame_equal(exported, zr.study_frame(self.study))
        pd.testing.assert_frame_equal(exported, zr.scalars_frame(self.study))
        self.assertEqual(len(exported), 8 * 6)
        self.assertEqual(list(exported.columns[:6]), ["run", "point", "repetition", "module", "name", "value"])
        kinds = exported.dtypes.map(lambda d: d.kind).to_dict()
        self.assertEqual([kinds[c] for c in ("run", "value", "ZorvinNet.numNodes", "ZorvinNet.pError",
                                             "sim-time-limit", "seed-0-mt")], ["i", "f", "i", "f", "O", "i"])
        with open(self.path("study.csv"), encoding="utf-8") as f:
            table = list(csv.DictReader(f))
        pivot = exported.pivot(index="run", columns="name", values="value")
        self.assertEqual(list(pivot["collisions"]), [float(row["collisions"]) for row in table])

        # The points of every vector of every run, with the run's inputs.
        p = results_command("export", "vectors", self.study, "--filter", "run=7", "--format", "json")
        self.assertEqual(p.returncode, 0, p.stderr)
        rows = json.loads(p.stdout)
        vectors = zr.read_vectors(self.path("run-7.vec"))
        self.assertEqual(len(rows), sum(len(v.times) for v in vectors))
        self.assertEqual({(r["run"], r["ZorvinNet.numNodes"], r["ZorvinNet.pError"]) for r in rows}, {(7, 35, 0.05)})
        frame = zr.vectors_frame(self.study, filters=["run=7"])
        self.assertEqual(list(frame["time"]), [r["time"] for r in rows])
        self.assertEqual(list(frame.columns[:7]), ["run", "point", "repetition", "module", "name", "time", "value"])

        runs = zr.run_records_frame(self.study)
        self.assertEqual(list(runs["status"]), ["completed"] * 8)
        self.assertEqual(list(runs["seed-0-mt"]), [1, 2] * 4)

    def test_result_files_take_their_runs_columns_from_their_records(self):
        sca, vec, record = (self.path(f"run-7.{s}") for s in ("sca", "vec", "json"))
        scalars = zr.scalars_frame(sca, record)
        self.assertEqual(set(scalars["run"]), {7})
        self.assertEqual(set(scalars["ZorvinNet.numNodes"]), {35})
        vectors = zr.vectors_frame(vec, record)
        self.assertEqual(set(vectors["run"]), {7})
        # Without a record a vector file's run is unknown, a block's is its own.
        self.assertNotIn("run", zr.vectors_frame(vec).columns)
        self.assertEqual(list(zr.scalars_frame(sca).columns), ["run", "module", "name", "value"])

    def test_listing(self):
        p = results_command("list", "scalars", "study", "--filter", "run=7,8", "--filter", "name=coll*",
                            cwd=self.tmp.name)
        self.assertEqual(p.returncode, 0, p.stderr)
        same, header, *rows = p.stdout.splitlines()
        self.assertTrue(same.startswith('same in every row: point=4, module=ZorvinNet.observer, '
                                        'name=collisions, '), same)
        self.assertIn(", ZorvinNet.numNodes=35, ZorvinNet.pError=0.05, sim-time-limit=0.2s, ", same)
        self.assertTrue(same.endswith(", identical-repetitions=-, precision=-, ended=sim-time-limit"),
                        same)
        self.assertEqual(header.split()[:2], ["run", "repetition"])
        self.assertEqual([row.split()[:2] for row in rows], [["7", "1"], ["8", "2"]])
        p = results_command("list", "vectors", "study", "--filter", "run=1,2", cwd=self.tmp.name)
        self.assertEqual(p.returncode, 0, p.stderr)
        self.assertTrue(p.stdout.startswith("same in every row: point=1, module=ZorvinNet.observer, "), p.stdout)
        self.assertEqual(len(p.stdout.splitlines()), 1 + 1 + 2 * 3)
        with open(os.path.join(self.tmp.name, "notes.txt"), "w", encoding="utf-8") as f:
            f.write("notes\n")
        for args, message in ((["list", "runs", "notes.txt"], "notes.txt: not a study folder"),
                              (["list", "runs", "missing.sca"], "missing.sca: no such file or folder")):
            p = results_command(*args, cwd=self.tmp.name)
            self.assertEqual(p.returncode, 1)
            self.assertIn(message, p.stderr)

    def test_an_empty_frame_keeps_its_columns(self):
        full = {"scalars": zr.scalars_frame(self.study), "vectors": zr.vectors_frame(self.study),
                "runs": zr.run_records_frame(self.study), "study": zr.study_frame(self.study)}
        empty = {"scalars": zr.scalars_frame(self.study, filters=["run=99"]),
                 "vectors": zr.vectors_frame(self.study, filters=["name=nothing"]),
                 "runs": zr.run_records_frame(self.study, filters=["point=99"])}
        # A study whose table holds no run yet: its header only.
        header_only = os.path.join(self.tmp.name, "header-only")
        os.makedirs(header_only, exist_ok=True)
        with open(self.path("study.csv"), encoding="utf-8") as f, \
                open(os.path.join(header_only, "study.csv"), "w", encoding="utf-8") as out:
            out.write(f.readline())
        empty["study"] = zr.study_frame(header_only)
        for kind, frame in empty.items():
            with self.subTest(kind):
                self.assertEqual(frame.shape[0], 0)
                self.assertEqual(sorted(frame.columns), sorted(full[kind].columns))
        sca = self.path("run-1.sca")
        self.assertEqual(list(zr.scalars_frame(sca, filters=["run=2"]).columns),
                         ["run", "module", "name", "value"])

    def test_paths_given_alone_or_as_a_list_are_paths(self):
        sca, record = self.path("run-7.sca"), self.path("run-7.json")
        one = zr.scalars_table([sca, record])
        for what, table in (("a list given to a frame", zr.scalars_frame([sca, record])),
                            ("a tuple given to a frame", zr.scalars_frame((sca, record)))):
            with self.subTest(what):
                self.assertEqual(list(table["value"]), one.data["value"])
        for what, table in (("a text", zr.scalars_table(self.study)),
                            ("a path object", zr.scalars_table(__import__("pathlib").Path(self.study))),
                            ("bytes", zr.scalars_table(os.fsencode(self.study)))):
            with self.subTest(what):
                self.assertEqual(len(table), 8 * 6)
        self.assertEqual(set(zr.scalars_table(self.study, "run=2").data["run"]), {2})
        with self.assertRaisesRegex(zr.TableError, "expected the path"):
            zr.scalars_table([[sca], record])
        self.assertEqual(zr.study_columns(self.path("study.csv"))["scalars"],
                         list(zr.STUDY_SCALAR_COLUMNS))


class FramesWithoutPandas(unittest.TestCase):
    def test_the_frames_say_that_pandas_is_missing_and_how_to_get_it(self):
        code = ("import sys\n"
                "sys.modules['pandas'] = None\n"
                "sys.path.insert(0, sys.argv[1])\n"
                "import zorvin_results as zr\n"
                "try:\n"
                "    zr.scalars_frame(sys.argv[2])\n"
                "except ModuleNotFoundError as e:\n"
                "    print(e.name, e)\n")
        with tempfile.TemporaryDirectory() as d:
            sca = os.path.join(d, "x.sca")
            with open(sca, "w", encoding="utf-8") as f:
                f.write(support.scalar_block(1, [1, 2, 3, 4, 5, 6]))
            p = subprocess.run([sys.executable, "-I", "-c", code, support.TOOLS, sca], capture_output=True,
                               text=True, timeout=60)
        self.assertEqual(p.returncode, 0, p.stderr)
        self.assertEqual(p.stdout, "pandas the frame functions need pandas, which is not installed: install "
                                   "Debian's python3-pandas, or run `pip install pandas` in a virtual environment\n")


if __name__ == "__main__":
    unittest.main()
