"""zorvin-sweep: run a study of zorvinsim, a grid of input values times
repetitions, on the local cores or as Slurm job arrays.

    zorvin-sweep BASE.ini --vary KEY=V1,V2,... [--vary ...] [--KEY=VALUE ...] [--repeat K]
                 [--seeds common|independent]
                 [(--precision H | --precision-absolute A) --metric M [--max-repeat N]]
                 --out DIR [--local [N] | --slurm [--partition P] [--time T]
                 [--mem M] [--sbatch-arg=ARG ...]] [--resume]

The study, its run numbering and the files DIR receives are described in
:mod:`zorvin.study`; the seeds in :mod:`zorvin.seeding`; what a base may
not hold in :mod:`zorvin.base`.  Before the first run, zorvinsim reads the
base in a dry run of run 1 (:mod:`zorvin.dry_run`): its record refuses a
base that sets what the study sets itself, and makes sure zorvinsim reads
every --vary key.  The runs go to :mod:`zorvin.local` or
:mod:`zorvin.slurm`, in rounds: one round, or with --precision as many as
the points need (:mod:`zorvin.precision`), each round a job array on
Slurm.  At the end, study.sca and study.csv (:mod:`zorvin.table`) are
written from the complete runs, whatever happened, and points whose
repetitions are identical, or which did not reach the precision, are
named.

The sweep holds the lock of its folder from before it reads anything
there until it ends (:mod:`zorvin.folder_lock`).  A file it cannot write
or read (a full disk, an I/O error) ends it at once with one line naming
the file and the error: the temporary files are removed, the runs that
completed stay, and --resume continues the study.

Exit code: 0 when every run completed; 1 when a run failed (the others
still ran) or the study could not be set up or checked, or a file could
not be written; 2 when interrupted (Ctrl-C, SIGTERM) with runs left not
done.  An interruption after every run ended exits 0, or 1 when one
failed.  --resume runs only the runs whose results are not complete, and
continues the precision loop.
"""

from __future__ import annotations

import argparse
import os
import re
import shutil
import sys
from typing import Callable, NoReturn, Sequence

from . import results
from .dry_run import dry_check
from .local import run_local
from .precision import Assessment, Precision
from .progress import Progress
from .slurm import run_slurm
from .stop import StopRequests
from .errors import EXIT_FAILED, EXIT_INTERRUPTED, EXIT_OK, StudyError
from .files import os_error_text, remove_temporary_files
from .folder_lock import lock_folder
from .study import CompleteRun, Study, parse_vary
from .table import ended, intended, write_table

# Points or sections named in one warning, at most.
NAMED_AT_MOST = 5
# Repetitions per point by default: one run, or with --precision the
# first round's (the minimum a confidence interval can be judged from).
DEFAULT_REPEAT, DEFAULT_PRECISION_REPEAT, DEFAULT_MAX_REPEAT = 1, 5, 100


def main(argv: Sequence[str], tool_dir: str) -> int:
    """Run the command line `argv`; returns the exit code.  `tool_dir` is
    the folder of the script, where zorvinsim is looked for."""
    args = parse_args(argv)
    # Paths and values hold the bytes they were given, not UTF-8 alone.
    if hasattr(sys.stdout, "reconfigure"):
        sys.stdout.reconfigure(errors="surrogateescape")
    try:
        study, zorvinsim, stop = _set_up(args, tool_dir)
    except StudyError as e:
        print(f"zorvin-sweep: {e}", file=sys.stderr)
        return e.code
    except OSError as e:
        return _device_failure(e, args.out)
    try:
        _warn_of_unread_sections(study)
        failed, interrupted = _run_rounds(args, study, zorvinsim, stop)
        return _finish(study, failed, interrupted)
    except OSError as e:
        return _device_failure(e, args.out)


def _device_failure(error: OSError, out: str) -> int:
    """One line for a file that could not be written or read; the study
    folder keeps its complete runs and no temporary file."""
    print(f"zorvin-sweep: {os_error_text(error)}", file=sys.stderr)
    remove_temporary_files(os.path.abspath(out))
    return EXIT_FAILED


