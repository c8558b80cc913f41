"""The configuration keys that the program's C++ code reads, found in its source.

A key is read in one of four shapes, and this module finds each of them:

* a typed accessor of the store, ``x.getBool(section..., KEY, default)``
  (likewise getInt, getReal, getTime, getString, getRaw, getFilenames):
  the key is the argument before the default;
* ``x.find(section..., KEY)``: the key is the last argument;
* ``x.findWithSuffix(section, PREFIX, MARKER)``: the key is
  PREFIX + MARKER + something (``<module path>.rng-<k>``);
* a comparison with the key of a store entry (a variable declared as an
  ``Entry``), ``e.key == KEY``, for keys recognised in any section.

The sections are the arguments before the key.  A lookup whose sections do
not resolve to names (the store forwarding its own arguments inside its
implementation) is not a read of a key and is skipped.

The key argument is an expression, evaluated into *shapes*: strings in
which ``*`` stands for any text.  What is understood:

* string literals (adjacent ones joined);
* ``a + b`` (every shape of a joined to every shape of b);
* ``c ? a : b`` (the shapes of both);
* ``strprintf(FORMAT, ...)`` and ``...::format(FORMAT, ...)``: the format's
  shapes with every conversion such as ``%d`` turned into ``*``;
  ``runSectionName(n)`` gives ``Run *``;
* an identifier: its nearest definition before the use in the same file
  (``T name = expr``, ``name[] = {...}``, a range-for ``for (T name :
  container)``), or, when it is a parameter of the enclosing function,
  the matching argument at every call of that function by its plain name
  in the sources (a call on an object, ``x.f(...)``, may reach a method of
  the same name of any class, so such a parameter is any text); a
  parameter of a lookup, or of any function of the store's own file
  run/Config.cc, stands for nothing: the store forwards its callers' keys;
* anything else (a call such as ``m->fullPath()``) is ``*``.

So a key keeps being found when a helper passes it on, when code moves
between files or functions, and when keys are built from module paths.
"""

import os
import re

SKIPPED_TOP_DIRS = {"tests", "bench", "tools", "docs", "examples", ".git", ".ci"}
ACCESSORS = {"getBool", "getInt", "getReal", "getTime", "getString", "getRaw", "getFilenames"}
LOOKUPS = ACCESSORS | {"find", "findWithSuffix"}
ANY_SECTION = "any"
# The store itself: its functions take keys from their callers, they read none.
STORE = os.path.join("run", "Config.cc")
WILD = "*"
_MAX_DEPTH = 8
_NOT_A_CALL_BEFORE = {"*", "&", ">", "~"}
_KEYWORDS_BEFORE_CALL = {"return", "throw", "else", "case", "co_return"}

_TOKEN = re.compile(r'''
    (?P<ws>\s+)
  | (?P<comment>//[^\n]*|/\*.*?\*/)
  | (?P<string>(?:u8|[uUL])?"(?:[^"\\\n]|\\.)*")
  | (?P<char>'(?:[^'\\\n]|\\.)*')
  | (?P<number>\.?[0-9](?:[0-9a-zA-Z_.]|[eEpP][+-])*)
  | (?P<ident>[A-Za-z_][A-Za-z_0-9]*)
  | (?P<punct>->|::|==|!=|<=|>=|&&|\|\||\+=|<<|>>|[^\sA-Za-z_0-9])
''', re.VERBOSE | re.DOTALL)

_ESCAPES = {"n": "\n", "t": "\t", "\\": "\\", '"': '"', "'": "'", "0": "\0"}


def _unescape(body):
    return re.sub(r"\\(.)", lambda m: _ESCAPES.get(m.group(1), m.group(1)), body)


class Token:
    __slots__ = ("kind", "text")

    def __init__(self, kind, text):
        self.kind = kind
        self.text = text

    def __repr__(self):
        return f"{self.kind}:{self.text}"


