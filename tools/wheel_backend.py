"""The build backend that ``pip install`` uses for the Python side of
zorvinsim: the results module ``zorvin_results``, the tools' package
``zorvin`` and the commands as console scripts.

It builds the wheel with the standard library alone, so that ``pip install
.`` works in any Python 3 interpreter without a network (there is nothing
to fetch for the build) and from a folder it may not write to, such as the
copy the Debian package installs in /usr/share/zorvinsim: it reads the
sources and writes nothing but the wheel (or source archive) into the
folder pip names.

The package's name, summary, licence, interpreter range, extras and console
scripts are those of the [project] table of pyproject.toml beside the
sources' folder; its version, which the table leaves to the backend, is the
``project()`` version of the CMakeLists.txt above them or, in a copy without
it, the text of the file VERSION beside pyproject.toml.  The sources are the
files beside this module: ``zorvin_results.py`` and the package folder
``zorvin`` (its modules and the viewer's page parts).
Wheels are reproducible: entries in a fixed order, with a fixed time.
The hooks are those of PEP 517 and PEP 660 (an editable install puts this
folder on the interpreter's path).
"""

from __future__ import annotations

import ast
import base64
import hashlib
import io
import os
import re
import tarfile
import zipfile
from typing import Any, Optional

PACKAGE_DATA = (".py", ".html", ".css", ".js", ".json")

HERE = os.path.dirname(os.path.abspath(__file__))
# The folder of pyproject.toml: the source tree, or the installed copy.
TOP = os.path.dirname(HERE)
# 1980-01-01, the earliest time a zip entry can hold.
ZIP_TIME = (1980, 1, 1, 0, 0, 0)
# PEP 517 passes the front end's options through; this backend takes none.
ConfigSettings = Optional[dict[str, Any]]


def project() -> dict[str, Any]:
    """The [project] table of pyproject.toml."""
    with open(os.path.join(TOP, "pyproject.toml"), "rb") as f:
        text = f.read()
    try:
        import tomllib
    except ModuleNotFoundError:  # Python before 3.11, which has no TOML reader
        return project_table(text.decode("utf-8"))
    table: dict[str, Any] = tomllib.loads(text.decode("utf-8"))["project"]
    return table


def project_table(text: str) -> dict[str, Any]:
    """The [project] table of the pyproject.toml `text`, for interpreters
    without tomllib: it reads only what that table uses, a key = value per
    line whose value is a string, an array of strings (over several lines
    too) or an inline table of strings; the tables [project.X] are its
    entries X.  Anything else in [project] is refused."""
    found: dict[str, Any] = {}
    table: Optional[dict[str, Any]] = None
    pending = ""
    for line in text.splitlines():
        line, pending = pending + re.sub(r"\s+#.*", "", line).strip(), ""
        if not line or line.startswith("#"):
            continue
        header = re.fullmatch(r"\[([\w.-]+)\]", line)
        if header or line.startswith("[["):
            name = header.group(1) if header else ""
            table = found if name == "project" else None
            if name.startswith("project."):
                table = found.setdefault(name[len("project."):], {})
            continue
        if table is None:
            continue
        if line.count("[") > line.count("]"):
            pending = line + " "
            continue
        key, _, value = line.partition("=")
        # An inline table {a = "x"} becomes the Python literal {"a": "x"}.
        value = re.sub(r'([{,]\s*)([\w-]+)\s*=', r'\1"\2":', value.strip())
        try:
            table[key.strip().strip('"')] = ast.literal_eval(value)
        except (ValueError, SyntaxError):
            raise ValueError(f"pyproject.toml: [project]: cannot read {line!r}") from None
    return found


def version() -> str:
    cmake = os.path.join(TOP, "CMakeLists.txt")
    if os.path.exists(cmake):
        with open(cmake, encoding="utf-8") as f:
            found = re.search(r"project\(\s*zorvinsim\s+VERSION\s+([0-9.]+)", f.read())
        if found is None:
            raise ValueError(f"{cmake}: no project(zorvinsim VERSION ...)")
        return found.group(1)
    with open(os.path.join(TOP, "VERSION"), encoding="utf-8") as f:
        return f.read().strip()


