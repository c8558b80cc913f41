"""The base configuration of a study as zorvinsim read it, what it may not
hold, and its copy in the study folder.

Nothing here reads a configuration file: zorvinsim does, in the study's
dry run (:mod:`zorvin.dry_run`), and its run record says what it read.
:class:`Base` keeps the part of that record that belongs to the base's own
files (includes too, not the dry run's files): the files, every section
(the record says which ones the program reads as run sections), every
entry the dry run could read, and where the seeds, ``num-rngs``,
``rng-class`` and the stream mappings came from.

The study sets the seed of every run and gives every run its own section,
so a base is refused, before any run, when

* the record shows a stream seeded, ``num-rngs`` set, or a stream mapped
  by an entry of the base: the program's own lookup found it, so this
  holds for wildcard keys (``seed-*-mt``) as for plain ones.  The dry run
  sets no seed of its own, so the base's entries show;
* an entry of the base's files has a key that is literally a seed key
  (``seed-K-mt``, ``seed-K-lcg32``, or the obsolete ``random-seed`` and
  ``genK-seed``, which zorvinsim ignores), ``num-rngs`` or a stream mapping
  (``<module>.rng-K``), even when no lookup read it (``seed-3-mt`` beside
  one stream);
* a file of the base holds a run section, as zorvinsim reads one
  (``[Run 3]``): its entries would apply to the study's run of that number
  only.  The dry run reads the base before its own run section, so the
  record places the first header of every run section of the base in the
  base;
* the program was started with settings of its own (``--KEY=VALUE``, a
  wrapper script as the program): they would stand before everything the
  study sets, its seeds too, and the study would not say so;
* a file of the base is included by its absolute path: the study's runs
  read its copy of the base (``base/``), and such an include would reach
  past the copy to the original, which may change while the study runs.

:meth:`Base.refusal_message` names each offending line with its file, line
and key and says how to write the base instead.  :meth:`Base.unused_entries`
lists the entries of the base that no lookup of the dry run read (a typo,
or a key nothing uses), with the name of a real key that each resembles,
so that the study reports them once, before its first run, not in every
run's log only.  A section that only
looks like a run section (``[Run 01]``) is read by no run;
:meth:`Base.unread_sections` lists those for a warning.

:func:`copy_base` keeps the text of every file of the base in the folder
``base`` of the study, with its SHA-256, laid out as the originals are
(below their common folder), so that an include relative to the file
holding it finds the copy: the study's runs read only the copy, and the
study shows what it ran even after the originals change.
"""

from __future__ import annotations

import difflib
import fnmatch
import hashlib
import os
import re
import shutil
import textwrap
from typing import Any, Iterable, Sequence

from .files import naming
from .results import RunRecord

# Keys that are, as written, what the study sets itself: (pattern, kind of
# refusal, note).  The key text is compared, not matched as a pattern: the
# program's own lookups judge the patterns (see the module).
_LITERAL_KEYS = (
    (re.compile(r"seed-[0-9]+-(mt|lcg32)\Z"), "seed", ""),
    (re.compile(r"(random-seed|gen[0-9]+-seed)\Z"), "seed", " (obsolete: zorvinsim ignores it)"),
    (re.compile(r"num-rngs\Z"), "stream", ""),
    (re.compile(r".*\.rng-[0-9]+\Z"), "stream", ""),
)


def study_sets(key: str) -> bool:
    """Whether the key text is one of those the study sets itself (a seed,
    the number of streams, a stream mapping)."""
    return any(pattern.match(key) for pattern, _, _ in _LITERAL_KEYS)


