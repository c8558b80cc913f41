"""zorvin-sweep: run a study of zorvinsim, a grid of input values times
repetitions, on the local cores or as one Slurm job array.

    zorvin-sweep BASE.ini --vary KEY=V1,V2,... [--vary ...] [--repeat K]
                 --out DIR [--local [N] | --slurm [--partition P] [--time T]
                 [--mem M] [--sbatch-arg=ARG ...]] [--resume]

The study, its run numbering and the files DIR receives are described in
:mod:`zorvin.study`.  Before the first run, a dry run of run 1
(:mod:`zorvin.dry_run`) makes sure zorvinsim reads every --vary key.  The
runs go to :mod:`zorvin.local` or :mod:`zorvin.slurm`; at the end, study.sca
and study.csv are written from the complete runs, whatever happened.

Exit code: 0 when every run completed; 1 when a run failed (the others
still ran) or the study could not be set up or checked; 2 when interrupted
(Ctrl-C, SIGTERM) with runs left not done.  An interruption after every
run ended exits 0, or 1 when one failed.  --resume runs only the runs whose
results are not complete.
"""

import argparse
import os
import shutil
import sys

from .dry_run import dry_check
from .local import run_local
from .progress import Progress
from .slurm import run_slurm
from .stop import StopRequests
from .study import EXIT_FAILED, EXIT_INTERRUPTED, EXIT_OK, Study, StudyError, parse_vary

# Base run sections named in the warning about them, at most.
NAMED_RUN_SECTIONS = 5


def main(argv, tool_dir):
    """Run the command line `argv`; returns the exit code.  `tool_dir` is
    the folder of the script, where zorvinsim is looked for."""
    args = parse_args(argv)
    try:
        study, zorvinsim, stop = _set_up(args, tool_dir)
    except StudyError as e:
        print(f"zorvin-sweep: {e}", file=sys.stderr)
        return e.code
    except OSError as e:
        print(f"zorvin-sweep: {e}", file=sys.stderr)
        return EXIT_FAILED
    _warn_of_base_run_sections(study, args.base)
    all_runs = study.run_numbers()
    pending = [r for r in all_runs if not (args.resume and study.complete_block(r))]
    if args.resume and len(pending) < len(all_runs):
        print(f"zorvin-sweep: resuming: {len(all_runs) - len(pending)} of {len(all_runs)} "
              f"runs are complete", file=sys.stderr)
    done_before = len(all_runs) - len(pending)
    progress = Progress(len(all_runs), done_before)
    failed, interrupted = _run(args, study, pending, zorvinsim, progress, stop, done_before)
    return _finish(study, failed, interrupted)


def _set_up(args, tool_dir):
    """(the prepared and vetted study, the program, the stop requests)."""
    varies = [parse_vary(v) for v in args.vary]
    study = Study(args.base, varies, args.repeat, args.out)
    zorvinsim = find_zorvinsim(args.zorvinsim, tool_dir)
    # Before the dry run, which a stop request ends as well.
    stop = StopRequests()
    study.prepare(args.resume, lambda s: dry_check(s, zorvinsim, stop))
    return study, zorvinsim, stop


def _warn_of_base_run_sections(study, base):
    inherited = study.base_run_sections()
    if inherited:
        named = ", ".join(inherited[:NAMED_RUN_SECTIONS])
        more = ", ..." if len(inherited) > NAMED_RUN_SECTIONS else ""
        print(f"zorvin-sweep: warning: {base} has its own run sections ({named}{more}): "
              "their entries apply to the study's runs of the same numbers, "
              "except for the keys given to --vary", file=sys.stderr)


def _run(args, study, pending, zorvinsim, progress, stop, done_before):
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


def _finish(study, failed, interrupted):
    """Write the study's results, say what happened; returns the exit code."""
    all_runs = study.run_numbers()
    complete = study.write_results()
    print(f"zorvin-sweep: {len(complete)} of {len(all_runs)} runs complete; "
          f"results in {study.path('study.csv')} and {study.path('study.sca')}")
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


