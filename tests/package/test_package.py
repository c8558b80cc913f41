"""The Debian package and the prefix install hold a working program, tools and module.

The package is built afresh with cpack from the build tree into a temporary
folder, unpacked with `dpkg-deb -x` into a temporary root, and used from
there: the program runs the example, the results module is imported from
the root's /usr/lib/python3/dist-packages by /usr/bin/python3, and the
tools run against it, importing their package `zorvin` from there.  lintian
must report no error on it.  A `cmake --install` into a temporary prefix
must work the same way with the module and the package in
<prefix>/share/zorvinsim.

The package is also installed and removed for real, with its maintainer
scripts, in a scratch root: a copy-on-write view of this machine's root
(overlayfs, in a mount namespace of its own, changed into with chroot), so
that the machine itself is not touched.  Between the two, pip installs the
package's copy of the Python side into a fresh virtual environment there.
Removing the package must leave none of its files and folders behind (what
else the machine gains meanwhile is not judged).  This needs root; as
another user the test is skipped.
"""

import glob
import os
import re
import shutil
import subprocess
import tempfile
import unittest

SOURCE_DIR = os.environ["ZORVIN_SOURCE_DIR"]
BINARY_DIR = os.environ["ZORVIN_BINARY_DIR"]
PYTHON = "/usr/bin/python3"
COMMANDS = ("zorvinsim", "zorvin-sweep", "zorvin-plot", "zorvin-view", "zorvin-results")
# The set-up part of an event log of two nodes that hear each other.
EVENTLOG = """elog 2
run 1 "ZorvinNet"
module 0 -1 "ZorvinNet" "Network"
module 1 0 "ZorvinNet.node[0]" "Node"
module 2 1 "ZorvinNet.node[0].air" "Air"
display 1 "p=10,10;i=misc/node_vs"
module 3 0 "ZorvinNet.node[1]" "Node"
module 4 3 "ZorvinNet.node[1].air" "Air"
display 3 "p=60,10;i=misc/node_vs"
neighbour 0 2 1 onehop
neighbour 0 4 0 onehop
end 0 0
"""
# The scalars as the tools name them: the written name without its trailing colon and blank.
SCALARS = ("duration (s)", "total transmitted messages", "total tournaments", "error tournaments",
           "prioritization errors", "collisions")


def run(args, **kw):
    return subprocess.run(args, capture_output=True, text=True, check=False, **kw)


def read_lines(path):
    with open(path, encoding="utf-8") as f:
        return f.read().splitlines()


# Installs $1/out/zorvinsim.deb in a scratch root and removes it again, as a
# user would, and writes to $1/out: "owned", what `dpkg -L` says the package
# installed; "compiled", the bytecode files of the package after the
# installation; "venv-import", where a virtual environment's interpreter
# imports zorvin_results from after `pip install /usr/share/zorvinsim`
# (offline); "changed", what the scratch root holds in /usr, /etc and /opt
# after the removal that this machine's root does not: the files, and the
# folders this machine does not have.  Runs in a mount namespace of its own:
# the scratch root, its mounts and the changes made in it go with the
# namespace.
SCRATCH_ROOT = r"""
set -e
t=$1
mkdir $t/upper $t/work $t/root
mount -t overlay overlay -o lowerdir=/,upperdir=$t/upper,workdir=$t/work $t/root
mount --bind /dev $t/root/dev
mount -t proc proc $t/root/proc
mkdir -p $t/root/outbox
mount --bind $t/out $t/root/outbox
chroot $t/root env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
    DEBIAN_FRONTEND=noninteractive PIP_DISABLE_PIP_VERSION_CHECK=1 PIP_NO_INPUT=1 sh -e -c '
  dpkg -i /outbox/zorvinsim.deb
  dpkg -L zorvinsim | sed "s,^/,," > /outbox/owned
  find /usr/lib/python3/dist-packages/zorvin -name "*.pyc" | sed "s,^/,," > /outbox/compiled
  python3 -m venv /tmp/venv
  /tmp/venv/bin/pip install --no-index /usr/share/zorvinsim
  /tmp/venv/bin/python -c "import zorvin_results; print(zorvin_results.__file__)" > /outbox/venv-import
  python3 -c "import zorvin_results, zorvin.tables, zorvin.sweep"
  apt-get remove -y zorvinsim
'
umount $t/root/outbox $t/root/proc $t/root/dev
cd $t/upper
rmdir outbox
{ find usr etc opt ! -type d ! -type c 2>/dev/null || true
  find usr etc opt -type d 2>/dev/null | while read -r d; do [ -d "/$d" ] || echo "$d/"; done; } > $t/out/changed
"""