def tokenize(text):
    """C++ tokens without blanks and comments; adjacent string literals are joined."""
    tokens = []
    for m in _TOKEN.finditer(text):
        kind = m.lastgroup
        if kind in ("ws", "comment"):
            continue
        value = m.group(kind)
        if kind == "string":
            value = _unescape(value[value.index('"') + 1:-1])
            if tokens and tokens[-1].kind == "string":
                tokens[-1].text += value
                continue
        tokens.append(Token(kind, value))
    return tokens


def _close(tokens, i):
    """Index of the bracket that closes the one at i."""
    pairs = {"(": ")", "[": "]", "{": "}"}
    opening, closing = tokens[i].text, pairs[tokens[i].text]
    depth = 0
    for j in range(i, len(tokens)):
        t = tokens[j].text if tokens[j].kind == "punct" else None
        if t == opening:
            depth += 1
        elif t == closing:
            depth -= 1
            if depth == 0:
                return j
    return len(tokens) - 1


def _split_top(tokens, lo, hi, separator):
    """Splits tokens[lo:hi] at separators outside brackets, as index ranges."""
    parts, start, j = [], lo, lo
    while j < hi:
        t = tokens[j]
        if t.kind == "punct" and t.text in "([{":
            j = _close(tokens, j) + 1
            continue
        if t.kind == "punct" and t.text == separator:
            parts.append((start, j))
            start = j + 1
        j += 1
    parts.append((start, hi))
    return parts


def _arguments(tokens, open_paren):
    close = _close(tokens, open_paren)
    if close == open_paren + 1:
        return []
    return _split_top(tokens, open_paren + 1, close, ",")


def _is_punct(tokens, i, text):
    return 0 <= i < len(tokens) and tokens[i].kind == "punct" and tokens[i].text == text


def _format_shape(fmt):
    out = re.sub(r"%[-+ #0-9.*]*[hlLqjzt]*[diouxXeEfFgGaAcspn]", WILD, fmt)
    return out.replace("%%", "%")


def _join(lefts, rights):
    return {_squash(a + b) for a in lefts for b in rights}


def _squash(shape):
    return re.sub(r"\*+", WILD, shape)


