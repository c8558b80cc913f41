"""zorvin-sweep driving the real program: local processes, common random
numbers, a failing run, --resume, interruption, the check of the varied
keys, and the same study through a private Slurm cluster; and driving a
stand-in program whose runs end as a test asks, for the exit codes, the
precision loop and the warning about identical repetitions."""

import csv
import json
import math
import os
import re
import shlex
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

import support
import zorvin_results as zr

ZORVINSIM, NO_ZORVINSIM = support.zorvinsim()
FAKE_ZORVINSIM = os.path.join(support.HERE, "fake_zorvinsim")

# A network small and short enough that a run takes a fraction of a second.
BASE = """[General]
network = ZorvinNet
sim-time-limit = 2s
[Parameters]
ZorvinNet.numNodes = 3
ZorvinNet.pError = 0
ZorvinNet.pos.min_px = 0
ZorvinNet.pos.min_py = 0
ZorvinNet.pos.max_px = 200
ZorvinNet.pos.max_py = 200
"""
# 2 x 2 grid, 2 repetitions: runs 1-8.
GRID = ["--vary", "ZorvinNet.numNodes=2,4", "--vary", "ZorvinNet.pError=0,0.2",
        "--repeat", "2"]


def sweep(base, out, *args, timeout=120):
    return subprocess.run([support.SWEEP, base, "--out", out, *args],
                          capture_output=True, text=True, timeout=timeout,
                          env=dict(os.environ, ZORVINSIM=ZORVINSIM))


def read(path, mode="r"):
    with open(path, mode) as f:
        return f.read()


# Everything a study folder may hold once the tool has ended.
STUDY_FILES = re.compile(r"(study\.(ini|json|csv|sca)|runs\.csv|sweep\.lock|base"
                         r"|run-[0-9]+\.(sca|vec|json|elog|log|exit))\Z")


def study_folder(base_text=BASE):
    """A fresh folder holding base.ini with that text: (folder, base path)."""
    folder = tempfile.mkdtemp(dir=TMP.name)
    base = os.path.join(folder, "base.ini")
    with open(base, "w") as f:
        f.write(base_text)
    return folder, base


_local = {}


def local_study(tmp):
    """The 2 x 2 x 2 study run once with --local 2, shared by the tests that
    only read it."""
    if not _local:
        base = os.path.join(tmp, "base.ini")
        with open(base, "w") as f:
            f.write(BASE)
        out = os.path.join(tmp, "local")
        res = sweep(base, out, *GRID, "--local", "2")
        _local.update(base=base, out=out, res=res)
    return _local


def setUpModule():
    global TMP
    TMP = tempfile.TemporaryDirectory(prefix="zorvin-sweep-test-")


def tearDownModule():
    TMP.cleanup()


