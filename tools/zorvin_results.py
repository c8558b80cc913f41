"""Loading zorvinsim result files into plain records.

zorvinsim leaves its results in two text files, and this module reads both
into plain Python objects for analysis scripts:

* a scalar file (``*.sca``) holds one block per run: a run line
  ``run 3 "ZorvinNet"`` followed by lines
  ``scalar "ZorvinNet.observer" <blank><tab>"collisions: " <blank><tab>12``.
  Runs append their blocks, so one file may hold many runs, even the same
  run number twice (two invocations).  :func:`read_scalars` returns one
  :class:`ScalarRun` per block, in file order.
* a vector file (``*.vec``) holds the time series of one run: declaration
  lines ``vector 2  "ZorvinNet.observer"  "Message transmissions"  1``
  (fields separated by two blanks) and data lines ``2<tab>0.00213<tab>1``
  (id, time in seconds, value; a second value for two-valued vectors).  A
  vector is declared before its first data line.  :func:`read_vectors`
  returns one :class:`Vector` per declaration, in declaration order.

Names are written between double quotes without escaping; values are
printf ``%g`` texts, so ``inf`` and ``nan`` may occur and read as floats.
A malformed line raises :class:`ResultFormatError`, which names the file
and the line.

The study table written by ``zorvin-sweep`` (``study.csv``) is read by
:func:`read_study`.

Example::

    import zorvin_results as zr
    for block in zr.read_scalars("study/study.sca"):
        print(block.run, block.value("collisions: "))
    for v in zr.read_vectors("study/run-1.vec"):
        print(v.name, len(v.times), sum(v.values))

The module needs nothing but the Python standard library.  Once installed it
lives in ``share/zorvinsim`` under the installation prefix: put that folder
on ``PYTHONPATH`` to import it from your own scripts.
"""

import csv
import dataclasses
import re

__all__ = [
    "OBSERVER", "SCALAR_NAMES", "VECTOR_NAMES", "STUDY_SCALAR_COLUMNS",
    "ResultFormatError", "Scalar", "ScalarRun", "Vector",
    "parse_scalars", "read_scalars", "parse_vectors", "read_vectors",
    "read_study", "scalar_column",
]

#: Module path under which the model records all its results.
OBSERVER = "ZorvinNet.observer"

#: The six scalars the model records at the end of every run, in recording
#: order.  Five of the names end in a colon and a blank: that is how the
#: model writes them, and lookups must use them as they stand.
SCALAR_NAMES = (
    "duration (s)",
    "total transmitted messages: ",
    "total tournaments: ",
    "error tournaments: ",
    "prioritization errors: ",
    "collisions: ",
)

#: The three per-tournament vectors the model records, in naming order.
VECTOR_NAMES = ("prioritization errors", "collisions", "Message transmissions")


def scalar_column(name):
    """The study-table column of a scalar: its name without the trailing
    colon and blanks, e.g. ``"collisions: "`` -> ``"collisions"``."""
    return name.rstrip(" ").rstrip(":").rstrip(" ")


#: Column names of the six scalars in ``study.csv``, in SCALAR_NAMES order.
STUDY_SCALAR_COLUMNS = tuple(scalar_column(n) for n in SCALAR_NAMES)


class ResultFormatError(ValueError):
    """A line of a result file that is not in the program's format."""

    def __init__(self, source, line_number, reason, line):
        self.source = source
        self.line_number = line_number
        self.reason = reason
        self.line = line
        super().__init__(f"{source}:{line_number}: {reason}: {line!r}")


@dataclasses.dataclass(frozen=True)
class Scalar:
    """One recorded scalar.  ``text`` is the value exactly as written, so a
    scalar can be copied on without reformatting its number."""
    module: str
    name: str
    value: float
    text: str


@dataclasses.dataclass
class ScalarRun:
    """The block of one run in a scalar file: its run line and its scalars
    in recording order."""
    run: int
    network: str
    scalars: list

    def get(self, name, module=OBSERVER):
        """The first scalar of that module and name, or None."""
        for s in self.scalars:
            if s.name == name and s.module == module:
                return s
        return None

    def value(self, name, module=OBSERVER):
        """The value of a scalar; KeyError when the run did not record it."""
        s = self.get(name, module)
        if s is None:
            raise KeyError(f"run {self.run} has no scalar {module} {name!r}")
        return s.value

    def has_model_scalars(self):
        """True when the block holds all six scalars of the model, i.e. the
        run got as far as its end-of-run summary."""
        return all(self.get(n) is not None for n in SCALAR_NAMES)


