// What a board opening counts in usage.json: one opening with the number of projects that
// have AI running or waiting, then how many live sessions each agent kind and each host
// application has. Counts only, never a name or a path.
//
// Any thread (it reads the store and rewrites usage.json); the board counts its openings on a
// job thread.
//
// The handlers count their actions with count_usage_later: rewriting usage.json (read, write,
// flush to disk) takes milliseconds the user-interface thread cannot spare, so one writer job
// takes the events in the order they were counted and records each with the time it was
// counted. The application's quit joins the one-shot jobs, so the writer finishes what was
// queued before the process ends.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "app/shell/usage.h"
#include "core/local/scan.h"

namespace vl::app {

// The number of distinct board projects with at least one running or waiting session.
std::uint64_t live_project_count(const LocalScan& scan);

// The live sessions of the scan counted by agent kind and by host application, each list in
// the order in which its kinds first appear.
UsageEvent live_session_snapshot(const LocalScan& scan);

// Counts one opening of the board: Shown with live_project_count (a failure to write is
// logged), then live_session_snapshot (a failure is ignored).
void count_board_opening(const std::string& data_home);

// Queues `event` for `data_home`'s usage.json and returns at once (see the top). A failure to
// write is ignored, as the handlers always did. Any thread.
void count_usage_later(std::string data_home, UsageEvent event);

// Waits until every event queued so far is in its file, for at most `limit`; true when they
// are. Any thread but the writer's.
bool usage_writes_done(std::chrono::milliseconds limit);

}  // namespace vl::app
