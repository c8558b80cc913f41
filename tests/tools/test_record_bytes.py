"""Bytes that are not UTF-8 in keys, values and paths: the program's run
records and the study tables hold them as valid UTF-8 text, and the
project's readers give every byte back (Python's surrogateescape form)."""

import csv
import io
import json
import os
import random
import re
import subprocess
import tempfile
import unittest

import support
import zorvin_results as zr
from zorvin.results import csv_bytes

ZORVINSIM, NO_ZORVINSIM = support.zorvinsim()

# Bytes an entry of an ini file can hold as written: no line break, no NUL,
# no comment or quote character, no backslash (a line continuation at the
# end), no blank (trimmed at the ends); a key also no '=' and nothing a
# key pattern reads.
_VALUE_BYTES = bytes(b for b in range(1, 256) if b not in b"\n\r;#\"\\ \t")
_KEY_BYTES = bytes(b for b in _VALUE_BYTES if b not in b"=*?{}[]")

# A network of two nodes, a tenth of a second.
NETWORK = b"""network = ZorvinNet
sim-time-limit = 0.1s
[Parameters]
ZorvinNet.numNodes = 2
ZorvinNet.pError = 0
ZorvinNet.pos.min_px = 0
ZorvinNet.pos.min_py = 0
ZorvinNet.pos.max_px = 200
ZorvinNet.pos.max_py = 200
"""
RUN = b"[General]\noutput-run-record-file = runs.json\ninclude %s\n" + NETWORK


def random_entries(rng, count):
    """[(key, value)] of random bytes, keys distinct, deterministic."""
    def text(alphabet, lo, hi):
        return bytes(rng.choice(alphabet) for _ in range(rng.randint(lo, hi)))
    keys = {b"x.k" + text(_KEY_BYTES, 1, 12) for _ in range(count)}
    return [(k, text(_VALUE_BYTES, 1, 24)) for k in sorted(keys)]


@unittest.skipUnless(ZORVINSIM, NO_ZORVINSIM)
class ProgramRecordTest(unittest.TestCase):
    def test_random_bytes_in_keys_values_and_paths_read_back(self):
        with tempfile.TemporaryDirectory() as d:
            folder = os.path.join(os.fsencode(d), b"odd \xff\xc3( \xed\xa0\x80")
            os.mkdir(folder)
            for seed in range(8):  # bounded: eight runs of a tenth of a second
                with self.subTest(seed=seed):
                    self.check_round_trip(folder, random.Random(seed))

    def check_round_trip(self, folder, rng):
        entries = random_entries(rng, 30)
        included = b"inc-\x80\xfe%d.ini" % rng.randrange(1000)
        with open(os.path.join(folder, included), "wb") as f:
            f.write(b"[General]\n" + b"".join(k + b" = " + v + b"\n" for k, v in entries))
        main = os.path.join(folder, b"main-\xc3\xa9\xff.ini")
        with open(main, "wb") as f:
            f.write(RUN % included)
        record_file = os.path.join(folder, b"runs.json")
        if os.path.exists(record_file):
            os.remove(record_file)
        res = subprocess.run([ZORVINSIM, "-f", main], cwd=folder, capture_output=True,
                             stdin=subprocess.DEVNULL, timeout=120)
        self.assertEqual(res.returncode, 0, res.stdout[-2000:])
        with open(record_file, "rb") as f:
            raw = f.read()
        # Valid UTF-8 and JSON that any strict reader takes.
        text = raw.decode("utf-8")
        json.loads(text)
        [record] = zr.read_run_records(record_file)
        files = record.data["configuration"]["files"]
        self.assertEqual([os.fsencode(f["path"]) for f in files],
                         [main, os.path.join(folder, included)])
        read = [(os.fsencode(e["key"]), os.fsencode(e["value"]))
                for e in record.data["configuration"]["entries"]
                if e["file"] == files[1]["path"]]
        self.assertEqual(read, entries)
        # A writer before the escapes wrote the bytes as they were: the same
        # record reads the same.
        unescaped = re.sub(rb"\\udc([89a-f][0-9a-f])", lambda m: bytes.fromhex(m.group(1).decode()),
                           raw)
        self.assertNotEqual(unescaped, raw)
        self.assertEqual([r.data for r in zr.parse_run_records(unescaped)], [record.data])


