"""zorvin-sweep guards its study folder: one sweep at a time holds it, a
killed one leaves it to --resume, and a file it cannot write or read (a
full disk, an I/O error) ends it with one line, no temporary file and the
complete runs kept.  Real processes throughout, with the stand-in program
for the runs."""

import errno
import glob
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import textwrap
import threading
import unittest

import support
import zorvin_results as zr

FAKE_ZORVINSIM = os.path.join(support.HERE, "fake_zorvinsim")
RUNS = [1, 2, 3]


def sweep_command(base, out, *args):
    return [support.SWEEP, base, "--out", out, "--zorvinsim", FAKE_ZORVINSIM, "--local", "1",
            "--repeat", str(len(RUNS)), *args]


def fake_env(runs, log):
    return dict(os.environ, FAKE_RUNS=runs, FAKE_LOG=log)


def calls(log):
    if not os.path.exists(log):
        return []
    with open(log) as f:
        return f.read().splitlines()


def leftovers(out):
    return sorted(glob.glob(os.path.join(glob.escape(out), "**", "*.tmp"), recursive=True))


class FolderTest(unittest.TestCase):
    def setUp(self):
        tmp = tempfile.TemporaryDirectory(prefix="zorvin-sweep-folder-")
        self.addCleanup(tmp.cleanup)
        self.dir = tmp.name
        self.base = os.path.join(self.dir, "base.ini")
        with open(self.base, "w") as f:
            f.write("[General]\nnetwork = ZorvinNet\n")
        self.out = os.path.join(self.dir, "study")

    def resume(self, log):
        """--resume without faults: it completes the study."""
        res = subprocess.run(sweep_command(self.base, self.out, "--resume"), capture_output=True,
                             text=True, timeout=60, env=fake_env("ok", log))
        self.assertEqual(res.returncode, 0, res.stderr)
        self.assertEqual([r["run"] for r in zr.read_study(os.path.join(self.out, "study.csv"))],
                         RUNS)
        return res


class LockTest(FolderTest):
    def wait_for_call(self, fifo, call, proc):
        """Blocks until the stand-in logs `call` into the FIFO: each call
        opens it once, and each open waits for this reader.  When `proc`
        ends first, a watcher writes "ended" instead, so nothing waits for
        a call that never comes."""
        def watch():
            proc.wait()
            with open(fifo, "w") as f:
                f.write("ended\n")
        watcher = threading.Thread(target=watch, daemon=True)
        watcher.start()
        while True:
            with open(fifo) as f:
                lines = f.read().splitlines()
            self.assertNotIn("ended", lines, f"the sweep ended before {call}")
            if call in lines:
                return watcher

    def release(self, fifo, watcher):
        """Lets the watcher of an ended process write its line and end."""
        fd = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)
        try:
            watcher.join()
        finally:
            os.close(fd)

    def test_a_second_sweep_is_refused_and_a_killed_one_leaves_the_study_resumable(self):
        fifo = os.path.join(self.dir, "calls.fifo")
        os.mkfifo(fifo)
        first = subprocess.Popen(sweep_command(self.base, self.out), stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL, env=fake_env("ok,hang", fifo),
                                 start_new_session=True)
        watcher = None
        try:
            watcher = self.wait_for_call(fifo, "study 2", first)  # run 1 complete, run 2 hangs
            with open(os.path.join(self.out, "runs.csv"), "rb") as f:
                schedule = f.read()
            second_log = os.path.join(self.dir, "second")
            for args in ((), ("--resume",)):
                with self.subTest(args=args):
                    res = subprocess.run(sweep_command(self.base, self.out, *args),
                                         capture_output=True, text=True, timeout=60,
                                         env=fake_env("ok", second_log))
                    self.assertEqual(res.returncode, 1, res.stderr)
                    self.assertIn(f"zorvin-sweep: {self.out} is in use: another zorvin-sweep "
                                  f"(pid {first.pid})", res.stderr)
                    self.assertEqual(calls(second_log), [])  # not even the dry run
            with open(os.path.join(self.out, "runs.csv"), "rb") as f:
                self.assertEqual(f.read(), schedule)
        finally:
            # kill -9 of the study: the tool and its hanging run.
            os.killpg(first.pid, signal.SIGKILL)
            first.wait()
            if watcher:
                self.release(fifo, watcher)
        log = os.path.join(self.dir, "resumed")
        self.resume(log)
        self.assertEqual(calls(log), ["study 2", "study 3"])


# Runs zorvin-sweep's main in this process with one fault injected: the
# file of that base name fails to open, or its reads or writes fail; or
# os.sendfile (the copy of a file) fails.  Arguments: the tools' folder,
# the base name, the way, the errno, then the tool's command line.
FAULT_DRIVER = textwrap.dedent("""\
    import builtins, os, sys
    sys.path.insert(0, sys.argv[1])
    from zorvin import sweep
    name, way, code = sys.argv[2], sys.argv[3], int(sys.argv[4])

    def fail(*args):
        raise OSError(code, os.strerror(code))

    class Failing:
        def __init__(self, f):
            self._f = f
        def __getattr__(self, attr):
            return getattr(self._f, attr)
        def __enter__(self):
            return self
        def __exit__(self, *exc):
            self._f.close()
        write = read = fail

    real_open = builtins.open
    def faulty_open(file, *args, **kwargs):
        if isinstance(file, (str, bytes)) and os.path.basename(os.fsdecode(file)) == name:
            if way == "open":
                raise OSError(code, os.strerror(code), file)
            return Failing(real_open(file, *args, **kwargs))
        return real_open(file, *args, **kwargs)
    builtins.open = faulty_open
    if way == "sendfile":
        os.sendfile = fail
    sys.exit(sweep.main(sys.argv[5:], sys.argv[1]))
    """)


