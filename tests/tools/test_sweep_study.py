"""The study definition of zorvin-sweep: value lists, run numbering, the
generated configuration and its seeds, the bases a study refuses as
zorvinsim reads them, completeness of a run's results, the table, and the
precision loop's decisions."""

import hashlib
import json
import math
import os
import re
import subprocess
import tempfile
import unittest

import support
import zorvin_results as zr
from zorvin import table
from zorvin.base import Base
from zorvin.dry_run import dry_check
from zorvin.precision import Precision
from zorvin.slurm import array_spec
from zorvin.study import Study, StudyError, parse_vary

ZORVINSIM, NO_ZORVINSIM = support.zorvinsim()


def read_as(files, rng_class="MersenneTwister"):
    """A vet for Study.prepare standing for the dry run: the base as
    zorvinsim would read it, with these files and this generator class."""
    def digest(path):
        with open(path, "rb") as f:
            return hashlib.sha256(f.read()).hexdigest()
    # The base named by its path, its includes relative to it.
    names = [files[0], *(os.path.relpath(p, os.path.dirname(files[0])) for p in files[1:])]
    record = zr.RunRecord({
        "configuration": {"files": [{"name": n, "path": p, "sha256": digest(p)}
                                    for n, p in zip(names, files)],
                          "sections": [], "entries": []},
        "rng": {"class": rng_class, "class-entry": None, "num-rngs": 1, "num-rngs-entry": None,
                "streams": [], "mappings": []},
        "parameters": []})
    return lambda study: Base(record, [])


def run_record(run, seed, status="completed", inputs=None, ended=None):
    """A run record as zorvinsim writes it, with the parts the study reads
    (a record of an earlier program without "ended")."""
    params = [{"name": k, "type": "long", "count": 1, "value": v, "input": True}
              for k, v in (inputs or {}).items()]
    return json.dumps({
        "format": 1, "run": run, "exit": {"status": status, **({"ended": ended} if ended else {})},
        "configuration": {"files": [{"name": "study.ini", "path": "/s/study.ini", "sha256": "0"}],
                          "sections": [], "entries": [
            {"section": f"Run {run}", "key": "seed-0-mt", "value": str(seed), "file": "study.ini",
             "line": 1, "read": True},
            {"section": "General", "key": "sim-time-limit", "value": "1s", "file": "study.ini",
             "line": 2, "read": False},
            {"section": "General", "key": "sim-time-limit", "value": "2s", "file": "base.ini",
             "line": 2, "read": True}]},
        "rng": {"class": "MersenneTwister", "class-entry": None, "num-rngs": 1,
                "num-rngs-entry": None, "mappings": [],
                "streams": [{"stream": 0, "seed": seed, "key": "seed-0-mt", "entry": None}]},
        "parameters": params, "results": {"files": {}, "scalar-block": True}}) + "\n"


def write(path, text):
    with open(path, "w") as f:
        f.write(text)


class VaryTest(unittest.TestCase):
    def test_value_lists(self):
        cases = [
            ("ZorvinNet.numNodes=5,10,20", ("ZorvinNet.numNodes", ["5", "10", "20"])),
            (" **.pError = 0 , 0.1 ", ("**.pError", ["0", "0.1"])),
            ("ZorvinNet.pError=uniform(0, 0.1),0.2", ("ZorvinNet.pError", ["uniform(0, 0.1)", "0.2"])),
            ('x="a,b","c"', ("x", ['"a,b"', '"c"'])),
            ('x="a;b"', ("x", ['"a;b"'])),
            ("sim-time-limit=1s", ("sim-time-limit", ["1s"])),
        ]
        for spec, expected in cases:
            with self.subTest(spec):
                self.assertEqual(parse_vary(spec), expected)
        # --KEY=VALUE on the tool's command line: one value, commas and all.
        for spec, expected in (("x=1,2", ("x", ["1,2"])), ("p = uniform(0,1)", ("p", ["uniform(0,1)"]))):
            with self.subTest(spec):
                self.assertEqual(parse_vary(spec, single=True), expected)
        with self.assertRaisesRegex(StudyError, "^--seed-0-mt=3: the study sets the seeds"):
            parse_vary("seed-0-mt=3", single=True)

    def test_refused(self):
        cases = [
            "ZorvinNet.numNodes",            # no values
            "=5",                            # no key
            "x=1,,2",                        # empty value
            "x=1;2",                         # would be cut at the comment
            "x=a#b",
            'x="a"b',                        # not one quoted string
            "[Run 1]=2",
            "include other.ini=1",
            "output-scalar-file=a.sca",      # the tool's own keys
            "output-run-record-file=a.json",
            "seed-0-mt=1,2",                 # the study's seeds and streams
            "seed-3-lcg32=5",
            "num-rngs=2",
            "**.pos.rng-0=1",
            "x=1\n[General]",
        ]
        for spec in cases:
            with self.subTest(spec):
                with self.assertRaises(StudyError):
                    parse_vary(spec)
        # Values that are one value once read: the point would run twice.
        duplicates = [
            ("ZorvinNet.pError=0,0.05,5e-2", "0.05 and 5e-2 are one value (0.05)"),
            ("ZorvinNet.numNodes=10,1e1", "10 and 1e1 are one value (10)"),
            ("ZorvinNet.pError=0,-0", "0 and -0 are one value (0)"),
            ("x=uniform(0, 1),uniform(0, 1)", "uniform(0, 1) is given twice"),
            ("ZorvinNet.pError=false,0", "false and 0 are one value (0)"),
            ("ZorvinNet.pError=1,true", "1 and true are one value (1)"),
            ("sim-time-limit=0.1s,100ms", "0.1s and 100ms are one value (0.1)"),
            ("sim-time-limit=90s,1m 30s", "90s and 1m 30s are one value (90)"),
        ]
        for spec, message in duplicates:
            with self.subTest(spec):
                with self.assertRaisesRegex(StudyError, re.escape(message)):
                    parse_vary(spec)
        # Values that read alike only in part stay apart.
        for spec in ("sim-time-limit=1s,1ms", "sim-time-limit=1m,1", "x=yes,2", "x=1s,1 parsec"):
            with self.subTest(spec):
                self.assertEqual(len(parse_vary(spec)[1]), 2)


class StudyLayoutTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.base = os.path.join(self.tmp.name, "base.ini")
        self.include = os.path.join(self.tmp.name, "parts", "common.ini")
        os.makedirs(os.path.dirname(self.include))
        write(self.base, "[General]\nnetwork = ZorvinNet\ninclude parts/common.ini\n")
        write(self.include, "[Parameters]\n**.numNodes = 3\n")
        self.out = os.path.join(self.tmp.name, "study")

    def tearDown(self):
        self.tmp.cleanup()

    def study(self, varies, repeat, base=None, out=None, seeds="common"):
        s = Study(base or self.base, varies, repeat, out or self.out, seeds)
        s.rng_class = "MersenneTwister"
        return s

    def prepare(self, study, resume):
        study.prepare(resume, read_as([self.base, self.include]))

    def test_grid_times_repetitions_numbering(self):
        s = self.study([("a", ["1", "2"]), ("b", ["x", "y"])], 2)
        self.assertEqual(s.runs, [
            (1, 1, ("1", "x")), (2, 2, ("1", "x")), (3, 1, ("1", "y")), (4, 2, ("1", "y")),
            (5, 1, ("2", "x")), (6, 2, ("2", "x")), (7, 1, ("2", "y")), (8, 2, ("2", "y"))])
        self.assertEqual(self.study([], 3).runs, [(1, 1, ()), (2, 2, ()), (3, 3, ())])
        with self.assertRaises(StudyError):
            self.study([("a", ["1"]), ("a", ["2"])], 1)

    def test_generated_configuration(self):
        s = self.study([("ZorvinNet.numNodes", ["5", "10"]), ("**.pError", ["0", "0.1"])], 2)
        sections, includes = support.ini_sections(s.ini_text())
        # The include comes last, so every generated entry precedes the
        # base's entries in any section they share.
        self.assertEqual(len(includes), 1)
        position, line = includes[0]
        self.assertEqual(line, f"include {self.base}")
        last_entry = max(n for entries in sections.values() for *_, n in entries)
        self.assertGreater(position, last_entry)
        runs = [name for name in sections if name.startswith("Run ")]
        self.assertEqual(runs, [f"Run {r}" for r in range(1, 9)])
        for run, rep, values in s.runs:
            with self.subTest(run=run):
                entries = [(k, v) for k, v, _ in sections[f"Run {run}"]]
                self.assertEqual(entries, [
                    ("ZorvinNet.numNodes", values[0]), ("**.pError", values[1]),
                    ("seed-0-mt", str(rep)),
                    ("output-scalar-file", f"run-{run}.sca"),
                    ("output-vector-file", f"run-{run}.vec"),
                    ("snapshot-file", f"run-{run}.sna"),
                    ("output-run-record-file", f"run-{run}.json")])
        # No shared console file and no host names in the result-file names.
        self.assertIn(("output-file", "", ), [(k, v) for k, v, _ in sections["Console"]])
        self.assertIn(("fname-append-host", "false"),
                      [(k, v) for k, v, _ in sections["General"]])

    def test_base_path_with_blank(self):
        d = os.path.join(self.tmp.name, "my configs")
        os.mkdir(d)
        base = os.path.join(d, "base.ini")
        with open(base, "w") as f:
            f.write("[General]\n")
        # Reachable from the study folder by a relative name without blank.
        inside = self.study([], 1, base=base, out=os.path.join(d, "study"))
        self.assertIn("\ninclude ../base.ini\n", inside.ini_text())
        with self.assertRaises(StudyError):
            self.study([], 1, base=base).ini_text()

    def test_prepare_refuses_to_mix_studies(self):
        self.prepare(self.study([("a", ["1", "2"])], 2), resume=False)
        with open(os.path.join(self.out, "runs.csv")) as f:
            self.assertEqual(f.read(), "run,point,repetition,a\n1,1,1,1\n2,1,2,1\n3,2,1,2\n"
                                       "4,2,2,2\n")
        with self.assertRaisesRegex(StudyError, "--resume"):
            self.prepare(self.study([("a", ["1", "2"])], 2), resume=False)
        with self.assertRaisesRegex(StudyError, "different study.*--vary"):
            self.prepare(self.study([("a", ["1", "3"])], 2), resume=True)
        with self.assertRaisesRegex(StudyError, "different study.*--seeds"):
            self.prepare(self.study([("a", ["1", "2"])], 2, seeds="independent"), resume=True)
        # Resumed, the study takes the base's reading from study.json.
        resumed = Study(self.base, [("a", ["1", "2"])], 2, self.out)
        resumed.prepare(True, lambda study: self.fail("a resumed study was vetted again"))
        self.assertEqual((resumed.base_files, resumed.rng_class),
                         ([self.base, self.include], "MersenneTwister"))
        # Results of an edited base, or of an edited include, would mix with
        # the earlier ones.
        for path in (self.base, self.include):
            with self.subTest(path):
                with open(path, "a") as f:
                    f.write("sim-time-limit = 1s\n")
                with self.assertRaisesRegex(StudyError, "different study.*text of the base's files"):
                    self.prepare(self.study([("a", ["1", "2"])], 2), resume=True)

    def test_the_folder_keeps_a_copy_of_the_base(self):
        s = self.study([("a", ["1", "2"])], 1)
        self.prepare(s, resume=False)
        with open(s.path("study.json")) as f:
            copies = json.load(f)["base-copy"]
        self.assertEqual([c["path"] for c in copies], [self.base, self.include])
        for c in copies:
            with open(c["path"]) as original, open(s.path(c["copy"])) as copy:
                self.assertEqual(copy.read(), original.read())
        self.assertEqual(copies[1]["copy"], os.path.join("base", "parts", "common.ini"))

    def test_runs_read_the_copy_and_a_run_that_read_other_texts_is_not_the_studys(self):
        s = self.study([("a", ["1"])], 1)
        self.prepare(s, resume=False)
        _, includes = support.ini_sections(s.ini_text())
        self.assertEqual([line for _, line in includes],
                         [f"include {s.path(os.path.join('base', 'base.ini'))}"])
        copy = {c["path"]: c for c in s.base_copy}
        # The originals change while the study runs: study.json keeps the
        # digests of what the runs read.
        write(self.include, "[Parameters]\n**.numNodes = 30\n")
        s.write_state()
        with open(s.path("study.json")) as f:
            state = json.load(f)
        self.assertEqual(state["definition"]["base-files"][self.include],
                         copy[self.include]["sha256"])

        def record(files):
            return zr.RunRecord({"configuration": {"files": [
                {"name": n, "path": p, "sha256": h} for n, p, h in files]}})
        ini, base_copy, inc_copy = (s.path(n) for n in ("study.ini", "base/base.ini",
                                                        "base/parts/common.ini"))
        good = [("study.ini", ini, "any"), ("base/base.ini", base_copy, copy[self.base]["sha256"]),
                ("parts/common.ini", inc_copy, copy[self.include]["sha256"])]
        cases = [
            ("the copy as copied", good, []),
            ("an include of other bytes", good[:2] + [("parts/common.ini", inc_copy, "0" * 64)],
             [f"{inc_copy} had SHA-256 {'0' * 64}, not the copy's {copy[self.include]['sha256']}"]),
            ("the original read", good[:2] + [("/x", self.include, copy[self.include]["sha256"])],
             [f"{self.include} is not in the study's copy of the base"]),
        ]
        for what, files, found in cases:
            with self.subTest(what):
                self.assertEqual(s.foreign_inputs(record(files)), found)
        # A study an earlier version started: its runs read the originals,
        # and go on doing so when it is resumed.
        with open(s.path("study.json")) as f:
            self.assertTrue(json.load(f)["runs-read-copy"])
        s.runs_read_copy = False
        self.assertEqual(s.foreign_inputs(record(cases[2][1])), [])
        self.assertIn(f"include {self.base}\n", s.ini_text())

    def test_a_base_that_changes_during_set_up_is_refused(self):
        vet = read_as([self.base, self.include])

        def vet_then_edit(study):
            base = vet(study)
            write(self.include, "[Parameters]\n**.numNodes = 4\n")
            return base
        with self.assertRaisesRegex(StudyError, "common.ini changed while the study was set up"):
            self.study([("a", ["1"])], 1).prepare(False, vet_then_edit)

    def test_a_folder_of_an_earlier_version_is_refused_with_what_to_do(self):
        os.makedirs(self.out)
        # What the previous zorvin-sweep recorded.
        write(os.path.join(self.out, "study.json"), json.dumps(
            {"base": self.base, "base-sha256": "0" * 64, "vary": [], "repeat": 1}))
        with self.assertRaisesRegex(StudyError, "earlier zorvin-sweep.*zorvin-plot still draws "
                                                "its study.csv.*another --out"):
            self.prepare(self.study([], 1), resume=True)

    def test_refused_check_leaves_no_study(self):
        def refuse(study):
            # The dry run's scratch folder goes into the study folder.
            self.assertTrue(os.path.isdir(study.out))
            raise StudyError("refused")
        for what, own_files in (("new folder", None), ("folder of the user's", ["notes.txt"])):
            with self.subTest(what):
                if own_files:
                    os.makedirs(self.out)
                    open(os.path.join(self.out, own_files[0]), "w").close()
                with self.assertRaisesRegex(StudyError, "refused"):
                    self.study([("a", ["1", "2"])], 1).prepare(False, refuse)
                if own_files:
                    self.assertEqual(os.listdir(self.out), own_files)
                else:
                    self.assertFalse(os.path.exists(self.out))

    def test_complete_results(self):
        s = self.study([], 3)
        os.makedirs(self.out)
        good = support.scalar_block(2, [1, 2, 3, 4, 5, 6])
        record = run_record(2, 2)
        cases = [
            ("exit 0, its block and record", "0\n", good, record, True),
            ("no exit file", None, good, record, False),
            ("interrupted: scalars but exit 2", "2\n", good, record, False),
            ("block of another run", "0\n", support.scalar_block(3, [1] * 6), record, False),
            ("a scalar missing", "0\n", "".join(good.splitlines(True)[:-1]), record, False),
            ("two blocks", "0\n", good + good, record, False),
            ("no scalar file", "0\n", None, record, False),
            ("cut short", "0\n", good[:-25], record, False),
            ("a cut-off run line after it", "0\n", good + 'run 3 "Zorv', record, False),
            ("no record", "0\n", good, None, False),
            ("the record of another run", "0\n", good, run_record(3, 3), False),
            ("two records", "0\n", good, record + record, False),
            ("a record cut short", "0\n", good, record[:-20], False),
            ("a record of an error", "0\n", good, run_record(2, 2, "error"), False),
        ]
        for what, exit_text, sca, rec, complete in cases:
            with self.subTest(what):
                s.clear(2)
                for suffix, text in (("exit", exit_text), ("sca", sca), ("json", rec)):
                    if text is not None:
                        write(s.run_file(2, suffix), text)
                self.assertEqual(s.complete_run(2) is not None, complete)

    def test_table_of_complete_runs_inputs_seeds_and_marks(self):
        s = self.study([("a", ["1", "2"])], 3)
        self.prepare(s, resume=False)
        # Run 3 left nothing; run 6 was cut short by cpu-time-limit; run 1's
        # record is of a program that did not say how runs end.
        outcomes = {1: (None, [10.5, 1, 2, 3, 4, 5]), 2: ("sim-time-limit", [10.5, 1, 2, 3, 4, 6]),
                    4: ("sim-time-limit", [9, 1, 1, 0, 0, 0]), 5: ("sim-time-limit", [9, 1, 1, 0, 0, 0]),
                    6: ("cpu-time-limit", [2.5, 1, 1, 0, 0, 1])}
        for run, (ended, values) in outcomes.items():
            write(s.run_file(run, "exit"), "0\n")
            write(s.run_file(run, "sca"), support.scalar_block(run, values))
            write(s.run_file(run, "json"), run_record(run, 40 + run, inputs={"Net.n": 7},
                                                      ended=ended))
        os.remove(s.run_file(2, "exit"))
        write(s.run_file(2, "log"), "Preparing for Run #2...\n\n<!> Error in module (Network) "
                                    "ZorvinNet: Wrong value `abc' for parameter `Net.n'.\n\n")
        complete = s.complete_runs()
        self.assertEqual(set(complete), {1, 4, 5, 6})
        self.assertEqual(set(table.intended(complete)), {1, 4, 5})
        s.write_scalars(complete)
        with open(s.path("study.sca")) as f:
            self.assertEqual(f.read(), "".join(support.scalar_block(r, outcomes[r][1])
                                               for r in (1, 4, 5, 6)))
        # Point 2's repetitions that ran their time are identical (run 6,
        # cut short, differs but does not count); point 1 has one complete.
        self.assertEqual(table.write_table(s, complete), {1})
        with open(s.path("study.csv")) as f:
            self.assertEqual(f.read().splitlines(), [
                "run,point,repetition,a,Net.n,sim-time-limit,seed-0-mt,duration (s),"
                "total transmitted messages,total tournaments,error tournaments,"
                "prioritization errors,collisions,identical-repetitions,precision,ended",
                "1,1,1,1,7,2s,41,10.5,1,2,3,4,5,,,",
                "4,2,1,2,7,2s,44,9,1,1,0,0,0,yes,,sim-time-limit",
                "5,2,2,2,7,2s,45,9,1,1,0,0,0,yes,,sim-time-limit",
                "6,2,3,2,7,2s,46,2.5,1,1,0,0,1,yes,,cpu-time-limit"])
        reason = s.failure_reason(2, None)
        self.assertIn("run 2 ended without an exit status", reason)
        self.assertIn("Wrong value `abc'", reason)
        self.assertIn(s.run_file(2, "log"), reason)
        # A varied parameter's column holds the value its run's record
        # shows, not the grid's text.
        labelled = self.study([("Net.n", ["7e0"])], 1, out=self.out + "-labels")
        self.prepare(labelled, resume=False)
        write(labelled.run_file(1, "exit"), "0\n")
        write(labelled.run_file(1, "sca"), support.scalar_block(1, outcomes[1][1]))
        write(labelled.run_file(1, "json"), run_record(1, 41, inputs={"Net.n": 7}))
        table.write_table(labelled, labelled.complete_runs())
        self.assertEqual(zr.read_study(labelled.path("study.csv"))[0]["Net.n"], "7")


