"""The tools' commands come from one list, [project.scripts] of
pyproject.toml: each entry is a function of zorvin.commands that the
launcher finds by the command's name, and the source tree's command is a
link to the launcher.  The wheel backend reads the same table without
tomllib on older interpreters, and reads it as tomllib does."""

import os
import subprocess
import sys
import tomllib
import unittest

from support import SOURCE, TOOLS

import wheel_backend
from zorvin import commands

with open(os.path.join(SOURCE, "pyproject.toml"), "rb") as f:
    PYPROJECT = f.read()
SCRIPTS = tomllib.loads(PYPROJECT.decode())["project"]["scripts"]


class CommandsTest(unittest.TestCase):
    def test_every_listed_command_is_started_by_its_name(self):
        self.assertEqual(sorted(SCRIPTS), ["zorvin-plot", "zorvin-results", "zorvin-sweep", "zorvin-view"])
        for script, target in SCRIPTS.items():
            module, function = target.split(":")
            self.assertEqual(module, "zorvin.commands", script)
            self.assertIs(commands.function_of(script), getattr(commands, function), script)
            link = os.path.join(TOOLS, script)
            self.assertEqual(os.path.realpath(link), os.path.join(TOOLS, "launcher.py"), script)
            # The launcher under the command's name runs the command.
            p = subprocess.run([sys.executable, link, "-h"], capture_output=True, text=True)
            self.assertEqual(p.returncode, 0, (script, p.stderr))
            self.assertIn(f"usage: {script}", p.stdout)

    def test_names_that_are_no_command_are_refused(self):
        for name in ("launcher.py", "zorvin-main", "zorvin-function_of", "zorvin-os", "zorvin-", "sweep",
                     "zorvin-sweeps"):
            with self.subTest(name=name), self.assertRaises(LookupError):
                commands.function_of(name)
        p = subprocess.run([sys.executable, os.path.join(TOOLS, "launcher.py"), "-h"],
                           capture_output=True, text=True)
        self.assertEqual((p.returncode, p.stdout), (1, ""))
        self.assertIn("launcher.py: not a command of zorvinsim", p.stderr)

    def test_backend_reads_the_project_table_without_tomllib_as_tomllib_does(self):
        expected = tomllib.loads(PYPROJECT.decode())["project"]
        self.assertEqual(wheel_backend.project_table(PYPROJECT.decode()), expected)
        self.assertEqual(wheel_backend.project(), expected)
        # What the fallback cannot read in [project] is refused, not skipped.
        for line in ("version = 1.0.0", "date = 2025-01-01", "flag = true"):
            with self.subTest(line=line), self.assertRaises(ValueError):
                wheel_backend.project_table(f'[project]\nname = "x"\n{line}\n')


if __name__ == "__main__":
    unittest.main()
