// The store watchers: three "local-watch" threads that turn any change in the local store
// (local/sessions, local/repos and local itself) into STORE_CHANGED, raised through
// raise_board_flag so that a shown board is rebuilt at once. Before they raise it, they report
// the names of the changed entries to the process's scan cache (core/local/scan.h), so that a
// scan reads just those files.
// Each thread watches one folder (core/os/linux/folder_watch.h).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>
#include <vector>

namespace vl::app {

// Whether a batch of changed entry names of a store folder can change what a scan reads: any
// name but a writer's temporary sibling (temp_sibling_path), whose creation, writes and
// deletion leave every record as it was (its rename over a record comes with the record's
// own name). A batch without names (an event of the folder itself) counts.
bool store_names_matter(const std::vector<std::string>& names);

// Body of a "local-watch" thread: reports the changed entries to process_scan_cache() and
// raises STORE_CHANGED on every event in `folder` that store_names_matter, or that the
// kernel lost, until QUIT_REQUESTED is set, a stop is
// requested or the folder goes away (the cache hears when the watch starts and ends).
// Between events it sleeps in the kernel without a time limit: a quit is seen at the next
// event or, at the latest, when shutdown requests the stop. Returns at once, without a log line, when the watch cannot be set up. With VORLANE_DEBUG
// each event is traced on standard error.
void watch_file_flag(const std::string& folder, std::stop_token stop);

// Body of the "editor-watch" thread: follows the editors' state files (editor_state_files)
// until a stop is requested, calling `changed` after any of them was written, made or removed,
// at most once in a quarter of a second however often they are written, and always once
// after the last write. It reads the folders' events at most once in a quarter of a second
// too, so that other files churning beside the state files cost a few wake-ups a second.
// Each file is followed through every folder on its way that exists, down from the home
// folder (or, for a base elsewhere, the folder above the base); a folder on the way that is
// made, moved, removed or replaced by a link is an event of the folder above it, and is
// followed anew (calling `changed`, since a write may have gone unseen). Between events it
// sleeps in the kernel without a time limit.
// `watching` hears true once the watches are in place and false when the thread ends; it
// returns at once (after `watching(false)`) when no watch can be had, and ends (telling
// `watching`, then `changed`) when the last folder it could watch went away.
void watch_editor_state(std::stop_token stop, const std::function<void(bool watching)>& watching,
                        const std::function<void()>& changed);

// For threads that sleep until the store changes (the status clock). The count goes up with
// every event of a "local-watch" thread (after the cache heard the names) and with every
// wake_store_waiters; the watchers count while their watch is in place.
std::uint64_t store_change_count();
int store_watchers_watching();
// Waits until store_change_count() differs from `seen`, `limit` passed or a stop came.
void wait_for_store_change(std::uint64_t seen, std::chrono::milliseconds limit, std::stop_token stop);
// Ends every such wait at once without a store change (something else has work for them).
void wake_store_waiters();

}  // namespace vl::app
