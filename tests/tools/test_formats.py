"""The descriptions of the external formats (tools/zorvin/formats/*.json):
each reader reads what each writer writes, with the names and versions of
the description, and a change to a description reaches the C++ headers,
the page and the Python readers alike."""

import csv
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

import support
import zorvin_results as zr
from zorvin import check, formats


ZORVINSIM, NO_ZORVINSIM = support.zorvinsim()
NODE = shutil.which("node")
GENERATOR = os.path.join(support.SOURCE, "cmake", "generate_formats.py")
VIEW_JS = os.path.join(support.TOOLS, "zorvin", "view.js")
EVENT_LOG, RUN_RECORD, STUDY_FILES = formats.EVENT_LOG, formats.RUN_RECORD, formats.STUDY_FILES

BASE = """[General]
network = ZorvinNet
sim-time-limit = 0.2s
[Parameters]
ZorvinNet.numNodes = 3
ZorvinNet.pError = 0.05
ZorvinNet.pos.min_px = 0
ZorvinNet.pos.max_px = 200
ZorvinNet.pos.min_py = 0
ZorvinNet.pos.max_py = 200
"""

# The page's reading code, run without a page: the run state that the
# log's lines give, as the fields this test compares (node -e: the
# script's arguments start at argv[1]).
PAGE_READER = """
const fs = require("fs"), vm = require("vm");
const context = {};
vm.runInNewContext(fs.readFileSync(process.argv[1], "utf8") + ";this.ZorvinView = ZorvinView;", context);
const lines = fs.readFileSync(process.argv[2], "utf8").split("\\n");
const s = context.ZorvinView.read(lines);
process.stdout.write(JSON.stringify({version: s.version, run: s.run, network: s.network,
  config: s.config, modules: s.modules.size, nodes: s.nodes.length, rows: s.rows.length,
  windows: s.windows, end: s.end}));
"""


def names(fields):
    return [f[0] for f in fields]