def _set_up(args: argparse.Namespace, tool_dir: str) -> tuple[Study, str, StopRequests]:
    """(the prepared and vetted study, the program, the stop requests)."""
    varies = [parse_vary(v) for v in args.vary] + [parse_vary(s, single=True) for s in args.settings]
    goal = args.precision or args.precision_absolute
    precision = (Precision(goal, args.metric, args.repeat, args.max_repeat,
                           absolute=args.precision_absolute is not None) if goal else None)
    study = Study(args.base, varies, args.repeat, args.out, args.seeds, precision)
    zorvinsim = find_zorvinsim(args.zorvinsim, tool_dir)
    # Before the dry run, which a stop request ends as well.
    stop = StopRequests()
    lock = lock_folder(study.out)
    try:
        study.prepare(args.resume, lambda s: dry_check(s, zorvinsim, stop),
                      created=lock.created_folder)
    except StudyError:
        lock.undo()
        raise
    return study, zorvinsim, stop


def _named(items: Sequence[str]) -> str:
    more = ", ..." if len(items) > NAMED_AT_MOST else ""
    return ", ".join(items[:NAMED_AT_MOST]) + more


def _warn_of_unread_sections(study: Study) -> None:
    for e, real in study.unused_base_entries:
        print(f"zorvin-sweep: warning: {e['file']}:{e['line']}: [{e['section']}] {e['key']} "
              "is read by nothing" + (f" (did you mean {real}?)" if real else "") +
              "; its value reaches no run of the study", file=sys.stderr)
    for path, line, name in study.unread_base_sections:
        print(f"zorvin-sweep: warning: {path}:{line}: section [{name}] is read by no run "
              "(a run's section is written [Run N]), so its entries reach no run of the study",
              file=sys.stderr)


def _run_rounds(args: argparse.Namespace, study: Study, zorvinsim: str,
                stop: StopRequests) -> tuple[Sequence[int | None], bool]:
    """The study's runs, round after round; returns (failed runs, whether
    a stop was requested)."""
    pending = study.run_numbers()
    if args.resume:
        pending = [r for r in pending if study.complete_run(r) is None]
        if len(pending) < len(study.run_numbers()):
            print(f"zorvin-sweep: resuming: {len(study.run_numbers()) - len(pending)} of "
                  f"{len(study.run_numbers())} runs are complete", file=sys.stderr)
    while True:
        total = len(study.run_numbers())
        progress = Progress(total, total - len(pending))
        failed, interrupted = _run(args, study, pending, zorvinsim, progress, stop,
                                   total - len(pending))
        if failed or interrupted or not study.precision:
            return failed, interrupted
        pending = _next_round(study)
        if not pending:
            return [], False


def _next_round(study: Study) -> list[int]:
    """Assess every point on its complete runs and schedule the repetitions
    the precision goal still asks for; returns the new runs."""
    before = set(study.run_numbers())
    _assess(study, intended(study.complete_runs()))
    short = [p for p, a in study.assessments.items() if a.more]
    for p in short:
        study.scheduled[p] += study.assessments[p].more
    new = [r for r in study.run_numbers() if r not in before]
    if new:
        study.write_schedule()
        study.write_state()
        assert study.precision is not None  # rounds follow a precision goal
        print(f"zorvin-sweep: {len(new)} more runs for {len(short)} points whose mean of "
              f"{study.precision.metric} is not yet known within "
              f"{study.precision.goal_text()}", file=sys.stderr)
    return new


def _assess(study: Study, complete: dict[int, CompleteRun]) -> None:
    assert study.precision is not None  # only a precision goal assesses points
    name = results.SCALAR_NAMES[results.STUDY_SCALAR_COLUMNS.index(
        results.scalar_column(study.precision.metric))]
    values: dict[int, list[float]] = {p: [] for p in range(len(study.points))}
    for run in sorted(complete):
        values[study.point_of(run)].append(complete[run].block.value(name))
    study.assessments = {p: study.precision.assess(v) for p, v in values.items()}


def _run(args: argparse.Namespace, study: Study, pending: Sequence[int], zorvinsim: str, progress: Progress,
         stop: StopRequests, done_before: int) -> tuple[Sequence[int | None], bool]:
    """(failed runs, None standing for a failure of the runner itself;
    whether a stop was requested)."""
    try:
        if args.slurm:
            return run_slurm(study, pending, args, zorvinsim, progress, stop, done_before)
        jobs = args.local or len(os.sched_getaffinity(0))
        return run_local(study, pending, jobs, zorvinsim, progress, stop, done_before)
    except StudyError as e:
        print(f"zorvin-sweep: {e}", file=sys.stderr)
        return [None], False


