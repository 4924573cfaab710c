#!/usr/bin/env bash
# Times `vl live tick` the way a PostToolUse hook runs it (a realistic payload on standard
# input, a data folder of 2,000 project records and 300 sessions) against /bin/true and
# `node -e 0`, in one paired run: every round runs each command once, in turn, so that a
# busy machine slows them alike and the ratios stay meaningful.
#
#   bench/vl_tick.sh [path/to/vl] [rounds]      (defaults: build/vl/vl, 40)
#
# With a working `perf`, each run is one `perf stat` (wall time from duration_time, CPU
# time from task-clock); without, a `date +%s%N` pair around the run, less the median of
# an empty pair. Preparation between runs (ageing a record, removing a session) is not
# timed. Prints the median of each command and its ratio to /bin/true.
#
# The vl cases:
#   tick, touch due   a running session whose project was last touched long ago
#   tick, <1 s        the same session again, right after (its project was just touched)
#   first hook        a session that has no file yet, in a registered project
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
vl=$(realpath "${1:-$top/build/vl/vl}")
rounds=${2:-40}
[ -x "$vl" ] || { echo "no vl program at $vl" >&2; exit 1; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
home=$tmp/home
data=$home/.vorlane
mkdir -p "$data/local/repos" "$data/local/sessions" "$tmp/w"
export HOME=$home VORLANE_HOME=$data
unset VORLANE_LANG

# ---- the data folder -------------------------------------------------------------------
# Project roots $tmp/w/p0000 ... p1999, every 4th registered, every 97th ignored, dated a
# minute apart; record files named by the first 8 bytes of SHA-1(root) as the store names
# them. 300 sessions spread over the projects.
perl -MDigest::SHA=sha1_hex -e '
  my ($base, $data) = @ARGV;
  my $now = time() - 86400;
  sub iso { my @t = gmtime($_[0]); sprintf("%04d-%02d-%02dT%02d:%02d:%02d.000Z",
            $t[5] + 1900, $t[4] + 1, $t[3], $t[2], $t[1], $t[0]) }
  my @roots;
  for my $i (0 .. 1999) {
    my $root = sprintf("%s/p%04d", $base, $i);
    push @roots, $root;
    my $seen = iso($now - (2000 - $i) * 60);
    my $flags = ($i % 4 == 0 ? q(,"registered":true,"via":"user") : "") .
                ($i % 97 == 96 ? q(,"ignored":true) : "");
    my $name = sprintf("p%04d", $i);
    open(my $f, ">", "$data/local/repos/" . substr(sha1_hex($root), 0, 16) . ".json") or die;
    print $f qq({"root":"$root","name":"$name","firstSeenAt":"$seen","lastSeenAt":"$seen"$flags}\n);
    close $f;
  }
  my @status = ("open", "running", "waiting");
  for my $i (0 .. 299) {
    my $root = $roots[($i * 7) % 2000];
    my $id = sprintf("s-%04d-%08x", $i, ($i * 2654435761) % 4294967296);
    my $seen = iso($now - $i);
    open(my $f, ">", "$data/local/sessions/$id.json") or die;
    print $f qq({"id":"$id","tool":"claude","origin":"cli","cwd":"$root/src","root":"$root",) .
             qq("status":"$status[$i % 3]","task":null,"activity":null,"pid":null,"transcript":null,) .
             qq("startedAt":"$seen","lastSeenAt":"$seen"}\n);
    close $f;
  }' "$tmp/w" "$data"
chmod -R go-rwx "$data"

# ---- payloads ----------------------------------------------------------------------------
# An Edit in a registered project as Claude Code reports it, with the edited file's old
# text in the answer (a few kilobytes, as is common).
payload() {  # session id, project folder
  local cwd=$2/src
  local original
  original=$(for i in $(seq 1 120); do printf 'export function f%d(a: number): number { return a + %d; }\\n' "$i" "$i"; done)
  printf '{"session_id":"%s","transcript_path":"%s/t.jsonl","cwd":"%s","permission_mode":"default",' "$1" "$home" "$cwd"
  printf '"hook_event_name":"PostToolUse","tool_name":"Edit","tool_input":{"file_path":"%s/a.ts",' "$cwd"
  printf '"old_string":"return a + 1;","new_string":"return a + 2;","replace_all":false},'
  printf '"tool_response":{"filePath":"%s/a.ts","oldString":"return a + 1;","newString":"return a + 2;",' "$cwd"
  printf '"originalFile":"%s","structuredPatch":[{"oldStart":1,"oldLines":1,"newStart":1,"newLines":1,' "$original"
  printf '"lines":["-export function f1(a: number): number { return a + 1; }","+export function f1(a: number): number { return a + 2; }"]}],'
  printf '"userModified":false,"replaceAll":false}}\n'
}
mkdir -p "$tmp/w/p0004/src" "$tmp/w/p0008/src"
payload steady "$tmp/w/p0004" >"$tmp/tick.json"
payload fresh "$tmp/w/p0008" >"$tmp/fresh.json"
steady_record=$(perl -MDigest::SHA=sha1_hex -e 'print substr(sha1_hex($ARGV[0]), 0, 16)' "$tmp/w/p0004")
steady_record=$data/local/repos/$steady_record.json
printf '{"session_id":"steady","cwd":"%s/w/p0004/src","prompt":"fix the tests"}\n' "$tmp" >"$tmp/running.json"
(cd "$tmp" && "$vl" live start <"$tmp/tick.json" && "$vl" live running <"$tmp/running.json") ||
  { echo "vl live failed in the prepared home" >&2; exit 1; }
aged_record=$(sed -E 's/"lastSeenAt":"[^"]*"/"lastSeenAt":"2000-01-01T00:00:00.000Z"/' "$steady_record")

# ---- timing ----------------------------------------------------------------------------
use_perf=0
if command -v perf >/dev/null && perf stat -x, -e duration_time,task-clock -- /bin/true 2>/dev/null >/dev/null; then
  use_perf=1
fi
have_node=0
command -v node >/dev/null && have_node=1

# time_run <file for the figures> <stdin file> <command...>: appends "wall_ns cpu_ns".
time_run() {
  local out=$1 input=$2
  shift 2
  if [ $use_perf = 1 ]; then
    local stats wall cpu
    stats=$(cd "$tmp" && perf stat -x, -e duration_time,task-clock -- "$@" <"$input" 2>&1 >/dev/null)
    wall=$(awk -F, '$3 == "duration_time" { print $1 }' <<<"$stats")
    cpu=$(awk -F, '$3 ~ /^task-clock/ { printf "%d", $1 * 1000000 }' <<<"$stats")
    echo "$wall $cpu" >>"$out"
  else
    local t0 t1
    t0=$(date +%s%N)
    (cd "$tmp" && "$@" <"$input" >/dev/null 2>&1)
    t1=$(date +%s%N)
    echo "$((t1 - t0)) 0" >>"$out"
  fi
}

: >"$tmp/empty.t"
for name in true node due quick fresh; do : >"$tmp/$name.t"; done
for _ in $(seq 1 "$rounds"); do
  time_run "$tmp/true.t" /dev/null /bin/true
  [ $have_node = 1 ] && time_run "$tmp/node.t" /dev/null node -e 0
  printf '%s\n' "$aged_record" >"$steady_record"
  time_run "$tmp/due.t" "$tmp/tick.json" "$vl" live tick
  time_run "$tmp/quick.t" "$tmp/tick.json" "$vl" live tick
  rm -f "$data/local/sessions/fresh.json" "$data/state/hosts/fresh.json"
  time_run "$tmp/fresh.t" "$tmp/fresh.json" "$vl" live tick
  if [ $use_perf = 0 ]; then
    t0=$(date +%s%N)
    t1=$(date +%s%N)
    echo "$((t1 - t0)) 0" >>"$tmp/empty.t"
  fi
done
grep -q '"root":"'"$tmp"'/w/p0008"' "$data/local/sessions/fresh.json" ||
  { echo "the first hook did not find its project" >&2; exit 1; }

# median <file> <column>: in milliseconds.
median() {
  sort -n -k"$2","$2" "$1" | awk -v c="$2" '{ v[NR] = $c } END {
    if (NR == 0) { print 0; exit }
    m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "%.3f", m / 1e6 }'
}
offset=0
[ $use_perf = 0 ] && offset=$(median "$tmp/empty.t" 1)
base=$(awk -v m="$(median "$tmp/true.t" 1)" -v o="$offset" 'BEGIN { printf "%.3f", m - o }')

echo "vl: $vl"
echo "rounds: $rounds, timing: $([ $use_perf = 1 ] && echo 'perf stat' || echo "date +%s%N, less ${offset} ms")"
printf '%-26s %10s %10s %12s\n' command "wall ms" "cpu ms" "× /bin/true"
report() {  # label file
  local wall cpu
  wall=$(awk -v m="$(median "$2" 1)" -v o="$offset" 'BEGIN { printf "%.3f", m - o }')
  cpu=$([ $use_perf = 1 ] && median "$2" 2 || echo "-")
  printf '%-26s %10s %10s %12s\n' "$1" "$wall" "$cpu" "$(awk -v a="$wall" -v b="$base" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')"
}
report "/bin/true" "$tmp/true.t"
[ $have_node = 1 ] && report "node -e 0" "$tmp/node.t"
report "vl live tick, touch due" "$tmp/due.t"
report "vl live tick, <1 s" "$tmp/quick.t"
report "vl live tick, first hook" "$tmp/fresh.t"
