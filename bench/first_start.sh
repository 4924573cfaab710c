#!/usr/bin/env bash
# The first start on a data folder that an older version left, to the event loop and to the
# first board drawn with its cards: for each record count and for server-less mode and a team
# server, a fresh unmigrated store (made by `bench_startup_migrations --make-store`, the layout
# described in bench/startup_migrations.cpp, flushed to disk as an old store is), then the
# installed `vorlane` started on it, with the board pinned and open so that it shows at start.
#
#   bench/first_start.sh [records...]     (default: 1 20000)
#   VORLANE_BENCH_ROUNDS=N                starts per case (default 3; the median is shown)
#   VORLANE_PREFIX=<folder>               start the application installed there instead
#   VORLANE_BENCH_STORE_KIND=year         a year's store instead (server-less only; see
#                                         bench/startup_migrations.cpp), which the first start
#                                         only marks migrated
#
# "to loop" is the time from the launch to the application log's line of the first timer task
# the event loop runs (the menu-bar item, which the offscreen platform has no tray for); what the
# threads started before the loop posted runs before it (in server-less mode the first poll
# result and its status menu, whose scan of the store is a job's); "to log" the time to the
# log's first line, before the store is touched and before the root window is made; "migrated"
# the time from there to the loop (the machine's set-up and the migrations, with the root
# window made beside them); "to cards" the time to the first frame drawn while the board holds cards (the
# application's "cards-drawn" line with VORLANE_DEBUG set; "none" where the store has no
# registered project, as a single record with a server). The goal for the first board is 2 s. The team server of the server case is a login to an address where nothing listens.
# "restart" is the same "to cards" for a second start on the store the first one left (as
# every start after the first is: migrated, with the scan's pictures of the store's folders in
# place), and "RSS" the resident memory of the first and of the second start when their cards
# were drawn, with "KB/rec" the second one's per record.
# The window is drawn on $DISPLAY when it is set (an Xvfb display, say), offscreen otherwise.
# Installs build/ (or $VORLANE_BUILD) into a temporary prefix inside the build folder unless
# VORLANE_PREFIX names one.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${VORLANE_BUILD:-$top/build}
rounds=${VORLANE_BENCH_ROUNDS:-3}
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(1 20000)
make_store=$build/bench/bench_startup_migrations
[ -x "$make_store" ] || { echo "build bench_startup_migrations first" >&2; exit 1; }

pid=
bench_pids() { echo $pid; }
source "$top/bench/work_folder.sh" first-start
prefix=${VORLANE_PREFIX:-$work/prefix}
[ -n "${VORLANE_PREFIX:-}" ] || cmake --install "$build" --prefix "$prefix" >/dev/null

ms_of() { date -u -d "$1" +%s%3N; }
loop_line="메뉴 막대를 못 만들었다"
platform=()
[ -n "${DISPLAY:-}" ] || platform=(QT_QPA_PLATFORM=offscreen)