class SeedTest(unittest.TestCase):
    """The seeds a study writes into its runs' sections."""

    def seeds(self, rng_class, seeds, repeat=2, points=2, precision=None):
        with tempfile.TemporaryDirectory() as d:
            s = Study(os.path.join(d, "base.ini"), [("a", [str(p) for p in range(points)])], repeat,
                      os.path.join(d, "study"), seeds, precision)
            s.rng_class = rng_class
            sections, _ = support.ini_sections(s.ini_text())
            return {int(name[4:]): [(k, v) for k, v, _ in entries if k.startswith("seed-")]
                    for name, entries in sections.items() if name.startswith("Run ")}

    def test_common_independent_and_the_generators_key(self):
        mt, lcg = "MersenneTwister", "LCG32"
        self.assertEqual(self.seeds(mt, "common"), {
            1: [("seed-0-mt", "1")], 2: [("seed-0-mt", "2")],
            3: [("seed-0-mt", "1")], 4: [("seed-0-mt", "2")]})
        self.assertEqual(self.seeds(mt, "independent"), {
            1: [("seed-0-mt", "1")], 2: [("seed-0-mt", "2")],
            3: [("seed-0-mt", "3")], 4: [("seed-0-mt", "4")]})
        # LCG32 seeds are entries of the program's own table, which gives
        # runs 1 and 2 these seeds when it seeds them itself.
        self.assertEqual(self.seeds(lcg, "common"), {
            1: [("seed-0-lcg32", "1043219357")], 2: [("seed-0-lcg32", "142372994")],
            3: [("seed-0-lcg32", "1043219357")], 4: [("seed-0-lcg32", "142372994")]})
        # With a precision goal each point owns max-repeat run numbers.
        seeded = self.seeds(mt, "independent", precision=Precision(0.1, "collisions", 2, 5))
        self.assertEqual(seeded, {1: [("seed-0-mt", "1")], 2: [("seed-0-mt", "2")],
                                  6: [("seed-0-mt", "6")], 7: [("seed-0-mt", "7")]})

    def test_lcg32_refuses_more_seeds_than_its_table_spreads(self):
        with tempfile.TemporaryDirectory() as d:
            base = os.path.join(d, "base.ini")
            write(base, "[General]\nrng-class = LCG32\n")
            out = os.path.join(d, "s")
            with self.assertRaisesRegex(StudyError, "LCG32 has 255 well-spread seeds"):
                Study(base, [("a", ["1"] * 1)], 256, out).prepare(False, read_as([base], "LCG32"))
            self.assertFalse(os.path.exists(out))


