"""The descriptions of the files that zorvinsim and its tools write and
read, one JSON file per format beside this module: ``event-log.json``
(the event log), ``run-record.json`` (the run record) and
``study-files.json`` (study.json, runs.csv and study.csv of a study
folder).  The readers and the study's writer take their record words,
field and column names and versions from them; the program's writers and
the page take theirs from the same files when the program is built
(cmake/generate_formats.py)."""

import json
import os
from typing import Any


def _load(name: str) -> Any:
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), name + ".json"),
              encoding="utf-8") as f:
        return json.load(f)


EVENT_LOG = _load("event-log")
RUN_RECORD = _load("run-record")
STUDY_FILES = _load("study-files")
