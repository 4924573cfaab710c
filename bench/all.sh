#!/usr/bin/env bash
# Every speed figure of the store-growth goals in one run, each beside its reference measured
# in the same run, on a Release build with the benchmarks made beforehand (this script builds
# nothing):
#
#   VORLANE_BUILD_DIR=build-release-bench VORLANE_BUILD_TYPE=Release \
#     VORLANE_CMAKE_OPTIONS=-DVORLANE_BUILD_TESTS=OFF scripts/build
#   bench/all.sh [build folder]         (default $VORLANE_BUILD, else build-release-bench)
#
# In turn: bench/vl_tick.sh (`vl live running` and `tick` ÷ /bin/true, `node -e 0` ÷ running),
# bench_hook_to_card at 2,000 / 20,000 / 200,000 records with 2,000 projects (median and p90
# from the start of `vl` against 2,000; resident memory per record, 200,000 against 20,000),
# bench_board_refresh (each case at 20,000 and 200,000 against 2,000), bench_ui_tasks on an
# Xvfb display with its GL (the longest task of each action at 20,000 and 200,000 records,
# against 1, and of the start's board after its opening up to its built folder rows),
# bench/idle_cpu.sh shown and still with 2,000 records and 2,000 suggested spread over 30 days
# (CPU ms and wake-ups a minute, beside a still bare window) and arrange mode scrolled (CPU
# against a bare animated window), and bench/first_start.sh at 20,000 records server-less and
# with a server (against 1 record). At the end one table: figure | goal | measured |
# reference | load (the one-minute load average before and after the benchmark ran).
#
#   VORLANE_BENCH_LOGS=<folder>   where each benchmark's own output goes (default
#                                 <build>/bench-logs/<UTC time>)
#   VORLANE_BENCH_DIR=<folder>    where the benchmarks make their stores and project folders
#                                 (default a folder of their own in /dev/shm when it exists:
#                                 200,000 project folders on a disk take long to delete)
#   VORLANE_BENCH_XDISPLAY=:N     the X display to draw on (an Xvfb is started there unless a
#                                 server answers; default the first free one from :90)
#   VORLANE_BENCH_TICK_ROUNDS=N   rounds of bench/vl_tick.sh (default 30)
#   VORLANE_BENCH_ROUNDS=N        starts per case of bench/first_start.sh (default 3)
#   VORLANE_BENCH_YEAR="N ..."    record counts of the year's-store starts (default 20000 200000
#                                 1000000; the first is the reference)
#   VORLANE_BENCH_ONLY="a b"      run only these of: tick hook refresh ui idle scroll start year
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-${VORLANE_BUILD:-$top/build-release-bench}}
[ -d "$build" ] || { echo "no build folder $build (see the head of $0 for how to make one)" >&2; exit 1; }
build=$(cd "$build" && pwd)
for program in vl/vl bench/bench_hook_to_card bench/bench_board_refresh bench/bench_ui_tasks bench/bench_bare_window \
  bench/bench_startup_migrations; do
  [ -x "$build/$program" ] || { echo "$build/$program is missing: build the benchmarks first (see the head of $0)" >&2; exit 1; }
done
build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:STRING=//p' "$build/CMakeCache.txt" 2>/dev/null || true)
[ "$build_type" = Release ] || echo "warning: $build is a ${build_type:-unknown} build; the figures are meant for Release" >&2

logs=${VORLANE_BENCH_LOGS:-$build/bench-logs/$(date -u +%Y%m%d-%H%M%S)}
mkdir -p "$logs"
logs=$(cd "$logs" && pwd)
only=" ${VORLANE_BENCH_ONLY:-tick hook refresh ui idle scroll start year} "

own_dir=
xvfb_pid=
wm_pid=
cleanup() {
  for p in $wm_pid $xvfb_pid; do
    if kill -0 "$p" 2>/dev/null; then
      kill -TERM "$p" 2>/dev/null || true
      wait "$p" 2>/dev/null || true
    fi
  done
  [ -z "$own_dir" ] || rm -rf "$own_dir"
}
trap cleanup EXIT