def left_behind(changed, ours):
    """What of the package (`ours`: its files and folders, relative to the
    root) the scratch root still holds after the removal, from the files and
    new folders it holds that this machine does not (`changed`, folders
    ending in "/").  Only the package's own paths and the folders holding
    its bytecode are judged: whatever else runs on the machine meanwhile
    (another package installed, a user added) is none of its business."""
    ours = set(ours) | {os.path.dirname(p) for p in ours}
    return [p for p in changed if p.rstrip("/") in ours]


def python_side():
    """The files of the tools' Python side, relative to the folder they are
    installed in: the results module, every module of the package, the
    parts of the viewer's pages and the descriptions of the formats."""
    tools = os.path.join(SOURCE_DIR, "tools")
    package = [p for suffix in ("py", "html", "css", "js", "json")
               for p in glob.glob(os.path.join(tools, "zorvin", "**", "*." + suffix), recursive=True)]
    return sorted(["zorvin_results.py", *(os.path.relpath(p, tools) for p in package)])


def files_below(folder):
    return sorted(os.path.relpath(os.path.join(d, f), folder)
                  for d, _, files in os.walk(folder) for f in files)


def project_version():
    with open(os.path.join(BINARY_DIR, "CMakeCache.txt"), encoding="utf-8") as f:
        return re.search(r"^CMAKE_PROJECT_VERSION:STATIC=(.*)$", f.read(), re.MULTILINE).group(1)


class InstalledTree:
    """Checks shared by the package root and the prefix install."""

    def run_example(self, bindir, work):
        """Runs the installed program on the example; returns the scalar file."""
        shutil.copy(self.example, os.path.join(work, "zorvin.ini"))
        p = run([os.path.join(bindir, "zorvinsim"), "-f", "zorvin.ini", "-r", "1"], cwd=work)
        self.assertEqual(p.returncode, 0, p.stdout + p.stderr)
        self.assertIn(f"zorvinsim {project_version()}:", p.stdout.splitlines()[0])
        return os.path.join(work, "zorvin.sca")

    def check_module_and_tools(self, bindir, module_dir, sca, env, tool_env):
        """The module, imported from module_dir with env, reads the run's scalars; the tools find
        their package with tool_env, and zorvin-sweep finds the program beside itself."""
        code = ("import zorvin_results as zr, sys\n"
                "print(zr.__file__)\n"
                "for name in sys.argv[2:]: print(repr(zr.read_scalars(sys.argv[1])[0].value(name)))\n")
        p = run([PYTHON, "-c", code, sca, *SCALARS], env=env, cwd=os.path.dirname(sca))
        self.assertEqual(p.returncode, 0, p.stderr)
        lines = p.stdout.splitlines()
        self.assertEqual(os.path.dirname(lines[0]), module_dir)
        with open(sca, encoding="utf-8") as f:
            written = [float(line.rsplit("\t", 1)[1]) for line in f if line.startswith("scalar ")]
        self.assertEqual([float(v) for v in lines[1:]], written)

        figure = os.path.join(os.path.dirname(sca), "scalars.png")
        p = run([PYTHON, os.path.join(bindir, "zorvin-plot"), "scalars", sca, "-o", figure], env=tool_env)
        self.assertEqual(p.returncode, 0, p.stderr)
        self.assertGreater(os.path.getsize(figure), 0)
        p = run([PYTHON, os.path.join(bindir, "zorvin-results"), "export", "scalars", sca], env=tool_env)
        self.assertEqual((p.returncode, p.stderr), (0, ""))
        self.assertEqual([line.split(",")[:3] for line in p.stdout.splitlines()],
                         [["run", "module", "name"], *(["1", "ZorvinNet.observer", n] for n in SCALARS)])

        # The viewer finds its package and the parts of its page.
        elog, page = os.path.join(os.path.dirname(sca), "two.elog"), os.path.join(os.path.dirname(sca), "two.html")
        with open(elog, "w", encoding="utf-8") as f:
            f.write(EVENTLOG)
        p = run([PYTHON, os.path.join(bindir, "zorvin-view"), elog, "--sca", sca, "-o", page], env=tool_env)
        self.assertEqual(p.returncode, 0, p.stderr)
        with open(page, encoding="utf-8") as f:
            self.assertIn('id="run-data"', f.read())

        # A study from the installed base for studies, with the program beside the tool.
        work = os.path.dirname(sca)
        shutil.copy(os.path.join(os.path.dirname(self.example), "study.ini"), work)
        sweep_env = {k: v for k, v in tool_env.items() if k != "ZORVINSIM"}
        p = run([PYTHON, os.path.join(bindir, "zorvin-sweep"), "study.ini", "--vary", "ZorvinNet.numNodes=3",
                 "--vary", "sim-time-limit=0.5s", "--out", "study", "--local", "1"], env=sweep_env, cwd=work)
        self.assertEqual(p.returncode, 0, p.stderr)
        with open(os.path.join(work, "study", "study.csv"), encoding="utf-8") as f:
            rows = f.read().splitlines()
        self.assertEqual([line.split(",")[:5] for line in rows[1:]], [["1", "1", "1", "3", "0.5s"]])
        self.assertIn(",seed-0-mt,", rows[0])

    def check_man_pages(self, mandir):
        for name in COMMANDS:
            page = os.path.join(mandir, name + ".1.gz")
            p = run(["man", "--warnings", "-l", page], env=dict(os.environ, MANWIDTH="80"))
            self.assertEqual((p.returncode, p.stderr), (0, ""), page)
            self.assertIn(name, p.stdout)


