"""The manual pages render without a warning and cover what each command offers.

Every page under docs/man is rendered with `man -l` (groff warnings on);
a page that renders with a warning, lacks one of the sections a user looks
for, or misses an option that the command's own help text lists fails.
"""

import glob
import os
import re
import subprocess
import unittest

SOURCE_DIR = os.environ.get("ZORVIN_SOURCE_DIR",
                            os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, os.pardir))
BINARY_DIR = os.environ.get("ZORVIN_BINARY_DIR", os.path.join(SOURCE_DIR, "build"))
PYTHON = "/usr/bin/python3"

SECTIONS = ("NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "FILES", "EXIT STATUS", "EXAMPLES", "SEE ALSO")


def render(page):
    """The page as man shows it, and what man and groff said on standard error."""
    env = dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8", MAN_KEEP_FORMATTING="")
    p = subprocess.run(["man", "--warnings", "-l", page], capture_output=True, text=True, env=env, check=False)
    return p.returncode, p.stdout, p.stderr


def help_text(command):
    p = subprocess.run(command, capture_output=True, text=True, cwd=SOURCE_DIR, check=False)
    return p.stdout + p.stderr


def long_options(text):
    return set(re.findall(r"(?<![\w-])--[a-z][a-z-]*", text)) - {"--help"}


def man_page(name):
    return os.path.join(SOURCE_DIR, "docs", "man", name + ".1")


class ManPagesTest(unittest.TestCase):
    def test_pages_render_without_warnings_and_have_their_sections(self):
        pages = sorted(glob.glob(os.path.join(SOURCE_DIR, "docs", "man", "*.1")))
        self.assertLessEqual({"zorvinsim.1", "zorvin-sweep.1", "zorvin-plot.1", "zorvin-view.1", "zorvin-results.1"},
                             {os.path.basename(p) for p in pages})
        for page in pages:
            with self.subTest(page=os.path.basename(page)):
                code, out, err = render(page)
                self.assertEqual(code, 0, err)
                self.assertEqual(err, "", "man or groff warned")
                headings = re.findall(r"^([A-Z][A-Z ]+)$", out, re.MULTILINE)
                for s in SECTIONS:
                    self.assertIn(s, headings)

    def test_pages_name_every_option_of_their_command(self):
        zorvinsim = os.path.join(BINARY_DIR, "zorvinsim")
        program_help = help_text([zorvinsim, "-f", os.path.join(SOURCE_DIR, "examples", "zorvin.ini"), "-h"])
        program_options = set(re.findall(r"^  (-[a-z]|--<key>=<value>)", program_help, re.MULTILINE))
        plot = [PYTHON, os.path.join(SOURCE_DIR, "tools", "zorvin-plot")]
        cases = [
            ("zorvinsim", program_options, r"^\s+(-[a-z]\b|--<key>=<value>)", 6),
            ("zorvin-sweep", long_options(help_text([PYTHON, os.path.join(SOURCE_DIR, "tools", "zorvin-sweep"),
                                                     "-h"])), None, 4),
            ("zorvin-plot", set().union(*(long_options(help_text(plot + [kind, "-h"]))
                                          for kind in ("study", "vector", "scalars", "topology"))),
             None, 4),
            ("zorvin-view", long_options(help_text([PYTHON, os.path.join(SOURCE_DIR, "tools", "zorvin-view"),
                                                    "-h"])), None, 4),
            ("zorvin-results", set().union(*(long_options(help_text([PYTHON, os.path.join(
                SOURCE_DIR, "tools", "zorvin-results"), command, "-h"])) for command in ("list", "export"))),
             None, 3),
        ]
        for name, options, pattern, least in cases:
            with self.subTest(page=name):
                self.assertGreaterEqual(len(options), least, f"options missing in the help of {name}")
                _, out, _ = render(man_page(name))
                shown = set(re.findall(pattern, out, re.MULTILINE)) if pattern else long_options(out)
                self.assertEqual(options - shown, set(), "options the page does not describe")


if __name__ == "__main__":
    unittest.main()
