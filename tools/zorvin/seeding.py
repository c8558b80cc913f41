"""The seeds of a study's runs: the study owns them.

Every run of a study draws from one random-number stream (the program's
``num-rngs`` stays 1), seeded by the study in the run's own section with
the key of the base's generator class: ``seed-0-mt`` for MersenneTwister
(the default), ``seed-0-lcg32`` for LCG32.

* ``common`` (the default): repetition r of every grid point gets the same
  seed, so repetition r sees the same placement and traffic at every point
  and the difference between two points is measured on the same random
  draws (common random numbers: the comparison is paired).
* ``independent``: run N gets its own seed; no two runs share one.

The seed for number i (the repetition, or the run) is what zorvinsim would
choose itself for stream 0 of run i: i for MersenneTwister, entry i of the
program's table of 256 LCG32 seeds spread over that generator's cycle
(entry i is 16807^(i * 8388607) mod (2^31 - 1)).  That table has 255
usable entries after entry 0, so a study needing more distinct LCG32 seeds
is refused rather than silently repeating seeds.
"""

from __future__ import annotations

from .errors import StudyError

MODES = ("common", "independent")
LCG32 = "LCG32"
MERSENNE_TWISTER = "MersenneTwister"
_LCG_MODULUS = 2 ** 31 - 1
_LCG_STRIDE = (_LCG_MODULUS - 1) // 256
_LCG_SEEDS = 256


class Seeding:
    """The seeding of a study: its mode and the base's generator class."""

    def __init__(self, mode: str, rng_class: str) -> None:
        if mode not in MODES:
            raise StudyError(f"--seeds {mode}: expected common or independent")
        self.mode = mode
        self.rng_class = rng_class
        self.key = "seed-0-lcg32" if rng_class == LCG32 else "seed-0-mt"

    def number(self, run: int, repetition: int) -> int:
        """The number the seed of a run is made from (see the module)."""
        return repetition if self.mode == "common" else run

    def seed(self, run: int, repetition: int) -> int:
        i = self.number(run, repetition)
        if self.rng_class == LCG32:
            return pow(16807, i * _LCG_STRIDE, _LCG_MODULUS)
        return i

    def check(self, last_run: int, last_repetition: int) -> None:
        """Refuse when a study whose runs and repetitions may number up to
        these would share LCG32 seeds that should differ."""
        if self.rng_class != LCG32:
            return
        highest = self.number(last_run, last_repetition)
        if highest >= _LCG_SEEDS:
            what = "repetitions" if self.mode == "common" else "runs"
            raise StudyError(f"LCG32 has {_LCG_SEEDS - 1} well-spread seeds, and this study "
                             f"needs {highest} {what}: use rng-class = MersenneTwister "
                             "(the default), or fewer repetitions")

    def describe(self) -> dict[str, object]:
        """The seeding as study.json records it."""
        rule = ("repetition r of every point uses seed number r (common random numbers)"
                if self.mode == "common" else "run N uses seed number N")
        return {"seeds": self.mode, "rng-class": self.rng_class, "streams": 1,
                "key": self.key, "rule": rule}
