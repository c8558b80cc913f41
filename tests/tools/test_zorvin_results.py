import json
import os
import subprocess
import sys
import tempfile
import unittest
import warnings

import support
import zorvin_results as zr


def read_file(reader, data, **kwargs):
    """reader (read_scalars or read_vectors) applied to a file holding data
    (text or bytes), as users load their files."""
    with tempfile.TemporaryDirectory() as d:
        path = os.path.join(d, "f")
        with open(path, "wb") as f:
            f.write(data.encode() if isinstance(data, str) else data)
        return reader(path, **kwargs)


def with_warnings(parse, *args, **kwargs):
    """(result, the warnings raised) of parse(*args, **kwargs)."""
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        result = parse(*args, **kwargs)
    return result, [w.message for w in caught]


class ScalarFileTest(unittest.TestCase):
    def test_blocks_in_file_order_with_repeated_runs(self):
        # Two invocations appended to one file: run 2 occurs twice.
        text = (support.scalar_block(1, [100.000312, 4711, 300, 12, 3, 9])
                + support.scalar_block(2, [100, 5, 1e-5, 0, 0, 0])
                + support.scalar_block(2, [99.5, 6, 7, 8, 9, 1e13]))
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "x.sca")
            with open(path, "w") as f:
                f.write(text)
            blocks = zr.read_scalars(path)
        self.assertEqual([b.run for b in blocks], [1, 2, 2])
        self.assertTrue(all(b.network == "ZorvinNet" for b in blocks))
        first = blocks[0]
        self.assertEqual([s.name for s in first.scalars], list(zr.SCALAR_NAMES))
        self.assertEqual(first.value("duration (s)"), 100.000312)
        self.assertEqual(first.get("total transmitted messages: ").text, "4711")
        self.assertEqual(blocks[1].get("total tournaments: ").text, "1e-05")
        self.assertEqual(blocks[2].value("collisions: "), 1e13)
        self.assertTrue(all(b.has_model_scalars() for b in blocks))
        # One name per quantity: the tables' name finds the scalar written
        # with its colon and blank, whose text the block keeps.
        self.assertEqual(first.get("collisions"), first.get("collisions: "))
        self.assertEqual(first.get("collisions").name, "collisions: ")
        with self.assertRaises(KeyError):
            first.value("collisions:  ")

    def test_partial_block_and_other_modules(self):
        text = ('run 4 "ZorvinNet"\n'
                'scalar "ZorvinNet.node[0].mac" \t"my name" \t-inf\n'
                'scalar "ZorvinNet.observer" \t"duration (s)" \tnan\n')
        [block], [warned] = with_warnings(zr.parse_scalars, text, partial=True)
        self.assertEqual(block.value("my name", module="ZorvinNet.node[0].mac"), float("-inf"))
        self.assertNotEqual(block.value("duration (s)"), block.value("duration (s)"))  # nan
        self.assertFalse(block.has_model_scalars())
        self.assertTrue(block.partial)
        self.assertEqual((warned.line_number, warned.reason),
                         (1, "run 4 is partial: it has 1 of the model's 6 scalars"))

    def test_empty_file_has_no_runs(self):
        self.assertEqual(zr.parse_scalars(""), [])

    def test_malformed_lines_name_file_and_line(self):
        good = 'run 1 "ZorvinNet"\n'
        cases = [
            ("scalar before run line", 'scalar "m" \t"n" \t1\n', 1),
            ("tab missing", good + 'scalar "m" "n" 1\n', 2),
            ("value not a number", good + 'scalar "m" \t"n" \tabc\n', 2),
            ("unknown line", good + "vector 0  \"m\"  \"n\"  1\n", 2),
            ("run number missing", 'run "ZorvinNet"\n', 1),
            ("not UTF-8", good.encode() + b'scalar "m" \t"\xff\xfe" \t1\n', 2),
            ("NUL byte", good + 'scalar "m\0" \t"n" \t1\n', 2),
            ("run number of 5000 digits", 'run ' + '9' * 5000 + ' "ZorvinNet"\n', 1),
            ("run number in other digits", 'run \u0661 "ZorvinNet"\n', 1),
            ("value beyond the double range", good + 'scalar "m" \t"n" \t1e999\n', 2),
            ("value with an underscore", good + 'scalar "m" \t"n" \t1_0\n', 2),
            ("value spelt out", good + 'scalar "m" \t"n" \tinfinity\n', 2),
            ("lone quote", good + 'scalar "m \t"n" \t1\n', 2),
            ("quote in the network name", 'run 1 "Zorvin"Net"\n', 1),
        ]
        for what, data, line in cases:
            with self.subTest(what):
                with self.assertRaises(zr.ResultFormatError) as cm:
                    read_file(zr.read_scalars, data)
                self.assertEqual(cm.exception.line_number, line)
                self.assertRegex(str(cm.exception), r"^.*f:%d: " % line)