@dataclasses.dataclass
class Vector:
    """One output vector of a run.  ``times`` and ``values`` are parallel
    lists; ``values2`` holds the second values of a two-valued vector and
    is empty otherwise."""
    id: int
    module: str
    name: str
    tuple: int
    times: list = dataclasses.field(default_factory=list)
    values: list = dataclasses.field(default_factory=list)
    values2: list = dataclasses.field(default_factory=list)


_RUN_LINE = re.compile(r'run (-?\d+) "(.*)"\Z')
# The separator after a closing quote is a blank and a tab; the value is a
# %g text without blanks.
_SCALAR_LINE = re.compile(r'scalar "(.*?)" \t"(.*)" \t(\S+)\Z')
_VECTOR_LINE = re.compile(r'vector (-?\d+)  "(.*?)"  "(.*)"  (\d+)\Z')


def _lines(text):
    # Lines end in "\n"; a final line without one (a file cut short while
    # being written) is still read, and may then be malformed.
    for number, line in enumerate(text.split("\n"), start=1):
        if line.endswith("\r"):
            line = line[:-1]
        yield number, line


def _number(text, source, number, line):
    try:
        return float(text)
    except ValueError:
        raise ResultFormatError(source, number, "not a number", line) from None


def parse_scalars(text, source="<text>"):
    """Parse the contents of a scalar file; see :func:`read_scalars`."""
    runs = []
    for number, line in _lines(text):
        if not line.strip():
            continue
        m = _RUN_LINE.match(line)
        if m:
            runs.append(ScalarRun(int(m.group(1)), m.group(2), []))
            continue
        m = _SCALAR_LINE.match(line)
        if not m:
            raise ResultFormatError(source, number, "not a run or scalar line", line)
        if not runs:
            raise ResultFormatError(source, number, "scalar before any run line", line)
        value = _number(m.group(3), source, number, line)
        runs[-1].scalars.append(Scalar(m.group(1), m.group(2), value, m.group(3)))
    return runs


def read_scalars(path):
    """All run blocks of a scalar file, as :class:`ScalarRun` records in
    file order.  An empty file gives an empty list."""
    with open(path, encoding="utf-8", newline="") as f:
        return parse_scalars(f.read(), str(path))


def parse_vectors(text, source="<text>"):
    """Parse the contents of a vector file; see :func:`read_vectors`."""
    vectors = []
    by_id = {}
    for number, line in _lines(text):
        if not line.strip():
            continue
        if line.startswith("vector "):
            m = _VECTOR_LINE.match(line)
            if not m:
                raise ResultFormatError(source, number, "malformed vector declaration", line)
            tuple_size = int(m.group(4))
            if tuple_size not in (1, 2):
                raise ResultFormatError(source, number, "tuple must be 1 or 2", line)
            v = Vector(int(m.group(1)), m.group(2), m.group(3), tuple_size)
            vectors.append(v)
            by_id[v.id] = v
            continue
        fields = line.split("\t")
        try:
            v = by_id[int(fields[0])]
        except ValueError:
            raise ResultFormatError(source, number, "not a vector or data line", line) from None
        except KeyError:
            raise ResultFormatError(source, number, "data for an undeclared vector", line) from None
        if len(fields) != 2 + v.tuple:
            raise ResultFormatError(source, number,
                                    f"expected {2 + v.tuple} tab-separated fields", line)
        v.times.append(_number(fields[1], source, number, line))
        v.values.append(_number(fields[2], source, number, line))
        if v.tuple == 2:
            v.values2.append(_number(fields[3], source, number, line))
    return vectors


def read_vectors(path):
    """All vectors of a vector file, as :class:`Vector` records in
    declaration order.  Look vectors up by name, not by id: ids count
    registrations over a whole invocation of the program, so they depend on
    which runs came before."""
    with open(path, encoding="utf-8", newline="") as f:
        return parse_vectors(f.read(), str(path))


def read_study(path):
    """The study table written by zorvin-sweep: a list of dicts, one per
    run, keyed by column name.  ``run`` and ``repetition`` are ints, the
    scalar columns (STUDY_SCALAR_COLUMNS) floats, and the varied inputs
    stay the texts they were given as on the command line."""
    rows = []
    with open(path, encoding="utf-8", newline="") as f:
        for row in csv.DictReader(f):
            row["run"] = int(row["run"])
            row["repetition"] = int(row["repetition"])
            for c in STUDY_SCALAR_COLUMNS:
                if c in row:
                    row[c] = float(row[c])
            rows.append(row)
    return rows