class NoStop:
    """Stop requests that never come, for a dry run inside a test."""
    count = 0

    @staticmethod
    def wait(proc):
        return proc.wait()


@unittest.skipUnless(ZORVINSIM, NO_ZORVINSIM)
class BaseTest(unittest.TestCase):
    """Bases that set what a study sets itself are refused before anything
    is written, each offending line named with its file, line and key, with
    how to write the base instead.  zorvinsim reads each base in the dry
    run; what its record shows decides."""

    # What is added to it starts on line 12, in [General].
    GOOD = ("[Parameters]\nZorvinNet.numNodes = 3\nZorvinNet.pError = 0\nZorvinNet.pos.min_px = 0\n"
            "ZorvinNet.pos.min_py = 0\nZorvinNet.pos.max_px = 200\nZorvinNet.pos.max_py = 200\n"
            "[General]\nnetwork = ZorvinNet\nsim-time-limit = 2s\nrng-class = MersenneTwister\n")

    def refusal(self, base_text, included="", settings=(), vary=("ZorvinNet.numNodes", ["2", "3"]), *more):
        """The study's refusal, or None when it was set up; with the base's
        reading.  `settings` are given to the program on its command line,
        by a wrapper script."""
        with tempfile.TemporaryDirectory() as d:
            write(os.path.join(d, "base.ini"), base_text)
            write(os.path.join(d, "inc.ini"), included)
            program = ZORVINSIM
            if settings:
                program = os.path.join(d, "wrapper")
                write(program, f'#!/bin/sh\nexec "{ZORVINSIM}" {" ".join(settings)} "$@"\n')
                os.chmod(program, 0o755)
            out = os.path.join(d, "study")
            study = Study(os.path.join(d, "base.ini"), [vary, *more], 2, out)
            try:
                study.prepare(False, lambda s: dry_check(s, program, NoStop()))
            except StudyError as e:
                self.assertFalse(os.path.exists(out), "a refused study left a folder")
                return str(e), study
            return None, study

    def test_bad_bases(self):
        cases = [
            # what, base, included file, the lines named, the advice
            ("a seed", "seed-0-mt = 42\n", "", ["base.ini:12: [General] seed-0-mt = 42"],
             "--seeds"),
            ("an LCG32 seed no lookup reads", "seed-1-lcg32 = 5\n", "",
             ["base.ini:12: [General] seed-1-lcg32 = 5"], "--seeds"),
            ("a seed of a stream no run has", "seed-3-mt = 5\n", "",
             ["base.ini:12: [General] seed-3-mt = 5"], "--seeds"),
            ("a seed pattern", "seed-*-mt = 5\n", "", ["base.ini:12: [General] seed-*-mt = 5"],
             "--seeds"),
            ("a seed range", "seed-{0..3}-mt = 5\n", "",
             ["base.ini:12: [General] seed-{0..3}-mt = 5"], "--seeds"),
            ("a seed across a continuation line", "seed-0-\\\nmt = 42\n", "",
             ["base.ini:13: [General] seed-0-mt = 42"], "--seeds"),
            ("an obsolete seed", "gen0-seed = 5\n", "",
             ["base.ini:12: [General] gen0-seed = 5 (obsolete: zorvinsim ignores it)"], "--seeds"),
            ("a seed in run 1's section", "[Run 1]\nseed-0-mt = 7\n", "",
             ["base.ini:12: section [Run 1]", "base.ini:13: [Run 1] seed-0-mt = 7"], "--seeds"),
            ("a seed in another run's section", "[Run 2]\nseed-0-mt = 7\n", "",
             ["base.ini:12: section [Run 2]"], "--vary KEY=V1,V2"),
            ("a seed in an included file", "include inc.ini\n", "[General]\nseed-0-mt = 9\n",
             ["inc.ini:2: [General] seed-0-mt = 9"], "--seeds"),
            ("a seed pattern in an included file", "include inc.ini\n",
             "[General]\nseed-*-mt = 9\n", ["inc.ini:2: [General] seed-*-mt = 9"], "--seeds"),
            ("num-rngs", "num-rngs = 2\n", "", ["base.ini:12: [General] num-rngs = 2"],
             "one stream"),
            ("num-rngs as a pattern", "num-rng? = 2\n", "", ["base.ini:12: [General] num-rng? = 2"],
             "one stream"),
            ("a stream mapping", "**.pos.rng-0 = 0\n", "",
             ["base.ini:12: [General] **.pos.rng-0 = 0"], "one stream"),
            ("a stream mapping no module has", "**.nothing.rng-0 = 0\n", "",
             ["base.ini:12: [General] **.nothing.rng-0 = 0"], "one stream"),
            ("a run section", "[Run 1]\nZorvinNet.pError = 0.01\n", "",
             ["base.ini:12: section [Run 1]"], "--vary KEY=V1,V2"),
            ("a run section of no study run", "[Run 999]\n", "", ["base.ini:12: section [Run 999]"],
             "--vary KEY=V1,V2"),
        ]
        for what, extra, included, named, advice in cases:
            with self.subTest(what):
                message, _ = self.refusal(self.GOOD + extra, included)
                self.assertIsNotNone(message)
                self.assertIn("the base configuration sets what a study sets itself", message)
                listed = message.split("Write the base without them:")[0].splitlines()[1:]
                self.assertEqual([line.split(os.sep)[-1] for line in listed], named)
                self.assertIn(advice, message.split("Write the base without them:")[1])

    def test_design_values_vary_only_when_the_base_opens_them(self):
        vary = ("ZorvinNet.node[*].npriobits", ["3", "4", "5", "6", "8"])
        message, _ = self.refusal(self.GOOD, vary=vary)
        self.assertEqual(message, "--vary ZorvinNet.node[*].npriobits: the network fixes this design "
                                  "value, and the base does not open the design values; add "
                                  "design-values = open to the base's [General] section so that the "
                                  "study's values count")
        message, _ = self.refusal(self.GOOD + "design-values = open\n", vary=vary)
        self.assertIsNone(message)
        # A misspelt key that is no design value keeps its own message.
        message, _ = self.refusal(self.GOOD + "design-values = open\n",
                                  vary=("ZorvinNet.node[*].npriobit", ["3"]))
        self.assertIn("check its spelling", message)

    def test_a_varied_key_hidden_by_another_is_named_so_not_misspelt(self):
        """Two keys of one parameter: the first in the run's section wins,
        whichever is the pattern, and the other is named as hidden by it."""
        for first, second in (("**.pError", "ZorvinNet.pError"), ("ZorvinNet.pError", "*.pError")):
            with self.subTest(first=first, second=second):
                message, _ = self.refusal(self.GOOD, "", (), (first, ["0", "0.1"]), (second, ["0.2"]))
                self.assertEqual(message, f"--vary {second}: --vary {first} sets the same parameter and "
                                          f"stands before it, so no run reads {second}; vary the parameter "
                                          "under one key")

    def test_the_table_holds_the_design_values_each_run_used(self):
        with tempfile.TemporaryDirectory() as d:
            base, out = os.path.join(d, "base.ini"), os.path.join(d, "study")
            write(base, self.GOOD + "design-values = open\n")
            res = subprocess.run([support.SWEEP, base, "--out", out, "--local", "1",
                                  "--vary", "ZorvinNet.node[*].npriobits=3,8"], capture_output=True, text=True,
                                 timeout=120, env=dict(os.environ, ZORVINSIM=ZORVINSIM))
            self.assertEqual(res.returncode, 0, res.stderr)
            rows = zr.read_study(os.path.join(out, "study.csv"))
            self.assertEqual([(r["ZorvinNet.node[*].npriobits"], r["design-values"]) for r in rows],
                             [("3", "open"), ("8", "open")])

    def test_a_program_with_settings_of_its_own(self):
        message, _ = self.refusal(self.GOOD + "seed-0-mt = 42\n", settings=["--seed-0-mt=5", "--x=1"])
        listed = message.split("Write the base without them:")[0].splitlines()[1:]
        self.assertEqual([line.split(os.sep)[-1] for line in listed],
                         ["  zorvinsim's command line: --seed-0-mt=5", "  zorvinsim's command line: --x=1",
                          "base.ini:12: [General] seed-0-mt = 42"])
        self.assertIn("--KEY=VALUE on zorvin-sweep's command line", message)

    def test_good_bases(self):
        for what, extra in (("plain", ""),
                            ("a misnamed run section, read by no run", "[Run 01]\nx = 1\n"),
                            ("a section of a run number no run has", "[Run -1]\nx = 1\n"),
                            ("keys that only look alike", "[Parameters]\n**.seed = 1\n"
                                                          "ZorvinNet.numrngs = 1\n"),
                            ("a seed pattern of another generator, which no lookup reads",
                             "seed-*-lcg32 = 5\n")):
            with self.subTest(what):
                message, study = self.refusal(self.GOOD + extra)
                self.assertIsNone(message)
                self.assertEqual(study.rng_class, "MersenneTwister")
                self.assertEqual([os.path.basename(f) for f in study.base_files], ["base.ini"])
        message, study = self.refusal(self.GOOD + "[Run 01]\nx = 1\n")
        self.assertEqual([(os.path.basename(f), line, name)
                          for f, line, name in study.unread_base_sections],
                         [("base.ini", 12, "Run 01")])

    def test_the_program_reads_the_base(self):
        cases = [
            # what, base, included file, files read, the generator class
            ("an include", self.GOOD + "include inc.ini\n", "[General]\nx = 1\n",
             ["base.ini", "inc.ini"], "MersenneTwister"),
            ("the class of an include, quoted", "include inc.ini\n" + self.GOOD,
             '[General]\nrng-class = "LCG32"\n', ["base.ini", "inc.ini"], "LCG32"),
        ]
        for what, base, included, files, rng_class in cases:
            with self.subTest(what):
                message, study = self.refusal(base, included)
                self.assertIsNone(message)
                self.assertEqual([os.path.basename(f) for f in study.base_files], files)
                self.assertEqual(study.rng_class, rng_class)
        # What the program refuses to read, the study refuses with its words.
        message, _ = self.refusal("network = ZorvinNet\n" + self.GOOD)
        self.assertRegex(message, r"dry run of run 1 failed with exit code 1(.*\n)*.*"
                                  r"base\.ini' line 1: no section header")