class VectorFileTest(unittest.TestCase):
    def test_series_by_declaration(self):
        text = support.vector_text([(0.00213, 0, 1, 1), (0.00451, 2, 0, 1),
                                    (1.5, 0, 0, 0)], first_id=3)
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "x.vec")
            with open(path, "w") as f:
                f.write(text)
            vectors = zr.read_vectors(path)
        # Declared in the order the model first records: collisions first.
        self.assertEqual([(v.id, v.name) for v in vectors],
                         [(4, "collisions"), (3, "prioritization errors"),
                          (5, "Message transmissions")])
        by_name = {v.name: v for v in vectors}
        self.assertEqual(by_name["collisions"].times, [0.00213, 0.00451, 1.5])
        self.assertEqual(by_name["collisions"].values, [1, 0, 0])
        self.assertEqual(by_name["prioritization errors"].values, [0, 2, 0])
        self.assertEqual(by_name["Message transmissions"].values, [1, 1, 0])
        self.assertTrue(all(v.module == zr.OBSERVER and v.tuple == 1 for v in vectors))

    def test_two_valued_vector(self):
        text = 'vector 7  "Net.a b"  "pair"  2\n7\t1\t2\t3\n7\t4\t5\t6\n'
        [v] = zr.parse_vectors(text)
        self.assertEqual((v.module, v.name, v.tuple), ("Net.a b", "pair", 2))
        self.assertEqual((v.times, v.values, v.values2), ([1, 4], [2, 5], [3, 6]))

    def test_malformed_lines(self):
        decl = 'vector 0  "m"  "n"  1\n'
        cases = [
            ("data before declaration", "0\t1\t2\n", 1),
            ("undeclared id", decl + "1\t1\t2\n", 2),
            ("too few fields", decl + "0\t1\n", 2),
            ("too many fields", decl + "0\t1\t2\t3\n", 2),
            ("one blank between declaration fields", 'vector 0 "m" "n" 1\n', 1),
            ("tuple 3", 'vector 0  "m"  "n"  3\n', 1),
            ("time not a number", decl + "0\tx\t2\n", 2),
            ("not UTF-8", decl.encode() + b"0\t1\t\xc3\n", 2),
            ("NUL byte", 'vector 0  "m\0"  "n"  1\n', 1),
            ("id of 5000 digits", 'vector ' + '9' * 5000 + '  "m"  "n"  1\n', 1),
            ("id with a blank", decl + " 0\t1\t2\n", 2),
            ("time beyond the double range", decl + "0\t1e999\t2\n", 2),
            ("vector declared twice", decl + "0\t1\t2\n" + decl, 3),
        ]
        for what, data, line in cases:
            with self.subTest(what):
                with self.assertRaises(zr.ResultFormatError) as cm:
                    read_file(zr.read_vectors, data)
                self.assertEqual(cm.exception.line_number, line)


class ReadableOdditiesTest(unittest.TestCase):
    def test_windows_line_ends_and_special_values(self):
        sca = support.scalar_block(1, [1, 2, 3, 4, 5, 6]).replace("\t6", "\t-nan")
        vec = 'vector 0  "m"  "n"  1\n0\t0\tinf\n0\t1\t-inf\n'
        for reader, text in ((zr.read_scalars, sca), (zr.read_vectors, vec)):
            with self.subTest(reader.__name__):
                # Compared as texts: nan is unequal to itself.
                self.assertEqual(repr(read_file(reader, text.replace("\n", "\r\n"))),
                                 repr(read_file(reader, text)))
        self.assertEqual(read_file(zr.read_scalars, ""), [])
        self.assertEqual(read_file(zr.read_vectors, ""), [])


