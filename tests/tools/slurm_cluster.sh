#!/usr/bin/env bash
# A throw-away single-node Slurm cluster on localhost, for testing the study
# tools against the real scheduler.
#
#   slurm_cluster.sh start [STATE]      start it; idempotent
#   slurm_cluster.sh stop [STATE]       stop what start started; idempotent
#   slurm_cluster.sh run STATE CMD ...  start, run CMD, stop (also when CMD
#                                       fails or this script is signalled)
#
# STATE (default ${TMPDIR:-/tmp}/zorvin-slurm) holds the configuration, the
# daemons' state, pid and log files and a munged of the cluster's own (its
# key and socket); nothing is written under /etc or /run, the ports are
# ones the kernel says are free, and `stop` leaves the machine's daemons as
# they were, so clusters of two test runs can work side by side.  Clients
# find the cluster through SLURM_CONF=STATE/slurm.conf, which `start` prints
# and `run` exports.  It installs nothing: the Debian packages come with the
# machine's set-up (make deps-test).
#
# Exit status 77 means the cluster cannot run here (not root, packages
# missing); the reason is on standard error.
set -euo pipefail

SKIP=77
PACKAGES="munge slurmctld slurmd slurm-client"

skip() { echo "slurm_cluster: cannot run: $*" >&2; exit "$SKIP"; }
say() { echo "slurm_cluster: $*" >&2; }

alive() { [ -n "${1:-}" ] && kill -0 "$1" 2>/dev/null; }
pid_of() { [ -s "$1" ] && cat "$1" || true; }

# The machine's set-up installs the packages (make deps-test); this script
# only uses them.
check_packages() {
  local missing="" p
  for p in $PACKAGES; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" \
      || missing="$missing $p"
  done
  [ -z "$missing" ] || skip "Debian packages missing:$missing (make deps-test installs them)"
}

# Two TCP ports free on this machine for slurmctld and slurmd, chosen by the
# kernel: fixed ones would collide with another cluster started beside this
# one (another test run, or a real Slurm).
free_ports() {
  /usr/bin/python3 -c '
import socket
socks = [socket.socket() for _ in range(2)]
for s in socks:
    s.bind(("", 0))
print(" ".join(str(s.getsockname()[1]) for s in socks))'
}

# A munged of its own, on a socket in STATE with a key made for it: the
# machine's munged (if any), its key and /run/munge stay as they are.
start_munge() {
  local dir="$STATE/munge"
  rm -rf "$dir"
  install -d -m 0755 "$dir"
  mungekey --create --keyfile="$dir/munge.key" >/dev/null
  # As root munged runs only with --force.
  /usr/sbin/munged --force --socket="$dir/munge.socket" --key-file="$dir/munge.key" \
    --pid-file="$STATE/munged.pid" --log-file="$dir/munged.log" --seed-file="$dir/munged.seed"
  local i
  for i in $(seq 50); do
    munge -S "$dir/munge.socket" -n 2>/dev/null | unmunge -S "$dir/munge.socket" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  say "munged does not answer; log in $dir/munged.log"
  return 1
}

write_conf() {
  local mem ports
  mem=$(awk '/^MemTotal:/ { printf "%d", $2 / 1024 * 0.9 }' /proc/meminfo)
  read -r -a ports <<<"$(free_ports)"
  cat >"$STATE/slurm.conf" <<EOF
ClusterName=zorvintest
SlurmctldHost=localhost
SlurmUser=root
AuthType=auth/munge
AuthInfo=socket=$STATE/munge/munge.socket
SlurmctldPort=${ports[0]}
SlurmdPort=${ports[1]}
StateSaveLocation=$STATE/ctld
SlurmdSpoolDir=$STATE/d
SlurmctldPidFile=$STATE/slurmctld.pid
SlurmdPidFile=$STATE/slurmd.pid
SlurmctldLogFile=$STATE/slurmctld.log
SlurmdLogFile=$STATE/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
AccountingStorageType=accounting_storage/none
JobAcctGatherType=jobacct_gather/none
ReturnToService=2
SchedulerParameters=batch_sched_delay=0
KillWait=5
NodeName=localhost NodeAddr=127.0.0.1 CPUs=$(nproc) RealMemory=$mem State=UNKNOWN
PartitionName=test Nodes=localhost Default=YES MaxTime=INFINITE State=UP
EOF
}

stop() {
  local pids="" p i
  for p in "$STATE/slurmd.pid" "$STATE/slurmctld.pid"; do
    p=$(pid_of "$p")
    alive "$p" && pids="$pids $p"
  done
  if [ -n "$pids" ]; then
    # shellcheck disable=SC2086
    kill -TERM $pids 2>/dev/null || true
    for i in $(seq 100); do
      local left=""
      for p in $pids; do alive "$p" && left="$left $p"; done
      [ -z "$left" ] && break
      sleep 0.1
    done
    # shellcheck disable=SC2086
    [ -n "${left:-}" ] && kill -KILL $left 2>/dev/null || true
  fi
  p=$(pid_of "$STATE/munged.pid")
  if alive "$p"; then
    kill -TERM "$p" 2>/dev/null || true
    for i in $(seq 50); do alive "$p" || break; sleep 0.1; done
  fi
  rm -f "$STATE/munged.pid" "$STATE/slurmd.pid" "$STATE/slurmctld.pid"
}

start() {
  [ "$(id -u)" = 0 ] || skip "a private Slurm cluster needs root"
  mkdir -p "$STATE"
  export SLURM_CONF="$STATE/slurm.conf"
  if alive "$(pid_of "$STATE/slurmctld.pid")" && alive "$(pid_of "$STATE/slurmd.pid")"; then
    echo "SLURM_CONF=$SLURM_CONF"
    return 0
  fi
  check_packages
  stop
  # A failed start leaves nothing running behind.
  trap 'stop' EXIT
  start_munge
  # Old state would bring back the jobs of an earlier cluster.
  rm -rf "$STATE/ctld" "$STATE/d"
  mkdir -p "$STATE/ctld" "$STATE/d"
  write_conf
  slurmctld
  slurmd -N localhost
  local i state=""
  for i in $(seq 150); do
    state=$(sinfo -h -N -n localhost -o '%t' 2>/dev/null || true)
    [ "$state" = idle ] && break
    sleep 0.2
  done
  if [ "$state" != idle ]; then
    say "the node did not become idle (state '${state}'); logs in $STATE"
    exit 1
  fi
  trap - EXIT
  echo "SLURM_CONF=$SLURM_CONF"
}

run() {
  start >/dev/null
  trap 'stop' EXIT
  # The command runs in the background so that a signal to this script is
  # handled at once: passed on to the command, then the cluster is stopped.
  "$@" &
  local child=$!
  trap 'kill -TERM "$child" 2>/dev/null; wait "$child"; exit 143' TERM INT
  local rc=0
  wait "$child" || rc=$?
  exit "$rc"
}

cmd=${1:-}
shift || true
case "$cmd" in
  start|stop)
    STATE=$(realpath -m "${1:-${TMPDIR:-/tmp}/zorvin-slurm}")
    "$cmd" ;;
  run)
    [ $# -ge 2 ] || { echo "usage: $0 run STATE CMD ..." >&2; exit 2; }
    STATE=$(realpath -m "$1"); shift
    run "$@" ;;
  *)
    echo "usage: $0 start [STATE] | stop [STATE] | run STATE CMD ..." >&2
    exit 2 ;;
esac