class DebianPackageTest(unittest.TestCase, InstalledTree):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        out = os.path.join(cls.tmp.name, "out")
        p = run(["cpack", "-G", "DEB", "--config", os.path.join(BINARY_DIR, "CPackConfig.cmake"), "-B", out])
        if p.returncode != 0:
            raise AssertionError("cpack failed:\n" + p.stdout + p.stderr)
        debs = glob.glob(os.path.join(out, "*.deb"))
        assert len(debs) == 1, debs
        cls.deb = debs[0]
        cls.root = os.path.join(cls.tmp.name, "root")
        subprocess.run(["dpkg-deb", "-x", cls.deb, cls.root], check=True)
        cls.example = os.path.join(cls.root, "usr/share/doc/zorvinsim/examples/zorvin.ini")
        print(f"\n{os.path.basename(cls.deb)}: {os.path.getsize(cls.deb)} bytes")

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def field(self, name):
        return run(["dpkg-deb", "-f", self.deb, name]).stdout.strip()

    def test_name_version_and_relations(self):
        version = project_version()
        self.assertEqual(os.path.basename(self.deb), f"zorvinsim_{version}_amd64.deb")
        self.assertEqual(self.field("Version"), version)
        depends = [d.split()[0] for d in self.field("Depends").split(", ")]
        for package in ("libxml2", "libssl3", "python3", "libc6", "libstdc++6"):
            self.assertIn(package, depends)
        self.assertEqual(self.field("Recommends"), "python3-matplotlib, python3-scipy")

    def test_files_are_where_debian_expects_them(self):
        doc = "usr/share/doc/zorvinsim/"
        expected = [f"usr/bin/{c}" for c in COMMANDS] + [f"usr/share/man/man1/{c}.1.gz" for c in COMMANDS] + [
            doc + "README.md", doc + "copyright", doc + "LICENSE",
            doc + "changelog.gz", doc + "examples/zorvin.ini", doc + "examples/study.ini",
            doc + "docs/reference.md",
            doc + "docs/model.md", doc + "docs/tournament.png"]
        # The README's pictures resolve beside the installed README.
        with open(os.path.join(SOURCE_DIR, "README.md"), encoding="utf-8") as f:
            expected += [doc + p for p in re.findall(r"\]\((docs/[^)]+\.png)\)", f.read())]
        for path in expected:
            self.assertTrue(os.path.isfile(os.path.join(self.root, path)), path)
        for c in COMMANDS:
            self.assertTrue(os.access(os.path.join(self.root, "usr/bin", c), os.X_OK), c)
        self.assertEqual(files_below(os.path.join(self.root, "usr/lib/python3/dist-packages")),
                         python_side())
        # The copy for pip, laid out as in the source tree.
        self.assertEqual(files_below(os.path.join(self.root, "usr/share/zorvinsim")),
                         sorted(["VERSION", "pyproject.toml", "tools/wheel_backend.py",
                                 *(os.path.join("tools", p) for p in python_side())]))
        # The installed README's commands are the installed ones.
        with open(os.path.join(self.root, doc, "README.md"), encoding="utf-8") as f:
            commands = [line.strip() for line in f if line.startswith("    ")]
        self.assertEqual([c for c in commands if c.startswith(("build/zorvinsim", "tools/zorvin", "../build/"))], [])
        self.assertIn("zorvin-sweep examples/study.ini", " ".join(commands))
        # The banner's "the file LICENSE" is the copyright file, which holds the licence.
        self.assertEqual(os.readlink(os.path.join(self.root, doc, "LICENSE")), "copyright")
        p = run(["file", "-b", os.path.join(self.root, "usr/bin/zorvinsim")])
        self.assertIn("ELF", p.stdout)
        self.assertNotIn("not stripped", p.stdout)

    def test_unpacked_program_module_and_tools_work(self):
        with tempfile.TemporaryDirectory() as work:
            sca = self.run_example(os.path.join(self.root, "usr/bin"), work)
            module_dir = os.path.join(self.root, "usr/lib/python3/dist-packages")
            # The unpacked root's dist-packages stands in for the system's, which
            # /usr/bin/python3 searches by itself once the package is installed.
            env = dict(os.environ, PYTHONPATH=module_dir, PYTHONDONTWRITEBYTECODE="1")
            self.check_module_and_tools(os.path.join(self.root, "usr/bin"), module_dir, sca, env, env)

    @unittest.skipUnless(os.geteuid() == 0, "installs the package in a scratch root, which needs root")
    def test_install_and_remove_leave_nothing_behind(self):
        with tempfile.TemporaryDirectory() as tmp:
            out = os.path.join(tmp, "out")
            os.mkdir(out)
            shutil.copy(self.deb, os.path.join(out, "zorvinsim.deb"))
            p = run(["unshare", "--mount", "--propagation", "private", "sh", "-c", SCRATCH_ROOT, "scratch", tmp])
            self.assertEqual(p.returncode, 0, p.stdout + p.stderr)
            report = {name: read_lines(os.path.join(out, name))
                      for name in ("owned", "compiled", "venv-import", "changed")}
        # postinst compiled the modules; pip put its own copy into the virtual
        # environment; apt-get remove left nothing of the package behind.
        self.assertIn("usr/lib/python3/dist-packages/zorvin/__pycache__/tables.cpython", " ".join(report["compiled"]))
        self.assertRegex(report["venv-import"][0], r"^/tmp/venv/lib/python3[.0-9]*/site-packages/zorvin_results\.py$")
        self.assertIn("usr/bin/zorvinsim", report["owned"])
        self.assertEqual(left_behind(report["changed"], report["owned"] + report["compiled"]), [])

    def test_manual_pages_render(self):
        self.check_man_pages(os.path.join(self.root, "usr/share/man/man1"))

    def test_lintian_reports_no_error(self):
        p = run(["lintian", "--fail-on", "error", "--no-tag-display-limit", self.deb])
        tags = [line for line in p.stdout.splitlines() if re.match(r"^[EWIPX]: ", line)]
        print("\nlintian: " + ("\n  ".join([""] + tags) if tags else "no tags"))
        self.assertEqual([t for t in tags if t.startswith("E: ")], [])
        self.assertEqual(p.returncode, 0, p.stdout + p.stderr)


