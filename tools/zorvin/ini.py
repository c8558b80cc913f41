"""Configuration files as zorvinsim reads them, for the tools that must know
what a configuration sets before any run: its files, sections and entries,
and its keys as the program's wildcard patterns.

:func:`read_config` follows the program's reading rules: a line ending in
a backslash continues on the next one (an entry's line number is that of
its last physical line); leading blanks are skipped; ``#``, ``;`` and empty
lines are comments; ``include NAME`` reads NAME, relative to the directory
of the including file, in place, its entries before its first section
header belonging to the including file's current section; ``[NAME]``
opens a section (the name runs to the first ``]``); any other line is
``key = value``, the value cut at ``;`` or ``#`` unless it is quoted.  A
line ``#% old-wildcards`` switches the rest of its file to old-wildcard
patterns.  Lines the program would refuse (an entry before any section, a
line without ``=``) are left out here: the program reports them itself.

:class:`KeyPattern` matches a key against a queried name as the program's
run/KeyPattern does (``?``, ``*``, ``**``, ``{a-z}``, ``{^a-z}``,
``{n..m}``, ``[n..m]``, ``\\c``), in time linear in the name per pattern
element.  Section names are run sections exactly when the program reads
them so: ``Run N`` as ``"Run %d"`` writes N (:func:`run_section_number`).
"""

import dataclasses
import os
import re

_BLANKS = " \t"


@dataclasses.dataclass(frozen=True)
class Entry:
    """One ``key = value`` line.  ``value`` is as written, quotes kept;
    ``file`` is the absolute path of the file holding it; ``order`` counts
    the entries and section headers in reading order."""
    section: str
    key: str
    value: str
    file: str
    line: int
    old_wildcards: bool = False
    order: int = 0

    def pattern(self):
        return KeyPattern(self.key, self.old_wildcards)


@dataclasses.dataclass
class Config:
    """The files read (absolute paths, reading order), the sections (in
    order of first appearance, with the file, line and reading order of
    their first header) and the entries in store order."""
    files: list = dataclasses.field(default_factory=list)
    sections: dict = dataclasses.field(default_factory=dict)
    entries: list = dataclasses.field(default_factory=list)
    read_order: int = 0

    def find(self, section, key):
        """The first entry of the section that matches the key, or None:
        the program's single-section lookup."""
        for e in self.entries:
            if e.section == section and e.pattern().matches(key):
                return e
        return None


class ConfigError(Exception):
    """A configuration file cannot be read at all (missing, an include
    cycle); the message names the file."""


def run_section_number(name):
    """The run a section belongs to, when the program reads it as a run
    section ("Run 3"), else None ("Run 03", "Run 3 ", "Runs")."""
    m = re.fullmatch(r"Run (-?[0-9]+)", name)
    if m and f"Run {int(m.group(1))}" == name:
        return int(m.group(1))
    return None


def read_config(path):
    """Read a configuration file and its includes (see the module)."""
    config = Config()
    _read(config, os.path.abspath(path), None, [])
    return config


def _logical_lines(text):
    """(line number, logical line) with continuations joined."""
    number, pending = 0, None
    for physical in text.split("\n"):
        number += 1
        physical = physical.rstrip("\r\n")
        joined = physical if pending is None else pending + physical
        if joined.endswith("\\"):
            pending = joined[:-1]
            continue
        pending = None
        yield number, joined
    if pending is not None:
        yield number, pending


def _read(config, path, section, reading):
    if path in reading:
        raise ConfigError(f"{reading[-1]}: include cycle: {path} is already being read")
    try:
        with open(path, "rb") as f:
            text = f.read().decode("utf-8", "replace")
    except OSError as e:
        raise ConfigError(f"cannot read {path}: {e.strerror}") from None
    config.files.append(path)
    old_wildcards = False
    for number, line in _logical_lines(text):
        line = line.lstrip(_BLANKS)
        if line.startswith("#% old-wildcards"):
            old_wildcards = True
        elif not line or line[0] in "#;":
            continue
        elif len(line) > 7 and line.startswith("include") and line[7] in _BLANKS:
            words = line[8:].split()
            if words:
                target = os.path.join(os.path.dirname(path), words[0])
                _read(config, os.path.normpath(target), section, reading + [path])
        elif line[0] == "[":
            close = line.find("]")
            if close > 1:
                section = line[1:close]
                config.sections.setdefault(section, (path, number, _next(config)))
        elif section is not None and "=" in line:
            key, _, rest = line.partition("=")
            key = key.rstrip(_BLANKS)
            if key:
                config.entries.append(Entry(section, key, _value(rest.lstrip(_BLANKS)), path,
                                            number, old_wildcards, _next(config)))


