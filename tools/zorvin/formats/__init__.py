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

from ..errors import DescriptionError


def _load(name: str, parts: tuple[str, ...]) -> Any:
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), name + ".json")
    try:
        with open(path, encoding="utf-8") as f:
            description = json.load(f)
    except (OSError, ValueError) as e:
        raise DescriptionError(f"{path}: the description of a file format cannot be read ({e}); "
                               "install zorvinsim's tools again") from None
    missing = [p for p in parts if not isinstance(description, dict) or p not in description]
    if missing:
        raise DescriptionError(f"{path}: the description of a file format lacks {', '.join(missing)}; "
                               "install zorvinsim's tools again")
    return description


EVENT_LOG = _load("event-log", ("version", "reads", "records", "fact-head", "facts"))
RUN_RECORD = _load("run-record", ("version", "version-key", "keys", "required", "exit", "statuses"))
STUDY_FILES = _load("study-files", ("study.json", "runs.csv", "study.csv"))
