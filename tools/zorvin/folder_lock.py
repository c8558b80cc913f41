"""The lock a study holds on its folder for the whole life of zorvin-sweep.

Two sweeps writing into one folder would mix their runs' files and tables,
so a sweep takes an exclusive ``flock`` on ``sweep.lock`` in its ``--out``
folder before it reads or writes anything there, and holds it until the
process ends.  The kernel releases the lock when the process dies however
it dies (kill -9 included), so a stopped or killed study never blocks its
``--resume``; nothing is left to clean up by hand.  A second sweep into a
folder that is locked is refused at once, and told which process holds it.

The file holds the pid of the sweep that holds it, for people; the holder
named in the refusal comes from the kernel's table of locks
(``/proc/locks``), and from the file only when that table does not tell.
"""

from __future__ import annotations

import fcntl
import os

from .errors import StudyError

LOCK_NAME = "sweep.lock"


class FolderLock:
    """The held lock: ``created_folder`` and ``created_file`` say whether
    taking it created the folder and the lock file (a refused study
    removes what it created)."""

    def __init__(self, folder: str, fd: int, created_folder: bool, created_file: bool) -> None:
        self.folder, self.fd = folder, fd
        self.created_folder, self.created_file = created_folder, created_file

    @property
    def path(self) -> str:
        return os.path.join(self.folder, LOCK_NAME)

    def undo(self) -> None:
        """Remove the lock file and the folder that taking the lock created,
        the folder only when nothing else is in it (the lock stays held
        until the process ends)."""
        try:
            if self.created_file:
                os.remove(self.path)
            if self.created_folder:
                os.rmdir(self.folder)
        except OSError:
            pass  # removed already, or holding the user's files


def lock_folder(folder: str) -> FolderLock:
    """Create `folder` when missing and lock it for the life of this
    process; a folder that another process has locked raises StudyError
    naming the folder and that process."""
    created_folder = not os.path.isdir(folder)
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, LOCK_NAME)
    created_file = not os.path.exists(path)
    # Not inherited by the runs, so the lock ends with this process.
    fd = os.open(path, os.O_RDWR | os.O_CREAT | os.O_CLOEXEC, 0o644)
    try:
        fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
    except BlockingIOError:
        holder = _holder(fd)
        os.close(fd)
        raise StudyError(f"{folder} is in use: another zorvin-sweep ({holder}) is running "
                         "a study in it; wait for it to end, or choose another --out") from None
    os.ftruncate(fd, 0)
    os.write(fd, f"{os.getpid()}\n".encode())
    return FolderLock(folder, fd, created_folder, created_file)


def _holder(fd: int) -> str:
    """'pid N' of the process holding the lock on the file open as fd."""
    st = os.fstat(fd)
    device = f"{os.major(st.st_dev):02x}:{os.minor(st.st_dev):02x}:{st.st_ino}"
    try:
        with open("/proc/locks") as f:
            for line in f:
                fields = line.split()
                # "1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF"
                if len(fields) >= 6 and fields[1] == "FLOCK" and fields[5] == device:
                    return f"pid {fields[4]}"
    except OSError:
        pass
    text = os.pread(fd, 32, 0).decode("ascii", "replace").strip()
    return f"pid {text}" if text.isdigit() else "pid unknown"
