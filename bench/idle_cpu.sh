#!/usr/bin/env bash
# What the installed application costs while it idles: CPU time (user + system), context
# switches and memory over a quiet span, with the board hidden or shown, beside a bare Qt
# Quick window (bench_bare_window) still and animated, measured in the same span.
#
#   bench/idle_cpu.sh [records] [seconds]     (default: 0 records, 60 s)
#
#   VORLANE_BENCH_SHOWN=1        the board is pinned and open, so it shows at start
#   VORLANE_BENCH_SUGGESTED=N    N more records of discovered (not added) folders
#   VORLANE_BENCH_SEEN=all|capped|none
#                                what local/seen-new.json holds of those: every one (the
#                                shelf was opened), the newest 300 (what a capped list
#                                kept), nothing (default all)
#   VORLANE_BENCH_WORKING=N      N running sessions, one on each of the first N projects
#   VORLANE_BENCH_SPREAD=DAYS    the records' last use spread evenly over the last DAYS days,
#                                as a user's are (default 30); 0 stamps every record with
#                                the start's instant, so no time label rolls over in the span
#   VORLANE_BENCH_REFERENCE=0    no bare windows
#   VORLANE_BENCH_VIEW=arrange   the board is shown at start in that developer view
#                                (VORLANE_SHOW_VIEW), arrange mode say
#   VORLANE_BENCH_SCROLL=1       over the span the board's cards are scrolled down and up
#                                with the mouse wheel, ten steps a second (xdotool, needs
#                                $DISPLAY); the frame times are shown too
#   VORLANE_BENCH_FRAMES=1       the frame times of the application and the bare animated
#                                window over the span (the toolkit's render-loop timing):
#                                frames, and the median, 90th percentile and longest frame
#
# Installs build/ (or $VORLANE_BUILD) into a prefix inside the build folder (a temporary
# folder would keep the discovered folders from being suggested), starts `vorlane` with a
# home and data folder of its own holding `records` registered project records (each with
# its folder), waits for the start to settle (VORLANE_SETTLE seconds, 20 by default: past the
# update and notices checks of the first 15 s), and prints the figures of the measured span.
# The windows use $DISPLAY when it is set (an Xvfb display, say), the offscreen platform
# otherwise.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${VORLANE_BUILD:-$top/build}
records=${1:-0}
seconds=${2:-60}
settle=${VORLANE_SETTLE:-20}
shown=${VORLANE_BENCH_SHOWN:-0}
suggested=${VORLANE_BENCH_SUGGESTED:-0}
seen=${VORLANE_BENCH_SEEN:-all}
working=${VORLANE_BENCH_WORKING:-0}
reference=${VORLANE_BENCH_REFERENCE:-1}
view=${VORLANE_BENCH_VIEW:-}
scroll=${VORLANE_BENCH_SCROLL:-0}
frames=${VORLANE_BENCH_FRAMES:-$scroll}
spread=${VORLANE_BENCH_SPREAD:-30}

pid=
ref_pids=()
scroll_pid=
bench_pids() { echo $scroll_pid $pid "${ref_pids[@]}"; }
source "$top/bench/work_folder.sh" idle-bench

cmake --install "$build" --prefix "$work/prefix" >/dev/null
home=$work/home
data=$home/.vorlane
mkdir -p "$home" "$work/run" "$data/local/repos" "$data/local/sessions"
chmod 700 "$work/run"