@unittest.skipUnless(ZORVINSIM, NO_ZORVINSIM)
class WritersToReadersTest(unittest.TestCase):
    """One run of the program (event log, run record) and one study of the
    sweep over the program: every reader of each file."""

    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp()
        run = os.path.join(cls.dir, "run")
        os.mkdir(run)
        support.run_recorded(run, BASE.replace("[General]\n", "[General]\nrecord-eventlog = true\n"
                                               "eventlog-recording-intervals = 0.05..0.15, 0.18..\n"
                                               "output-run-record-file = runs.json\n"))
        cls.elog = os.path.join(run, "zorvin.elog")
        cls.records = os.path.join(run, "runs.json")
        with open(os.path.join(cls.dir, "base.ini"), "w", encoding="utf-8") as f:
            f.write(BASE)
        cls.study = os.path.join(cls.dir, "study")
        p = subprocess.run([support.SWEEP, os.path.join(cls.dir, "base.ini"), "--vary", "ZorvinNet.numNodes=2,3",
                            "--repeat", "2", "--out", cls.study, "--zorvinsim", ZORVINSIM, "--local", "1"],
                           capture_output=True, text=True, timeout=300)
        if p.returncode != 0:
            raise AssertionError(f"zorvin-sweep failed ({p.returncode}):\n{p.stdout}{p.stderr}")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir, ignore_errors=True)

    def test_event_log_to_the_python_reader(self):
        log = zr.read_eventlog(self.elog, lines=True)
        self.assertEqual(log.version, EVENT_LOG["version"])
        self.assertEqual((log.run, log.network), (1, "ZorvinNet"))
        self.assertIn(zr.ConfigEntry("Parameters", "ZorvinNet.numNodes", "3"), log.config)
        self.assertEqual(log.windows, [zr.Window(0.05, 0.15), zr.Window(0.18, None)])
        self.assertTrue(all(0.05 <= e.time <= 0.15 or e.time >= 0.18 for e in log.events))
        self.assertEqual(log.end.events, log.events.number[-1] + 1)
        # Every record word the program wrote is one the description names,
        # each fact with its fields under the description's names.
        with open(self.elog, encoding="utf-8") as f:
            words = {line.split(" ", 1)[0] for line in f}
        self.assertLessEqual(words, set(EVENT_LOG["records"]) | set(EVENT_LOG["facts"]))
        self.assertTrue({"tournament", "bit", "close"} <= words, words)
        for word, facts in log.facts.items():
            for fact in facts[:1]:
                self.assertEqual(list(fact._fields), names(EVENT_LOG["fact-head"] + EVENT_LOG["facts"][word]))

    @unittest.skipUnless(NODE, "node is not installed (make deps-test installs nodejs)")
    def test_event_log_to_the_page(self):
        p = subprocess.run([NODE, "-e", PAGE_READER, VIEW_JS, self.elog], capture_output=True, text=True,
                           timeout=120)
        self.assertEqual(p.returncode, 0, p.stderr)
        page = json.loads(p.stdout)
        log = zr.read_eventlog(self.elog)
        self.assertEqual(page["version"], EVENT_LOG["version"])
        self.assertEqual((page["run"], page["network"]), (log.run, log.network))
        self.assertEqual(page["config"], [[c.section, c.key, c.value] for c in log.config])
        self.assertEqual(page["modules"], len(log.modules))
        self.assertEqual(page["nodes"], 3)
        self.assertEqual(page["rows"], len(log.facts["close"]))
        self.assertEqual(page["windows"], [[0.05, 0.15], [0.18, None]])  # JSON writes Infinity as null
        self.assertEqual(page["end"], {"events": log.end.events, "time": log.end.time})

    def test_run_records_to_the_python_reader(self):
        records = [*zr.read_run_records(self.records),
                   *(r for n in range(1, 5) for r in zr.read_run_records(os.path.join(self.study, f"run-{n}.json")))]
        self.assertEqual(len(records), 5)
        keys, exit_keys = list(RUN_RECORD["keys"]), list(RUN_RECORD["exit"])
        for record in records:
            with self.subTest(record=record.data["run"]):
                self.assertEqual(record.data[RUN_RECORD["version-key"]], RUN_RECORD["version"])
                written = list(record.data)
                self.assertEqual(written, [k for k in keys if k in written])  # the description's order
                self.assertLessEqual(set(RUN_RECORD["required"]), set(written))
                self.assertEqual(list(record.data["exit"]), [k for k in exit_keys if k in record.data["exit"]])
                self.assertEqual(record.status, "completed")
                self.assertIn(record.status, RUN_RECORD["statuses"])
                self.assertEqual(record.ended, "sim-time-limit")

    def test_study_files_to_their_readers(self):
        with open(os.path.join(self.study, "study.json"), encoding="utf-8") as f:
            state = json.load(f)
        self.assertEqual(list(state), STUDY_FILES["study.json"]["keys"])
        self.assertEqual(state[STUDY_FILES["study.json"]["version-key"]], STUDY_FILES["study.json"]["version"])
        self.assertEqual(check.check_study(self.study), [])
        with open(os.path.join(self.study, "runs.csv"), encoding="utf-8", newline="") as f:
            runs = list(csv.reader(f))
        self.assertEqual(runs[0], [*STUDY_FILES["runs.csv"]["columns"], "ZorvinNet.numNodes"])
        self.assertEqual([r[:3] for r in runs[1:]], [["1", "1", "1"], ["2", "1", "2"], ["3", "2", "1"],
                                                     ["4", "2", "2"]])
        table = os.path.join(self.study, "study.csv")
        roles = zr.study_columns(table)
        self.assertEqual(zr.study_header(table)[:3], STUDY_FILES["study.csv"]["run-columns"])
        self.assertEqual(roles["marks"], STUDY_FILES["study.csv"]["mark-columns"])
        self.assertEqual(roles["seeds"], ["seed-0-mt"])
        self.assertEqual(roles["scalars"], list(zr.STUDY_SCALAR_COLUMNS))
        rows = zr.read_study(table)
        self.assertEqual([(r["run"], r["point"], r["ZorvinNet.numNodes"], r["ended"]) for r in rows],
                         [(1, 1, "2", "sim-time-limit"), (2, 1, "2", "sim-time-limit"),
                          (3, 2, "3", "sim-time-limit"), (4, 2, "3", "sim-time-limit")])