# What to write instead, by kind of refusal, wrapped for a terminal.
ADVICE_WIDTH = 78
ADVICE = {
    "seed": "seeds: the study seeds every run itself; choose --seeds common (the default: "
            "repetition r has the same seed at every point, so points are compared on the "
            "same random draws) or --seeds independent (every run its own seed)",
    "stream": "num-rngs and stream mappings: every run of a study draws from one stream, "
              "which the study seeds",
    "run": "run sections: the study gives every run a section of its own; put what every "
           "run needs into [General] or [Parameters], and the values that should differ "
           "into --vary KEY=V1,V2,...",
    "absolute include": "includes by absolute path: the study's runs read its own copy of "
                        "the base (base/ in the study folder), which an absolute include "
                        "would bypass; write the include relative to the file that holds it",
    "command line": "settings on zorvinsim's command line: the study runs the program "
                    "without settings of its own (check --zorvinsim and $ZORVINSIM); set a "
                    "key for every run with --KEY=VALUE on zorvin-sweep's command line",
}


def shown(path: str) -> str:
    """A file name for a message: relative to the current directory when
    the file lies below it."""
    rel = os.path.relpath(path)
    return path if rel.startswith(os.pardir) else rel


def _entry_text(entry: dict[str, Any], note: str = "") -> str:
    return (f"{shown(entry['file'])}:{entry['line']}: [{entry['section']}] {entry['key']} = "
            f"{entry['value']}{note}")