start=$(date -u +%s)
now=$(date -u -d "@$start" +%Y-%m-%dT%H:%M:%S.000Z)
# Project records, each with its folder, named by the first 16 hex digits of the SHA-1 of its
# root: one perl for all of them (a few processes a record took minutes for thousands). The
# i-th of a list was last used i/count of the spread ago (at an odd second, as a user's
# times fall), first seen a day before that.
projects() {  # prefix count registered
  [ "$2" -gt 0 ] || return 0
  perl -MDigest::SHA=sha1_hex -MFile::Path=make_path -MPOSIX=strftime -e '
    my ($prefix, $count, $registered, $start, $spread, $repos) = @ARGV;
    my ($base) = $prefix =~ m{([^/]+)$};
    my $iso = sub { strftime("%Y-%m-%dT%H:%M:%S.000Z", gmtime($_[0])) };
    for my $i (0 .. $count - 1) {
      my $root = "$prefix$i";
      my $seen = $start - int($spread * 86400 * $i / $count) - ($spread > 0 ? ($i * 7919) % 60 : 0);
      make_path($root);
      open(my $out, ">", "$repos/" . substr(sha1_hex($root), 0, 16) . ".json") or die "$!";
      printf $out "{\"root\":\"%s\",\"name\":\"%s\",\"firstSeenAt\":\"%s\",\"lastSeenAt\":\"%s\",\"registered\":%s,\"via\":\"user\"}\n",
        $root, "$base$i", $iso->($seen - ($spread > 0 ? 86400 : 0)), $iso->($seen), $registered;
      close($out);
    }' "$1" "$2" "$3" "$start" "$spread" "$data/local/repos"
}
projects "$home/projects/p" "$records" true
projects "$home/found/f" "$suggested" false
seen_list=()
for ((i = 0; i < suggested; i++)); do seen_list+=("$home/found/f$i"); done
case $seen in
  all) keep=${#seen_list[@]} ;;
  capped) keep=$(( ${#seen_list[@]} < 300 ? ${#seen_list[@]} : 300 )) ;;
  *) keep=0 ;;
esac
if [ "$suggested" -gt 0 ]; then
  printf '%s\n' "${seen_list[@]: -$keep:$keep}" | awk 'BEGIN {printf "["} NF {printf "%s\"%s\"", n++ ? "," : "", $0} END {printf "]"}' \
    >"$data/local/seen-new.json"
fi
for ((i = 0; i < working && i < records; i++)); do
  printf '{"id":"w%d","tool":"claude","origin":"cli","cwd":"%s","root":"%s","status":"running","task":"task %d","activity":null,"pid":null,"transcript":null,"startedAt":"%s","lastSeenAt":"%s"}\n' \
    "$i" "$home/projects/p$i" "$home/projects/p$i" "$i" "$now" "$now" >"$data/local/sessions/w$i.json"
done
# The first start's question whether to connect the agents was answered "Later": a steady
# board is measured, not the modal question over it.
printf '%s\n' "$now" >"$data/local/connect.later"
if [ "$shown" = 1 ]; then printf '{"pinned":true,"open":true}\n' >"$data/quick-board.json"; fi

platform=()
[ -n "${DISPLAY:-}" ] || platform=(QT_QPA_PLATFORM=offscreen)
if [ "$scroll" = 1 ] && [ -z "${DISPLAY:-}" ]; then echo "scrolling needs \$DISPLAY" >&2; exit 1; fi
[ -z "$view" ] || platform+=(VORLANE_SHOW_ON_START=quiet VORLANE_SHOW_VIEW="$view")
timing=()
# The render loop's timing lines go to standard error, one or two per frame.
[ "$frames" = 1 ] && timing=(QT_LOGGING_RULES="qt.scenegraph.time.renderloop.debug=true")
env HOME="$home" VORLANE_HOME="$data" XDG_RUNTIME_DIR="$work/run" "${platform[@]}" "${timing[@]}" \
  "$work/prefix/bin/vorlane" >"$work/stdout" 2>"$work/stderr" &
pid=$!
bare=$build/bench/bench_bare_window
if [ "$reference" = 1 ] && [ -x "$bare" ]; then
  env "${platform[@]}" "$bare" >/dev/null 2>&1 &
  ref_pids+=($!)
  env "${platform[@]}" "${timing[@]}" "$bare" --animated >/dev/null 2>"$work/bare-stderr" &
  ref_pids+=($!)
fi

for ((n = 0; n < 200; n++)); do
  grep -q "시작 · Vorlane" "$data/app.log" 2>/dev/null && break
  kill -0 "$pid" 2>/dev/null || { echo "vorlane ended at start:" >&2; cat "$work/stderr" >&2; exit 1; }
  sleep 0.1
done
sleep "$settle"

ticks=$(getconf CLK_TCK)
# utime + stime (fields 14 and 15; the name in field 2 has no spaces here), in ticks.
cpu() { awk '{print $14 + $15}' "/proc/$1/stat"; }
# Time on a CPU, in ms, of every live thread (finer than the 10 ms of the ticks).
oncpu() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{s += $1} END {printf "%d", s / 1000000}'; }
# Voluntary and involuntary context switches of every thread of the process.
switches() { cat /proc/"$1"/task/*/status 2>/dev/null | awk '/ctxt_switches/ {s += $2} END {print s}'; }
# Resident and proportional set size, in kB.
memory() { awk '/^Rss:/ {r = $2} /^Pss:/ {p = $2} END {printf "%d %d\n", r, p}' "/proc/$1/smaps_rollup"; }

# Time on a CPU (ns) and context switches of each thread, one line each: tid name ns switches.
# A thread that ends meanwhile (a one-shot job) is left out.
per_thread() {
  for task in /proc/"$pid"/task/*; do
    { printf '%s %s %s %s\n' "${task##*/}" "$(tr ' ' '_' <"$task/comm")" "$(awk '{print $1}' "$task/schedstat")" \
      "$(awk '/ctxt_switches/ {s += $2} END {print s}' "$task/status")"; } 2>/dev/null || true
  done
}

measured=("$pid" "${ref_pids[@]}")
names=(vorlane bare-still bare-animated)
declare -A cpu0 sw0 ns0
for p in "${measured[@]}"; do cpu0[$p]=$(cpu "$p"); sw0[$p]=$(switches "$p"); ns0[$p]=$(oncpu "$p"); done
per_thread >"$work/threads0"
# Only the frames of the span count: what the logs hold so far is left behind.
app_log0=$(wc -l <"$work/stderr")
bare_log0=$( [ -f "$work/bare-stderr" ] && wc -l <"$work/bare-stderr" || echo 0)
if [ "$scroll" = 1 ]; then
  board_window=$(xdotool search --pid "$pid" --name '^Vorlane$' 2>/dev/null | head -1 || true)
  [ -n "$board_window" ] || { echo "no board window to scroll" >&2; exit 1; }
  # Down and up again in rounds of 30 wheel steps, over the middle of the card grid.
  ( while :; do
      for button in 5 4; do
        for ((n = 0; n < 30; n++)); do
          xdotool mousemove --window "$board_window" 450 300 click "$button" 2>/dev/null || exit 0
          sleep 0.1
        done
      done
    done ) &
  scroll_pid=$!
fi
sleep "$seconds"
if [ -n "$scroll_pid" ]; then kill "$scroll_pid" 2>/dev/null || true; wait "$scroll_pid" 2>/dev/null || true; scroll_pid=; fi
declare -A cpu1 sw1 ns1
for p in "${measured[@]}"; do cpu1[$p]=$(cpu "$p"); sw1[$p]=$(switches "$p"); ns1[$p]=$(oncpu "$p"); done
per_thread >"$work/threads1"
threads=$(ls /proc/"$pid"/task | wc -l)

echo "records:           $records (+ $suggested discovered, seen: $seen, $working working, spread over $spread days)"
echo "board:             $([ "$shown" = 1 ] || [ -n "$view" ] && echo shown || echo hidden)${view:+ ($view)} on ${DISPLAY:-offscreen}"
echo "span:              ${seconds} s"
echo "threads:           $threads"
printf '%-14s %10s %12s %10s %12s %9s %9s\n' process "cpu ms" "ms/minute" "on-cpu ms" "switches/min" "RSS kB" "PSS kB"
for i in "${!measured[@]}"; do
  p=${measured[$i]}
  cpu_ms=$(( (cpu1[$p] - cpu0[$p]) * 1000 / ticks ))
  read -r rss pss < <(memory "$p")
  printf '%-14s %10d %12d %10d %12d %9d %9d\n' "${names[$i]}" "$cpu_ms" $(( cpu_ms * 60 / seconds )) \
    $(( ns1[$p] - ns0[$p] )) $(( (sw1[$p] - sw0[$p]) * 60 / seconds )) "$rss" "$pss"
done
# Where the application's time went: the threads that ran in the span, by time on a CPU.
echo "vorlane by thread (ms on cpu, context switches):"
awk 'NR == FNR {ns[$1] = $3; sw[$1] = $4; next}
     ($1 in ns) && ($3 > ns[$1] || $4 > sw[$1]) {printf "  %-18s %6.1f ms %6d\n", $2, ($3 - ns[$1]) / 1e6, $4 - sw[$1]}' \
  "$work/threads0" "$work/threads1" | sort -k2 -n -r
# Frame times: the render thread's "frame rendered in N ms" lines of the threaded render loop
# (the basic loop's one line per frame otherwise), with the gui thread's polish and animation
# time of the frame added when the loop names them apart.
frame_stats() {  # log from-line
  tail -n +"$(($2 + 1))" "$1" | awk '
    /Frame prepared/ { match($0, /polish=[0-9]+/); p = substr($0, RSTART + 7, RLENGTH - 7) + 0
                       match($0, /animations=[0-9]+/); p += substr($0, RSTART + 11, RLENGTH - 11) + 0; next }
    /frame rendered in|renderloop in/ { match($0, /in [0-9]+ms/); print substr($0, RSTART + 3, RLENGTH - 5) + p; p = 0 }' |
    sort -n | awk '{ f[n++] = $1 }
      END { if (n == 0) { print "no frames"; exit }
            printf "%d frames, median %d ms, p90 %d ms, longest %d ms\n", n, f[int(n / 2)], f[int(n * 0.9)], f[n - 1] }'
}
if [ "$frames" = 1 ]; then
  echo "frames (ms):"
  echo "  vorlane        $(frame_stats "$work/stderr" "$app_log0")"
  [ -f "$work/bare-stderr" ] && echo "  bare-animated  $(frame_stats "$work/bare-stderr" "$bare_log0")"
fi
