"""The study tools of zorvinsim: studies over a grid of inputs, their runs,
their results and figures.

Each command is a thin script that puts this package on the path and calls
the ``main`` of its module:

    zorvin-sweep   sweep       the command line of a study
    zorvin-plot    plot        the figures
    zorvin-view    view        a run as one HTML page

Their parts, one concept per module:

    results     loads scalar files, vector files, event logs and the
                study table; standard library only, imported by analysis
                scripts as ``zorvin_results``
    study       the study: the grid of --vary values times repetitions, its
                run numbering and the files of its folder
    files       files written whole (temporary name, then rename)
    dry_run     the check that zorvinsim reads every varied key
    stop        Ctrl-C and SIGTERM as stop requests, passed on to the runs
    progress    the progress line
    local       runs the study's runs as local processes
    slurm       runs them as Slurm job arrays
    stats       mean and confidence interval over repetitions
    plot        the figures of a study, a vector file, a scalar file and
                the placement of a run
    topology    a run's nodes, positions and neighbour lists, from its log
    activity    what the nodes did: bursts, data, collisions, tournaments
    view        the page of a run: its data, markup, style and script
                (view.html, view.css, view.js beside the module)

A further loader belongs in ``results``; a further command gets a module
of its own here and a script in the tools folder like those above.

Importing the package imports none of its modules, so that ``results``
stays usable where matplotlib and scipy are not installed.
"""