if [ -z "${VORLANE_BENCH_DIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then
  own_dir=$(mktemp -d /dev/shm/vorlane-bench.XXXXXX)
  export VORLANE_BENCH_DIR=$own_dir
fi

# The display: one of our own unless one is given, with a window manager as a desktop has.
display=${VORLANE_BENCH_XDISPLAY:-}
if [ -z "$display" ]; then
  for ((n = 90; n < 200; n++)); do
    [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] || break
  done
  display=:$n
fi
if ! xdpyinfo -display "$display" >/dev/null 2>&1; then
  Xvfb "$display" -screen 0 1600x1000x24 -nolisten tcp -noreset >"$logs/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for ((n = 0; n < 300; n++)); do
    xdpyinfo -display "$display" >/dev/null 2>&1 && break
    kill -0 "$xvfb_pid" 2>/dev/null || { echo "Xvfb did not start on $display (see $logs/xvfb.log)" >&2; exit 1; }
    sleep 0.1
  done
  if command -v openbox >/dev/null; then
    DISPLAY=$display openbox >"$logs/openbox.log" 2>&1 &
    wm_pid=$!
  fi
fi

table=$logs/table.tsv
: >"$table"
load() { cut -d' ' -f1 /proc/loadavg; }
row() {  # figure goal measured reference load
  printf '%s\t%s\t%s\t%s\t%s\n' "$@" >>"$table"
}
# Runs one benchmark, its output into $logs/<name>.log; false when it failed (noted in the
# table). Sets $span, the load before and after it ran.
run() {  # name command...
  local name=$1 started
  shift
  local before
  before=$(load)
  started=$SECONDS
  echo "== $name: $*" >&2
  if "$@" >"$logs/$name.log" 2>&1; then
    span="$before → $(load)"
    echo "   $((SECONDS - started)) s" >&2
    return 0
  fi
  span="$before → $(load)"
  row "$name" "" "failed after $((SECONDS - started)) s (see $logs/$name.log)" "" "$span"
  echo "   failed, see $logs/$name.log" >&2
  return 1
}
wanted() { [[ $only == *" $1 "* ]]; }
# A value of a Google Benchmark JSON report: the counter `key` of the case named `name`.
counter() {  # file name key
  python3 -c '
import json, sys
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    if b["name"] == sys.argv[2] and b.get("run_type", "iteration") == "iteration":
        print(b.get(sys.argv[3], "nan")); break
else:
    print("nan")' "$@"
}
fmt() { printf '%.*f' "$1" "$2"; }         # decimals value
thousands() { echo "$1" | sed -E ':a; s/([0-9])([0-9]{3})($|,)/\1,\2\3/; ta'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", (b > 0 ? a / b : 0)}'; }
total_started=$SECONDS

# ---- vl at the cost of a process start ---------------------------------------------------
if wanted tick && run vl_tick "$top/bench/vl_tick.sh" "$build/vl/vl" "${VORLANE_BENCH_TICK_ROUNDS:-30}"; then
  # "<command> wall cpu ratio": the command is the text before the last three fields.
  tick_field() {  # command field(1 wall, 3 ratio)
    awk -v want="$1" -v f="$2" '{name = $0; sub(/ +[^ ]+ +[^ ]+ +[^ ]+ *$/, "", name)}
      name == want {print $(NF - 3 + f)}' "$logs/vl_tick.log"
  }
  true_ms=$(tick_field /bin/true 1)
  running_ms=$(tick_field "vl live running" 1)
  row "vl live running ÷ /bin/true" "≤ 2×" "$(tick_field "vl live running" 3)× ($running_ms ms)" "/bin/true $true_ms ms" "$span"
  # The disk's part beside each tick that changes a record: a new file written and flushed.
  flush_ms=$(tick_field "a new file's flush" 1)
  for case in "touch due" "<1 s" "first hook" "new folder"; do
    reference="/bin/true $true_ms ms; a new file's flush $flush_ms ms"
    row "vl live tick ($case) ÷ /bin/true" "≤ 1.5×" "$(tick_field "vl live tick, $case" 3)× ($(tick_field "vl live tick, $case" 1) ms)" \
      "$reference" "$span"
  done
  node_ms=$(tick_field "node -e 0" 1)
  if [ -n "$node_ms" ]; then
    row "node -e 0 ÷ vl live running" "≥ 15×" "$(ratio "$node_ms" "$running_ms")×" "node -e 0 $node_ms ms" "$span"
  else
    row "node -e 0 ÷ vl live running" "≥ 15×" "no node on PATH" "" "$span"
  fi
fi

# ---- hook → card as the store grows ------------------------------------------------------
if wanted hook && run hook_to_card "$build/bench/bench_hook_to_card" --benchmark_out="$logs/hook_to_card.json" \
  --benchmark_out_format=json; then
  json=$logs/hook_to_card.json
  hook() { counter "$json" "hook_to_card/$1/iterations:1" "$2"; }
  for key in median p90; do
    reference=$(hook 2000 start_${key}_ms)
    for records in 20000 200000; do
      value=$(hook $records start_${key}_ms)
      row "hook → card $key from vl start, $(thousands $records) ÷ 2,000 records" "≤ 1.5×" \
        "$(ratio "$value" "$reference")× ($(fmt 1 "$value") ms)" "2,000: $(fmt 1 "$reference") ms" "$span"
    done
  done
  per_20k=$(hook 20000 rss_kb_per_1k)
  per_200k=$(hook 200000 rss_kb_per_1k)
  row "memory per record held, 200,000 ÷ 20,000" "≤ 2×" "$(ratio "$per_200k" "$per_20k")× ($(fmt 0 "$per_200k") kB per 1,000)" \
    "20,000: $(fmt 0 "$per_20k") kB per 1,000" "$span"
fi

# ---- board refresh as the store grows ----------------------------------------------------
if wanted refresh && run board_refresh "$build/bench/bench_board_refresh" --benchmark_filter='^refresh/' \
  --benchmark_out="$logs/board_refresh.json" --benchmark_out_format=json; then
  json=$logs/board_refresh.json
  for case in one_session_changed one_project_changed unchanged; do
    reference=$(counter "$json" "refresh/$case/2000/min_time:2.000" real_time)
    for records in 20000 200000; do
      value=$(counter "$json" "refresh/$case/$records/min_time:2.000" real_time)
      row "board refresh, $case, $(thousands $records) ÷ 2,000 records" "—" "$(ratio "$value" "$reference")× ($(fmt 2 "$value") ms)" \
        "2,000: $(fmt 2 "$reference") ms" "$span"
    done
  done
fi

# ---- user-interface tasks on a real display ----------------------------------------------
# Each action by its case name, with the entries of a work history after a colon; the goal
# is none over 16 ms at 20,000 records and none over 33 ms at 200,000, each beside the same
# action at 1 record, with the processor time of that longest task (a loaded machine's wait
# for a processor left out).
ui_actions=(settings_open links_editor language_switch language_switch_shelf_open theme_switch board_open shelf_show
  card_move history_open_turns:300 history_open_turns:3000)
ui_filter=$(for action in "${ui_actions[@]}"; do echo "${action%%:*}"; done | sort -u | paste -sd'|')
if wanted ui && run ui_tasks env VORLANE_BENCH_DISPLAY=1 DISPLAY="$display" "$build/bench/bench_ui_tasks" \
  --benchmark_filter="^($ui_filter|start_lists)/" --benchmark_out="$logs/ui_tasks.json" \
  --benchmark_out_format=json; then
  ui_case() {  # action records → the case's name
    local name=${1%%:*} entries=
    [[ $1 == *:* ]] && entries=/${1#*:}
    echo "$name/$2$entries/iterations:3/real_time"
  }
  for action in "${ui_actions[@]}"; do
    reference=$(counter "$logs/ui_tasks.json" "$(ui_case "$action" 1)" max_task_ms)
    for records in 20000 200000; do
      goal="≤ 16 ms"
      [ "$records" = 200000 ] && goal="≤ 33 ms"
      value=$(counter "$logs/ui_tasks.json" "$(ui_case "$action" $records)" max_task_ms)
      cpu=$(counter "$logs/ui_tasks.json" "$(ui_case "$action" $records)" max_task_cpu_ms)
      label=${action%%:*}
      [[ $action == *:* ]] && label="$label, $(thousands "${action#*:}") entries"
      row "longest UI task, $label, $(thousands $records) records (Xvfb GL)" "$goal" \
        "$(fmt 1 "$value") ms ($(fmt 1 "$cpu") ms of CPU)" "1 record: $(fmt 1 "$reference") ms" "$span"
    done
  done
  # The start's board: the longest task after its opening, up to its built folder rows.
  value=$(counter "$logs/ui_tasks.json" "start_lists/20000/iterations:3/real_time" max_task_after_ms)
  reference=$(counter "$logs/ui_tasks.json" "start_lists/1/iterations:3/real_time" max_task_after_ms)
  row "longest UI task, start to built folder rows, 20,000 records (Xvfb GL)" "≤ 16 ms" "$(fmt 1 "$value") ms" \
    "1 record: $(fmt 1 "$reference") ms" "$span"
fi

# ---- a still board, and scrolling --------------------------------------------------------
# A process's row of bench/idle_cpu.sh: process, cpu ms, ms/minute, on-cpu ms, switches/min.
idle_field() {  # log process field
  awk -v p="$2" -v f="$3" '$1 == p && NF == 7 {print $f}' "$1"
}
idle_seconds=60
if wanted idle && run idle_still env VORLANE_BUILD="$build" DISPLAY="$display" VORLANE_BENCH_SHOWN=1 \
  VORLANE_BENCH_SUGGESTED=2000 VORLANE_BENCH_SPREAD=30 "$top/bench/idle_cpu.sh" 2000 "$idle_seconds"; then
  log=$logs/idle_still.log
  per_minute() { echo $(( $(idle_field "$log" "$1" 4) * 60 / idle_seconds )); }
  row "shown and still, 2,000 + 2,000 suggested over 30 days: CPU a minute" "≤ 60 ms" "$(per_minute vorlane) ms" \
    "bare still window: $(per_minute bare-still) ms" "$span"
  row "shown and still, 2,000 + 2,000 suggested over 30 days: wake-ups a minute" "≤ 60" "$(idle_field "$log" vorlane 5)" \
    "bare still window: $(idle_field "$log" bare-still 5)" "$span"
fi
if wanted scroll && run arrange_scroll env VORLANE_BUILD="$build" DISPLAY="$display" VORLANE_BENCH_VIEW=arrange \
  VORLANE_BENCH_SCROLL=1 "$top/bench/idle_cpu.sh" 50 "$idle_seconds"; then
  log=$logs/arrange_scroll.log
  app=$(idle_field "$log" vorlane 4)
  bare=$(idle_field "$log" bare-animated 4)
  frames=$(awk '$1 == "vorlane" && /frames/ {sub(/^ *vorlane +/, ""); print}' "$log")
  row "arrange mode, 50 cards, scrolling: CPU ÷ bare animated window" "≤ 1.5×" "$(ratio "$app" "$bare")× ($app ms; ${frames:-no frames})" \
    "bare animated window: $bare ms" "$span"
fi

# ---- the first start of an unmigrated store ----------------------------------------------
if wanted start && run first_start env VORLANE_BUILD="$build" DISPLAY="$display" "$top/bench/first_start.sh" 1 20000; then
  # mode records to-log ms migrated ms to-loop ms to-cards ms
  start_field() { awk -v m="$1" -v r="$2" -v f="$3" '$1 == m && $2 == r {print $f}' "$logs/first_start.log"; }
  for mode in serverless server; do
    cards=$(start_field $mode 20000 9)
    reference=$(start_field $mode 1 9)
    [ "$reference" != none ] && reference="1 record: $reference ms to cards" || reference="1 record: $(start_field $mode 1 7) ms to loop"
    row "first start, 20,000 unmigrated records, $mode: to the first cards" "≤ 2,000 ms" "$cards ms" "$reference" "$span"
  done
fi

# ---- a start on a year's store -----------------------------------------------------------
# bench/first_start.sh over a year's store (records over 30 days), once each: "restart" is
# every start after the first, on the store a start left.
read -ra year_counts <<< "${VORLANE_BENCH_YEAR:-20000 200000 1000000}"
if wanted year && run first_start_year env VORLANE_BUILD="$build" DISPLAY="$display" VORLANE_BENCH_STORE_KIND=year \
  VORLANE_BENCH_ROUNDS=1 "$top/bench/first_start.sh" "${year_counts[@]}"; then
  # mode records to-log ms migrated ms to-loop ms to-cards ms restart ms RSS MB RSS-again MB KB/rec
  year_field() { awk -v r="$1" -v f="$2" '$1 == "year" && $2 == r {print $f}' "$logs/first_start_year.log"; }
  base=${year_counts[0]}
  for records in "${year_counts[@]:1}"; do
    goal="≤ 2,000 ms"
    [ "$records" -lt 1000000 ] || goal="≤ 5,000 ms"
    row "start on a year's store, $(thousands $records) records: to the first cards" "$goal" "$(year_field $records 11) ms" \
      "$(thousands $base) records: $(year_field $base 11) ms; first start $(year_field $records 9) ms" "$span"
    row "resident memory per record at the first cards, $(thousands $records) records" "≤ $(thousands $base)'s" \
      "$(year_field $records 17) KB ($(year_field $records 15) MB)" \
      "$(thousands $base) records: $(year_field $base 17) KB ($(year_field $base 15) MB)" "$span"
  done
fi

# ---- the table ---------------------------------------------------------------------------
total=$((SECONDS - total_started))
{
  printf 'figure\tgoal\tmeasured\treference\tload\n'
  cat "$table"
} | awk -F'\t' '
  # Width in characters: UTF-8 continuation bytes take no column.
  function width(text) { gsub(/[\200-\277]/, "", text); return length(text) }
  function pad(text, n) { while (width(text) < n) text = text " "; return text }
  { for (i = 1; i <= NF; i++) { cell[NR, i] = $i; if (width($i) > w[i]) w[i] = width($i) } rows = NR }
  END {
    for (r = 1; r <= rows; r++) {
      line = "|"
      for (i = 1; i <= 5; i++) line = line " " pad(cell[r, i], w[i]) " |"
      print line
      if (r == 1) { line = "|"; for (i = 1; i <= 5; i++) line = line pad("", w[i] + 2) "|"; gsub(/ /, "-", line); print line }
    }
  }' | tee "$logs/table.txt"
echo "duration: $((total / 60)) min $((total % 60)) s on $(nproc) cores; logs in $logs" | tee -a "$logs/table.txt"
