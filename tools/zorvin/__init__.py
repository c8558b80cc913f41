"""The study tools of zorvinsim: studies over a grid of inputs, their runs,
their results and figures.

Each command is a thin script that puts this package on the path and calls
the ``main`` of its module:

    zorvin-sweep   sweep       the command line of a study
    zorvin-plot    plot        the figures

Their parts, one concept per module:

    results     loads scalar files, vector files and the study table;
                standard library only, imported by analysis scripts as
                ``zorvin_results``
    study       the study: the grid of --vary values times repetitions, its
                run numbering and the files of its folder
    files       files written whole (temporary name, then rename)
    dry_run     the check that zorvinsim reads every varied key
    stop        Ctrl-C and SIGTERM as stop requests, passed on to the runs
    progress    the progress line
    local       runs the study's runs as local processes
    slurm       runs them as Slurm job arrays
    stats       mean and confidence interval over repetitions
    plot        the figures of a study, a vector file and a scalar file

A further loader (an event log, say) belongs in ``results``; a further
command gets a module of its own here (``view`` for ``zorvin-view``) and a
script in the tools folder like the two above.

Importing the package imports none of its modules, so that ``results``
stays usable where matplotlib and scipy are not installed.
"""
