"""Repetitions until the answer is precise: the decisions of a study's
precision loop (``zorvin-sweep --precision H --metric M``).

A point gets its repetitions in rounds.  After each round it is assessed
on the values of M over its complete repetitions that ended as the study
meant: the mean with its 95% confidence interval (Student's t,
:func:`zorvin.stats.mean_ci`) and the relative half-width, half-width /
|mean|.  The goal is relative (``--precision H``: half-width at most H
times |mean|) or absolute (``--precision-absolute A``: half-width at most
A, in the metric's units, for a metric whose mean may be 0).

* The point has *reached* the goal when it has at least the minimum
  number of repetitions and a half-width within it.  A mean of 0 with
  spread reaches no relative goal.
* A point whose every repetition gave exactly 0 (a rare event that never
  happened) is *all zero*, never reached: its interval of width 0 says
  nothing.  What the data do support, for counts, is that the mean per
  run is below -ln(0.05) / n (about 3 / n), the one-sided 95% bound of a
  Poisson mean of which n runs saw nothing.  Under a relative goal it gets
  no more repetitions (none would make 0 precise relative to itself);
  under an absolute goal it gets repetitions until that bound is within A.
* A point that has not reached H gets more repetitions in the next round:
  as many as the current estimate says it needs, n = (t s / (H |mean|))^2
  (n = (t s / A)^2 for an absolute goal)
  (t for the current degrees of freedom, s the sample standard
  deviation), at least one, and at most as many as it has, since an
  estimate from few repetitions is rough: the count at most doubles per
  round.  It never goes beyond the maximum.
* A point with the maximum number of repetitions is done, reached or not.
"""

from __future__ import annotations

import dataclasses
import math

from .stats import mean_ci, t975
from typing import Any, Sequence


@dataclasses.dataclass
class Assessment:
    """Where a point stands: its repetitions, mean, half-width, relative
    half-width (inf when the mean is 0 and the values spread, nan when all
    are 0), whether it has reached the goal, and how many repetitions the
    next round adds (0: done).  For a point whose repetitions were all 0,
    ``upper_bound`` is the 95% upper bound of its mean (nan otherwise)."""
    repetitions: int
    mean: float
    half_width: float
    relative: float
    reached: bool
    more: int
    upper_bound: float = math.nan

    @property
    def all_zero(self) -> bool:
        return not math.isnan(self.upper_bound)

    def describe(self) -> dict[str, Any]:
        """The assessment as study.json records it."""
        found = {"repetitions": self.repetitions, "mean": _finite(self.mean),
                 "half-width": _finite(self.half_width),
                 "relative-half-width": _finite(self.relative), "reached": self.reached,
                 "unfinished": self.more > 0}
        if self.all_zero:
            found.update({"all-zero": True, "upper-bound-95": self.upper_bound})
        return found

    @property
    def mark(self) -> str:
        """The point's mark in the study table: reached, all zero (every
        repetition gave 0), not reached (with the maximum of repetitions),
        or unfinished (the loop stopped before it was done: a run failed
        or the study was interrupted)."""
        if self.more:
            return "unfinished"
        return "reached" if self.reached else "all zero" if self.all_zero else "not reached"


def _finite(x: float) -> float | None:
    # JSON has no infinities or NaN: null says "not defined".
    return x if math.isfinite(x) else None


# -ln(0.05): n runs that all saw none of a Poisson count bound its mean per
# run by this / n, one-sided at 95%.
ZERO_BOUND = -math.log(0.05)


class Precision:
    """--precision H (relative to the mean) or, with `absolute`,
    --precision-absolute H (in the metric's units) of metric M, with at
    least `minimum` and at most `maximum` repetitions per point."""

    def __init__(self, half_width: float, metric: str, minimum: int, maximum: int,
                 absolute: bool = False) -> None:
        self.half_width, self.metric, self.absolute = half_width, metric, absolute
        self.minimum, self.maximum = minimum, maximum

    def goal_text(self) -> str:
        """The goal for a message: "+-0.05 times the mean" or "+-2"."""
        return f"+-{self.half_width:g}" + ("" if self.absolute else " times the mean")

    def assess(self, values: Sequence[float]) -> Assessment:
        n = len(values)
        if n < 2:
            return Assessment(n, values[0] if values else math.nan, math.nan, math.nan, False,
                              min(self.maximum, max(self.minimum, 2)) - n)
        if all(v == 0 for v in values):
            return self._all_zero(n)
        mean, half, _ = mean_ci(values)
        if half == 0:
            relative = 0.0
        elif mean == 0:
            relative = math.inf
        else:
            relative = half / abs(mean)
        reached = n >= self.minimum and (half if self.absolute else relative) <= self.half_width
        more = 0 if reached or n >= self.maximum else self._more(values, n, mean)
        return Assessment(n, mean, half, relative, reached, more)

    def _all_zero(self, n: int) -> Assessment:
        bound = ZERO_BOUND / n
        wanted = n
        if n < self.minimum:
            wanted = self.minimum
        elif self.absolute and bound > self.half_width:
            wanted = math.ceil(ZERO_BOUND / self.half_width)
        more = max(0, min(wanted - n, max(n, self.minimum - n), self.maximum - n))
        return Assessment(n, 0.0, 0.0, math.nan, False, more, bound)

    def _more(self, values: Sequence[float], n: int, mean: float) -> int:
        if n < self.minimum:
            return self.minimum - n
        if mean == 0 and not self.absolute:
            wanted = self.maximum
        else:
            sd = math.sqrt(sum((v - mean) ** 2 for v in values) / (n - 1))
            scale = self.half_width if self.absolute else self.half_width * abs(mean)
            wanted = math.ceil((t975(n - 1) * sd / scale) ** 2)
        return max(1, min(wanted - n, n, self.maximum - n))

    def describe(self) -> dict[str, object]:
        # A relative goal keeps the key it always had, so that a study
        # started by an earlier version can be resumed.
        goal = "absolute-half-width" if self.absolute else "half-width"
        return {goal: self.half_width, "metric": self.metric,
                "minimum": self.minimum, "maximum": self.maximum}