@unittest.skipIf(ZORVINSIM is None, NO_ZORVINSIM)
class GridValuesTest(unittest.TestCase):
    """A grid value that the model reads as another number, or cannot run
    with, is refused before any run, with the key, the value and what the
    model reads; every value of every key is read by one dry run at least,
    not only the first point's."""

    def refusal(self, varies, base=BaseTest.GOOD):
        with tempfile.TemporaryDirectory() as d:
            write(os.path.join(d, "base.ini"), base)
            out = os.path.join(d, "study")
            study = Study(os.path.join(d, "base.ini"), [parse_vary(v) for v in varies], 1, out)
            try:
                study.prepare(False, lambda s: dry_check(s, ZORVINSIM, NoStop()))
            except StudyError as e:
                self.assertFalse(os.path.exists(out), "a refused study left a folder")
                return str(e)
            return None

    def test_bad_grid_values(self):
        cases = [
            # what, --vary, what the refusal says
            ("a fraction for a count", ["ZorvinNet.numNodes=2,10.5"],
             "--vary ZorvinNet.numNodes=10.5: the model reads ZorvinNet.numNodes as 10, not 10.5"),
            ("a fraction under a pattern key", ["**.numNodes=2,3.5"],
             "--vary **.numNodes=3.5: the model reads ZorvinNet.numNodes as 3, not 3.5"),
            ("a fraction in a list longer than the other key's", ["ZorvinNet.numNodes=2,3,4.5",
                                                                  "ZorvinNet.pError=0,0.1"],
             "--vary ZorvinNet.numNodes=4.5: the model reads ZorvinNet.numNodes as 4, not 4.5"),
            ("a negative count", ["ZorvinNet.numNodes=2,-1"],
             "ZorvinNet.numNodes=-1 failed with exit code 1, so the runs with these values would "
             "fail alike: Error in module (Network) ZorvinNet: Negative module vector size node[-1]"),
            ("a count beyond the integers", ["ZorvinNet.pError=0,0.1", "ZorvinNet.numNodes=2,3e9"],
             "Value 3000000000 of parameter `ZorvinNet.numNodes' cannot be read as an integer"),
            ("a fraction for an area bound", ["ZorvinNet.pos.max_px=400,400.5"],
             "--vary ZorvinNet.pos.max_px=400.5: the model reads ZorvinNet.pos.max_px as 400, not 400.5"),
            ("a probability beyond 1", ["ZorvinNet.pError=0,1.5"],
             "--vary ZorvinNet.pError=1.5: the model reads ZorvinNet.pError as 1, not 1.5"),
            ("a negative probability under a pattern key", ["**.pError=0,-0.1"],
             "--vary **.pError=-0.1: the model reads ZorvinNet.pError as 0, not -0.1"),
        ]
        for what, varies, said in cases:
            with self.subTest(what):
                self.assertIn(said, self.refusal(varies) or "")
        # The base's own value, which the table would show as written.
        beyond = BaseTest.GOOD.replace("ZorvinNet.pError = 0\n", "ZorvinNet.pError = 1.5\n")
        self.assertIn("the base gives ZorvinNet.pError=1.5, which the model reads as 1: write the value it reads",
                      self.refusal(["ZorvinNet.numNodes=2,3"], beyond) or "")
        self.assertIsNone(self.refusal(["ZorvinNet.pError=0,1"], beyond), "a grid key overrides the base")
        for good in (["ZorvinNet.numNodes=2,3,4"], ["ZorvinNet.numNodes=2,3", "ZorvinNet.pError=0,5e-2,1"],
                     ["ZorvinNet.pos.max_px=300,400.0"]):
            with self.subTest(good=good):
                self.assertIsNone(self.refusal(good))