class FaultTest(FolderTest):
    def test_a_fault_on_each_path_ends_the_sweep_with_one_line(self):
        cases = [
            # path, file, how it fails, errno, the file named, runs redone by --resume
            ("the study table", "study.csv.tmp", "write", errno.ENOSPC, "study.csv", []),
            ("a run's exit status", "run-2.exit.tmp", "write", errno.ENOSPC, "run-2.exit",
             ["study 2", "study 3"]),
            ("the copy of the base", "base.ini", "sendfile", errno.ENOSPC, "base/base.ini",
             ["dry 1", "study 1", "study 2", "study 3"]),
            ("a run's log", "run-2.log", "open", errno.EIO, "run-2.log", ["study 2", "study 3"]),
            ("reading a run's results", "run-1.sca", "read", errno.EIO, "run-1.sca",
             ["study 2", "study 3"]),
        ]
        for n, (what, name, way, code, named, redone) in enumerate(cases):
            with self.subTest(what):
                self.out = os.path.join(self.dir, f"study-{n}")
                res = subprocess.run(
                    [sys.executable, "-c", FAULT_DRIVER, support.TOOLS, name, way, str(code),
                     *sweep_command(self.base, self.out)[1:]],
                    capture_output=True, text=True, timeout=60,
                    env=fake_env("ok", os.path.join(self.dir, f"calls-{n}")))
                self.assertEqual(res.returncode, 1, res.stderr)
                self.assertEqual(res.stderr.splitlines()[-1], f"zorvin-sweep: "
                                 f"{os.path.join(self.out, named)}: {os.strerror(code)}")
                self.assertNotIn("Traceback", res.stderr)
                self.assertEqual(leftovers(self.out), [])
                log = os.path.join(self.dir, f"resumed-{n}")
                self.resume(log)
                self.assertEqual(calls(log), redone)


# Runs in a mount namespace of its own, so that the small file system is
# seen by nobody else and goes when the script ends: the study folder on a
# tmpfs of a few pages, a sweep that fills it, then the same folder made
# larger and the study resumed.  Prints what happened as JSON.
FULL_DISK = textwrap.dedent("""\
    import json, os, subprocess, sys
    disk, pages, command = sys.argv[1], sys.argv[2], sys.argv[3:]
    subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={pages}k", "tmpfs", disk], check=True)
    full = subprocess.run(command, capture_output=True, text=True, timeout=60)
    found = [os.path.join(d, f) for d, _, fs in os.walk(disk) for f in fs]
    subprocess.run(["mount", "-o", "remount,size=4m", disk], check=True)
    resumed = subprocess.run(command + ["--resume"], capture_output=True, text=True, timeout=60)
    study = os.path.join(command[command.index("--out") + 1], "study.csv")
    rows = open(study).read().splitlines() if os.path.exists(study) else []
    print(json.dumps({"full": [full.returncode, full.stderr], "files": found,
                      "resumed": [resumed.returncode, resumed.stderr], "rows": rows}))
    """)


def private_mounts_unavailable():
    if os.geteuid() != 0:
        return "a tmpfs of its own needs root"
    if not shutil.which("unshare"):
        return "unshare (util-linux) is not installed"
    probe = subprocess.run(["unshare", "-m", "--propagation", "private", "true"],
                           capture_output=True, text=True)
    return f"no private mount namespace here: {probe.stderr.strip()}" if probe.returncode else None


class FullDiskTest(FolderTest):
    @unittest.skipIf(private_mounts_unavailable(), private_mounts_unavailable())
    def test_a_full_disk_ends_the_sweep_and_resume_completes_it(self):
        disk = os.path.join(self.dir, "disk")
        os.mkdir(disk)
        self.out = os.path.join(disk, "study")
        log = os.path.join(self.dir, "calls")
        # 12 pages hold the study's files and a run or two, not three.
        res = subprocess.run(
            ["unshare", "-m", "--propagation", "private", sys.executable, "-c", FULL_DISK, disk,
             "48", *sweep_command(self.base, self.out)],
            capture_output=True, text=True, timeout=120, env=fake_env("ok", log))
        self.assertEqual(res.returncode, 0, res.stderr)
        seen = json.loads(res.stdout)
        code, stderr = seen["full"]
        self.assertEqual(code, 1, stderr)
        self.assertIn("No space left on device", stderr)
        self.assertNotIn("Traceback", stderr)
        self.assertEqual([f for f in seen["files"] if f.endswith(".tmp")], [])
        code, stderr = seen["resumed"]
        self.assertEqual(code, 0, stderr)
        self.assertEqual([row.split(",")[0] for row in seen["rows"][1:]], ["1", "2", "3"])
        self.assertFalse(os.path.ismount(disk))


if __name__ == "__main__":
    unittest.main()
