"""The build backend that ``pip install`` uses for the Python side of
zorvinsim: the results module ``zorvin_results``, the tools' package
``zorvin`` and the commands as console scripts.

It builds the wheel with the standard library alone, so that ``pip install
.`` works in any Python 3 interpreter without a network (there is nothing
to fetch for the build) and from a folder it may not write to, such as the
copy the Debian package installs in /usr/share/zorvinsim: it reads the
sources and writes nothing but the wheel (or source archive) into the
folder pip names.

The sources are the files beside this module: ``zorvin_results.py`` and the
package folder ``zorvin`` (its modules and the viewer's page parts); the
version is the ``project()`` version of the CMakeLists.txt above them or,
in a copy without it, the text of the file VERSION beside pyproject.toml.
Wheels are reproducible: entries in a fixed order, with a fixed time.
The hooks are those of PEP 517 and PEP 660 (an editable install puts this
folder on the interpreter's path).
"""

import base64
import hashlib
import io
import os
import re
import tarfile
import zipfile

NAME = "zorvinsim"
SUMMARY = "Results of zorvinsim as tidy tables and pandas frames, and its study tools"
REQUIRES_PYTHON = ">=3.9"
EXTRAS = {"frames": ["pandas"], "plots": ["matplotlib", "scipy"]}
SCRIPTS = {"zorvin-sweep": "sweep", "zorvin-plot": "plot", "zorvin-view": "view",
           "zorvin-results": "results"}
PACKAGE_DATA = (".py", ".html", ".css", ".js", ".json")

HERE = os.path.dirname(os.path.abspath(__file__))
# The folder of pyproject.toml: the source tree, or the installed copy.
TOP = os.path.dirname(HERE)
# 1980-01-01, the earliest time a zip entry can hold.
ZIP_TIME = (1980, 1, 1, 0, 0, 0)


def version():
    cmake = os.path.join(TOP, "CMakeLists.txt")
    if os.path.exists(cmake):
        with open(cmake, encoding="utf-8") as f:
            return re.search(r"project\(\s*zorvinsim\s+VERSION\s+([0-9.]+)", f.read()).group(1)
    with open(os.path.join(TOP, "VERSION"), encoding="utf-8") as f:
        return f.read().strip()


def sources():
    """(path in the wheel, path on disk) of every file the package holds."""
    found = [("zorvin_results.py", os.path.join(HERE, "zorvin_results.py"))]
    for folder, dirs, files in os.walk(os.path.join(HERE, "zorvin")):
        dirs[:] = sorted(d for d in dirs if d != "__pycache__")
        for name in sorted(files):
            if name.endswith(PACKAGE_DATA):
                path = os.path.join(folder, name)
                found.append((os.path.relpath(path, HERE).replace(os.sep, "/"), path))
    return found


def _metadata():
    lines = ["Metadata-Version: 2.1", f"Name: {NAME}", f"Version: {version()}",
             f"Summary: {SUMMARY}", "License: MIT", f"Requires-Python: {REQUIRES_PYTHON}"]
    for extra, packages in EXTRAS.items():
        lines.append(f"Provides-Extra: {extra}")
        lines += [f'Requires-Dist: {p}; extra == "{extra}"' for p in packages]
    return "\n".join(lines) + "\n"


def _dist_info():
    """(name, bytes) of the wheel's metadata files but RECORD."""
    entry_points = "[console_scripts]\n" + "".join(
        f"{script} = zorvin.commands:{function}\n" for script, function in SCRIPTS.items())
    wheel = ("Wheel-Version: 1.0\nGenerator: zorvinsim wheel_backend\n"
             "Root-Is-Purelib: true\nTag: py3-none-any\n")
    files = [("METADATA", _metadata().encode()), ("WHEEL", wheel.encode()),
             ("entry_points.txt", entry_points.encode()), ("top_level.txt", b"zorvin\nzorvin_results\n")]
    # The Debian package's copy has its licence in the package's copyright
    # file instead.
    licence = os.path.join(TOP, "LICENSE")
    return files + ([("LICENSE", _read(licence))] if os.path.exists(licence) else [])


def _digest(data):
    return "sha256=" + base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()


def _write_wheel(directory, files):
    """The wheel of `files` [(name, bytes)] and the metadata; returns its
    file name."""
    info = f"{NAME}-{version()}.dist-info"
    name = f"{NAME}-{version()}-py3-none-any.whl"
    entries = files + [(f"{info}/{n}", data) for n, data in _dist_info()]
    record = "".join(f"{n},{_digest(data)},{len(data)}\n" for n, data in entries) + f"{info}/RECORD,,\n"
    with zipfile.ZipFile(os.path.join(directory, name), "w", zipfile.ZIP_DEFLATED) as wheel:
        for n, data in entries + [(f"{info}/RECORD", record.encode())]:
            entry = zipfile.ZipInfo(n, ZIP_TIME)
            entry.external_attr = 0o644 << 16
            entry.compress_type = zipfile.ZIP_DEFLATED
            wheel.writestr(entry, data)
    return name


def _read(path):
    with open(path, "rb") as f:
        return f.read()


# ------------------------------------------------------------------ hooks

def get_requires_for_build_wheel(config_settings=None):
    return []


def get_requires_for_build_sdist(config_settings=None):
    return []


def get_requires_for_build_editable(config_settings=None):
    return []


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    return _write_wheel(wheel_directory, [(n, _read(p)) for n, p in sources()])


def build_editable(wheel_directory, config_settings=None, metadata_directory=None):
    return _write_wheel(wheel_directory, [(f"{NAME}.pth", (HERE + "\n").encode())])


def build_sdist(sdist_directory, config_settings=None):
    """pyproject.toml, VERSION, the licence and the files beside this module
    that the wheel takes, in the layout of the source tree."""
    stem = f"{NAME}-{version()}"
    members = [("pyproject.toml", _read(os.path.join(TOP, "pyproject.toml"))),
               ("VERSION", (version() + "\n").encode()), ("PKG-INFO", _metadata().encode()),
               ("tools/wheel_backend.py", _read(os.path.abspath(__file__))),
               *((f"tools/{n}", _read(p)) for n, p in sources())]
    if os.path.exists(os.path.join(TOP, "LICENSE")):
        members.append(("LICENSE", _read(os.path.join(TOP, "LICENSE"))))
    name = f"{stem}.tar.gz"
    with tarfile.open(os.path.join(sdist_directory, name), "w:gz", format=tarfile.PAX_FORMAT) as sdist:
        for n, data in members:
            entry = tarfile.TarInfo(f"{stem}/{n}")
            entry.size, entry.mode, entry.mtime = len(data), 0o644, 0
            sdist.addfile(entry, io.BytesIO(data))
    return name