class UnusedEntriesTest(unittest.TestCase):
    def test_entries_nothing_read_are_named_once_with_the_key_they_resemble(self):
        def entry(key, read, section="Parameters"):
            return {"section": section, "key": key, "value": "1", "file": "/b/base.ini",
                    "line": 1, "read": read}
        entries = [entry("network", True, "General"), entry("ZorvinNet.pError", True),
                   entry("ZorvinNet.perror", False),          # a typo of a key read
                   entry("**.mac.epsilom", False),            # a typo of a parameter's name
                   entry("ZorvinNet.nothing", False),         # nothing like it
                   entry("ZorvinNet.numNodes", False),        # the study varies it
                   entry("**.numNodes", False),               # a pattern of what it varies
                   entry("sim-time-limit", False, "General"),  # the dry run sets its own
                   entry("output-scalar-file", False, "General")]
        record = zr.RunRecord({
            "configuration": {"files": [{"name": "/b/base.ini", "path": "/b/base.ini",
                                         "sha256": "0"}], "sections": [], "entries": entries},
            "rng": {"class": "MersenneTwister", "class-entry": None, "num-rngs": 1,
                    "num-rngs-entry": None, "streams": [], "mappings": []},
            "parameters": [{"name": "ZorvinNet.node[*].mac.epsilon", "type": "double",
                            "count": 3, "value": 0, "input": False}]})
        s = Study("/b/base.ini", [("ZorvinNet.numNodes", ["2", "3"])], 1, "/b/out")
        s.take_base(Base(record, []))
        self.assertEqual([(e["key"], real) for e, real in s.unused_base_entries],
                         [("ZorvinNet.perror", "ZorvinNet.pError"),
                          ("**.mac.epsilom", "**.mac.epsilon"), ("ZorvinNet.nothing", None)])