class Sources:
    """The program's C++ files, tokenized, with an index of call sites."""

    def __init__(self, files):
        self.tokens = {name: tokenize(text) for name, text in files.items()}
        self.calls = {}
        for name, toks in self.tokens.items():
            for i in range(len(toks) - 1):
                if toks[i].kind == "ident" and _is_punct(toks, i + 1, "("):
                    self.calls.setdefault(toks[i].text, []).append((name, i))

    @classmethod
    def from_tree(cls, root):
        files = {}
        for top in sorted(os.listdir(root)):
            path = os.path.join(root, top)
            if top in SKIPPED_TOP_DIRS or top.startswith("build") or not os.path.isdir(path):
                continue
            for folder, dirs, names in os.walk(path):
                dirs.sort()
                for n in sorted(names):
                    if n.endswith((".cc", ".h", ".cpp", ".hpp")):
                        p = os.path.join(folder, n)
                        with open(p, encoding="utf-8") as f:
                            files[os.path.relpath(p, root)] = f.read()
        return cls(files)

    # ---- evaluation of expressions into shapes

    def shapes(self, file, lo, hi, depth=0):
        """The shapes of the expression tokens[lo:hi] of file."""
        toks = self.tokens[file]
        if lo >= hi or depth > _MAX_DEPTH:
            return {WILD}
        question = _split_top(toks, lo, hi, "?")
        if len(question) > 1:
            alternatives = _split_top(toks, question[1][0], hi, ":")
            if len(alternatives) == 2:
                return (self.shapes(file, *alternatives[0], depth + 1)
                        | self.shapes(file, *alternatives[1], depth + 1))
        terms = _split_top(toks, lo, hi, "+")
        if len(terms) > 1:
            result = {""}
            for a, b in terms:
                result = _join(result, self.shapes(file, a, b, depth + 1))
            return result
        return self._term(file, lo, hi, depth)

    def _term(self, file, lo, hi, depth):
        toks = self.tokens[file]
        if hi - lo == 1 and toks[lo].kind == "string":
            return {toks[lo].text}
        # A qualified name, then its call or its use as a value.
        j = lo
        while j + 2 < hi and _is_punct(toks, j + 1, "::") and toks[j + 2].kind == "ident":
            j += 2
        name = toks[j].text if toks[j].kind == "ident" else None
        if name is None:
            return {WILD}
        if _is_punct(toks, j + 1, "(") and _close(toks, j + 1) == hi - 1:
            args = _arguments(toks, j + 1)
            if name in ("strprintf", "format") and args:
                return {_squash(_format_shape(s)) for s in self.shapes(file, *args[0], depth + 1)}
            if name == "runSectionName":
                return {"Run " + WILD}
            if name == "string" and len(args) == 1:
                return self.shapes(file, *args[0], depth + 1)
            return {WILD}
        rest = hi - (j + 1)
        if rest == 0 or (rest == 4 and toks[j + 2].text == "c_str"):
            return self.identifier(file, j, depth + 1)
        return {WILD}

    def identifier(self, file, use, depth):
        """The shapes of the identifier at tokens[use]: its definition before the use."""
        toks = self.tokens[file]
        name = toks[use].text
        for i in range(use - 1, -1, -1):
            if toks[i].kind != "ident" or toks[i].text != name:
                continue
            if _is_punct(toks, i - 1, ".") or _is_punct(toks, i - 1, "->"):
                continue
            found = self._definition(file, i, depth)
            if found is not None:
                return found
        return {WILD}

    def _definition(self, file, i, depth):
        toks = self.tokens[file]
        nxt = i + 1
        if _is_punct(toks, nxt, "[") and _is_punct(toks, nxt + 1, "]"):
            nxt += 2
        if _is_punct(toks, nxt, "=") and nxt + 1 < len(toks):
            start = nxt + 1
            end = start
            while end < len(toks) and not (_is_punct(toks, end, ";") or _is_punct(toks, end, ",")):
                end = _close(toks, end) + 1 if _is_punct(toks, end, "(") or _is_punct(toks, end, "{") else end + 1
            if _is_punct(toks, start, "{"):
                result = set()
                for a, b in _arguments(toks, start):
                    result |= self.shapes(file, a, b, depth)
                return result
            return self.shapes(file, start, end, depth)
        if _is_punct(toks, nxt, ":"):
            # for (T name : container): the container's elements
            close = _close(toks, self._enclosing_paren(toks, i))
            return self.shapes(file, nxt + 1, close, depth)
        if (_is_punct(toks, nxt, ",") or _is_punct(toks, nxt, ")")) and self._after_type(toks, i):
            return self._parameter(file, i, depth)
        return None

    @staticmethod
    def _after_type(toks, i):
        before = toks[i - 1]
        return before.kind == "ident" or (before.kind == "punct" and before.text in ("*", "&", ">"))

    @staticmethod
    def _enclosing_paren(toks, i):
        depth = 0
        for j in range(i - 1, -1, -1):
            if _is_punct(toks, j, ")"):
                depth += 1
            elif _is_punct(toks, j, "("):
                if depth == 0:
                    return j
                depth -= 1
        return 0

    def _parameter(self, file, i, depth):
        """A function parameter: the matching argument at every call of the function."""
        toks = self.tokens[file]
        open_paren = self._enclosing_paren(toks, i)
        if open_paren == 0 or toks[open_paren - 1].kind != "ident":
            return {WILD}
        function = toks[open_paren - 1].text
        if function in LOOKUPS or file == STORE:
            return set()  # the store's own implementation forwards its arguments
        index = next(k for k, (a, b) in enumerate(_arguments(toks, open_paren)) if a <= i < b)
        result = set()
        for call_file, at in self.calls.get(function, []):
            call_toks = self.tokens[call_file]
            if not self._is_call(call_toks, at) or self._on_object(call_toks, at):
                continue
            args = _arguments(call_toks, at + 1)
            if index < len(args):
                result |= self.shapes(call_file, *args[index], depth)
        return result or {WILD}

    @staticmethod
    def _on_object(toks, at):
        """A call on an object, which may be a method of the same name of any class."""
        return _is_punct(toks, at - 1, ".") or _is_punct(toks, at - 1, "->")

    @staticmethod
    def _is_call(toks, at):
        """A call, not the function's own declaration or definition."""
        if at == 0:
            return True
        before = toks[at - 1]
        if before.kind == "ident":
            return before.text in _KEYWORDS_BEFORE_CALL
        return not (before.kind == "punct" and before.text in _NOT_A_CALL_BEFORE)

    # ---- the reads of keys

    def keys(self):
        """Every (section, key shape) that the code reads; section 'any' for entry-key comparisons."""
        found = set()
        for file, toks in self.tokens.items():
            for i in range(1, len(toks) - 1):
                t = toks[i]
                if t.kind != "ident" or not (_is_punct(toks, i - 1, ".") or _is_punct(toks, i - 1, "->")):
                    continue
                if t.text in LOOKUPS and _is_punct(toks, i + 1, "("):
                    found |= self._lookup(file, t.text, _arguments(toks, i + 1))
                elif t.text == "key" and _is_punct(toks, i + 1, "==") and self._is_entry(toks, i - 2):
                    end = i + 2
                    while end < len(toks) and toks[end].text not in (")", ";", "&&", "||"):
                        end += 1
                    found |= {(ANY_SECTION, s) for s in self.shapes(file, i + 2, end)}
        return found

    @staticmethod
    def _is_entry(toks, use):
        """Whether the variable at tokens[use] is declared as a store entry (type Entry)."""
        if toks[use].kind != "ident":
            return False
        for i in range(use - 1, 0, -1):
            if toks[i].kind != "ident" or toks[i].text != toks[use].text:
                continue
            j = i - 1
            while j > 0 and toks[j].text in ("&", "*", "const"):
                j -= 1
            if toks[j].kind == "ident":  # the nearest declaration: its type decides
                return toks[j].text == "Entry"
        return False

    def _lookup(self, file, name, args):
        if name in ACCESSORS and len(args) in (3, 4):
            sections, key = args[:-2], args[-2]
        elif name == "find" and len(args) in (2, 3):
            sections, key = args[:-1], args[-1]
        elif name == "findWithSuffix" and len(args) == 3:
            sections, key = args[:1], None
        else:
            return set()
        names = set()
        for a, b in sections:
            names |= self.shapes(file, a, b)
        fallback = {s for s in names if not s.startswith("Run ")}
        if not fallback or any(WILD in s for s in fallback) or len(fallback) != 1:
            return set()
        section = fallback.pop()
        if key is None:
            shapes = _join(_join(self.shapes(file, *args[1]), self.shapes(file, *args[2])), {WILD})
        else:
            shapes = self.shapes(file, *key)
        return {(section, s) for s in shapes}


def reference_keys(markdown):
    """The (section, key shape) pairs that the reference's key tables list.

    The key tables stand under the heading "## Configuration keys", one
    "### Section [NAME]" (or "### Any section") heading per section; a key
    is a text in backquotes in the first cell of a table row, placeholders
    such as <module path> standing for any text.
    """
    found = set()
    in_keys = False
    section = None
    for line in markdown.splitlines():
        if line.startswith("## "):
            in_keys = line.strip() == "## Configuration keys"
            section = None
            continue
        if not in_keys:
            continue
        m = re.match(r"###\s+(?:Section\s+\[([^\]]+)\]|(Any section))", line)
        if m:
            section = m.group(1) or ANY_SECTION
            continue
        if line.startswith("### "):
            section = None
            continue
        if section and line.startswith("|"):
            first_cell = line.split("|")[1]
            for key in re.findall(r"`([^`]+)`", first_cell):
                found.add((section, _squash(re.sub(r"<[^>]*>", WILD, key))))
    return found