def _next(config):
    config.read_order += 1
    return config.read_order


def _value(rest):
    if rest.startswith('"'):
        close = rest.find('"', 1)
        return rest[:close + 1] if close > 0 else rest
    return re.split(r"[;#]", rest, maxsplit=1)[0].rstrip(_BLANKS)


# ------------------------------------------------------------ key patterns

class KeyPattern:
    """A key compiled as the program compiles it (see the module)."""

    def __init__(self, key, old_wildcards=False):
        self.key = key
        self.tokens = _compile(key, old_wildcards)
        self.literal = all(kind == "text" for kind, _ in self.tokens) and "\\" not in key

    def matches(self, name):
        if self.literal:
            return name == self.key
        # The set of positions of `name` reachable after each element.
        reach = {0}
        for kind, arg in self.tokens:
            reach = _STEPS[kind](name, reach, arg)
            if not reach:
                return False
        return len(name) in reach


def _number_range(body):
    m = re.fullmatch(r"([0-9]*)\.\.([0-9]*)", body)
    if not m:
        return None
    return (int(m.group(1)) if m.group(1) else 0,
            int(m.group(2)) if m.group(2) else float("inf"))


def _compile(key, old):
    tokens, text, i, n = [], [], 0, len(key)

    def push(kind, arg=None):
        if text:
            tokens.append(("text", "".join(text)))
            text.clear()
        tokens.append((kind, arg))
    while i < n:
        c = key[i]
        if c == "\\":
            text.append(key[i + 1] if i + 1 < n else "\\")
            i += 2
        elif c == "?":
            push("any1" if old else "one")
            i += 1
        elif c == "*":
            double = key.startswith("**", i)
            push("anyrun" if double or old else "run")
            i += 2 if double else 1
        elif c == "{":
            i = _compile_braces(key, i, push)
        elif c == "[" and _bracket_range(key, i):
            close = key.find("]", i + 1)
            text.append("[")
            push("number", _bracket_range(key, i))
            text.append("]")
            i = close + 1
        else:
            text.append(c)
            i += 1
    if text:
        tokens.append(("text", "".join(text)))
    return tokens


def _bracket_range(key, i):
    """The bounds of a [n..m] at i, or None when the [ is literal."""
    close = key.find("]", i + 1)
    return _number_range(key[i + 1:close]) if close > 0 else None


def _compile_braces(key, i, push):
    """A {...} construct at i: a number range or a character set; returns
    the index after it."""
    j = i + 1
    negated = key.startswith("^", j)
    if negated:
        j += 1
    members_start = j
    if key.startswith("}", j):
        j += 1
    close = key.find("}", j)
    if close < 0:
        raise ConfigError("unmatched '}' in expression")
    bounds = _number_range(key[i + 1:close])
    if bounds:
        push("number", bounds)
    else:
        members, chars, k = key[members_start:close], set(), 0
        while k < len(members):
            if k + 2 < len(members) and members[k + 1] == "-":
                chars.update(chr(x) for x in range(ord(members[k]), ord(members[k + 2]) + 1))
                k += 3
            else:
                chars.add(members[k])
                k += 1
        push("set", (chars, negated))
    return close + 1


def _step_text(s, reach, text):
    return {p + len(text) for p in reach if s.startswith(text, p)}


def _step_one(s, reach, _):
    return {p + 1 for p in reach if p < len(s) and s[p] != "."}


def _step_any1(s, reach, _):
    return {p + 1 for p in reach if p < len(s)}


def _step_set(s, reach, arg):
    chars, negated = arg
    return {p + 1 for p in reach if p < len(s) and (s[p] in chars) != negated}


def _step_anyrun(s, reach, _):
    return set(range(min(reach), len(s) + 1))


def _step_run(s, reach, _):
    out, open_ = set(), False
    for p in range(len(s) + 1):
        open_ = open_ or p in reach
        if open_:
            out.add(p)
        if p < len(s) and s[p] == ".":
            open_ = False
    return out


def _step_number(s, reach, bounds):
    out = set()
    for p in reach:
        m = re.match(r"[0-9]+", s[p:])
        if m and bounds[0] <= int(m.group()) <= bounds[1]:
            out.add(p + m.end())
    return out


_STEPS = {"text": _step_text, "one": _step_one, "any1": _step_any1, "set": _step_set,
          "anyrun": _step_anyrun, "run": _step_run, "number": _step_number}