@unittest.skipUnless(ZORVINSIM, NO_ZORVINSIM)
class LocalStudyTest(unittest.TestCase):
    def setUp(self):
        self.study = local_study(TMP.name)
        self.out = self.study["out"]
        self.assertEqual(self.study["res"].returncode, 0, self.study["res"].stderr)

    def test_scalar_file_equals_one_sequential_run(self):
        # The same configuration, but every run appending to one scalar
        # file, as one sequential invocation of the program.
        seq = os.path.join(TMP.name, "sequential")
        os.mkdir(seq)
        ini = read(os.path.join(self.out, "study.ini"))
        ini = re.sub(r"(?m)^output-scalar-file = .*\n", "", ini)
        ini = ini.replace("[General]\n", "[General]\noutput-scalar-file = all.sca\n", 1)
        with open(os.path.join(seq, "study.ini"), "w") as f:
            f.write(ini)
        res = subprocess.run([ZORVINSIM, "-f", "study.ini", "-r", "1-8"], cwd=seq,
                             stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
        self.assertEqual(res.returncode, 0, res.stdout[-2000:])
        expected = read(os.path.join(seq, "all.sca"), "rb")
        self.assertEqual(read(os.path.join(self.out, "study.sca"), "rb"), expected)
        blocks = zr.parse_scalars(expected.decode())
        self.assertEqual([b.run for b in blocks], list(range(1, 9)))

        # Each run has its own seed: repetitions of a point do not all
        # repeat the first one's results.
        def results(b):
            return [b.value(n) for n in zr.SCALAR_NAMES]
        self.assertTrue(any(results(blocks[i]) != results(blocks[i + 1])
                            for i in range(0, 8, 2)))

    def test_table_matches_scalar_files_and_inputs(self):
        rows = zr.read_study(os.path.join(self.out, "study.csv"))
        self.assertEqual([r["run"] for r in rows], list(range(1, 9)))
        with open(os.path.join(self.out, "runs.csv")) as f:
            runs = {int(r["run"]): r for r in csv.DictReader(f)}
        for row in rows:
            with self.subTest(run=row["run"]):
                n = row["run"]
                self.assertEqual(row["repetition"], 2 - n % 2)
                self.assertEqual(row["point"], (n + 1) // 2)
                for key in ("ZorvinNet.numNodes", "ZorvinNet.pError"):
                    self.assertEqual(row[key], runs[n][key])
                # Every input from the run's record, constant ones too, and
                # the seed it ran with: repetition r's, at every point.
                self.assertEqual([row[k] for k in ("ZorvinNet.pos.min_px", "ZorvinNet.pos.max_px",
                                                   "sim-time-limit")], ["0", "200", "2s"])
                self.assertEqual(row["seed-0-mt"], row["repetition"])
                [record] = zr.read_run_records(os.path.join(self.out, f"run-{n}.json"))
                self.assertEqual(record.seeds(), {"seed-0-mt": row["repetition"]})
                self.assertEqual(row["identical-repetitions"], "")
                [block] = zr.read_scalars(os.path.join(self.out, f"run-{n}.sca"))
                self.assertEqual(block.run, n)
                for name, column in zip(zr.SCALAR_NAMES, zr.STUDY_SCALAR_COLUMNS):
                    self.assertEqual(row[column], block.value(name))
                # The varied size reached the model: one neighbourhood
                # report per node in the run's console output.
                log = read(os.path.join(self.out, f"run-{n}.log"))
                self.assertEqual(log.count("CONECTED WITH ALL OTHER NODES"),
                                 int(row["ZorvinNet.numNodes"]))
                self.assertTrue(os.path.getsize(os.path.join(self.out, f"run-{n}.vec")) > 0)

    def test_plots_of_the_study(self):
        out = os.path.join(TMP.name, "plots")
        os.mkdir(out)
        for args, name in (
                (["study", os.path.join(self.out, "study.csv"), "--x", "ZorvinNet.numNodes",
                  "--y", "total transmitted messages", "--by", "ZorvinNet.pError"], "study.png"),
                (["vector", os.path.join(self.out, "run-1.vec")], "vector.png")):
            with self.subTest(name):
                res = subprocess.run([support.PLOT, *args, "-o", os.path.join(out, name)],
                                     capture_output=True, text=True, timeout=120)
                self.assertEqual(res.returncode, 0, res.stderr)
                self.assertEqual(support.png_size(os.path.join(out, name)), (1200, 800))


def edit_table(folder, run, column, value):
    """Set one cell of study.csv."""
    path = os.path.join(folder, "study.csv")
    with open(path, newline="") as f:
        rows = list(csv.reader(f))
    rows[run][rows[0].index(column)] = value
    with open(path, "w", newline="") as f:
        csv.writer(f, lineterminator="\n").writerows(rows)


def append(path, text):
    with open(path, "a") as f:
        f.write(text)


@unittest.skipUnless(ZORVINSIM, NO_ZORVINSIM)
class CheckTest(unittest.TestCase):
    """zorvin-results check on the study above, and on copies damaged one way
    each: every damage is named, with the run or the file."""

    def setUp(self):
        self.study = local_study(TMP.name)
        self.assertEqual(self.study["res"].returncode, 0, self.study["res"].stderr)

    def check(self, folder):
        return subprocess.run([os.path.join(support.TOOLS, "zorvin-results"), "check", folder],
                              capture_output=True, text=True, timeout=120)

    def test_a_fresh_study_proves_itself_and_each_damage_is_named(self):
        res = self.check(self.study["out"])
        self.assertEqual(res.returncode, 0, res.stdout + res.stderr)
        self.assertIn("every row of study.csv follows from its run's record and files", res.stdout)
        cases = [
            # what, damage (of the copy's folder), what the check says
            ("a vector file edited", lambda d: append(os.path.join(d, "run-3.vec"), "0\t1\t1\n"),
             "run 3: run-3.vec (output-vector-file) has SHA-256"),
            ("a scalar file gone", lambda d: os.remove(os.path.join(d, "run-2.sca")), "run 2: "),
            ("another run's record", lambda d: shutil.copyfile(os.path.join(d, "run-1.json"),
                                                               os.path.join(d, "run-2.json")),
             "run 2: run-2.json holds not the one record of run 2"),
            ("a scalar of the table", lambda d: edit_table(d, 1, "collisions", "99"),
             "run 1: collisions is 99 in the table"),
            ("a varied value of the table", lambda d: edit_table(d, 4, "ZorvinNet.pError", "0.3"),
             "run 4: ZorvinNet.pError is '0.3' in the table, '0.2' in study.json, '0.2' in its "
             "record"),
            ("a constant input of the table", lambda d: edit_table(d, 5, "ZorvinNet.pos.max_px", "9"),
             "run 5: ZorvinNet.pos.max_px is '9' in the table, '200' in its record"),
            ("a seed of the table", lambda d: edit_table(d, 6, "seed-0-mt", "7"),
             "run 6: seed-0-mt is 7 in the table, 2 in its record"),
            ("how a run ended", lambda d: edit_table(d, 7, "ended", "no-more-events"),
             "run 7: ended is 'no-more-events', its record says 'sim-time-limit'"),
            ("a mark of the table", lambda d: edit_table(d, 8, "identical-repetitions", "yes"),
             "run 8: identical-repetitions is 'yes', the table's runs give ''"),
            ("the copy of the base", lambda d: append(os.path.join(d, "base", "base.ini"), "\n"),
             "base/base.ini: SHA-256"),
            ("study.sca", lambda d: append(os.path.join(d, "study.sca"), "\n"),
             "study.sca is not the scalar files of the table's runs in run order"),
        ]
        for n, (what, damage, named) in enumerate(cases):
            with self.subTest(what):
                copy = os.path.join(TMP.name, f"damaged-{n}")
                shutil.copytree(self.study["out"], copy)
                damage(copy)
                res = self.check(copy)
                self.assertEqual(res.returncode, 1, res.stdout + res.stderr)
                self.assertIn(f"{copy}: {named}", res.stdout)
                self.assertIn("mismatches", res.stderr)


@unittest.skipUnless(ZORVINSIM, NO_ZORVINSIM)
class CommonRandomNumbersTest(unittest.TestCase):
    """Eight nodes on a field large enough that the seed decides who hears
    whom: the placement, and so the neighbourhood report, is drawn before
    the loss probability is ever used."""

    FIELD = BASE.replace("numNodes = 3", "numNodes = 8").replace("= 200", "= 600")

    def reports(self, seeds):
        folder, base = study_folder(self.FIELD)
        out = os.path.join(folder, "study")
        res = sweep(base, out, "--vary", "ZorvinNet.pError=0,0.2", "--repeat", "2",
                    "--seeds", seeds, "--local", "2")
        self.assertEqual(res.returncode, 0, res.stderr)
        with open(os.path.join(out, "study.json")) as f:
            self.assertEqual(json.load(f)["seeding"]["seeds"], seeds)
        # Runs 1, 2: pError 0, repetitions 1, 2; runs 3, 4: pError 0.2.
        return {run: support.neighbour_report(read(os.path.join(out, f"run-{run}.log")))
                for run in range(1, 5)}

    def test_repetition_r_has_the_same_topology_at_every_point(self):
        common = self.reports("common")
        self.assertEqual(common[1], common[3])
        self.assertEqual(common[2], common[4])
        self.assertNotEqual(common[1], common[2])  # the repetitions differ
        self.assertEqual(len(common[1]), 8)
        independent = self.reports("independent")
        self.assertNotEqual(independent[1], independent[3])
        self.assertEqual(independent[1], common[1])  # run 1 has seed 1 either way


@unittest.skipUnless(ZORVINSIM, NO_ZORVINSIM)
class EventLogStudyTest(unittest.TestCase):
    def test_runs_that_record_write_event_logs_of_their_own(self):
        folder, base = study_folder(BASE.replace("sim-time-limit = 2s",
                                                 "sim-time-limit = 0.2s\nrecord-eventlog = true"))
        out = os.path.join(folder, "study")
        res = sweep(base, out, "--vary", "ZorvinNet.numNodes=2,3", "--local", "2", "--repeat", "2")
        self.assertEqual(res.returncode, 0, res.stderr)
        for run in range(1, 5):
            log = zr.read_eventlog(os.path.join(out, f"run-{run}.elog"))
            self.assertEqual(log.run, run)
            self.assertNotIn("eventlog-file= was not used", read(os.path.join(out, f"run-{run}.log")))
        self.assertFalse(os.path.exists(os.path.join(out, "zorvin.elog")))


@unittest.skipUnless(ZORVINSIM, NO_ZORVINSIM)
class FailureTest(unittest.TestCase):
    def setUp(self):
        self.dir, self.base = study_folder()
        self.out = os.path.join(self.dir, "study")

    def test_a_value_the_runs_would_fail_with_is_refused_before_any_run(self):
        # Not the first point's: every value of a key has a dry run.
        res = sweep(self.base, self.out, "--vary", "ZorvinNet.numNodes=2,abc",
                    "--repeat", "2", "--local", "2")
        self.assertEqual(res.returncode, 1, res.stderr)
        self.assertIn("--vary: a dry run with ZorvinNet.numNodes=abc failed with exit code 1, so "
                      "the runs with these values would fail alike: Error in module (Network) "
                      "ZorvinNet: Wrong value `abc'", res.stderr)
        self.assertFalse(os.path.exists(self.out))

    def test_resume_runs_only_what_is_missing(self):
        res = sweep(self.base, self.out, "--vary", "ZorvinNet.numNodes=2,3", "--repeat", "2",
                    "--local", "2")
        self.assertEqual(res.returncode, 0, res.stderr)
        # The base's entry that the runs' sections replace is no news.
        for run in range(1, 5):
            self.assertNotIn("warning", read(os.path.join(self.out, f"run-{run}.log")))
        before = read(os.path.join(self.out, "study.sca"), "rb")
        logs = {r: os.stat(os.path.join(self.out, f"run-{r}.log")) for r in range(1, 5)}
        os.remove(os.path.join(self.out, "run-2.sca"))            # lost result
        with open(os.path.join(self.out, "run-4.exit"), "w") as f:  # interrupted run
            f.write("2\n")
        res = sweep(self.base, self.out, "--vary", "ZorvinNet.numNodes=2,3", "--repeat", "2",
                    "--local", "2", "--resume")
        self.assertEqual(res.returncode, 0, res.stderr)
        self.assertIn("resuming: 2 of 4 runs are complete", res.stderr)
        for run in range(1, 5):
            now = os.stat(os.path.join(self.out, f"run-{run}.log"))
            rerun = (now.st_ino, now.st_mtime_ns) != (logs[run].st_ino, logs[run].st_mtime_ns)
            self.assertEqual(rerun, run in (2, 4), f"run {run}")
        self.assertEqual(read(os.path.join(self.out, "study.sca"), "rb"), before)

    def test_interruption(self):
        # Runs far longer than the test: only the interruption ends them.
        with open(self.base, "w") as f:
            f.write(BASE.replace("sim-time-limit = 2s", "sim-time-limit = 100000s"))
        proc = subprocess.Popen([support.SWEEP, self.base, "--out", self.out, "--repeat", "3",
                                 "--local", "2"], stdout=subprocess.DEVNULL,
                                stderr=subprocess.PIPE, text=True,
                                env=dict(os.environ, ZORVINSIM=ZORVINSIM))
        try:
            deadline = time.monotonic() + 30
            logs = [os.path.join(self.out, f"run-{r}.log") for r in (1, 2)]
            # Signalled once in their event loops, the runs stop themselves
            # (earlier, the signal kills them: the same outcome for the tool).
            while not all(os.path.exists(p) and "Running simulation" in read(p) for p in logs):
                self.assertLess(time.monotonic(), deadline, "the runs did not start")
                time.sleep(0.05)
            proc.send_signal(signal.SIGINT)
            _, err = proc.communicate(timeout=60)
        finally:
            if proc.poll() is None:
                proc.kill()
        self.assertEqual(proc.returncode, 2, err)
        self.assertNotIn("failed", err.replace("0 failed", ""))
        self.assertFalse(os.path.exists(os.path.join(self.out, "run-3.log")))
        for run in (1, 2):
            self.assertEqual(read(os.path.join(self.out, f"run-{run}.exit")).strip(), "2")
        self.assertEqual(zr.read_study(os.path.join(self.out, "study.csv")), [])


@unittest.skipUnless(ZORVINSIM, NO_ZORVINSIM)
class VaryCheckTest(unittest.TestCase):
    def test_every_varied_key_is_read_before_the_study_starts(self):
        cases = [
            # what, base addition, the study's arguments, exit code, standard error
            ("misspelt parameter", "", ["--vary", "ZorvinNet.perror=0.1,0.5"], 1,
             r"--vary ZorvinNet\.perror: no parameter or option of zorvinsim reads this key"),
            ("misspelt option", "", ["--vary", "sim-time-limt=1s"], 1,
             r"--vary sim-time-limt: no parameter or option of zorvinsim reads this key"),
            ("a value run 1 cannot use", "", ["--vary", "ZorvinNet.numNodes=abc,2"], 1,
             r"dry run of run 1 failed with exit code 1.*its output:\n(.*\n)*.*Wrong value `abc'"),
            ("the base has a run section", "[Run 1]\nZorvinNet.pError = 0.3\n",
             ["--vary", "ZorvinNet.pError=0,0.2"], 1, r"base\.ini:11: section \[Run 1\]"),
            ("the base sets a seed", "[General]\nseed-0-mt = 42\n", ["--vary", "ZorvinNet.pError=0,0.2"], 1,
             r"base\.ini:12: \[General\] seed-0-mt = 42\n(.*\n)*.*--seeds common"),
            ("an option the dry run sets for itself", "", ["--vary", "sim-time-limit=1s,2s"], 0, None),
            ("a wildcard key", "", ["--vary", "**.numNodes=2,3"], 0, None),
            # A key set for every run, as on zorvinsim's command line.
            ("a setting", "", ["--vary", "ZorvinNet.pError=0,0.2", "--ZorvinNet.numNodes=4"], 0, None),
            ("a misspelt setting", "", ["--vary", "ZorvinNet.pError=0,0.2", "--ZorvinNet.numNode=4"], 1,
             r"ZorvinNet\.numNode: no parameter or option of zorvinsim reads this key"),
            ("a seed setting", "", ["--vary", "ZorvinNet.pError=0,0.2", "--seed-0-mt=4"], 1,
             r"--seed-0-mt=4: the study sets the seeds"),
        ]
        for what, extra, args, code, stderr in cases:
            with self.subTest(what):
                folder, base = study_folder(BASE + extra)
                out = os.path.join(folder, "study")
                res = sweep(base, out, *args, "--local", "2")
                self.assertEqual(res.returncode, code, res.stderr)
                if stderr:
                    self.assertRegex(res.stderr, stderr)
                # A refused study started no run and leaves no folder; the
                # dry run leaves nothing in any case.
                self.assertEqual(os.path.isdir(out), code == 0)
                if code == 0:
                    self.assertEqual([n for n in os.listdir(out) if not STUDY_FILES.match(n)], [])
                    rows = zr.read_study(os.path.join(out, "study.csv"))
                    self.assertEqual(len(rows), 2)
                    if "--ZorvinNet.numNodes=4" in args:
                        self.assertEqual({r["ZorvinNet.numNodes"] for r in rows}, {"4"})


class StandInProgramTest(unittest.TestCase):
    """The tool's decisions on how runs ended, with a stand-in program."""

    def setUp(self):
        self.dir, self.base = study_folder()
        self.log = os.path.join(self.dir, "calls")

    def sweep(self, out, runs, *args):
        return subprocess.run(
            [support.SWEEP, self.base, "--out", os.path.join(self.dir, out),
             "--zorvinsim", FAKE_ZORVINSIM, "--local", "1", *args],
            capture_output=True, text=True, timeout=60,
            env=dict(os.environ, FAKE_RUNS=runs, FAKE_LOG=self.log))

    def calls(self):
        return read(self.log).splitlines()

    def test_exit_code_says_what_happened_to_the_runs(self):
        cases = [
            # what, how runs 1 and 2 end, exit code, complete runs
            ("interrupted after the last run completed", "ok,ok+interrupt", 0, [1, 2]),
            ("interrupted after the last run, one failed", "fail,ok+interrupt", 1, [2]),
            ("interrupted with a run left", "ok+interrupt,ok", 2, [1]),
        ]
        for n, (what, runs, code, complete) in enumerate(cases):
            with self.subTest(what):
                res = self.sweep(f"study-{n}", runs, "--repeat", "2")
                self.assertEqual(res.returncode, code, res.stderr)
                rows = zr.read_study(os.path.join(self.dir, f"study-{n}", "study.csv"))
                self.assertEqual([r["run"] for r in rows], complete)
                self.assertEqual("interrupted with 1 runs not done" in res.stderr, code == 2)

    def test_stop_requests_end_a_run_that_ignores_sigterm(self):
        # The first request is passed on as SIGTERM, which this run ignores;
        # a further one kills it, and the run after it never starts.
        proc = subprocess.Popen(
            [support.SWEEP, self.base, "--out", os.path.join(self.dir, "study"),
             "--zorvinsim", FAKE_ZORVINSIM, "--local", "1", "--repeat", "2"],
            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True,
            env=dict(os.environ, FAKE_RUNS="hang,ok", FAKE_LOG=self.log))
        try:
            deadline = time.monotonic() + 60
            while not (os.path.exists(self.log) and "study 1" in self.calls()):
                self.assertLess(time.monotonic(), deadline, "run 1 did not start")
                time.sleep(0.05)
            # Signals sent at once may merge into one: one a second until it ends.
            while proc.poll() is None:
                self.assertLess(time.monotonic(), deadline, "the tool did not end")
                proc.send_signal(signal.SIGINT)
                time.sleep(1)
            err = proc.stderr.read()
        finally:
            if proc.poll() is None:
                proc.kill()
            proc.stderr.close()
        self.assertEqual(proc.returncode, 2, err)
        self.assertEqual(read(os.path.join(self.dir, "study", "run-1.exit")).strip(),
                         str(-signal.SIGKILL))
        self.assertEqual(self.calls(), ["dry 1", "study 1"])
        self.assertIn("interrupted with 2 runs not done", err)

    def test_precision_loop_stops_where_the_interval_is_narrow_enough(self):
        # Collisions alternate 100 + x and 100 - x with the seed: after n
        # (even) repetitions the mean is 100, s = x sqrt(n / (n - 1)) and the
        # relative half-width t(n-1) s / sqrt(n) / 100.  For x = 1 three
        # repetitions are within 5%; x = 10 needs 22 (3, then 6, 12 and 22:
        # the count at most doubles per round); x = 60 stays far wider up to
        # the maximum of 30.
        res = self.sweep("study", "ok", "--vary", "x=1,10,60", "--precision", "0.05",
                         "--metric", "collisions", "--repeat", "3", "--max-repeat", "30")
        self.assertEqual(res.returncode, 0, res.stderr)
        out = os.path.join(self.dir, "study")
        rows = zr.read_study(os.path.join(out, "study.csv"))
        by_point = {}
        for r in rows:
            by_point.setdefault(r["x"], []).append(r)
        self.assertEqual({x: len(rs) for x, rs in by_point.items()}, {"1": 3, "10": 22, "60": 30})
        self.assertEqual({x: rs[0]["precision"] for x, rs in by_point.items()},
                         {"1": "reached", "10": "reached", "60": "not reached"})
        for x, rs in by_point.items():
            with self.subTest(x=x):
                values = [r["collisions"] for r in rs]
                mean = sum(values) / len(values)
                sd = math.sqrt(sum((v - mean) ** 2 for v in values) / (len(values) - 1))
                from scipy import stats
                relative = stats.t.ppf(0.975, len(values) - 1) * sd / math.sqrt(len(values)) / mean
                self.assertEqual(relative <= 0.05, x != "60")
                # Common random numbers: repetition r has seed r at each point.
                self.assertEqual([r["seed-0-mt"] for r in rs], [r["repetition"] for r in rs])
        with open(os.path.join(out, "study.json")) as f:
            points = json.load(f)["points"]
        self.assertEqual([(p["repetitions"], p["reached"]) for p in points],
                         [(3, True), (22, True), (30, False)])
        self.assertRegex(res.stderr, r"1 points did not reach \+-0\.05 times the mean of "
                                     r"collisions: point 3 \(x=60\): \+-0\.\d+ times the mean "
                                     r"after 30")
        # Each point's runs are numbered from its own block of 30.
        self.assertEqual([r["run"] for r in by_point["10"]], list(range(31, 53)))

    def test_precision_loop_stopped_by_a_failure_goes_on_with_resume(self):
        # x = 10 takes 3, then 6, then 12 repetitions (the maximum here);
        # run 5, of the second round, fails at first.
        goal = ["--vary", "x=10", "--precision", "0.05", "--metric", "collisions",
                "--repeat", "3", "--max-repeat", "12"]
        res = self.sweep("study", "ok,ok,ok,ok,fail,ok", *goal)
        self.assertEqual(res.returncode, 1, res.stderr)
        self.assertIn("1 points have not had all the repetitions their precision asks for",
                      res.stderr)
        table = os.path.join(self.dir, "study", "study.csv")
        rows = zr.read_study(table)
        self.assertEqual([(r["run"], r["precision"]) for r in rows],
                         [(n, "unfinished") for n in (1, 2, 3, 4, 6)])
        res = self.sweep("study", "ok", *goal, "--resume")
        self.assertEqual(res.returncode, 0, res.stderr)
        self.assertEqual(self.calls()[-7:], ["study 5"] + [f"study {n}" for n in range(7, 13)])
        rows = zr.read_study(table)
        self.assertEqual([(r["run"], r["precision"]) for r in rows],
                         [(n, "not reached") for n in range(1, 13)])

    def test_identical_repetitions_are_named_and_marked(self):
        res = self.sweep("study", "same", "--vary", "x=1,2", "--repeat", "3")
        self.assertEqual(res.returncode, 0, res.stderr)
        self.assertIn("warning: the repetitions of 2 points gave identical scalars: point 1 (x=1), "
                      "point 2 (x=2). An interval over them says nothing", res.stderr)
        rows = zr.read_study(os.path.join(self.dir, "study", "study.csv"))
        self.assertEqual([r["identical-repetitions"] for r in rows], ["yes"] * 6)
        # Different results: no warning, no mark.
        res = self.sweep("other", "ok", "--vary", "x=1,2", "--repeat", "3")
        self.assertNotIn("identical", res.stderr)
        rows = zr.read_study(os.path.join(self.dir, "other", "study.csv"))
        self.assertEqual([r["identical-repetitions"] for r in rows], [""] * 6)

    def test_runs_cut_short_keep_their_rows_but_no_say_in_marks_or_precision(self):
        res = self.sweep("study", "same,same,early", "--repeat", "3")
        self.assertEqual(res.returncode, 0, res.stderr)
        rows = zr.read_study(os.path.join(self.dir, "study", "study.csv"))
        self.assertEqual([(r["ended"], r["identical-repetitions"]) for r in rows],
                         [("sim-time-limit", "yes")] * 2 + [("cpu-time-limit", "yes")])
        self.assertIn("warning: 1 runs did not run as long as the study asks: run 3 (0.5 s "
                      "simulated) ended by cpu-time-limit", res.stderr)
        # Run 3 is cut short: the point has two repetitions to judge, and gets
        # a fourth; 101, 99, 101 are within 5%.
        res = self.sweep("precise", "ok,ok,early,ok", "--vary", "x=1", "--precision", "0.05",
                         "--metric", "collisions", "--repeat", "3", "--max-repeat", "10")
        self.assertEqual(res.returncode, 0, res.stderr)
        rows = zr.read_study(os.path.join(self.dir, "precise", "study.csv"))
        self.assertEqual([(r["run"], r["precision"], r["ended"]) for r in rows],
                         [(1, "reached", "sim-time-limit"), (2, "reached", "sim-time-limit"),
                          (3, "reached", "cpu-time-limit"), (4, "reached", "sim-time-limit")])
        self.assertIn("points whose mean of collisions is not yet known within +-0.05 times the "
                      "mean", res.stderr)

    def test_a_point_whose_repetitions_are_all_zero_is_marked_so(self):
        cases = [
            # what, goal, repetitions, warning
            ("relative", ["--precision", "0.05"], 3,
             "1 points gave 0 collisions in every repetition, so no interval around a mean can "
             "be judged: point 1 (x=1): below 0.999 per run (95%) after 3. study.csv marks them "
             "(precision = all zero); for a metric whose mean may be 0, give "
             "--precision-absolute A"),
            # -ln(0.05) / n is within 0.5 from n = 6 on.
            ("absolute", ["--precision-absolute", "0.5"], 6,
             "point 1 (x=1): below 0.499 per run (95%) after 6. study.csv marks them "
             "(precision = all zero)\n"),
        ]
        for what, goal, repetitions, warning in cases:
            with self.subTest(what):
                res = self.sweep(what, "zero", "--vary", "x=1", *goal, "--metric", "collisions",
                                 "--repeat", "3", "--max-repeat", "10")
                self.assertEqual(res.returncode, 0, res.stderr)
                rows = zr.read_study(os.path.join(self.dir, what, "study.csv"))
                self.assertEqual([r["precision"] for r in rows], ["all zero"] * repetitions)
                self.assertIn(warning, res.stderr)
                with open(os.path.join(self.dir, what, "study.json")) as f:
                    [point] = json.load(f)["points"]
                self.assertEqual((point["reached"], point["all-zero"]), (False, True))
                self.assertAlmostEqual(point["upper-bound-95"], -math.log(0.05) / repetitions)

    def test_resume_of_a_checked_study_skips_the_dry_run(self):
        res = self.sweep("study", "ok,fail", "--vary", "x=1,2")
        self.assertEqual(res.returncode, 1, res.stderr)
        self.assertRegex(res.stderr, r"run 2 failed with exit code 1: .*\(log: .*run-2\.log\)")
        self.assertNotRegex(res.stderr, r"run 1 ")
        # One dry run per value of x.
        self.assertEqual(self.calls(), ["dry 1", "dry 1", "study 1", "study 2"])
        res = self.sweep("study", "ok,ok", "--vary", "x=1,2", "--resume")
        self.assertEqual(res.returncode, 0, res.stderr)
        self.assertEqual(self.calls()[4:], ["study 2"])


@unittest.skipUnless(ZORVINSIM, NO_ZORVINSIM)
class SlurmStudyTest(unittest.TestCase):
    def test_same_files_as_local_study_and_an_array_per_round(self):
        local = local_study(TMP.name)
        self.assertEqual(local["res"].returncode, 0, local["res"].stderr)
        state = os.path.join(TMP.name, "slurm")
        out = os.path.join(TMP.name, "slurm-study")
        precise = os.path.join(TMP.name, "slurm-precise")
        self.addCleanup(subprocess.run, [support.SLURM_CLUSTER, "stop", state],
                        capture_output=True, timeout=60)
        # One cluster for both studies: the first as the local one; the
        # second with the stand-in, whose point x = 10 takes 3, 6, then 12
        # repetitions (the maximum), one array each.
        first = [support.SWEEP, local["base"], "--out", out, *GRID, "--slurm"]
        second = [support.SWEEP, local["base"], "--out", precise, "--zorvinsim", FAKE_ZORVINSIM,
                  "--vary", "x=1,10", "--precision", "0.05", "--metric", "collisions",
                  "--repeat", "3", "--max-repeat", "12", "--slurm"]
        script = (f"{' '.join(map(shlex.quote, first))} 2>{TMP.name}/first.err && "
                  f"{' '.join(map(shlex.quote, second))} 2>{TMP.name}/second.err")
        res = subprocess.run([support.SLURM_CLUSTER, "run", state, "sh", "-c", script],
                             capture_output=True, text=True, timeout=400,
                             env=dict(os.environ, ZORVINSIM=ZORVINSIM, FAKE_RUNS="ok",
                                      FAKE_LOG=os.path.join(TMP.name, "fake.log")))
        if res.returncode == 77:
            self.skipTest(res.stderr.strip().splitlines()[-1])
        errors = [read(os.path.join(TMP.name, n)) for n in ("first.err", "second.err")
                  if os.path.exists(os.path.join(TMP.name, n))]
        self.assertEqual(res.returncode, 0, res.stderr + "".join(errors) + self._logs(state))
        self.assertRegex(errors[0], r"submitted Slurm job array \d+ \(8 tasks\)")
        for name in ("study.sca", "study.csv", "runs.csv"):
            with self.subTest(name):
                self.assertEqual(read(os.path.join(out, name), "rb"),
                                 read(os.path.join(local["out"], name), "rb"))
        arrays = re.findall(r"submitted Slurm job array \d+ \((\d+) tasks\)", errors[1])
        self.assertEqual(arrays, ["6", "3", "6"])
        rows = zr.read_study(os.path.join(precise, "study.csv"))
        self.assertEqual([(r["x"], r["repetition"]) for r in rows],
                         [("1", 1), ("1", 2), ("1", 3)] + [("10", k) for k in range(1, 13)])

    @staticmethod
    def _logs(state):
        path = os.path.join(state, "slurmctld.log")
        return "\n" + read(path)[-3000:] if os.path.exists(path) else ""


if __name__ == "__main__":
    unittest.main()
