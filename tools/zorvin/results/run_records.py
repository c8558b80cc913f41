"""Run records (``output-run-record-file``): one JSON object per line, one
per run, saying what produced the run and how it ended.  Read by
:func:`read_run_records`; :func:`join_scalars` pairs them with the blocks of
the scalar file the same runs appended to."""

from __future__ import annotations

import dataclasses
import json
import os
import warnings
from typing import Any, Iterable, Sequence

from ..formats import RUN_RECORD
from .common import ResultFormatError, _split, _warn
from .scalars import ScalarRun


class ScalarJoinWarning(UserWarning):
    """Run records and the blocks of a scalar file given to
    :func:`join_scalars` do not belong together: a record says it appended
    a block that the file lacks, a block has no record, or a paired block
    names another network than its record.  The pairs that do match are
    still returned."""


#: The record format this loader reads ("format" of every record).
RUN_RECORD_FORMAT = RUN_RECORD["version"]
_FORMAT_KEY = RUN_RECORD["version-key"]


@dataclasses.dataclass
class RunRecord:
    """One run's record (``output-run-record-file``): what produced the run
    and how it ended.  ``data`` is the whole record as read (its fields are
    described in the reference); the properties give the parts analysis
    needs most.  ``line_number`` is its line in the file."""
    data: dict[str, Any]
    line_number: int = 0

    @property
    def run(self) -> int:
        return self.data["run"]

    @property
    def status(self) -> str:
        """"completed", "error" or "interrupted"."""
        return self.data["exit"]["status"]

    @property
    def ended(self) -> str | None:
        """How the run ended, one word ("sim-time-limit", "no-more-events",
        "event-limit", "cpu-time-limit", "model", "stopped", "failed",
        "other"); None in a record of a program that did not say."""
        return self.data["exit"].get("ended")

    @property
    def error(self) -> str | None:
        return self.data["exit"].get("error")

    @property
    def scalar_block(self) -> bool:
        """Whether the run appended its block to its scalar file."""
        return self.data["results"]["scalar-block"]

    def parameters(self) -> dict[str, dict[str, Any]]:
        """{name: parameter entry} in the record's order; module vectors
        folded (``ZorvinNet.node[*].px``)."""
        return {p["name"]: p for p in self.data["parameters"]}

    def inputs(self) -> dict[str, Any]:
        """{name: value} of the parameters the configuration set, each
        with one value for all the modules it stands for."""
        return {p["name"]: p["value"] for p in self.data["parameters"]
                if p["input"] and "value" in p}

    def seeds(self) -> dict[str, int]:
        """{seed key: seed} of every stream, e.g. {"seed-0-mt": 3}."""
        return {s["key"]: s["seed"] for s in self.data["rng"]["streams"]}

    def seed_entries(self) -> dict[str, dict[str, Any] | None]:
        """{seed key: the entry that set the stream's seed, None for the
        automatic seed}."""
        return {s["key"]: s["entry"] for s in self.data["rng"]["streams"]}

    def entry(self, key: str, section: str | None = None) -> dict[str, Any] | None:
        """The first configuration entry of that key (and section) that the
        run read, as a dict with section, key, value, file, line and read;
        None when it read none."""
        for e in self.data["configuration"]["entries"]:
            if e["read"] and e["key"] == key and section in (None, e["section"]):
                return e
        return None


def _run_record(line: str, source: str, number: int) -> RunRecord:
    try:
        data = json.loads(line)
    except ValueError as e:
        reason = e.msg if isinstance(e, json.JSONDecodeError) else str(e)
        raise ResultFormatError(source, number, f"not JSON ({reason})", line) from None
    if not isinstance(data, dict) or not isinstance(data.get(_FORMAT_KEY), int):
        raise ResultFormatError(source, number, "not a run record (no format number)", line)
    if data[_FORMAT_KEY] != RUN_RECORD_FORMAT:
        raise ResultFormatError(source, number, f"run record format {data[_FORMAT_KEY]} is not "
                                f"known to this loader, which reads format {RUN_RECORD_FORMAT}: "
                                "read it with the tools of the zorvinsim that wrote it", line)
    missing = [k for k in RUN_RECORD["required"] if k not in data]
    if missing:
        raise ResultFormatError(source, number, f"run record without {', '.join(missing)}",
                                line)
    return RunRecord(data, number)


