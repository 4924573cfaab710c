#!/usr/bin/env bash
# Lists anew the functions that `vl` runs for its hook calls (vl/hot_functions.txt), which the
# link lays out side by side: each kind of `vl live` call once, as an agent's hooks make them
# in a session's turn, in a small data folder, under valgrind's callgrind. Run it after a
# change that moves much of what a hook call runs, from a Release build:
#
#   vl/hot_functions.sh [path/to/vl]   (default: build-release/vl/vl)
#
# Needs valgrind. The list keeps the order in which the calls first ran each function.
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
vl=$(realpath "${1:-$top/build-release/vl/vl}")
[ -x "$vl" ] || { echo "no vl program at $vl" >&2; exit 1; }
command -v valgrind >/dev/null || { echo "this needs valgrind (apt-get install valgrind)" >&2; exit 1; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
home=$tmp/home
project=$tmp/w/project
mkdir -p "$home" "$project/src"
export HOME=$home VORLANE_HOME=$home/.vorlane
unset VORLANE_LANG
# A registered project, its record named as the store names it (the first 16 hex digits of
# the SHA-1 of its folder).
mkdir -p "$VORLANE_HOME/local/repos"
record=$(printf '%s' "$project" | sha1sum | cut -c1-16)
printf '{"root":"%s","name":"project","firstSeenAt":"2026-01-01T00:00:00.000Z","lastSeenAt":"2026-01-01T00:00:00.000Z","registered":true,"via":"user"}\n' \
  "$project" >"$VORLANE_HOME/local/repos/$record.json"
chmod -R go-rwx "$VORLANE_HOME"

hook() {  # event name, extra fields
  printf '{"session_id":"s1","transcript_path":"%s/t.jsonl","cwd":"%s/src","hook_event_name":"%s"%s}\n' \
    "$home" "$project" "$1" "$2"
}
edit=',"tool_name":"Edit","tool_input":{"file_path":"'$project'/src/a.ts","old_string":"a","new_string":"b"},"tool_response":{"filePath":"'$project'/src/a.ts"}'
calls=(
  "start|$(hook SessionStart '')"
  "running|$(hook UserPromptSubmit ',"prompt":"fix the tests"')"
  "tool|$(hook PreToolUse "$edit")"
  "tick|$(hook PostToolUse "$edit")"
  "tick|$(hook PostToolUse "$edit")"
  "ask|$(hook PermissionRequest "$edit")"
  "waiting|$(hook Stop ',"last_assistant_message":"Done."')"
  "end|$(hook SessionEnd '')"
)
n=0
for call in "${calls[@]}"; do
  n=$((n + 1))
  printf '%s' "${call#*|}" >"$tmp/in.json"
  (cd "$project" && valgrind --tool=callgrind --demangle=no --callgrind-out-file="$tmp/cg.$n" \
    "$vl" live "${call%%|*}" <"$tmp/in.json" >/dev/null 2>&1) || true
done
for i in $(seq 1 "$n"); do cat "$tmp/cg.$i"; done |
  sed -nE 's/^c?fn=\([0-9]+\) (.+)$/\1/p' | grep -v '^0x' | awk '!seen[$0]++' >"$top/vl/hot_functions.txt"
echo "$(wc -l <"$top/vl/hot_functions.txt") functions in vl/hot_functions.txt"
