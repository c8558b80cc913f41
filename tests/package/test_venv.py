"""pip installs the Python side of zorvinsim from the source tree into a
fresh virtual environment, without a network, and leaves the tree as it was.

The environment is made by Debian's interpreter with `python3 -m venv`
(its pip comes from Debian's python3-pip-whl); `pip install --no-index`
then builds the wheel with the tree's own backend, which needs nothing
from an index.  The environment's interpreter imports the module from its
own site-packages, and the console scripts run, zorvin-results on the
result files of a run of the program built beside the tests.
"""

import os
import shutil
import subprocess
import tempfile
import unittest

SOURCE_DIR = os.environ["ZORVIN_SOURCE_DIR"]
BINARY_DIR = os.environ["ZORVIN_BINARY_DIR"]
PYTHON = "/usr/bin/python3"
SCRIPTS = ("zorvin-sweep", "zorvin-plot", "zorvin-view", "zorvin-results")


def tree(folder):
    """{path: (size, modification time)} of the files of a source tree,
    build folders, the repository and bytecode left out."""
    found = {}
    for d, dirs, files in os.walk(folder):
        if d == folder:
            dirs[:] = [n for n in dirs if not n.startswith(("build", "."))]
        dirs[:] = [n for n in dirs if n != "__pycache__"]
        for f in files:
            st = os.stat(os.path.join(d, f))
            found[os.path.relpath(os.path.join(d, f), folder)] = (st.st_size, st.st_mtime_ns)
    return found


class VirtualEnvironmentTest(unittest.TestCase):
    def test_pip_install_from_the_source_tree_offline(self):
        env = {k: v for k, v in os.environ.items() if not k.startswith(("PYTHON", "PIP_"))}
        env.update(PIP_DISABLE_PIP_VERSION_CHECK="1", PIP_NO_INPUT="1")
        with tempfile.TemporaryDirectory() as tmp:
            venv = os.path.join(tmp, "venv")
            bin_dir = os.path.join(venv, "bin")
            run = lambda args, **kw: subprocess.run(args, capture_output=True, text=True, env=env,  # noqa: E731
                                                    cwd=tmp, timeout=300, **kw)
            p = run([PYTHON, "-m", "venv", venv])
            self.assertEqual(p.returncode, 0, p.stderr)
            before = tree(SOURCE_DIR)
            p = run([os.path.join(bin_dir, "python"), "-m", "pip", "install", "--no-index", SOURCE_DIR])
            self.assertEqual(p.returncode, 0, p.stdout + p.stderr)
            self.assertEqual(tree(SOURCE_DIR), before, "pip install changed the source tree")

            p = run([os.path.join(bin_dir, "python"), "-c",
                     "import zorvin_results as zr, zorvin\nprint(zr.__file__)\nprint(zorvin.__file__)"])
            self.assertEqual(p.returncode, 0, p.stderr)
            site = os.path.join(venv, "lib")
            for path in p.stdout.splitlines():
                self.assertTrue(path.startswith(site) and "site-packages" in path, path)
            for script in SCRIPTS:
                with self.subTest(script=script):
                    p = run([os.path.join(bin_dir, script), "-h"])
                    self.assertEqual(p.returncode, 0, p.stderr)
                    self.assertIn(f"usage: {script}", p.stdout)

            # A run of the program, with its record, exported with its inputs.
            shutil.copy(os.path.join(SOURCE_DIR, "examples", "zorvin.ini"), tmp)
            p = run([os.path.join(BINARY_DIR, "zorvinsim"), "-f", "zorvin.ini", "-r", "2",
                     "--sim-time-limit=0.2s", "--output-run-record-file=runs.json"])
            self.assertEqual(p.returncode, 0, p.stdout[-2000:] + p.stderr)
            p = run([os.path.join(bin_dir, "zorvin-results"), "export", "scalars", "zorvin.sca", "runs.json",
                     "--filter", "name=collisions*", "--format", "json"])
            self.assertEqual((p.returncode, p.stderr), (0, ""))
            self.assertRegex(p.stdout, r'^\[\n\{"run": 2, "module": "ZorvinNet.observer", "name": "collisions", '
                                       r'"value": [0-9.]+, "ZorvinNet.numNodes": 20, "ZorvinNet.pError": 0.05, ')


if __name__ == "__main__":
    unittest.main()