def find_zorvinsim(option, tool_dir):
    """The program: --zorvinsim or $ZORVINSIM when given, else the first
    found beside the tool, in build/ of the source tree, on the PATH."""
    explicit = option or os.environ.get("ZORVINSIM")
    candidates = [explicit] if explicit else [
        os.path.join(tool_dir, "zorvinsim"),
        os.path.join(tool_dir, os.pardir, "build", "zorvinsim"),
        shutil.which("zorvinsim")]
    for c in candidates:
        if c and os.path.isfile(c) and os.access(c, os.X_OK):
            return os.path.abspath(c)
    raise StudyError(f"cannot run zorvinsim at {explicit}" if explicit else
                     "zorvinsim not found: build it (make build), put it on the PATH, "
                     "or name it with --zorvinsim or $ZORVINSIM")


class _Parser(argparse.ArgumentParser):
    def error(self, message):
        # Exit code 2 means "interrupted" here; a usage error is a failure.
        self.print_usage(sys.stderr)
        self.exit(EXIT_FAILED, f"{self.prog}: error: {message}\n")


HELP_EPILOG = """\
DIR receives study.ini (the generated configuration), runs.csv (run ->
values), run-N.log/.sca/.vec/.exit for each run, and at the end study.sca
(the scalar files in run order) and study.csv (one row per complete run).

Before the first run, a dry run of run 1 checks that zorvinsim reads every
--vary key, and refuses the study when one is left unused.

Exit code: 0 when every run completed; 1 when a run failed (the others still
ran) or the study could not be set up; 2 when interrupted (Ctrl-C, SIGTERM)
with runs left not done.  An interruption after every run ended exits 0, or
1 when one failed.

Example:
  zorvin-sweep examples/zorvin.ini --vary ZorvinNet.numNodes=5,10 \\
      --vary ZorvinNet.pError=0,0.05 --repeat 5 --out study"""


def parse_args(argv):
    p = _Parser(prog="zorvin-sweep",
                description="Run a grid of zorvinsim input values times repetitions, "
                            "on the local cores or on a Slurm cluster.",
                formatter_class=argparse.RawDescriptionHelpFormatter, epilog=HELP_EPILOG)
    p.add_argument("base", metavar="BASE.ini", help="configuration the study starts from")
    p.add_argument("--vary", action="append", default=[], metavar="KEY=V1,V2,...",
                   help="an ini key and its values; repeatable, the grid is every combination")
    p.add_argument("--repeat", type=int, default=1, metavar="K",
                   help="runs per grid point, each with its own seed (default 1)")
    p.add_argument("--out", required=True, metavar="DIR", help="folder of the study")
    _add_runner_options(p)
    p.add_argument("--resume", action="store_true",
                   help="complete a study in DIR: skip the runs whose results are complete")
    p.add_argument("--zorvinsim", metavar="PATH",
                   help="the program to run (default: $ZORVINSIM, beside this tool, "
                        "build/zorvinsim of the source tree, the PATH)")
    args = p.parse_args(argv)
    if args.repeat < 1:
        p.error("--repeat must be at least 1")
    if args.local is not None and args.local < 1:
        p.error("--local must be at least 1")
    if not args.slurm and (args.partition or args.time or args.mem or args.sbatch_arg):
        p.error("--partition, --time, --mem and --sbatch-arg need --slurm")
    return args


def _add_runner_options(p):
    mode = p.add_mutually_exclusive_group()
    mode.add_argument("--local", type=int, nargs="?", const=None, metavar="N",
                      help="run N processes at once here (default: the number of cores)")
    mode.add_argument("--slurm", action="store_true",
                      help="submit one Slurm job array, one task per run")
    p.add_argument("--partition", metavar="P", help="Slurm partition")
    p.add_argument("--time", metavar="T", help="Slurm time limit per run, e.g. 30:00")
    p.add_argument("--mem", metavar="M", help="Slurm memory per run, e.g. 1G")
    p.add_argument("--sbatch-arg", action="append", metavar="ARG",
                   help="further sbatch option, written --sbatch-arg=--qos=low; repeatable")
