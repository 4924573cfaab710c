#!/usr/bin/env bash
# What the board costs in memory while it is used and whether a hidden board gives it back: the
# installed application with `agents` projects, each with a Claude Code session driven by
# hooks, settles hidden; then the board is shown for `seconds` while the agents start, work and
# stop (a hook every quarter second), the mouse clicks the cards (one a second) and the board is
# hidden and shown again every ten seconds; then it is hidden for good.
#
#   bench/shown_memory.sh [agents] [seconds]     (default: 12 agents, 120 s)
#
# Prints the resident memory (VmRSS) settled and hidden before the shown span, its peak while
# shown, and after the last hide (VORLANE_BENCH_AFTER seconds later, 5 by default), with the
# ratio after / before, and the CPU time of the shown span. Needs an X display ($DISPLAY: an
# Xvfb display with a window manager, say) and xdotool. Installs build/ (or $VORLANE_BUILD)
# into a prefix inside the build folder; VORLANE_SETTLE seconds (default 20) of settling first.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${VORLANE_BUILD:-$top/build}
agents=${1:-12}
seconds=${2:-120}
settle=${VORLANE_SETTLE:-20}
after=${VORLANE_BENCH_AFTER:-5}
[ -n "${DISPLAY:-}" ] || { echo "needs \$DISPLAY (an X display with a window manager)" >&2; exit 1; }
command -v xdotool >/dev/null || { echo "needs xdotool" >&2; exit 1; }

pid=
bench_pids() { echo $pid; }
source "$top/bench/work_folder.sh" shown-memory

cmake --install "$build" --prefix "$work/prefix" >/dev/null
home=$work/home
data=$home/.vorlane
mkdir -p "$data/local/repos" "$work/run"
chmod 700 "$work/run"
now=$(date -u +%Y-%m-%dT%H:%M:%S.000Z)
for ((i = 0; i < agents; i++)); do
  root=$home/projects/p$i
  mkdir -p "$root"
  id=$(printf '%s' "$root" | sha1sum | cut -c1-16)
  printf '{"root":"%s","name":"p%d","firstSeenAt":"%s","lastSeenAt":"%s","registered":true,"via":"user"}\n' \
    "$root" "$i" "$now" "$now" >"$data/local/repos/$id.json"
done
# The first start's question whether to connect the agents was answered "Later".
printf '%s\n' "$now" >"$data/local/connect.later"

HOME=$home VORLANE_HOME=$data XDG_RUNTIME_DIR=$work/run "$work/prefix/bin/vorlane" >"$work/out.log" 2>&1 &
pid=$!
rss() { awk '/^VmRSS:/ {print $2}' "/proc/$pid/status"; }
cpu() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
hook() {  # agent step
  local event
  case $2 in start) event=SessionStart ;; running) event=UserPromptSubmit ;; *) event=Stop ;; esac
  printf '{"session_id":"s%d","cwd":"%s","hook_event_name":"%s","prompt":"task %d"}' \
    "$1" "$home/projects/p$1" "$event" "$RANDOM" |
    HOME=$home VORLANE_HOME=$data PATH=/usr/bin:/bin "$work/prefix/bin/vl" live "$2" >/dev/null 2>&1 || true
}
for ((i = 0; i < agents; i++)); do hook "$i" start; done
sleep "$settle"
before=$(rss)

kill -USR1 "$pid"
window=
for _ in $(seq 100); do
  window=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -1 || true)
  [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || { echo "the board did not show" >&2; exit 1; }
cpu_before=$(cpu)
peak=$(rss)
steps=(running stop start)
end=$((SECONDS + seconds))
tick=0
while [ "$SECONDS" -lt "$end" ]; do
  hook $((RANDOM % agents)) "${steps[$((RANDOM % 3))]}"
  tick=$((tick + 1))
  if [ $((tick % 4)) = 0 ]; then
    # A click on a card: the cards fill the board below its header.
    eval "$(xdotool getwindowgeometry --shell "$window" 2>/dev/null || true)"
    if [ -n "${WIDTH:-}" ]; then
      xdotool mousemove --window "$window" $((WIDTH / 4 + RANDOM % (WIDTH / 2))) $((HEIGHT / 3 + RANDOM % (HEIGHT / 2))) click 1 \
        2>/dev/null || true
    fi
  fi
  if [ $((tick % 40)) = 0 ]; then
    kill -USR2 "$pid"
    sleep 0.5
    kill -USR1 "$pid"
    window=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -1 || echo "$window")
  fi
  now_rss=$(rss)
  [ "$now_rss" -gt "$peak" ] && peak=$now_rss
  sleep 0.25
done
cpu_used=$(( $(cpu) - cpu_before ))
kill -USR2 "$pid"
sleep "$after"
hidden=$(rss)
ticks=$(getconf CLK_TCK)
printf 'agents %d, shown %d s: RSS hidden before %d MB, peak shown %d MB, hidden after %d MB (%s x before); CPU while shown %s s\n' \
  "$agents" "$seconds" $((before / 1024)) $((peak / 1024)) $((hidden / 1024)) \
  "$(awk -v a="$hidden" -v b="$before" 'BEGIN {printf "%.2f", a / b}')" \
  "$(awk -v c="$cpu_used" -v t="$ticks" 'BEGIN {printf "%.1f", c / t}')"