class PrefixInstallTest(unittest.TestCase, InstalledTree):
    def test_install_into_any_prefix(self):
        with tempfile.TemporaryDirectory() as tmp:
            prefix = os.path.join(tmp, "opt", "zorvin")
            p = run(["cmake", "--install", BINARY_DIR, "--prefix", prefix])
            self.assertEqual(p.returncode, 0, p.stdout + p.stderr)
            self.assertFalse(os.path.exists(os.path.join(prefix, "lib")), "the Debian-only files stay out")
            self.example = os.path.join(prefix, "share/doc/zorvinsim/examples/zorvin.ini")
            work = os.path.join(tmp, "work")
            os.mkdir(work)
            sca = self.run_example(os.path.join(prefix, "bin"), work)
            # A script finds the module through PYTHONPATH; the tools find it and their
            # package under <prefix>/share/zorvinsim by themselves.
            module_dir = os.path.join(prefix, "share/zorvinsim")
            self.assertEqual(files_below(module_dir), python_side())
            tool_env = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
            tool_env["PYTHONDONTWRITEBYTECODE"] = "1"
            self.check_module_and_tools(os.path.join(prefix, "bin"), module_dir, sca,
                                        dict(tool_env, PYTHONPATH=module_dir), tool_env)
            self.check_man_pages(os.path.join(prefix, "share/man/man1"))


if __name__ == "__main__":
    unittest.main()
