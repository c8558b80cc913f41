"""The study definition of zorvin-sweep: value lists, run numbering, the
generated configuration, completeness of a run's results."""

import os
import tempfile
import unittest

import support
from zorvin.slurm import array_spec
from zorvin.study import Study, StudyError, parse_vary


def ini_sections(text):
    """Section name -> entry lines (key = value) in order, plus the list of
    (position, include line); a reader just good enough for generated files."""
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
            "output-scalar-file=a.sca",      # the tool's own key
            "x=1\n[General]",
        ]
        for spec in cases:
            with self.subTest(spec):
                with self.assertRaises(StudyError):
                    parse_vary(spec)


class StudyLayoutTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.base = os.path.join(self.tmp.name, "base.ini")
        with open(self.base, "w") as f:
            f.write("[General]\nnetwork = ZorvinNet\n")
        self.out = os.path.join(self.tmp.name, "study")

    def tearDown(self):
        self.tmp.cleanup()

    def study(self, varies, repeat, base=None, out=None):
        return Study(base or self.base, varies, repeat, out or self.out)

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
        sections, includes = ini_sections(s.ini_text())
        # The include comes last, so every generated entry precedes the
        # base's entries in any section they share.
        self.assertEqual(len(includes), 1)
        position, line = includes[0]
        self.assertEqual(line, f"include {self.base}")
        last_entry = max(n for entries in sections.values() for *_, n in entries)
        self.assertGreater(position, last_entry)
        runs = [name for name in sections if name.startswith("Run ")]
        self.assertEqual(runs, [f"Run {r}" for r in range(1, 9)])
        for run, _, values in s.runs:
            with self.subTest(run=run):
                entries = [(k, v) for k, v, _ in sections[f"Run {run}"]]
                self.assertEqual(entries, [
                    ("ZorvinNet.numNodes", values[0]), ("**.pError", values[1]),
                    ("output-scalar-file", f"run-{run}.sca"),
                    ("output-vector-file", f"run-{run}.vec"),
                    ("snapshot-file", f"run-{run}.sna")])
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
        self.study([("a", ["1", "2"])], 2).prepare(resume=False)
        with open(os.path.join(self.out, "runs.csv")) as f:
            self.assertEqual(f.read(), "run,repetition,a\n1,1,1\n2,2,1\n3,1,2\n4,2,2\n")
        with self.assertRaisesRegex(StudyError, "--resume"):
            self.study([("a", ["1", "2"])], 2).prepare(resume=False)
        with self.assertRaisesRegex(StudyError, "different study.*--vary"):
            self.study([("a", ["1", "3"])], 2).prepare(resume=True)
        self.study([("a", ["1", "2"])], 2).prepare(resume=True)
        # Results of an edited base would mix with the earlier ones.
        with open(self.base, "a") as f:
            f.write("sim-time-limit = 1s\n")
        with self.assertRaisesRegex(StudyError, "different study.*base file's text"):
            self.study([("a", ["1", "2"])], 2).prepare(resume=True)

    def test_refused_check_leaves_no_study(self):
        def refuse(study):
            self.assertTrue(os.path.isfile(study.path("study.ini")))
            raise StudyError("refused")
        for what, own_files in (("new folder", None), ("folder of the user's", ["notes.txt"])):
            with self.subTest(what):
                if own_files:
                    os.makedirs(self.out)
                    open(os.path.join(self.out, own_files[0]), "w").close()
                with self.assertRaisesRegex(StudyError, "refused"):
                    self.study([("a", ["1", "2"])], 1).prepare(resume=False, check=refuse)
                if own_files:
                    self.assertEqual(os.listdir(self.out), own_files)
                else:
                    self.assertFalse(os.path.exists(self.out))

    def test_complete_results(self):
        s = self.study([], 3)
        os.makedirs(self.out)
        good = support.scalar_block(2, [1, 2, 3, 4, 5, 6])
        cases = [
            ("exit 0, its block", "0\n", good, True),
            ("no exit file", None, good, False),
            ("interrupted: scalars but exit 2", "2\n", good, False),
            ("block of another run", "0\n", support.scalar_block(3, [1] * 6), False),
            ("a scalar missing", "0\n", "".join(good.splitlines(True)[:-1]), False),
            ("two blocks", "0\n", good + good, False),
            ("no scalar file", "0\n", None, False),
            ("cut short", "0\n", good[:-25], False),
            ("a cut-off run line after it", "0\n", good + 'run 3 "Zorv', False),
        ]
        for what, exit_text, sca, complete in cases:
            with self.subTest(what):
                s.clear(2)
                if exit_text is not None:
                    with open(s.run_file(2, "exit"), "w") as f:
                        f.write(exit_text)
                if sca is not None:
                    with open(s.run_file(2, "sca"), "w") as f:
                        f.write(sca)
                self.assertEqual(s.complete_block(2) is not None, complete)

    def test_results_of_complete_runs_only(self):
        s = self.study([("a", ["1", "2"])], 1)
        s.prepare(resume=False)
        for run, code in ((1, 0), (2, 1)):
            with open(s.run_file(run, "exit"), "w") as f:
                f.write(f"{code}\n")
        with open(s.run_file(1, "sca"), "w") as f:
            f.write(support.scalar_block(1, [10.5, 1, 2, 3, 4, 5]))
        with open(s.run_file(2, "log"), "w") as f:
            f.write("Preparing for Run #2...\n\n<!> Error in module (Network) ZorvinNet: "
                    "Wrong value `abc' for parameter `ZorvinNet.numNodes'.\n\n")
        self.assertEqual(s.write_results(), {1})
        with open(os.path.join(self.out, "study.sca")) as f:
            self.assertEqual(f.read(), support.scalar_block(1, [10.5, 1, 2, 3, 4, 5]))
        with open(os.path.join(self.out, "study.csv")) as f:
            self.assertEqual(f.read().splitlines(), [
                "run,repetition,a,duration (s),total transmitted messages,total tournaments,"
                "error tournaments,prioritization errors,collisions",
                "1,1,1,10.5,1,2,3,4,5"])
        reason = s.failure_reason(2, 1)
        self.assertIn("run 2 failed with exit code 1", reason)
        self.assertIn("Wrong value `abc'", reason)
        self.assertIn(s.run_file(2, "log"), reason)


class ArraySpecTest(unittest.TestCase):
    def test_compact_ranges(self):
        cases = [([1], "1"), ([1, 2, 3], "1-3"), ([1, 3, 4, 5, 9], "1,3-5,9"),
                 ([2, 3, 7, 8], "2-3,7-8")]
        for ids, spec in cases:
            with self.subTest(spec):
                self.assertEqual(array_spec(ids), spec)


if __name__ == "__main__":
    unittest.main()