class Base:
    """The base as the dry run's record shows it (see the module).
    ``record`` is the dry run's :class:`zorvin.results.RunRecord`;
    ``own_files`` are the paths of the dry run's own configuration files,
    which are not part of the base."""

    def __init__(self, record: RunRecord, own_files: Iterable[str]) -> None:
        own = {os.path.realpath(p) for p in own_files}
        configuration = record.data["configuration"]
        listed = [f["path"] for f in configuration["files"]]
        #: The base's files (absolute paths), the base first, in reading order.
        self.files = list(dict.fromkeys(p for p in listed if os.path.realpath(p) not in own))
        #: {path: SHA-256 of the bytes the dry run parsed}.
        self.sha256 = {f["path"]: f["sha256"] for f in configuration["files"]
                       if f["path"] in self.files}
        # The base itself is named by its path on the dry run's command line.
        self._absolute_includes = [f for f in configuration["files"]
                                   if f["path"] in self.files[1:] and f["name"].startswith(os.sep)]
        self._order = {p: i for i, p in enumerate(self.files)}
        self.sections = [s for s in configuration["sections"] if s["file"] in self._order]
        self.entries = [e for e in configuration["entries"] if e["file"] in self._order]
        self._command_line = [e for e in configuration["entries"] if "command-line" in e]
        self._read_keys: list[str] = list(dict.fromkeys(
            [e["key"] for e in configuration["entries"] if e["read"]] +
            [p["name"] for p in record.data["parameters"]]))
        rng = record.data["rng"]
        #: The generator class every run of the study uses.
        self.rng_class = rng["class"]
        self._sources = ([("seed", s["entry"]) for s in rng["streams"]] +
                         [("stream", rng["num-rngs-entry"])] +
                         [("stream", m["entry"]) for m in rng["mappings"]])

    def _mine(self, entry: dict[str, Any] | None) -> bool:
        return entry is not None and entry["file"] in self._order

    def _position(self, where: dict[str, Any]) -> tuple[int, int]:
        return self._order[where["file"]], where["line"]

    def refusals(self) -> list[tuple[str, str]]:
        """[(kind, where and what)] of every entry and section of the base
        that the study cannot take, by file and line; kind is a key of
        ADVICE."""
        found: dict[tuple[int, int], tuple[str, str]] = {}
        for kind, entry in self._sources:
            if self._mine(entry):
                found.setdefault(self._position(entry), (kind, _entry_text(entry)))
        for entry in self.entries:
            for pattern, kind, note in _LITERAL_KEYS:
                if pattern.match(entry["key"]):
                    found.setdefault(self._position(entry), (kind, _entry_text(entry, note)))
        for section in self.sections:
            if "run" in section:
                found.setdefault(self._position(section), (
                    "run", f"{shown(section['file'])}:{section['line']}: section [{section['name']}]"))
        for f in self._absolute_includes:
            found.setdefault(self._position({"file": f["path"], "line": 0}), (
                "absolute include", f"{shown(f['path'])}: included as {f['name']}"))
        for e in self._command_line:
            found[(-1, e["command-line"])] = ("command line",
                                              f"zorvinsim's command line: --{e['key']}={e['value']}")
        return [found[k] for k in sorted(found)]

    def refusal_message(self) -> str | None:
        """The message that refuses the base, or None when a study may use
        it."""
        found = self.refusals()
        if not found:
            return None
        kinds = dict.fromkeys(kind for kind, _ in found)
        return ("the base configuration sets what a study sets itself:\n" +
                "".join(f"  {text}\n" for _, text in found) +
                "Write the base without them:\n" +
                "\n".join(textwrap.fill(ADVICE[k], ADVICE_WIDTH, initial_indent="  - ",
                                        subsequent_indent="    ") for k in kinds))

    def records_event_log(self) -> bool:
        """Whether the base mentions ``record-eventlog`` at all: its runs may
        then write event logs, which must not share one file."""
        return any(e["key"] == "record-eventlog" for e in self.entries)

    def unused_entries(self, study_keys: Iterable[str]) -> list[tuple[dict[str, Any], str | None]]:
        """[(entry, the real key it resembles or None)] of the base's
        entries that no lookup of the dry run read.  Entries the study's
        own keys (`study_keys`: --vary and the dry run's settings) stand
        in for are no news: the study's value wins over them by design."""
        found = []
        for e in self.entries:
            if e["read"] or "run" in e or self._shadowed(e["key"], study_keys):
                continue
            found.append((e, self._resembled(e["key"])))
        return found

    def _resembled(self, key: str) -> str | None:
        """The key read that `key` looks like a misspelling of, or None;
        case does not count (``perror`` and ``pError``)."""
        real = {k.lower(): k for k in self._read_keys if k != key}
        close = difflib.get_close_matches(key.lower(), list(real), n=1, cutoff=0.8)
        if close:
            return real[close[0]]
        # A pattern (**.mac.epsilom) against the parameters' own names.
        head, dot, last = key.rpartition(".")
        names = {k.rpartition(".")[2].lower(): k.rpartition(".")[2] for k in self._read_keys}
        names.pop(last.lower(), None)
        close = difflib.get_close_matches(last.lower(), list(names), n=1, cutoff=0.8)
        return head + dot + names[close[0]] if close and dot else None

    @staticmethod
    def _shadowed(key: str, study_keys: Iterable[str]) -> bool:
        # A pattern entry (**.numNodes) stands for the keys it matches.
        pattern = key.replace("**", "*")
        return any(k == key or fnmatch.fnmatchcase(k, pattern) for k in study_keys)

    def unread_sections(self) -> list[tuple[str, int, str]]:
        """(file, line, name) of the sections that look like run sections but
        that zorvinsim reads as no run's."""
        return [(s["file"], s["line"], s["name"]) for s in self.sections
                if s["name"].startswith("Run ") and "run" not in s]


def sha256(path: str) -> str:
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def copy_base(files: Sequence[str], folder: str) -> list[dict[str, str]]:
    """Copy the base's files (absolute paths, the base first) into `folder`
    (the study's ``base``), below it by their paths relative to the folder
    that holds them all, so that relative includes between them find the
    copies.  Returns [{"path", "copy", "sha256"}] in that order, "copy"
    relative to the folder's parent."""
    top = os.path.commonpath([os.path.dirname(os.path.normpath(p)) for p in files])
    copies: list[dict[str, str]] = []
    for path in files:
        target = os.path.join(folder, os.path.relpath(os.path.normpath(path), top))
        os.makedirs(os.path.dirname(target), exist_ok=True)
        with naming(target):
            shutil.copyfile(path, target)
        copies.append({"path": path, "copy": os.path.relpath(target, os.path.dirname(folder)),
                       "sha256": sha256(target)})
    return copies