class PrecisionTest(unittest.TestCase):
    def test_when_a_point_is_done_and_how_many_more_it_gets(self):
        goal = Precision(0.05, "collisions", minimum=3, maximum=10)
        cases = [
            # what, values, reached, more
            ("within 5% at the minimum", [101, 99, 101], True, 0),
            ("every value 0: all zero, never reached", [0, 0, 0], False, 0),
            ("too wide: as many again at most", [110, 90, 110], False, 3),
            ("the estimate asks for few more", [105, 95] * 3, False, 2),
            ("not beyond the maximum", [110, 90] * 4 + [110], False, 1),
            ("done at the maximum", [110, 90] * 5, False, 0),
            ("a mean of 0 with spread reaches nothing", [1, -1, 1, -1], False, 4),
        ]
        for what, values, reached, more in cases:
            with self.subTest(what):
                a = goal.assess(values)
                self.assertEqual((a.reached, a.more), (reached, more))
                self.assertEqual(a.repetitions, len(values))
        zero = goal.assess([0, 0, 0])
        self.assertEqual((zero.mark, zero.all_zero), ("all zero", True))
        self.assertAlmostEqual(zero.upper_bound, -math.log(0.05) / 3)
        self.assertEqual(zero.describe()["upper-bound-95"], zero.upper_bound)
        # An absolute goal: the half-width in the metric's units.
        absolute = Precision(3, "collisions", minimum=3, maximum=10, absolute=True)
        cases = [
            ("a mean of 0 within +-3", [1, -1, 1, -1], True, 0, "reached"),
            ("far wider than 3", [110, 90, 110], False, 3, "unfinished"),
            # The bound -ln(0.05) / n is within 3 from n = 1 on, but the
            # minimum is 3; within 0.5 it needs n = 6.
            ("all zero: its bound is within 3", [0, 0, 0], False, 0, "all zero"),
        ]
        for what, values, reached, more, mark in cases:
            with self.subTest(what):
                a = absolute.assess(values)
                self.assertEqual((a.reached, a.more, a.mark), (reached, more, mark))
        self.assertEqual(Precision(0.5, "collisions", 3, 10, absolute=True).assess([0] * 3).more, 3)
        self.assertEqual(absolute.describe()["absolute-half-width"], 3)
        self.assertNotIn("absolute-half-width", goal.describe())
        # s = 20 / sqrt(3); t(0.975, 2) = 4.3027; the mean is 310 / 3.
        a = goal.assess([110, 90, 110])
        self.assertAlmostEqual(a.relative, 4.3027 * 20 / math.sqrt(3) / math.sqrt(3) / (310 / 3),
                               places=4)


class ArraySpecTest(unittest.TestCase):
    def test_compact_ranges(self):
        cases = [([1], "1"), ([1, 2, 3], "1-3"), ([1, 3, 4, 5, 9], "1,3-5,9"),
                 ([2, 3, 7, 8], "2-3,7-8")]
        for ids, spec in cases:
            with self.subTest(spec):
                self.assertEqual(array_spec(ids), spec)


if __name__ == "__main__":
    unittest.main()
