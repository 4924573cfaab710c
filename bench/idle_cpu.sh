#!/usr/bin/env bash
# What the installed application costs while it idles with the board hidden: CPU time
# (user + system) and context switches over a quiet minute.
#
#   bench/idle_cpu.sh [records] [seconds]     (default: 0 records, 60 s)
#
# Installs build/ (or $VORLANE_BUILD) into a temporary prefix, starts `vorlane` headless
# with a temporary HOME and data folder holding `records` project records (each with its
# folder), waits for the start to settle, and prints the figures of the measured span.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${VORLANE_BUILD:-$top/build}
records=${1:-0}
seconds=${2:-60}
settle=${VORLANE_SETTLE:-5}

work=$(mktemp -d)
pid=
cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

cmake --install "$build" --prefix "$work/prefix" >/dev/null
home=$work/home
data=$home/.vorlane
mkdir -p "$home" "$work/run" "$data/local/repos"
chmod 700 "$work/run"

now=$(date -u +%Y-%m-%dT%H:%M:%S.000Z)
for ((i = 0; i < records; i++)); do
  root=$home/projects/p$i
  mkdir -p "$root"
  key=$(printf %s "$root" | sha1sum | cut -c1-16)
  printf '{"root":"%s","name":"p%d","firstSeenAt":"%s","lastSeenAt":"%s","registered":true,"via":"user"}\n' \
    "$root" "$i" "$now" "$now" >"$data/local/repos/$key.json"
done

HOME=$home VORLANE_HOME=$data XDG_RUNTIME_DIR=$work/run QT_QPA_PLATFORM=offscreen \
  "$work/prefix/bin/vorlane" >"$work/stdout" 2>"$work/stderr" &
pid=$!

for ((n = 0; n < 200; n++)); do
  grep -q "시작 · Vorlane" "$data/app.log" 2>/dev/null && break
  kill -0 "$pid" 2>/dev/null || { echo "vorlane ended at start:" >&2; cat "$work/stderr" >&2; exit 1; }
  sleep 0.1
done
sleep "$settle"

ticks=$(getconf CLK_TCK)
# utime + stime (fields 14 and 15; the name in field 2 has no spaces here).
cpu() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
# Time on a CPU, in ms, of every live thread (finer than the 10 ms of the ticks).
oncpu() { cat /proc/"$pid"/task/*/schedstat | awk '{s += $1} END {printf "%d", s / 1000000}'; }
# Voluntary and involuntary context switches of every thread of the process.
switches() { cat /proc/"$pid"/task/*/status | awk '/ctxt_switches/ {s += $2} END {print s}'; }

# Time on a CPU (ns) and context switches of each thread, one line each: tid name ns switches.
per_thread() {
  for task in /proc/"$pid"/task/*; do
    printf '%s %s %s %s\n' "${task##*/}" "$(tr ' ' '_' <"$task/comm")" "$(awk '{print $1}' "$task/schedstat")" \
      "$(awk '/ctxt_switches/ {s += $2} END {print s}' "$task/status")"
  done
}

cpu0=$(cpu); sw0=$(switches); ns0=$(oncpu); per_thread >"$work/threads0"
sleep "$seconds"
cpu1=$(cpu); sw1=$(switches); ns1=$(oncpu); per_thread >"$work/threads1"
threads=$(ls /proc/"$pid"/task | wc -l)

cpu_ms=$(( (cpu1 - cpu0) * 1000 / ticks ))
echo "records:           $records"
echo "span:              ${seconds} s"
echo "threads:           $threads"
echo "cpu:               ${cpu_ms} ms ($(( cpu_ms * 60 / seconds )) ms a minute)"
echo "on cpu (threads): $(( ns1 - ns0 )) ms"
echo "context switches:  $(( sw1 - sw0 )) ($(( (sw1 - sw0) * 60 / seconds )) a minute)"
# Where the time went: the threads that ran in the span, by time on a CPU.
echo "by thread (ms on cpu, context switches):"
awk 'NR == FNR {ns[$1] = $3; sw[$1] = $4; next}
     ($1 in ns) && ($3 > ns[$1] || $4 > sw[$1]) {printf "  %-18s %6.1f ms %6d\n", $2, ($3 - ns[$1]) / 1e6, $4 - sw[$1]}' \
  "$work/threads0" "$work/threads1" | sort -k2 -n -r
