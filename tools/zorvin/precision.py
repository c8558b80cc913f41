"""Repetitions until the answer is precise: the decisions of a study's
precision loop (``zorvin-sweep --precision H --metric M``).

A point gets its repetitions in rounds.  After each round it is assessed
on the values of M over its complete repetitions: the mean with its 95%
confidence interval (Student's t, :func:`zorvin.stats.mean_ci`) and the
relative half-width, half-width / |mean|.

* The point has *reached* H when it has at least the minimum number of
  repetitions and a relative half-width of at most H.  A mean of 0 with no
  spread (every repetition gave exactly 0) counts as reached; a mean of 0
  with spread reaches no H.
* A point that has not reached H gets more repetitions in the next round:
  as many as the current estimate says it needs, n = (t s / (H |mean|))^2
  (t for the current degrees of freedom, s the sample standard
  deviation), at least one, and at most as many as it has, since an
  estimate from few repetitions is rough: the count at most doubles per
  round.  It never goes beyond the maximum.
* A point with the maximum number of repetitions is done, reached or not.
"""

import dataclasses
import math

from .stats import mean_ci, t975


@dataclasses.dataclass
class Assessment:
    """Where a point stands: its repetitions, mean, half-width, relative
    half-width (inf when the mean is 0 and the values spread), whether it
    has reached H, and how many repetitions the next round adds (0: done)."""
    repetitions: int
    mean: float
    half_width: float
    relative: float
    reached: bool
    more: int

    def describe(self):
        """The assessment as study.json records it."""
        return {"repetitions": self.repetitions, "mean": _finite(self.mean),
                "half-width": _finite(self.half_width),
                "relative-half-width": _finite(self.relative), "reached": self.reached,
                "unfinished": self.more > 0}

    @property
    def mark(self):
        """The point's mark in the study table: reached, not reached (with
        the maximum of repetitions), or unfinished (the loop stopped before
        it was done: a run failed or the study was interrupted)."""
        return "reached" if self.reached else "unfinished" if self.more else "not reached"


def _finite(x):
    # JSON has no infinities or NaN: null says "not defined".
    return x if math.isfinite(x) else None


class Precision:
    """--precision H of metric M, with at least `minimum` and at most
    `maximum` repetitions per point."""

    def __init__(self, half_width, metric, minimum, maximum):
        self.half_width, self.metric = half_width, metric
        self.minimum, self.maximum = minimum, maximum

    def assess(self, values):
        n = len(values)
        if n < 2:
            return Assessment(n, values[0] if values else math.nan, math.nan, math.nan, False,
                              min(self.maximum, max(self.minimum, 2)) - n)
        mean, half, _ = mean_ci(values)
        if half == 0:
            relative = 0.0
        elif mean == 0:
            relative = math.inf
        else:
            relative = half / abs(mean)
        reached = n >= self.minimum and relative <= self.half_width
        more = 0 if reached or n >= self.maximum else self._more(values, n, mean)
        return Assessment(n, mean, half, relative, reached, more)

    def _more(self, values, n, mean):
        if n < self.minimum:
            return self.minimum - n
        if mean == 0:
            wanted = self.maximum
        else:
            sd = math.sqrt(sum((v - mean) ** 2 for v in values) / (n - 1))
            wanted = math.ceil((t975(n - 1) * sd / (self.half_width * abs(mean))) ** 2)
        return max(1, min(wanted - n, n, self.maximum - n))

    def describe(self):
        return {"half-width": self.half_width, "metric": self.metric,
                "minimum": self.minimum, "maximum": self.maximum}