class CutOffFileTest(unittest.TestCase):
    """A write cut short leaves part of a line: whatever the cut damaged is
    reported and left out, everything whole still loads."""

    def test_vector_file_cut_anywhere(self):
        text = support.vector_text([(0.00213, 0, 1, 1), (0.00451, 2, 0, 1)])
        for cut in range(1, len(text)):
            with self.subTest(cut=cut):
                kept = text[:text.rfind("\n", 0, cut) + 1]
                vectors, warned = with_warnings(zr.parse_vectors, text[:cut].encode(), "f.vec")
                self.assertEqual(vectors, zr.parse_vectors(kept))
                if text[cut - 1] == "\n":
                    self.assertEqual(warned, [])
                else:
                    [w] = warned
                    self.assertIsInstance(w, zr.PartialResultWarning)
                    self.assertEqual(w.line_number, kept.count("\n") + 1)
                    self.assertIn(f"f.vec:{w.line_number}: ", str(w))

    def test_scalar_file_cut_anywhere(self):
        first = support.scalar_block(1, [100.000312, 4711, 300, 12, 3, 9])
        second = support.scalar_block(2, [99.5, 6, 7, 8, 9, 1e13])
        text = first + second
        for cut in range(1, len(text)):
            with self.subTest(cut=cut):
                blocks, warned = with_warnings(zr.parse_scalars, text[:cut].encode(), "f.sca")
                whole = [1] if cut >= len(first) else []
                self.assertEqual([b.run for b in blocks], whole)
                if cut == len(first):
                    self.assertEqual(warned, [])
                    continue
                # Reported at the run line of the damaged block.
                [w] = warned
                self.assertIsInstance(w, zr.PartialResultWarning)
                self.assertEqual(w.line_number, 1 if cut < len(first) else 8)
                self.assertIn(f"f.sca:{w.line_number}: ", str(w))
                all_blocks, _ = with_warnings(zr.parse_scalars, text[:cut], partial=True)
                self.assertTrue(all(b.partial == (b.run != 1 or cut < len(first))
                                    for b in all_blocks))

    def test_cut_block_with_the_next_run_appended(self):
        # A failed append left part of run 2; a later run appended run 3
        # right after it, its run line glued to the cut line.
        first = support.scalar_block(1, [1, 2, 3, 4, 5, 6])
        cut_block = support.scalar_block(2, [7, 8, 9, 10, 11, 12])
        third = support.scalar_block(3, [13, 14, 15, 16, 17, 18])
        run_line_end = cut_block.index("\n") + 1
        for cut in range(1, len(cut_block)):
            with self.subTest(cut=cut, line=repr(cut_block[:cut].rsplit("\n", 1)[-1])):
                text = first + cut_block[:cut] + third
                blocks, warned = with_warnings(zr.parse_scalars, text, "f.sca")
                self.assertEqual([b.run for b in blocks], [1, 3])
                self.assertEqual([s.text for s in blocks[1].scalars],
                                 ["13", "14", "15", "16", "17", "18"])
                [w] = warned
                self.assertEqual(w.line_number, 8)
                self.assertRegex(str(w), "^f.sca:8: ")
                # Asked for, the damaged block is there when its run line is.
                blocks, _ = with_warnings(zr.parse_scalars, text, partial=True)
                expected = [1, 2, 3] if cut >= run_line_end else [1, 3]
                self.assertEqual([(b.run, b.partial) for b in blocks],
                                 [(r, r == 2) for r in expected])

    def test_malformed_line_in_the_middle_is_still_an_error(self):
        # Only a cut explains a broken line: one that does not start like a
        # line of the program, or holds no appended run line, is refused.
        block = support.scalar_block(1, [1, 2, 3, 4, 5, 6])
        for bad in ('garbage run 2 "ZorvinNet"\n', 'scalar "m" \t"n" \t1 2\n'):
            with self.subTest(bad):
                with self.assertRaises(zr.ResultFormatError) as cm:
                    zr.parse_scalars(block + bad + block)
                self.assertEqual(cm.exception.line_number, 8)


