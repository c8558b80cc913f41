"""The base configuration of a study: what it may not hold, and its copy in
the study folder.

The study sets the seed of every run and gives every run its own section,
so a base is refused, before any run, when any of its files (includes too)
holds, in any section:

* a seed: a key that is, or as a pattern matches, ``seed-K-mt`` or
  ``seed-K-lcg32``; or an obsolete seed key (``random-seed``,
  ``genK-seed``), which zorvinsim ignores;
* ``num-rngs``, or a stream mapping ``<module pattern>.rng-K``: every run
  draws from the one stream the study seeds;
* a run section, as zorvinsim reads one (``[Run 3]``): its entries would
  apply to the study's run of that number only.

:func:`refusals` lists them all, each with its file, line and key, and
:func:`refusal_message` adds how to write the base instead.  A section that only looks like a
run section (``[Run 01]``) is read by no run; :func:`unread_sections`
lists those for a warning.

:func:`copy_base` keeps the text of every file of the base in the folder
``base`` of the study, with its SHA-256, so that the study shows what it
ran even after the originals change.
"""

import hashlib
import os
import re
import shutil
import textwrap

from .ini import run_section_number

# Stream indices a seed pattern is tried against: far more streams than a
# configuration sets up.
_STREAMS_TRIED = 100
_OBSOLETE_SEED = re.compile(r"random-seed|gen[0-9]+-seed\Z")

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
}


def _sets_seed(entry):
    if re.fullmatch(r"seed-[0-9]+-(mt|lcg32)", entry.key):
        return True
    pattern = entry.pattern()
    return any(pattern.matches(f"seed-{k}-{kind}")
               for k in range(_STREAMS_TRIED) for kind in ("mt", "lcg32"))


def _kind_of(entry):
    """(kind of refusal, note) for an entry the study cannot take, or None."""
    if _OBSOLETE_SEED.fullmatch(entry.key):
        return "seed", " (obsolete: zorvinsim ignores it)"
    if _sets_seed(entry):
        return "seed", ""
    if entry.pattern().matches("num-rngs") or ".rng-" in entry.key:
        return "stream", ""
    return None


def shown(path):
    """A file name for a message: relative to the current directory when
    the file lies below it."""
    rel = os.path.relpath(path)
    return path if rel.startswith(os.pardir) else rel


def refusals(config):
    """[(kind, where and what)] of every entry and section of the base that
    the study cannot take, in reading order; kind is a key of ADVICE."""
    found = []
    for entry in config.entries:
        kind = _kind_of(entry)
        if kind:
            found.append((entry.order, kind[0], f"{shown(entry.file)}:{entry.line}: "
                          f"[{entry.section}] {entry.key} = {entry.value}{kind[1]}"))
    for name, (path, line, order) in config.sections.items():
        if run_section_number(name) is not None:
            found.append((order, "run", f"{shown(path)}:{line}: section [{name}]"))
    return [(kind, text) for _, kind, text in sorted(found)]


def refusal_message(config):
    """The message that refuses the base, or None when a study may use it."""
    found = refusals(config)
    if not found:
        return None
    kinds = dict.fromkeys(kind for kind, _ in found)
    return ("the base configuration sets what a study sets itself:\n" +
            "".join(f"  {text}\n" for _, text in found) +
            "Write the base without them:\n" +
            "\n".join(textwrap.fill(ADVICE[k], ADVICE_WIDTH, initial_indent="  - ",
                                   subsequent_indent="    ") for k in kinds))


def unread_sections(config):
    """(file, line, name) of the sections that look like run sections but
    that zorvinsim reads as no run's."""
    return [(path, line, name) for name, (path, line, _) in config.sections.items()
            if name.startswith("Run ") and run_section_number(name) is None]


def sha256(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def copy_base(config, folder):
    """Copy every file of the base into `folder` (the study's ``base``),
    below it by its path relative to the base's directory, or by its
    absolute path when it lies elsewhere.  Returns [{"path", "copy",
    "sha256"}] in reading order, "copy" relative to the folder's parent."""
    top = os.path.dirname(config.files[0])
    copies = []
    for path in dict.fromkeys(config.files):
        rel = os.path.relpath(path, top)
        if rel.startswith(os.pardir):
            rel = os.path.join("elsewhere", path.lstrip(os.sep))
        target = os.path.join(folder, rel)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copyfile(path, target)
        copies.append({"path": path, "copy": os.path.relpath(target, os.path.dirname(folder)),
                       "sha256": sha256(target)})
    return copies
