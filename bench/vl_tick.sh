#!/usr/bin/env bash
# Times `vl live tick` the way a PostToolUse hook runs it (a realistic payload on standard
# input, a data folder of 2,000 project records and 300 sessions), and `vl live running` the
# way the prompt hook runs it, against /bin/true and
# `node -e 0`, in one paired run: every round runs each command once, in turn, so that a
# busy machine slows them alike and the ratios stay meaningful.
#
#   bench/vl_tick.sh [path/to/vl] [rounds] [path/to/reference/vl]   (defaults: build/vl/vl, 40)
#
# Prints the median of each command and its ratio to /bin/true. With a reference program (an
# older build, say), every vl case runs it too, right after the first, in the same rounds, and
# the table shows both side by side.
#
# The vl cases:
#   tick, touch due   a running session whose project was last touched long ago
#   tick, <1 s        the same session again, right after (its project was just touched)
#   first hook        a session that has no file yet, in a registered project
#   first hook, new folder
#                     a session that has no file yet, in a folder that has no record either:
#                     every file it writes is new
#   running           a prompt after the turn before has ended: the session waits, its
#                     project was last touched long ago and no turn is open
# Beside them, the disk's own part: a new file of a session record's size written and flushed
# (in the timer process, no program started).
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
vl=$(realpath "${1:-$top/build/vl/vl}")
rounds=${2:-40}
reference=
if [ -n "${3:-}" ]; then
  reference=$(realpath "$3")
  [ -x "$reference" ] || { echo "no reference vl program at $reference" >&2; exit 1; }
fi
[ -x "$vl" ] || { echo "no vl program at $vl" >&2; exit 1; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# Both programs are timed as fresh copies of their own: how a program file sits in the page
# cache (written by the linker, copied, or read back in after eviction) changes what its
# start costs by a tenth of a millisecond, which would otherwise go to one side only.
echo "vl: $vl"
[ -z "$reference" ] || echo "reference: $reference"
mkdir -p "$tmp/bin"
cp "$vl" "$tmp/bin/vl"
vl=$tmp/bin/vl
if [ -n "$reference" ]; then
  mkdir -p "$tmp/bin/reference"
  cp "$reference" "$tmp/bin/reference/vl"
  reference=$tmp/bin/reference/vl
fi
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
mkdir -p "$tmp/w/p0004/src" "$tmp/w/p0008/src" "$tmp/w/unseen/src"
payload steady "$tmp/w/p0004" >"$tmp/tick.json"
payload fresh "$tmp/w/p0008" >"$tmp/fresh.json"
payload unseen "$tmp/w/unseen" >"$tmp/unseen.json"
unseen_record=$(perl -MDigest::SHA=sha1_hex -e 'print substr(sha1_hex($ARGV[0]), 0, 16)' "$tmp/w/unseen/src")
unseen_record=$data/local/repos/$unseen_record.json
steady_record=$(perl -MDigest::SHA=sha1_hex -e 'print substr(sha1_hex($ARGV[0]), 0, 16)' "$tmp/w/p0004")
steady_record=$data/local/repos/$steady_record.json
printf '{"session_id":"steady","cwd":"%s/w/p0004/src","prompt":"fix the tests"}\n' "$tmp" >"$tmp/running.json"
(cd "$tmp" && "$vl" live start <"$tmp/tick.json" && "$vl" live running <"$tmp/running.json") ||
  { echo "vl live failed in the prepared home" >&2; exit 1; }
aged_record=$(sed -E 's/"lastSeenAt":"[^"]*"/"lastSeenAt":"2000-01-01T00:00:00.000Z"/' "$steady_record")

# ---- timing ----------------------------------------------------------------------------
# One long-lived timer process starts every run, as an agent runs its hooks: the agent
# process that `vl` finds above itself is then the same in every run, as in real use, and
# its host record needs no rewrite. Wall time is taken around spawn and wait, CPU time from
# the child's resource usage. Preparation between runs is not timed.
command -v python3 >/dev/null || { echo "this benchmark needs python3" >&2; exit 1; }
have_node=0
command -v node >/dev/null && have_node=1
python3 - "$tmp" "$data" "$vl" "$rounds" "$have_node" "$steady_record" "$aged_record" \
  "$reference" "$unseen_record" <<'EOF'
import os, re, statistics, sys, time

tmp, data, vl, rounds, have_node, steady_record, aged_record, reference, unseen_record = sys.argv[1:10]
rounds, have_node = int(rounds), have_node == "1"
devnull = os.open(os.devnull, os.O_RDWR)

def run(argv, stdin_path):
    stdin = os.open(stdin_path, os.O_RDONLY)
    try:
        fds = [(os.POSIX_SPAWN_DUP2, stdin, 0), (os.POSIX_SPAWN_DUP2, devnull, 1),
               (os.POSIX_SPAWN_DUP2, devnull, 2)]
        t0 = time.perf_counter_ns()
        pid = os.posix_spawnp(argv[0], argv, os.environ, file_actions=fds)
        _, status, usage = os.wait4(pid, 0)
        t1 = time.perf_counter_ns()
    finally:
        os.close(stdin)
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{' '.join(argv)} failed")
    return (t1 - t0) / 1e6, (usage.ru_utime + usage.ru_stime) * 1e3

def age_record():
    with open(steady_record, "w") as f:
        f.write(aged_record + "\n")

def turn_ended():
    age_record()
    with open(f"{data}/local/sessions/steady.json", "w") as f:
        f.write(waiting_session + "\n")
    try:
        os.remove(f"{data}/state/turns/steady.json")
    except FileNotFoundError:
        pass

def forget(*paths):
    for path in paths:
        try:
            os.remove(path)
        except FileNotFoundError:
            pass

def forget_fresh():
    forget(f"{data}/local/sessions/fresh.json", f"{data}/state/hosts/fresh.json")

def forget_unseen():
    forget(f"{data}/local/sessions/unseen.json", f"{data}/state/hosts/unseen.json", unseen_record)

# Each case: its name, its runs (a label and a command line each), its input and what
# prepares every run.
cases = [("/bin/true", [("/bin/true", ["/bin/true"])], os.devnull, None)]
if have_node:
    cases.append(("node -e 0", [("node -e 0", ["node", "-e", "0"])], os.devnull, None))
# The reference runs each case next to the program measured, from the same state: every
# preparation is repeated for it, and the case without one ("<1 s") finds the project just
# touched by either. Which of the two goes first alternates from round to round, since the
# second of two runs in a row finds the disk and the caches in another state than the first.
programs = [("", vl)] + ([(" (reference)", reference)] if reference else [])
for name, args, stdin_path, prepare in [
    ("vl live tick, touch due", ["live", "tick"], f"{tmp}/tick.json", age_record),
    ("vl live tick, <1 s", ["live", "tick"], f"{tmp}/tick.json", None),
    ("vl live tick, first hook", ["live", "tick"], f"{tmp}/fresh.json", forget_fresh),
    ("vl live tick, new folder", ["live", "tick"], f"{tmp}/unseen.json", forget_unseen),
    ("vl live running", ["live", "running"], f"{tmp}/running.json", turn_ended),
]:
    cases.append((name, [(name + suffix, [program] + args) for suffix, program in programs], stdin_path, prepare))
os.chdir(tmp)
# The session as the stop hook leaves it, made after one run from this timer: it names the
# agent process behind it, as a real one names the same agent from one turn to the next.
run([vl, "live", "tick"], f"{tmp}/tick.json")
with open(f"{data}/local/sessions/steady.json") as f:
    waiting_session = f.read().strip()
for pattern, replacement in [(r'"lastSeenAt":"[^"]*"', '"lastSeenAt":"2000-01-01T00:00:00.000Z"'),
                             (r'"status":"running"', '"status":"waiting"'), (r'"activity":"[^"]*"', '"activity":null')]:
    waiting_session = re.sub(pattern, replacement, waiting_session)
# What the disk alone asks of a hook that changes a record: a new file the size of a session
# record, created beside the sessions, written and flushed, timed in this process. Every tick
# and prompt above writes its session's record so, and waits for at least this.
FLUSH = "a new file's flush"
session_text = (waiting_session + "\n").encode()

def flush_new_file():
    path = f"{data}/local/sessions/flush-probe.json.tmp"
    t0 = time.perf_counter_ns()
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC | os.O_CLOEXEC, 0o600)
    os.write(fd, session_text)
    os.fdatasync(fd)
    t1 = time.perf_counter_ns()
    os.close(fd)
    os.remove(path)
    return (t1 - t0) / 1e6, float("nan")