class StudyTableTest(unittest.TestCase):
    def test_columns_and_types(self):
        self.assertEqual(zr.STUDY_SCALAR_COLUMNS,
                         ("duration (s)", "total transmitted messages", "total tournaments",
                          "error tournaments", "prioritization errors", "collisions"))
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "study.csv")
            with open(path, "w") as f:
                f.write("run,repetition,ZorvinNet.pError,"
                        + ",".join(zr.STUDY_SCALAR_COLUMNS) + "\n"
                        + '3,1,"uniform(0, 0.1)",10.5,1,2,3,4,5\n')
            [row] = zr.read_study(path)
        self.assertEqual(row["run"], 3)
        self.assertEqual(row["ZorvinNet.pError"], "uniform(0, 0.1)")
        self.assertEqual(row["duration (s)"], 10.5)
        self.assertEqual(row["collisions"], 5.0)

    def test_today_s_table_and_its_column_roles(self):
        columns = ["run", "point", "repetition", "**.pError", "ZorvinNet.numNodes",
                   "sim-time-limit", "seed-0-mt", *zr.STUDY_SCALAR_COLUMNS,
                   "identical-repetitions", "precision", "ended"]
        roles = {"inputs": ["**.pError", "ZorvinNet.numNodes", "sim-time-limit"],
                 "seeds": ["seed-0-mt"], "scalars": list(zr.STUDY_SCALAR_COLUMNS),
                 "marks": ["identical-repetitions", "precision", "ended"]}
        self.assertEqual(zr.study_columns(columns), roles)
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "study.csv")
            with open(path, "w") as f:
                f.write(",".join(columns) +
                        "\n4,2,1,0.1,20,5s,1,10.5,1,2,3,4,5,yes,reached,cpu-time-limit\n")
            [row] = zr.read_study(path)
            # A path is the table's columns, not the characters of its name.
            self.assertEqual(zr.study_columns(path), roles)
        self.assertFalse(zr.ended_as_intended(row))
        self.assertEqual((row["point"], row["seed-0-mt"], row["ZorvinNet.numNodes"]), (2, 1, "20"))
        self.assertEqual((row["identical-repetitions"], row["precision"]), ("yes", "reached"))


ZORVINSIM, NO_ZORVINSIM = support.zorvinsim()
RECORDED = """[General]
network = ZorvinNet
sim-time-limit = 0.2s
output-run-record-file = runs.json
[Parameters]
ZorvinNet.numNodes = 3
**.pError = 0
ZorvinNet.pos.min_px = 0
ZorvinNet.pos.min_py = 0
ZorvinNet.pos.max_px = 200
ZorvinNet.pos.max_py = 200
[Run 1]
seed-0-mt = 11
[Run 2]
ZorvinNet.numNodes = many
"""