def _point_name(study: Study, p: int) -> str:
    values = ", ".join(f"{k}={v}" for k, v in zip(study.keys, study.points[p]))
    return f"point {p + 1}" + (f" ({values})" if values else "")


def _finish(study: Study, failed: Sequence[int | None], interrupted: bool) -> int:
    """Write the study's results, say what happened; returns the exit code."""
    all_runs = study.run_numbers()
    complete = study.complete_runs()
    if study.precision:
        _assess(study, intended(complete))
    study.write_scalars(complete)
    identical = write_table(study, complete)
    study.write_state()
    print(f"zorvin-sweep: {len(complete)} of {len(all_runs)} runs complete; "
          f"results in {study.path('study.csv')} and {study.path('study.sca')}")
    _warn_of_early_ends(study, complete)
    _warn_of_points(study, identical)
    named = [str(r) for r in sorted(r for r in failed if r is not None)]
    if named:
        print(f"zorvin-sweep: failed runs: {', '.join(named)}; "
              "after fixing the cause, complete the study with --resume", file=sys.stderr)
    # The exit code says what happened to the runs, not whether a stop
    # request came: one that came after the last run ended changed nothing.
    left = [r for r in all_runs if r not in complete and r not in failed]
    if interrupted and left:
        print(f"zorvin-sweep: interrupted with {len(left)} runs not done; complete the "
              "study with --resume", file=sys.stderr)
        return EXIT_INTERRUPTED
    return EXIT_FAILED if failed or left else EXIT_OK


def _warn_of_early_ends(study: Study, complete: dict[int, CompleteRun]) -> None:
    """Name the complete runs that were cut short: study.csv lists them, but
    the marks, the precision and the figures leave them out."""
    meant = intended(complete)
    early = {run: done for run, done in sorted(complete.items()) if run not in meant}
    if not early:
        return
    by_ending: dict[str, list[str]] = {}
    for run, done in early.items():
        by_ending.setdefault(ended(done), []).append(
            f"run {run} ({done.record.data.get('simulated-time', 0):.6g} s simulated)")
    what = "; ".join(f"{_named(runs)} ended by {word}" for word, runs in by_ending.items())
    print(f"zorvin-sweep: warning: {len(early)} runs did not run as long as the study asks: "
          f"{what}. study.csv lists them (column ended); its marks, the precision goal and "
          "zorvin-plot leave them out", file=sys.stderr)


def _warn_of_points(study: Study, identical: set[int]) -> None:
    if identical:
        names = [_point_name(study, p) for p in sorted(identical)]
        print(f"zorvin-sweep: warning: the repetitions of {len(names)} points gave identical "
              f"scalars: {_named(names)}. An interval over them says nothing: lengthen the "
              "runs (sim-time-limit), or check that the seeds reach what you measure. "
              "study.csv marks them (identical-repetitions = yes)", file=sys.stderr)
    unfinished = [p for p, a in sorted(study.assessments.items()) if a.more]
    if unfinished:
        print(f"zorvin-sweep: {len(unfinished)} points have not had all the repetitions their "
              f"precision asks for: {_named([_point_name(study, p) for p in unfinished])}. "
              "study.csv marks them (precision = unfinished); --resume goes on",
              file=sys.stderr)
    _warn_of_precision(study)


def _warn_of_precision(study: Study) -> None:
    if study.precision is None:  # then no point was assessed
        return
    done = [(p, a) for p, a in sorted(study.assessments.items()) if not a.reached and not a.more]
    zero = [(p, a) for p, a in done if a.all_zero]
    if zero:
        names = [f"{_point_name(study, p)}: below {a.upper_bound:.3g} per run (95%) after "
                 f"{a.repetitions}" for p, a in zero]
        print(f"zorvin-sweep: warning: {len(zero)} points gave 0 {study.precision.metric} in "
              f"every repetition, so no interval around a mean can be judged: {_named(names)}. "
              "study.csv marks them (precision = all zero)" +
              ("" if study.precision.absolute else
               "; for a metric whose mean may be 0, give --precision-absolute A"),
              file=sys.stderr)
    short = [(p, a) for p, a in done if not a.all_zero]
    if short:
        width: Callable[[Assessment], float] = ((lambda a: a.half_width) if study.precision.absolute
                                                else (lambda a: a.relative))
        names = [f"{_point_name(study, p)}: +-{width(a):.3g}"
                 f"{'' if study.precision.absolute else ' times the mean'} after "
                 f"{a.repetitions}" for p, a in short]
        print(f"zorvin-sweep: warning: {len(short)} points did not reach "
              f"{study.precision.goal_text()} of {study.precision.metric}: "
              f"{_named(names)}. study.csv marks them (precision = not reached)",
              file=sys.stderr)


