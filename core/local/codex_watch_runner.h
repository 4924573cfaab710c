// The body of the Codex session watcher's thread ("codex-watch-local").
//
// The thread runs passes of scan_codex_sessions (core/local/codex_watch.h) with one state
// that it alone touches, and between passes sleeps in the kernel until something can have
// changed: a rollout file written in a watched day folder, a year, month or day folder (or
// the sessions folder itself, or a folder above it) created, removed or moved, or the time
// of the pass's own duties (a queued finished turn falling due, the once-a-minute end sweep).
//
//   - A change is read about 0.1 s later (`settle`, so that a burst of lines is read
//     together), and never sooner than `interval` (1.5 s) after the previous pass began: a
//     busy conversation costs no more passes than polling at the interval did.
//   - Every folder of the sessions tree is watched, so a conversation resumed in an old day
//     folder is seen at once; such a change makes the next pass a full one.
//   - When the kernel drops events, the tree is watched again and the next pass is full.
//     When a watch cannot be had at all (no inotify, the user's watches used up), the thread
//     falls back to a pass every `interval` for the rest of the run, as if it polled.
//
// A stop request ends any wait at once; a pass under way is finished first.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <stop_token>

#include "core/local/codex_watch.h"
#include "core/os/linux/folder_watch.h"
#include "core/shared/error.h"

namespace vl {

struct CodexWatchOptions {
  std::chrono::milliseconds interval{1'500};
  std::chrono::milliseconds settle{100};
  // Opens the folder watch; tests replace it to see the fallback.
  std::function<Result<std::unique_ptr<os::FolderSet>>(std::stop_token)> open_watch = os::watch_folders;
};

// What the thread shows of itself, for tests and benchmarks (any thread may read it).
struct CodexWatchProbe {
  std::atomic<std::uint64_t> passes{0};
  std::atomic<bool> watching{false};  // false: passes at the interval
};

// Runs until `stop` is requested. The state reads CODEX_HOME and HOME when it is made, so
// make it before other threads could change them.
void watch_codex_sessions(CodexWatchState state, std::stop_token stop, const CodexWatchOptions& options = {},
                          CodexWatchProbe* probe = nullptr);

}  // namespace vl