class RunRecordTest(unittest.TestCase):
    @unittest.skipUnless(ZORVINSIM, NO_ZORVINSIM)
    def test_records_of_the_program_joined_to_its_scalar_blocks(self):
        with tempfile.TemporaryDirectory() as d:
            with open(os.path.join(d, "zorvin.ini"), "w") as f:
                f.write(RECORDED)
            for runs in ("1-2", "1"):
                subprocess.run([ZORVINSIM, "-f", "zorvin.ini", "-r", runs], cwd=d,
                               capture_output=True, timeout=120)
            records = zr.read_run_records(os.path.join(d, "runs.json"))
            blocks = zr.read_scalars(os.path.join(d, "zorvin.sca"))
        self.assertEqual([(r.run, r.status) for r in records],
                         [(1, "completed"), (2, "error"), (1, "completed")])
        self.assertIn("Wrong value `many' for parameter `ZorvinNet.numNodes'", records[1].error)
        first = records[0]
        self.assertEqual(first.inputs(), {"ZorvinNet.numNodes": 3, "ZorvinNet.pError": 0,
                                          "ZorvinNet.pos.min_px": 0, "ZorvinNet.pos.min_py": 0,
                                          "ZorvinNet.pos.max_px": 200, "ZorvinNet.pos.max_py": 200})
        self.assertEqual(first.seeds(), {"seed-0-mt": 11})
        self.assertEqual([(e["section"], e["line"]) for e in first.seed_entries().values()],
                         [("Run 1", 13)])
        self.assertEqual(first.entry("**.pError")["line"], 7)
        # Run 2's own numNodes was read, so the one of [Parameters] was not.
        self.assertEqual(records[1].entry("ZorvinNet.numNodes")["value"], "many")
        self.assertEqual(records[1].seed_entries(), {"seed-0-mt": None})
        self.assertEqual(first.parameters()["ZorvinNet.node[*].px"]["count"], 3)
        # The failed run appended no block: the runs of the second
        # invocation still find their own.
        pairs = zr.join_scalars(records, blocks)
        self.assertEqual([(r.run, b.line_number if b else None) for r, b in pairs],
                         [(1, blocks[0].line_number), (2, None), (1, blocks[1].line_number)])
        self.assertEqual(len(blocks), 2)

    def test_records_and_blocks_that_do_not_belong_together_are_named(self):
        def record(run, block=True, network="ZorvinNet"):
            return json.dumps({"format": 1, "run": run, "network": network,
                               "exit": {"status": "completed"}, "configuration": {}, "rng": {},
                               "parameters": [], "results": {"scalar-block": block}}) + "\n"
        blocks = zr.parse_scalars(support.scalar_block(1, [1] * 6) + support.scalar_block(2, [2] * 6))
        cases = [
            # what, records, pairs (run, block's run), what the warning names
            ("the same runs", [record(1), record(2)], [(1, 1), (2, 2)], None),
            ("a failed run appended none", [record(1), record(3, block=False), record(2)],
             [(1, 1), (3, None), (2, 2)], None),
            ("a record's block is missing", [record(1), record(2), record(2)],
             [(1, 1), (2, 2), (2, None)], "the records of run 2 (line 3) say their run appended"),
            ("a block without record", [record(2)], [(2, 2)],
             "the scalar blocks of run 1 (line 1) have no run record"),
            ("another network", [record(1, network="Other"), record(2)], [(1, 1), (2, 2)],
             "the records of run 1 (line 1) name another network"),
        ]
        for what, texts, pairs, warned in cases:
            with self.subTest(what):
                records = zr.parse_run_records("".join(texts))
                joined, caught = with_warnings(zr.join_scalars, records, blocks)
                self.assertEqual([(r.run, b.run if b else None) for r, b in joined], pairs)
                if warned is None:
                    self.assertEqual(caught, [])
                else:
                    [warning] = caught
                    self.assertIsInstance(warning, zr.ScalarJoinWarning)
                    self.assertIn(warned, str(warning))

    def test_a_record_of_another_format_or_no_record_is_refused(self):
        good = json.dumps({"format": 1, "run": 1, "exit": {"status": "completed"},
                           "configuration": {}, "rng": {}, "parameters": [],
                           "results": {"scalar-block": False}})
        cases = [
            ("a later format", good + "\n" + good.replace('"format": 1', '"format": 2') + "\n", 2,
             "run record format 2 is not known to this loader, which reads format 1"),
            ("not JSON", "{run 1}\n", 1, "not JSON"),
            # Python's JSON reader refuses an integer of over 4300 digits
            # with a plain ValueError, not its own JSONDecodeError.
            ("a number too long", '{"format": 1, "run": ' + "1" * 5000 + "}\n", 1, "not JSON (Exceeds"),
            ("no format", '{"run": 1}\n', 1, "not a run record"),
            ("a part missing", '{"format": 1, "run": 1}\n', 1, "run record without exit"),
        ]
        for what, text, line, reason in cases:
            with self.subTest(what):
                with self.assertRaises(zr.ResultFormatError) as cm:
                    zr.parse_run_records(text, "runs.json")
                self.assertEqual(cm.exception.line_number, line)
                self.assertIn(reason, str(cm.exception))
                # The line whole in the error, its start in the message.
                self.assertEqual(cm.exception.line, text.splitlines()[line - 1])
                self.assertLess(len(str(cm.exception)), 400)

    def test_a_record_cut_off_is_left_out(self):
        good = json.dumps({"format": 1, "run": 1, "exit": {"status": "completed"},
                           "configuration": {}, "rng": {}, "parameters": [],
                           "results": {"scalar-block": False}}) + "\n"
        records, [warned] = with_warnings(zr.parse_run_records, good + good[:30], "runs.json")
        self.assertEqual(len(records), 1)
        self.assertIsInstance(warned, zr.PartialResultWarning)
        self.assertEqual(warned.line_number, 2)


# The loader's modules, one per file kind and what they share.
RESULT_MODULES = ("common", "csv_bytes", "eventlog", "run_records", "scalars", "studies", "vectors")


class ImportTest(unittest.TestCase):
    def test_standard_library_only_and_the_package_modules_under_its_own_name(self):
        # In a fresh interpreter, so that what the other tests imported
        # (scipy, matplotlib) cannot hide an import the module brings.
        code = ("import sys\n"
                "before = set(sys.modules)\n"
                "sys.path.insert(0, sys.argv[1])\n"
                "import zorvin_results as zr, zorvin.results as r, zorvin.tables as t\n"
                "print(sorted(zr.__all__) == sorted(r.__all__ + t.__all__)\n"
                "      and all(getattr(zr, n) is getattr(m, n) for m in (r, t) for n in m.__all__))\n"
                "print(sorted(m for m in set(sys.modules) - before\n"
                "             if m.split('.')[0] not in sys.stdlib_module_names))\n")
        res = subprocess.run([sys.executable, "-I", "-c", code, support.TOOLS],
                             capture_output=True, text=True, timeout=60)
        self.assertEqual(res.returncode, 0, res.stderr)
        self.assertEqual(res.stdout.splitlines(),
                         ["True", str(["zorvin", "zorvin.errors", "zorvin.formats", "zorvin.results",
                                       *(f"zorvin.results.{m}" for m in RESULT_MODULES),
                                       "zorvin.tables", "zorvin_results"])])


if __name__ == "__main__":
    unittest.main()
