"""A scalar of a study reduced over its repetitions: mean and 95%
confidence interval, per point of a figure.

The interval is Student's: mean +- t(0.975, n-1) * s / sqrt(n), with s the
sample standard deviation, for repetitions that differ only in their
random-number seeds.  Its quantile comes from scipy (Debian's
python3-scipy), imported when the first interval is computed.  Values that
are texts (the study table's inputs) are ordered numerically when all of
them are numbers, and by first appearance otherwise.
"""

from __future__ import annotations

import dataclasses
import math
from typing import Any, Callable, Iterable, Mapping, Sequence

# A row of a table: its values by column.
Row = Mapping[str, str]

# A two-sided interval at 95%: the 0.975 quantile bounds it.
CONFIDENCE_QUANTILE = 0.975


def t975(df: int) -> float:
    """The 0.975 quantile of Student's t with df degrees of freedom."""
    if df < 1:
        raise ValueError("at least one degree of freedom")
    from scipy import stats
    return float(stats.t.ppf(CONFIDENCE_QUANTILE, df))


def mean_ci(values: Sequence[float]) -> tuple[float, float, int]:
    """(mean, half-width of the 95% confidence interval, n); the half-width
    is nan for a single value."""
    n = len(values)
    mean = sum(values) / n
    if n < 2:
        return mean, float("nan"), n
    var = sum((v - mean) ** 2 for v in values) / (n - 1)
    return mean, t975(n - 1) * math.sqrt(var / n), n


def number(text: str) -> float | None:
    """The float a text reads as, or None."""
    try:
        return float(text)
    except ValueError:
        return None


def in_order(values: Iterable[Any]) -> list[Any]:
    """Distinct values in numeric order when all are numbers, else in
    order of first appearance."""
    distinct = list(dict.fromkeys(values))
    if all(number(v) is not None for v in distinct):
        distinct.sort(key=float)
    return distinct


@dataclasses.dataclass
class Point:
    """The repetitions of one point of a figure: x value, the values, their
    mean, the half-width of the 95% interval (nan for one value), their
    number, and whether they are all equal (no interval can be drawn from
    them: they are shown as a single value)."""
    x: str
    values: list[float]
    mean: float
    half: float
    n: int

    @property
    def all_equal(self) -> bool:
        return len(set(self.values)) == 1


def aggregate(rows: Iterable[Row], x: str, y: str | Callable[[Row], float],
              by: str | None = None) -> dict[str | None, list[Point]]:
    """Group the rows by (by value, x value) and reduce y over the
    repetitions; y is a column name or a function of a row giving the
    value.  Returns {by value: [Point]}, by values and x values in plotting
    order (None stands for no --by)."""
    value = y if callable(y) else _column(y)
    groups: dict[tuple[str | None, str], list[float]] = {}
    for row in rows:
        key = (row[by] if by else None, row[x])
        groups.setdefault(key, []).append(value(row))
    series: dict[str | None, list[Point]] = {}
    for b in in_order([k[0] for k in groups]) if by else [None]:
        series[b] = [Point(xv, groups[(b, xv)], *mean_ci(groups[(b, xv)]))
                     for xv in in_order([k[1] for k in groups if k[0] == b])]
    return series


def _column(name: str) -> Callable[[Row], float]:
    return lambda row: float(row[name])