def parse_run_records(data: str | bytes, source: str = "<text>") -> list[RunRecord]:
    """The run records in a text (or bytes) in the file's format; a last
    line cut off is left out with a PartialResultWarning.  A byte that is
    not UTF-8 is read as Python reads one in a file name, as the lone
    surrogate U+DC00 + byte (``s.encode("utf-8", "surrogateescape")`` and
    ``os.fsencode(s)`` give the bytes back): the program writes such a byte
    as the JSON escape of that surrogate, and programs before it wrote the
    byte as it was; both read the same."""
    lines, cut = _split(data, source, "surrogateescape")
    records = [_run_record(line, source, n) for n, line in enumerate(lines, start=1)
               if line.strip()]
    if cut:
        _warn(source, [(cut[0], "the last record is cut off")])
    return records


def read_run_records(path: str | os.PathLike[str]) -> list[RunRecord]:
    """The records of a run record file (JSON Lines, one object per run,
    in the order the runs ended), as :class:`RunRecord` objects.  A record
    whose format this loader does not know is refused with a
    ResultFormatError, as is a line that is not JSON."""
    with open(path, "rb") as f:
        return parse_run_records(f.read(), str(path))


def join_scalars(records: Iterable[RunRecord],
                 blocks: Iterable[ScalarRun]) -> list[tuple[RunRecord, ScalarRun | None]]:
    """Pairs (record, scalar block or None), one per record, in record
    order: the k-th record of run N that says it appended a scalar block
    gets the k-th block of run N.  The records and the blocks must come
    from files that the same runs appended to (the record file and the
    scalar file of one configuration); blocks no record claims are left
    out.  Whatever does not match (a record whose block is missing, a
    block no record claims, a pair of two networks) is named in a
    :class:`ScalarJoinWarning`, never paired silently."""
    by_run: dict[int, list[ScalarRun]] = {}
    for b in blocks:
        by_run.setdefault(b.run, []).append(b)
    pairs: list[tuple[RunRecord, ScalarRun | None]] = []
    missing: list[RunRecord] = []
    other_network: list[RunRecord] = []
    for record in records:
        queue = by_run.get(record.run, [])
        block = queue.pop(0) if record.scalar_block and queue else None
        if record.scalar_block and block is None:
            missing.append(record)
        elif block is not None and record.data.get("network", block.network) != block.network:
            other_network.append(record)
        pairs.append((record, block))
    unclaimed = [b for queue in by_run.values() for b in queue]
    _warn_of_mismatch(missing, unclaimed, other_network)
    return pairs


def _warn_of_mismatch(missing: list[RunRecord], unclaimed: list[ScalarRun],
                      other_network: list[RunRecord]) -> None:
    said = []
    if missing:
        said.append("the records of " + _where(missing) + " say their run appended a scalar "
                    "block that the scalar file lacks")
    if unclaimed:
        said.append("the scalar blocks of " + _where(unclaimed) + " have no run record")
    if other_network:
        said.append("the records of " + _where(other_network) + " name another network than "
                    "their run's scalar block")
    if said:
        warnings.warn(ScalarJoinWarning("run records and scalar blocks do not match: " +
                                        "; ".join(said) + ": are they of the same runs?"),
                      stacklevel=3)


def _where(items: Sequence[RunRecord] | Sequence[ScalarRun]) -> str:
    """'run 3 (line 5), ...' of records or blocks, at most five named."""
    named = [f"run {i.run} (line {i.line_number})" for i in items[:5]]
    return ", ".join(named) + (f" and {len(items) - 5} more" if len(items) > 5 else "")
