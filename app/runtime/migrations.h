// One-time work at start-up: notices about what changed since the application's earlier
// forms, and bringing the data folder into its current shape. Each check is guarded by a
// marker file and costs nothing once done; a marker is written even when part of the work
// failed, so nothing is retried. Run at start before any thread that reads or writes the
// store starts (on a thread of their own while the user-interface thread makes the window),
// so nothing else writes the registry meanwhile. File errors never stop start-up.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/base/log.h"

namespace vl::app {

// The places where the application under its former name would still be installed: its
// desktop entry in the user's and the system's application folders.
std::vector<std::string> former_app_locations(std::string_view home, std::string_view data_dirs_home);

// In this order: the former application still installed (every start, a notification);
// the removed local web server (once); then run_registry_migrations, whose old files it
// returns for the caller to delete when it suits (remove_files).
std::vector<std::string> run_startup_migrations(const std::string& data_home, const LogPath& log);

// Server-less mode on a first start without a login and without an earlier choice (once);
// the registry migrations "registry-v2" and "registry-v3" (once each), with the registry read
// once for both. A start that stops part-way (killed, or the machine down) leaves a data
// folder that the next start brings to the same result: each migration writes its decisions
// down before its first change and carries them out again until its marker is written.
// Returns the old files of the records it replaced, under temporary names that nothing reads,
// for the caller to delete.
std::vector<std::string> run_registry_migrations(const std::string& data_home, const LogPath& log);

// The steps one by one, for tests. `was_serverless` is server-less mode as it was before
// the first-start default could turn it on.
void notice_former_app(const LogPath& log, const std::vector<std::string>& locations);
void notice_removed_web_server(const std::string& data_home, const LogPath& log);
void default_to_serverless(const std::string& data_home, const LogPath& log, bool was_serverless);
void migrate_registry_v2(const std::string& data_home, const LogPath& log, bool was_serverless);
void migrate_registry_v3(const std::string& data_home, const LogPath& log);

// B lies inside A: B differs from A and begins with A followed by "/" (or with A alone when
// A ends with "/").
bool lies_inside(std::string_view b, std::string_view a);

}  // namespace vl::app
