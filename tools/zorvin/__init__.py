"""The study tools of zorvinsim: studies over a grid of inputs, their runs,
their results and figures.

Each command is a thin script that puts this package on the path and calls
the ``main`` of its module:

    zorvin-sweep   sweep       the command line of a study
    zorvin-plot    plot        the figures
    zorvin-view    view        a run as one HTML page
    zorvin-results results_cli runs, scalars and vectors listed or exported;
                               a study proved (check)

Their parts, one concept per module:

    results     loads scalar files, vector files, event logs, run records
                and the study table, a module per file kind; standard
                library only, imported by analysis scripts as
                ``zorvin_results``
    tables      tidy tables of runs, scalars and vectors, their filters,
                and the pandas frames made of them (pandas only when a
                frame is asked for)
    results_cli the command line of zorvin-results
    check       the proof of a study: every row of its table against its
                run's record and files, its summary against the table
    study       the study: the grid of --vary values times repetitions, its
                run numbering and the files of its folder
    errors      the exit codes of zorvin-sweep and its error
    base        the base configuration as zorvinsim read it in the dry
                run, what it may not hold (seeds, streams, run sections),
                and its copy in the study folder
    seeding     the seeds of a study's runs: common or independent
    precision   the decisions of the precision loop's rounds
    table       study.csv from the runs' records and scalars
    files       files written whole (temporary name, then rename)
    dry_run     zorvinsim reading the base before the study starts: its
                record vets the base and every varied key
    stop        Ctrl-C and SIGTERM as stop requests, passed on to the runs
    progress    the progress line
    local       runs the study's runs as local processes
    slurm       runs them as Slurm job arrays
    stats       mean and confidence interval over repetitions
    figure      figure sizes (for a paper column or page, or in pixels)
                and their style
    study_figure
                the figure of a study, and what it does not to mislead
    plot        the command line of the figures, and those of a vector
                file, a scalar file and the placement of a run
    topology    a run's nodes, positions and neighbour lists, from its log
    view        the page of a run: its data, markup, style and script
                (view.html, view.css, view.js beside the module; view.js
                is the drawing code of any page of a run, fed from a log
                or live)
    commands    the entry points of the console scripts that pip makes

A further loader belongs in ``results``; a further command gets a module
of its own here and a script in the tools folder like those above.

Importing the package imports none of its modules, so that ``results``
stays usable where matplotlib and scipy are not installed.
"""