def sources() -> list[tuple[str, str]]:
    """(path in the wheel, path on disk) of every file the package holds."""
    found = [("zorvin_results.py", os.path.join(HERE, "zorvin_results.py"))]
    for folder, dirs, files in os.walk(os.path.join(HERE, "zorvin")):
        dirs[:] = sorted(d for d in dirs if d != "__pycache__")
        for name in sorted(files):
            if name.endswith(PACKAGE_DATA):
                path = os.path.join(folder, name)
                found.append((os.path.relpath(path, HERE).replace(os.sep, "/"), path))
    return found


def _metadata() -> str:
    meta = project()
    lines = ["Metadata-Version: 2.1", f"Name: {meta['name']}", f"Version: {version()}",
             f"Summary: {meta['description']}", f"License: {meta['license']['text']}",
             f"Requires-Python: {meta['requires-python']}"]
    for extra, packages in meta.get("optional-dependencies", {}).items():
        lines.append(f"Provides-Extra: {extra}")
        lines += [f'Requires-Dist: {p}; extra == "{extra}"' for p in packages]
    return "\n".join(lines) + "\n"


def _dist_info() -> list[tuple[str, bytes]]:
    """(name, bytes) of the wheel's metadata files but RECORD."""
    entry_points = "[console_scripts]\n" + "".join(
        f"{script} = {target}\n" for script, target in project().get("scripts", {}).items())
    wheel = ("Wheel-Version: 1.0\nGenerator: zorvinsim wheel_backend\n"
             "Root-Is-Purelib: true\nTag: py3-none-any\n")
    files = [("METADATA", _metadata().encode()), ("WHEEL", wheel.encode()),
             ("entry_points.txt", entry_points.encode()), ("top_level.txt", b"zorvin\nzorvin_results\n")]
    # The Debian package's copy has its licence in the package's copyright
    # file instead.
    licence = os.path.join(TOP, "LICENSE")
    return files + ([("LICENSE", _read(licence))] if os.path.exists(licence) else [])


def _digest(data: bytes) -> str:
    return "sha256=" + base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()


def _write_wheel(directory: str, files: list[tuple[str, bytes]]) -> str:
    """The wheel of `files` [(name, bytes)] and the metadata; returns its
    file name."""
    info = f"{_name()}-{version()}.dist-info"
    name = f"{_name()}-{version()}-py3-none-any.whl"
    entries = files + [(f"{info}/{n}", data) for n, data in _dist_info()]
    record = "".join(f"{n},{_digest(data)},{len(data)}\n" for n, data in entries) + f"{info}/RECORD,,\n"
    with zipfile.ZipFile(os.path.join(directory, name), "w", zipfile.ZIP_DEFLATED) as wheel:
        for n, data in entries + [(f"{info}/RECORD", record.encode())]:
            entry = zipfile.ZipInfo(n, ZIP_TIME)
            entry.external_attr = 0o644 << 16
            entry.compress_type = zipfile.ZIP_DEFLATED
            wheel.writestr(entry, data)
    return name


def _name() -> str:
    name: str = project()["name"]
    return name


def _read(path: str) -> bytes:
    with open(path, "rb") as f:
        return f.read()


# ------------------------------------------------------------------ hooks

def get_requires_for_build_wheel(config_settings: ConfigSettings = None) -> list[str]:
    return []


def get_requires_for_build_sdist(config_settings: ConfigSettings = None) -> list[str]:
    return []


def get_requires_for_build_editable(config_settings: ConfigSettings = None) -> list[str]:
    return []


def build_wheel(wheel_directory: str, config_settings: ConfigSettings = None,
                metadata_directory: Optional[str] = None) -> str:
    return _write_wheel(wheel_directory, [(n, _read(p)) for n, p in sources()])


def build_editable(wheel_directory: str, config_settings: ConfigSettings = None,
                   metadata_directory: Optional[str] = None) -> str:
    return _write_wheel(wheel_directory, [(f"{_name()}.pth", (HERE + "\n").encode())])


def build_sdist(sdist_directory: str, config_settings: ConfigSettings = None) -> str:
    """pyproject.toml, VERSION, the licence and the files beside this module
    that the wheel takes, in the layout of the source tree."""
    stem = f"{_name()}-{version()}"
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
