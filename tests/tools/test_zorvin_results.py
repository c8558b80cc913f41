import os
import tempfile
import unittest

import support
import zorvin_results as zr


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
        # The name is matched as written: without its colon it is another scalar.
        self.assertIsNone(first.get("collisions"))
        with self.assertRaises(KeyError):
            first.value("collisions")

    def test_partial_block_and_other_modules(self):
        text = ('run 4 "ZorvinNet"\n'
                'scalar "ZorvinNet.node[0].mac" \t"my name" \t-inf\n'
                'scalar "ZorvinNet.observer" \t"duration (s)" \tnan\n')
        [block] = zr.parse_scalars(text)
        self.assertEqual(block.value("my name", module="ZorvinNet.node[0].mac"), float("-inf"))
        self.assertNotEqual(block.value("duration (s)"), block.value("duration (s)"))  # nan
        self.assertFalse(block.has_model_scalars())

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
        ]
        for what, text, line in cases:
            with self.subTest(what):
                with self.assertRaises(zr.ResultFormatError) as cm:
                    zr.parse_scalars(text, "f.sca")
                self.assertEqual(cm.exception.line_number, line)
                self.assertIn("f.sca:%d" % line, str(cm.exception))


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
        ]
        for what, text, line in cases:
            with self.subTest(what):
                with self.assertRaises(zr.ResultFormatError) as cm:
                    zr.parse_vectors(text)
                self.assertEqual(cm.exception.line_number, line)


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


if __name__ == "__main__":
    unittest.main()