def find_zorvinsim(option: str | None, tool_dir: str) -> str:
    """The program: --zorvinsim or $ZORVINSIM when given, else the first
    found beside the tool, in build/ of the source tree, on the PATH."""
    explicit = option or os.environ.get("ZORVINSIM")
    candidates: list[str | None] = [explicit] if explicit else [
        os.path.join(tool_dir, "zorvinsim"),
        os.path.join(tool_dir, os.pardir, "build", "zorvinsim"),
        shutil.which("zorvinsim")]
    for c in candidates:
        if c and os.path.isfile(c) and os.access(c, os.X_OK):
            return os.path.abspath(c)
    raise StudyError(f"cannot run zorvinsim at {explicit}" if explicit else
                     "zorvinsim not found: build it (make build), put it on the PATH, "
                     "or name it with --zorvinsim or $ZORVINSIM")


# An argument that is no option of the tool and sets a key: --KEY=VALUE.
_SETTING = re.compile(r"--[^=\s-][^=]*=")


class _Parser(argparse.ArgumentParser):
    def error(self, message: str) -> NoReturn:
        # Exit code 2 means "interrupted" here; a usage error is a failure.
        self.print_usage(sys.stderr)
        self.exit(EXIT_FAILED, f"{self.prog}: error: {message}\n")


HELP_EPILOG = """\
--KEY=VALUE (an argument that is no option of this tool) sets an ini key
for every run, as on zorvinsim's command line; it is --vary KEY=VALUE with
one value, commas and all.

The base may not set seeds (seed-K-mt, seed-K-lcg32), num-rngs, stream
mappings (<module>.rng-K) or hold run sections ([Run N]): the study gives
every run its own section and seed.  With --seeds common (the default),
repetition r has the same seed at every point, so points are compared on
the same placements and traffic.

DIR receives study.ini (the generated configuration), study.json (the
definition, seeding and points), base/ (a copy of the base's files),
runs.csv (run -> values), run-N.log/.sca/.vec/.json/.exit for each run,
and at the end study.sca (the scalar files in run order) and study.csv
(one row per complete run: inputs, seeds, scalars, marks).

Before the first run, zorvinsim reads the base in a dry run of run 1 (with
run 1's values but without the study's seed): the study is refused when
its record shows a seed, num-rngs or a stream mapping set by the base, or
a run section in it, or when zorvinsim reads a --vary key nowhere.

With --precision H --metric M, every point gets --repeat repetitions (at
least 2; 5 by default), then more in rounds until the 95% confidence
interval of the mean of M is within +-H times the mean (H is relative to
the mean: 0.05 is 5%), or it has --max-repeat; study.json and study.csv
say which points reached H.  A point whose repetitions all gave 0 is
marked "all zero", never "reached": for a metric whose mean may be 0 give
--precision-absolute A (the half-width in M's own units) instead.

A run cut short (by cpu-time-limit, say) keeps its row in study.csv, whose
column "ended" says how each run ended; the marks, the precision goal and
zorvin-plot leave such runs out, and the tool names them.

Exit code: 0 when every run completed; 1 when a run failed (the others still
ran) or the study could not be set up; 2 when interrupted (Ctrl-C, SIGTERM)
with runs left not done.  An interruption after every run ended exits 0, or
1 when one failed.

Example:
  zorvin-sweep examples/study.ini --vary ZorvinNet.numNodes=5,10 \\
      --vary ZorvinNet.pError=0,0.05 --repeat 5 --out study"""