@unittest.skipUnless(ZORVINSIM, NO_ZORVINSIM)
class StudyBytesTest(unittest.TestCase):
    def test_a_study_in_folders_that_are_not_utf8(self):
        with tempfile.TemporaryDirectory() as d:
            top = os.path.join(os.fsencode(d), b"base-\xff\xed\xa0\x80")
            os.mkdir(top)
            base = os.path.join(top, b"base\x80.ini")
            with open(base, "wb") as f:
                f.write(b"[General]\n" + NETWORK)
            out = os.path.join(top, b"study-\xc3\xa9\xfe")
            res = subprocess.run([support.SWEEP, base, "--out", out, "--local", "1",
                                  "--vary", "ZorvinNet.pError=0,0.1"], capture_output=True,
                                 timeout=120, env=dict(os.environ, ZORVINSIM=ZORVINSIM))
            self.assertEqual(res.returncode, 0, res.stderr)
            self.assertIn(out, res.stdout)  # the folder named by its bytes
            with open(os.path.join(out, b"study.json"), "rb") as f:
                state = json.loads(f.read().decode("utf-8"))
            self.assertEqual(os.fsencode(state["definition"]["base"]), base)
            self.assertEqual([os.fsencode(c["path"]) for c in state["base-copy"]], [base])
            rows = zr.read_study(os.path.join(out, b"study.csv"))
            self.assertEqual([(r["run"], r["ZorvinNet.pError"]) for r in rows], [(1, "0"), (2, "0.1")])
            [record] = zr.read_run_records(os.path.join(out, b"run-2.json"))
            # The runs read the study's copy of the base, named by its bytes.
            self.assertEqual(os.fsencode(record.data["configuration"]["files"][-1]["path"]),
                             os.path.join(out, b"base", b"base\x80.ini"))


class CsvBytesTest(unittest.TestCase):
    def test_escape_reads_back_and_leaves_utf8_as_it_is(self):
        cases = [
            ("plain text", "0.05, é €", "0.05, é €"),
            ("a byte of no text", "a\udc80b\udcff", r"a\udc80b\udcff"),
            ("a backslash that would read as one", r"C:\udc80\udc5c\x", r"C:\udc5cudc80\udc5cudc5c\x"),
            ("a backslash that would not", r"\udc7f \UDC80 \u00e9", r"\udc7f \UDC80 \u00e9"),
        ]
        for what, text, written in cases:
            with self.subTest(what):
                self.assertEqual(csv_bytes.escape(text), written)
                self.assertEqual(csv_bytes.unescape(written), text)
        rng = random.Random(5)
        alphabet = ["\\", "u", "d", "c", "5", "8", "f", "a", "\udc80", "\udcff", "é", ","]
        for _ in range(20000):
            text = "".join(rng.choice(alphabet) for _ in range(rng.randrange(10)))
            written = csv_bytes.escape(text)
            written.encode("utf-8")
            self.assertEqual(csv_bytes.unescape(written), text)

    def test_study_table_reads_the_bytes_back(self):
        key, value = "ZorvinNet.x\udcff", "v\udc80\\udc90é"
        out = io.StringIO()
        csv.writer(out, lineterminator="\n").writerows([
            csv_bytes.escaped_row(["run", "point", "repetition", key]),
            csv_bytes.escaped_row([1, 1, 1, value])])
        out.getvalue().encode("utf-8")
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "study.csv")
            with open(path, "w", encoding="utf-8") as f:
                f.write(out.getvalue())
            [row] = zr.read_study(path)
        self.assertEqual(row, {"run": 1, "point": 1, "repetition": 1, key: value})


if __name__ == "__main__":
    unittest.main()
