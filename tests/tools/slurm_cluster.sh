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
# daemons' state, pid and log files; nothing is written under /etc.  Clients
# find the cluster through SLURM_CONF=STATE/slurm.conf, which `start` prints
# and `run` exports.  The Debian packages are installed when missing.
#
# Exit status 77 means the cluster cannot run here (not root, packages not
# to be had, Slurm's ports taken); the reason is on standard error.
set -euo pipefail

SKIP=77
PACKAGES="munge slurmctld slurmd slurm-client"

skip() { echo "slurm_cluster: cannot run: $*" >&2; exit "$SKIP"; }
say() { echo "slurm_cluster: $*" >&2; }

alive() { [ -n "${1:-}" ] && kill -0 "$1" 2>/dev/null; }
pid_of() { [ -s "$1" ] && cat "$1" || true; }

install_packages() {
  local missing="" p
  for p in $PACKAGES; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" \
      || missing="$missing $p"
  done
  [ -z "$missing" ] && return 0
  say "installing$missing"
  export DEBIAN_FRONTEND=noninteractive
  # shellcheck disable=SC2086
  { apt-get install -y -qq --no-install-recommends $missing \
      || { apt-get update -qq && apt-get install -y -qq --no-install-recommends $missing; }
  } >"$STATE/apt.log" 2>&1 || skip "could not install$missing (see $STATE/apt.log)"
}

port_taken() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

start_munge() {
  if munge -n 2>/dev/null | unmunge >/dev/null 2>&1; then
    return 0  # a munged is already serving: use it, and leave it alone
  fi
  local key=/etc/munge/munge.key
  [ -s "$key" ] || mungekey --create --keyfile="$key" >/dev/null
  chown munge:munge "$key"
  chmod 0400 "$key"
  install -d -o munge -g munge -m 0755 /run/munge
  # Without systemd nobody creates /run/munge; a munged killed earlier may
  # have left its socket behind, which --force clears.
  runuser -u munge -- /usr/sbin/munged --force
  local i
  for i in $(seq 50); do
    munge -n 2>/dev/null | unmunge >/dev/null 2>&1 && break
    sleep 0.1
  done
  munge -n | unmunge >/dev/null || { say "munged does not answer"; return 1; }
  cp /run/munge/munged.pid "$STATE/munged.pid"
}

write_conf() {
  local mem
  mem=$(awk '/^MemTotal:/ { printf "%d", $2 / 1024 * 0.9 }' /proc/meminfo)
  cat >"$STATE/slurm.conf" <<EOF
ClusterName=zorvintest
SlurmctldHost=localhost
SlurmUser=root
AuthType=auth/munge
SlurmctldPort=6817
SlurmdPort=6818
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
  install_packages
  stop
  for port in 6817 6818; do
    port_taken "$port" && skip "port $port on localhost is taken (another Slurm?)"
  done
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