class DescriptionReachesEveryReaderTest(unittest.TestCase):
    def test_the_page_holds_the_description_of_today(self):
        p = subprocess.run([sys.executable, GENERATOR, "--js", VIEW_JS, "--check"], capture_output=True, text=True)
        self.assertEqual(p.returncode, 0, p.stderr)

    def test_the_python_records_carry_the_description_s_names(self):
        for record, fields in ((zr.ConfigEntry, EVENT_LOG["records"]["config"]),
                               (zr.LogModule, EVENT_LOG["records"]["module"]),
                               (zr.DisplayChange, EVENT_LOG["records"]["display"] + [["event"]]),
                               (zr.Bubble, EVENT_LOG["records"]["bubble"] + [["event"]]),
                               (zr.Event, EVENT_LOG["records"]["event"]),
                               (zr.Send, EVENT_LOG["records"]["send"] + [["event"]]),
                               (zr.End, EVENT_LOG["records"]["end"]),
                               (zr.Window, EVENT_LOG["records"]["window"])):
            with self.subTest(record=record.__name__):
                found = record._fields if hasattr(record, "_fields") else [f for f in record.__dataclass_fields__]
                self.assertEqual(list(found), names(fields))

    def test_a_changed_description_reaches_the_headers_the_page_and_the_readers(self):
        """A copy of the tools and the generator, whose descriptions raise
        every version and rename a fact's field."""
        with tempfile.TemporaryDirectory() as d:
            shutil.copytree(support.TOOLS, os.path.join(d, "tools"),
                            ignore=shutil.ignore_patterns("__pycache__"))
            os.mkdir(os.path.join(d, "cmake"))
            generator = shutil.copy(GENERATOR, os.path.join(d, "cmake"))
            folder = os.path.join(d, "tools", "zorvin", "formats")
            for name, change in (("event-log", self.changed_event_log), ("run-record", self.raised),
                                 ("study-files", lambda desc: self.raised(desc["study.json"]))):
                path = os.path.join(folder, name + ".json")
                with open(path, encoding="utf-8") as f:
                    desc = json.load(f)
                change(desc)
                with open(path, "w", encoding="utf-8") as f:
                    json.dump(desc, f)
            view = os.path.join(d, "tools", "zorvin", "view.js")
            self.assertNotEqual(subprocess.run([sys.executable, generator, "--js", view, "--check"],
                                               capture_output=True).returncode, 0)
            subprocess.run([sys.executable, generator, "--js", view, "--cxx", d], check=True)
            with open(view, encoding="utf-8") as f:
                page = f.read()
            headers = {}
            for header in ("EventLogSchema", "RunRecordSchema"):
                with open(os.path.join(d, "formats", header + ".h"), encoding="utf-8") as f:
                    headers[header] = f.read()
            probe = ("import zorvin_results as zr, zorvin.study as s;"
                     "print(zr.EVENTLOG_VERSION, zr.RUN_RECORD_FORMAT, s.STUDY_FORMAT,"
                     " ' '.join(zr.FACTS['close'].record._fields))")
            python = subprocess.run([sys.executable, "-c", probe], cwd=os.path.join(d, "tools"), check=True,
                                    capture_output=True, text=True, env={**os.environ, "PYTHONPATH": ""}).stdout
        for where, text, expected in (
                ("the event log's header", headers["EventLogSchema"], "inline constexpr int kVersion = 12;"),
                ("the run record's header", headers["RunRecordSchema"], "inline constexpr int kVersion = 11;"),
                ("the page", page, "version: 12,"),
                ("the page", page, '"close": ["number", "transmissions", "collisions", "prioritization_errors"]'),
                ("the Python readers", python, "12 11 12 time module number transmissions collisions "
                                               "prioritization_errors\n")):
            with self.subTest(where=where, expected=expected):
                self.assertIn(expected, text)

    def test_a_damaged_description_is_named_not_a_traceback(self):
        """A copy of the tools whose run record's description is cut short,
        gone or lacking its version: the launcher says so in one line that
        names the file, and an import of the results module fails alike."""
        for damage, expected in (("cut", "cannot be read (Expecting"), ("gone", "cannot be read ([Errno 2]"),
                                 ("no version", "lacks version")):
            with self.subTest(damage=damage), tempfile.TemporaryDirectory() as d:
                tools = shutil.copytree(support.TOOLS, os.path.join(d, "tools"), symlinks=True,
                                        ignore=shutil.ignore_patterns("__pycache__"))
                path = os.path.join(tools, "zorvin", "formats", "run-record.json")
                if damage == "gone":
                    os.remove(path)
                else:
                    with open(path, "w", encoding="utf-8") as f:
                        f.write('{"version": ' if damage == "cut" else '{"keys": {}}')
                env = {**os.environ, "PYTHONPATH": "", "PYTHONDONTWRITEBYTECODE": "1"}
                launched = subprocess.run([os.path.join(tools, "zorvin-results"), "-h"], capture_output=True,
                                          text=True, env=env)
                imported = subprocess.run([sys.executable, "-c", "import zorvin_results"], cwd=tools,
                                          capture_output=True, text=True, env=env)
                self.assertEqual(launched.returncode, 1)
                self.assertTrue(launched.stderr.startswith(
                    f"zorvin-results: zorvinsim's tools cannot be loaded: {path}: the description of a file "
                    "format "), launched.stderr)
                self.assertIn(expected, launched.stderr)
                self.assertEqual(launched.stderr.count("\n"), 1, launched.stderr)
                self.assertIn(f"DescriptionError: {path}: ", imported.stderr)

    @staticmethod
    def raised(desc):
        desc["version"] += 10

    @classmethod
    def changed_event_log(cls, desc):
        cls.raised(desc)
        desc["facts"]["close"][3][0] = "prioritization_errors"


if __name__ == "__main__":
    unittest.main()