def parse_args(argv: Sequence[str]) -> argparse.Namespace:
    p = _Parser(prog="zorvin-sweep",
                description="Run a grid of zorvinsim input values times repetitions, "
                            "on the local cores or on a Slurm cluster.",
                formatter_class=argparse.RawDescriptionHelpFormatter, epilog=HELP_EPILOG)
    p.add_argument("base", metavar="BASE.ini", help="configuration the study starts from")
    p.add_argument("--vary", action="append", default=[], metavar="KEY=V1,V2,...",
                   help="an ini key and its values; repeatable, the grid is every combination")
    p.add_argument("--repeat", type=int, metavar="K",
                   help="runs per grid point, each with its own seed (default 1; with "
                        f"--precision the first round's, default {DEFAULT_PRECISION_REPEAT})")
    p.add_argument("--seeds", choices=("common", "independent"), default="common",
                   help="common (default): repetition r has the same seeds at every point; "
                        "independent: every run its own")
    _add_precision_options(p)
    p.add_argument("--out", required=True, metavar="DIR", help="folder of the study")
    _add_runner_options(p)
    p.add_argument("--resume", action="store_true",
                   help="complete a study in DIR: skip the runs whose results are complete")
    p.add_argument("--zorvinsim", metavar="PATH",
                   help="the program to run (default: $ZORVINSIM, beside this tool, "
                        "build/zorvinsim of the source tree, the PATH)")
    args, extra = p.parse_known_args(argv)
    # --KEY=VALUE sets a key for every run, as on zorvinsim's command line:
    # a varied key of one value, so the study's checks and records hold.
    args.settings = [a[2:] for a in extra if _SETTING.match(a)]
    unknown = [a for a in extra if not _SETTING.match(a)]
    if unknown:
        p.error("unrecognized arguments: " + " ".join(unknown))
    _check_args(p, args)
    return args


def _add_precision_options(p: argparse.ArgumentParser) -> None:
    goal = p.add_mutually_exclusive_group()
    goal.add_argument("--precision", type=float, metavar="H",
                      help="repeat every point until the 95%% confidence interval of the mean "
                           "of --metric is within +-H times the mean: H is relative to the "
                           "mean (0.05: 5%%)")
    goal.add_argument("--precision-absolute", type=float, metavar="A",
                      help="as --precision, with the half-width at most A in the units of "
                           "--metric, for a metric whose mean may be 0")
    p.add_argument("--metric", metavar="M",
                   help='the scalar --precision judges, e.g. "collisions"')
    p.add_argument("--max-repeat", type=int, metavar="N",
                   help=f"with --precision, the most repetitions per point "
                        f"(default {DEFAULT_MAX_REPEAT})")


def _check_args(p: argparse.ArgumentParser, args: argparse.Namespace) -> None:
    if args.precision is None and args.precision_absolute is None:
        if args.metric or args.max_repeat:
            p.error("--metric and --max-repeat need --precision or --precision-absolute")
        args.repeat = DEFAULT_REPEAT if args.repeat is None else args.repeat
    else:
        if args.precision is not None and not args.precision > 0:
            p.error("--precision must be more than 0 (a half-width relative to the mean, "
                    "e.g. 0.05)")
        if args.precision_absolute is not None and not args.precision_absolute > 0:
            p.error("--precision-absolute must be more than 0 (a half-width in the metric's "
                    "units)")
        if not args.metric:
            p.error("--precision needs --metric, the scalar it judges")
        if results.scalar_column(args.metric) not in results.STUDY_SCALAR_COLUMNS:
            p.error(f"--metric {args.metric!r}: expected one of the scalars: "
                    + ", ".join(results.STUDY_SCALAR_COLUMNS))
        args.repeat = DEFAULT_PRECISION_REPEAT if args.repeat is None else args.repeat
        args.max_repeat = args.max_repeat or DEFAULT_MAX_REPEAT
        if args.repeat < 2:
            p.error("with --precision, --repeat must be at least 2: an interval needs two values")
        if args.max_repeat < args.repeat:
            p.error("--max-repeat must be at least --repeat")
    if args.repeat < 1:
        p.error("--repeat must be at least 1")
    if args.local is not None and args.local < 1:
        p.error("--local must be at least 1")
    if not args.slurm and (args.partition or args.time or args.mem or args.sbatch_arg):
        p.error("--partition, --time, --mem and --sbatch-arg need --slurm")


def _add_runner_options(p: argparse.ArgumentParser) -> None:
    mode = p.add_mutually_exclusive_group()
    mode.add_argument("--local", type=int, nargs="?", const=None, metavar="N",
                      help="run N processes at once here (default: the number of cores)")
    mode.add_argument("--slurm", action="store_true",
                      help="submit a Slurm job array per round, one task per run")
    p.add_argument("--partition", metavar="P", help="Slurm partition")
    p.add_argument("--time", metavar="T", help="Slurm time limit per run, e.g. 30:00")
    p.add_argument("--mem", metavar="M", help="Slurm memory per run, e.g. 1G")
    p.add_argument("--sbatch-arg", action="append", metavar="ARG",
                   help="further sbatch option, written --sbatch-arg=--qos=low; repeatable")