# One start; prints "to-log to-loop to-cards rss-kb" in ms and KB. With "again" as its third
# argument it starts on the store the last start left instead of a fresh one.
one_start() {  # records mode [again]
  local home=$work/home data=$work/home/.vorlane
  if [ "${3:-}" != again ]; then
    rm -rf "$home"
    mkdir -p "$home" "$work/run"
    chmod 700 "$work/run"
    "$make_store" --make-store "$data" "$1" "$2"
    if [ "$2" = server ]; then
      printf '{"webUrl":"http://127.0.0.1:9","session":{"access_token":"a","refresh_token":"r"}}\n' >"$data/config.json"
      chmod 600 "$data/config.json"
    fi
    printf '{"pinned":true,"open":true}\n' >"$data/quick-board.json"
  fi
  rm -f "$data/app.log" "$work/stderr"
  sync -f "$data"
  local launched
  launched=$(date -u +%s%3N)
  env HOME="$home" VORLANE_HOME="$data" XDG_RUNTIME_DIR="$work/run" "${platform[@]}" VORLANE_DEBUG=1 \
    VORLANE_QUIET_NOTIFY=1 "$prefix/bin/vorlane" >"$work/stdout" 2>"$work/stderr" &
  pid=$!
  local n line= cards looped=0 rss=0
  # A store without a registered project has no cards (a single record with a server): the
  # wait for them ends 20 s after the loop. The first start on a million records migrates for
  # minutes before its loop.
  for ((n = 0; n < 12000 && looped < 400; n++)); do
    [ -n "${line:-}" ] || line=$(grep -m1 "$loop_line" "$data/app.log" 2>/dev/null || true)
    cards=$(grep -m1 -a "^cards-drawn " "$work/stderr" 2>/dev/null || true)
    if [ -n "$cards" ] && [ "$rss" = 0 ]; then
      rss=$(awk '/^VmRSS:/ {print $2}' "/proc/$pid/status" 2>/dev/null || echo 0)
    fi
    [ -n "$line" ] && [ -n "$cards" ] && break
    [ -z "$line" ] || looped=$((looped + 1))
    kill -0 "$pid" 2>/dev/null || { echo "vorlane ended at start:" >&2; cat "$work/stderr" >&2; exit 1; }
    sleep 0.05
  done
  [ -n "$line" ] || { echo "no event loop after 600 s" >&2; exit 1; }
  local first
  # The first start leaves the deletion of the records its migrations replaced to a job (the
  # old files wait under temporary names): the second start is timed on the store that job
  # left, as a user's next start is, not on one cut short.
  # A million replaced records take minutes to delete on a busy disk: the wait is long (a look a
  # second, each of which lists a large folder), and says when it gave up.
  if [ "${3:-}" != again ]; then
    for ((n = 0; n < 1800; n++)); do
      [ -z "$(find "$data/local/repos" "$data/local/sessions" -maxdepth 1 -name '*.tmp' -print -quit 2>/dev/null)" ] && break
      sleep 1
    done
    [ "$n" -lt 1800 ] || echo "the replaced records were not all deleted after 30 minutes" >&2
  fi
  # The start line begins with a line feed: its time is on the line before.
  first=$(grep -m1 -B1 "시작 · Vorlane" "$data/app.log" | head -1)
  kill -TERM "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  pid=
  [ -e "$data/local/registry-v3" ] || { echo "the migrations did not run" >&2; exit 1; }
  local to_cards=-
  [ -z "$cards" ] || to_cards=$(( ${cards#cards-drawn } - launched ))
  echo "$(( $(ms_of "${first%% *}") - launched )) $(( $(ms_of "${line%% *}") - launched )) $to_cards ${rss:-0}"
}

median() { sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

printf '%-11s %8s %10s %10s %10s %10s %10s %10s %10s %7s\n' mode records "to log" "migrated" "to loop" "to cards" \
  "restart" "RSS" "RSS again" "KB/rec"
modes=(serverless server)
[ "${VORLANE_BENCH_STORE_KIND:-}" != year ] || modes=(year)
for mode in "${modes[@]}"; do
  for records in "${counts[@]}"; do
    : >"$work/times"
    : >"$work/again"
    for ((r = 0; r < rounds; r++)); do
      one_start "$records" "$mode" >>"$work/times"
      one_start "$records" "$mode" again >>"$work/again"
    done
    to_log=$(awk '{print $1}' "$work/times" | median)
    to_loop=$(awk '{print $2}' "$work/times" | median)
    migrated=$(awk '{print $2 - $1}' "$work/times" | median)
    to_cards=$(awk '$3 != "-" {print $3}' "$work/times" | median)
    restart=$(awk '$3 != "-" {print $3}' "$work/again" | median)
    rss=$(awk '{print $4}' "$work/times" | median)
    rss_again=$(awk '{print $4}' "$work/again" | median)
    printf '%-11s %8d %8d ms %7d ms %7d ms %7s ms %7s ms %7d MB %7d MB %7.2f\n' "$mode" "$records" "$to_log" "$migrated" \
      "$to_loop" "${to_cards:-none}" "${restart:-none}" $((rss / 1024)) $((rss_again / 1024)) \
      "$(awk -v k="$rss_again" -v n="$records" 'BEGIN {print k / n}')"
  done
done
