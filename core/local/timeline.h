// A project's work history: `local/timeline/<repo key>.jsonl`, one finished turn per line.
//
// The Codex watcher and the companion program `vl` append lines (append_timeline_entry);
// the application reads one project's lines for its history view (newest first, the last
// 30 days) and once a day prunes every timeline file and `local/handoff.log` to the
// retention the user chose. Two text tools for the watcher live here too: the complete new
// lines of a growing file (read_tail_lines) and a one-line summary of a markdown reply.
//
// Line format: one compact JSON object with the keys at, doneAt, sessionId, tool, title,
// prompt, result, files, fileCount in that order (absent texts as null), then a line feed.
// A line is appended whole; the file is rewritten only by a prune.
//
// A prune never loses a line appended while it runs: appends and prunes of one file are
// serialised inside this process (one mutex per path) and between processes (an advisory
// flock on the file, after which an appender checks that the path still names the file it
// opened), and a prune copies over whatever a writer that takes no lock appended between
// its read and its rename. Callers should name a timeline by timeline_file_path
// (core/local/store.h) so that all of them lock the same path.
//
// Readers never report errors (an unreadable line is skipped, a missing file is empty);
// prunes never report errors (a failed rewrite leaves the file and counts 0). Every
// function may be called from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/shared/error.h"

namespace vl {

struct TimelineEntry {
  std::string at;          // ISO time the turn began
  std::string done_at;     // ISO time the turn was done; orders, limits and prunes
  std::string session_id;
  std::string tool;        // "codex" for the watcher's lines
  std::optional<std::string> title;
  std::optional<std::string> prompt;
  std::optional<std::string> result;  // one-line summary of the reply
  std::vector<std::string> files;     // may list fewer than file_count
  std::uint64_t file_count = 0;
  bool interrupted = false;  // the user stopped the turn before the agent finished it

  bool operator==(const TimelineEntry&) const = default;
};

// The entry as one line of a timeline file, line feed included.
std::string timeline_entry_line(const TimelineEntry& entry);

// One line (JS-trimmed first) read as an entry: a JSON object with the keys above (other
// keys ignored, a known key repeated refused; "interrupted" written only when true), or an
// array of the nine values in key order (never interrupted). None when the line is not such a value or a field has the wrong kind.
std::optional<TimelineEntry> parse_timeline_line(std::string_view line);

// Lazy reading of a timeline text held in memory. The text must outlive the reader.
struct TimelineReader {
  std::string_view text;
  std::size_t position = 0;
  // Entries whose doneAt reads as a time before this (ms) are skipped; an entry whose
  // doneAt does not parse is kept.
  std::optional<std::int64_t> since;
};

// The next readable entry after the reader's position, or none at the end of the text.
// Blank and unreadable lines are skipped.
std::optional<TimelineEntry> next_timeline_entry(TimelineReader& reader);

// Sorts newest first: stable, by the doneAt text in descending byte order.
void sort_timeline_entries(std::vector<TimelineEntry>& entries);

// How far back the history view reads: 30 days.
inline constexpr std::int64_t kTimelineViewMs = 2'592'000'000;

// The entries of the file at `path` whose doneAt is not before `since`, newest first. A
// missing or unreadable file gives no entries; a line that is not valid UTF-8 is skipped
// without hiding the others.
std::vector<TimelineEntry> load_timeline(const std::string& path, std::optional<std::int64_t> since);
// The first `limit` entries of load_timeline, in its order, reading in full only the lines
// it returns and those not written as timeline_entry_line writes them: the others are placed
// by their doneAt text, found at the line's start. For the newest turns of a long file.
std::vector<TimelineEntry> load_newest_timeline(const std::string& path, std::optional<std::int64_t> since,
                                                std::size_t limit);

// Appends one entry line to the timeline file at `path`, making its folder (0700, with
// parents) and the file (0600) when missing. Waits for a prune of the same path running in
// this process. Returns the I/O error of the folder, open or write.
Status append_timeline_entry(const std::string& path, const TimelineEntry& entry);
// The same, unless the file's last lines (its last MiB) hold an entry of the same session and
// start (`session_id` and `at`) already: for a turn that two writers may end, such as one the
// user interrupted. Whether the line was appended, or the I/O error.
Result<bool> append_timeline_entry_once(const std::string& path, const TimelineEntry& entry);

// Removes from the JSON-lines file at `path` every non-blank line that is not an object
// whose `key` holds a time text at or after `cutoff` (ms); returns how many lines went.
// A missing or unreadable file (or one that is not valid UTF-8) counts 0; a file of only
// blank lines, or whose lines are all kept, is left as it is; a file left without lines is
// deleted. The rewrite is atomic; a failed rewrite leaves the file and counts 0. Lines
// appended while the prune runs are kept. Once `stop` is requested the prune gives up before
// it replaces the file, which is then left whole as it was, and counts 0.
std::size_t prune_jsonl_file(const std::string& path, std::int64_t cutoff, std::string_view key);
std::size_t prune_jsonl_file(const std::string& path, std::int64_t cutoff, std::string_view key,
                             std::stop_token stop);
// The same, calling `after_read` once the file has been read and before it is replaced (only
// when something is to be removed): lets a test append or stop at the worst moment. It must
// not append or prune through this module itself (the path's lock is held).
std::size_t prune_jsonl_file(const std::string& path, std::int64_t cutoff, std::string_view key,
                             const std::function<void()>& after_read, std::stop_token stop = {});

// Prunes every `*.jsonl` in `<data home>/local/timeline` to the last `days` days (by
// doneAt) and removes the folder's stale temporary files (remove_stale_temp_files,
// core/shared/fs.h); returns the number of lines removed. An unlistable folder gives 0. A
// stop request ends it between files and within one (see prune_jsonl_file), every file whole.
std::size_t prune_timeline(unsigned days, std::string_view data_home, std::int64_t now,
                           std::stop_token stop = {});

// Prunes `<data home>/local/handoff.log` (by "at") to the last min(days, 30) days, after
// removing the stale temporary files of `local` itself (sweep_stale_temp_files); stopped like
// prune_timeline.
std::size_t prune_handoff_log(unsigned days, std::string_view data_home, std::int64_t now,
                              std::stop_token stop = {});

// The complete lines added to a file since a byte offset.
struct TailLines {
  std::vector<std::string> lines;
  std::uint64_t next_offset = 0;  // just past the last complete line read
};

// Without an offset reading starts 1 MiB before the end; with one it starts there (clamped
// to the size). At most the last 16 MiB are read. Where reading starts inside a line (not
// at the offset given, and not just after a line feed) that cut line is dropped. An
// unfinished last line is left for the next call. Invalid UTF-8 reads as U+FFFD; empty
// lines are included and a carriage return stays part of its line. Returns the I/O error
// of the open, size, seek or read; the caller keeps its old offset then.
Result<TailLines> read_tail_lines(const std::string& path, std::optional<std::uint64_t> offset);

// A one-line summary of an agent's markdown reply, at most `max_units` UTF-16 code units:
// the first line worth showing with its markdown marks removed, prefixed with a short
// heading or bold label line ("Summary: …") when one comes first. None when the text is
// absent or has nothing worth showing.
std::optional<std::string> summarize_reply(std::optional<std::string_view> text, std::size_t max_units);

// The text when it needs at most `max_units` UTF-16 code units; otherwise its first
// max_units - 1 units followed by "…".
std::string truncate_with_ellipsis(std::string_view text, std::size_t max_units);

}  // namespace vl