times = {label: [] for _, runs, *_ in cases for label, _ in runs}
times[FLUSH] = []
for round_number in range(rounds):
    for _, runs, stdin_path, prepare in cases:
        for label, argv in runs[::-1] if round_number % 2 else runs:
            if prepare:
                prepare()
            times[label].append(run(argv, stdin_path))
    times[FLUSH].append(flush_new_file())

with open(f"{data}/local/sessions/fresh.json") as f:
    if f'"root":"{tmp}/w/p0008"' not in f.read():
        sys.exit("the first hook did not find its project")
if not os.path.exists(unseen_record):
    sys.exit("the first hook in a new folder made no record of it")

print(f"rounds: {rounds}, timing: spawn and wait4 in one timer process")
base = statistics.median(wall for wall, _ in times["/bin/true"])

def figures(name):
    wall = statistics.median(w for w, _ in times[name])
    cpu = statistics.median(c for _, c in times[name])
    return f"{wall:>10.3f} {cpu:>10.3f} {wall / base:>12.2f}"

def flush_figures():
    wall = statistics.median(w for w, _ in times[FLUSH])
    return f"{wall:>10.3f} {'-':>10} {wall / base:>12.2f}"

head = f"{'command':<26} {'wall ms':>10} {'cpu ms':>10} {'× /bin/true':>12}"
if reference:
    head += f"   {'ref wall':>10} {'ref cpu':>10} {'ref × true':>12}"
print(head)
for name, runs, *_ in cases:
    print(f"{name:<26} " + "   ".join(figures(label) for label, _ in runs))
print(f"{FLUSH:<26} " + flush_figures())
EOF
