// Inside the local project scan (scan.h): the record files of the store's folders as earlier
// scans parsed them, what the store watchers reported about them since, and the results
// that later scans may hand out again. Only scan.cpp and scan_cache.cpp include this.
//
// Folders. A scan of a folder gives a Snapshot: its record files sorted by name, each with
// its parsed record. A snapshot never changes once made; a scan that finds a different
// content makes a new one, so an unchanged folder gives the very same snapshot object and
// whatever was built from it can be reused.
//
// Finding the content. A folder that no watcher reports on is listed and every file's
// status checked on each scan; a file is read again when its status changed or had not
// settled (see ScanCache in scan.h). The first listing of a folder in a process takes a
// file's record from the folder's picture (scan_image.h) while its status is the pictured
// one; a listing that read many files writes the picture again. The first look at a large
// folder that has a picture takes the picture as it stands instead, without listing the folder
// or checking a file, and leaves the folder unverified: the next scan lists it and checks every
// file (as the first listing would have), so that what changed since the picture was written
// is read then. A watched folder is listed once after its watch
// started, and from then on a scan reads only the files named in the reports since the last
// scan, whatever their status says; it checks with one status call that the folder at the
// path is still the one watched, and lists it again when it is not or when the watcher lost
// events.
//
// One listing at a time. A listing checks and reads the files on a few threads
// (for_each_file): the first scan of a large store reads tens of thousands. While one scan
// lists a folder, another scan of that folder waits until the findings are back and then
// looks at the folder itself, at the cost of a status call per file instead of a read:
// several threads that scan a large store at once (as at the application's start) would
// otherwise each read all of it.
//
// Locking. One mutex guards the maps below; no file is listed, checked or read while it is
// held. A scan takes what it needs under the lock, does its I/O without it, and puts its
// findings back under it when no other scan has put back newer ones in between (a scan that
// loses that race still returns what it found, and hands the reported names back for the
// next scan to read).
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/local/repo.h"
#include "core/local/scan.h"
#include "core/local/session.h"
#include "core/shared/fs.h"

namespace vl::scan_internal {

// The device and inode of a folder.
struct FolderId {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FolderId&) const = default;
};

// A project record and what the scan derives from it alone.
struct ParsedRepo {
  LocalRepo repo;
  std::optional<std::int64_t> seen;  // lastSeenAt as a time
  std::string lower_root;            // the root lower-cased; registered, unignored records only
};

// A session record and its lastSeenAt as a time.
struct ParsedSession {
  LocalSession session;
  std::optional<std::int64_t> seen;
};

std::optional<ParsedRepo> parse_repo_file(const std::string& path);
std::optional<ParsedSession> parse_session_file(const std::string& path);
// The same from a record's text (a file's bytes, or its form in a folder's picture).
std::optional<ParsedRepo> parse_repo_text(std::string_view text);
std::optional<ParsedSession> parse_session_text(std::string_view text);

template <typename T>
struct FolderEntry {
  std::string name;
  std::shared_ptr<const T> value;  // null: the file is not a record
};

// One folder's record files (names of at least 5 bytes ending in ".json") sorted by name.
//
// A rewrite of a few files of a large folder (a tool call moves a project's lastSeenAt) makes
// a snapshot that shares the earlier one's entries and holds only the values it replaced
// (`newer`), so that the change costs the files it touched, not the folder; once it holds
// many, a snapshot is made whole again.
template <typename T>
struct Snapshot {
  using Entries = std::vector<FolderEntry<T>>;
  using Value = std::shared_ptr<const T>;
  // Values that replace those of the entries, by position (sorted, distinct).
  using Newer = std::vector<std::pair<std::size_t, Value>>;
  static constexpr std::size_t kMaxNewer = 256;

  std::shared_ptr<const Entries> entries = std::make_shared<const Entries>();
  Newer newer;

  std::size_t size() const { return entries->size(); }
  const std::string& name(std::size_t i) const { return (*entries)[i].name; }
  const Value& value(std::size_t i) const {
    if (!newer.empty()) {
      const auto at = std::lower_bound(newer.begin(), newer.end(), i,
                                       [](const auto& entry, std::size_t index) { return entry.first < index; });
      if (at != newer.end() && at->first == i) return at->second;
    }
    return (*entries)[i].value;
  }
  // Whether `other` holds the same entries, so that they differ at most where either's
  // `newer` replaces a value.
  bool shares_entries(const Snapshot& other) const { return entries == other.entries; }
};

template <typename T>
using SnapshotPtr = std::shared_ptr<const Snapshot<T>>;

struct FileState {
  FileStamp key;         // the status the file was read under
  bool known = false;    // key was filled by a read
  bool settled = false;  // changed long enough before it was read to be trusted
};

template <typename T>
struct FolderCache {
  SnapshotPtr<T> snapshot;                // null before the first scan
  std::vector<FileState> states;          // one per file of the snapshot
  // Record names in the order the last listing gave them; none once reports changed the names.
  std::optional<std::vector<std::string>> listing;
  std::uint64_t generation = 0;           // counts the findings put back
  std::optional<std::uint64_t> listed_epoch;  // the watch's epoch when the last listing began
  std::optional<FolderId> listed_id;          // the folder that listing read
  // False while the snapshot is the folder's picture taken as it stands, no file's status
  // checked: the next scan lists the folder and checks every file, whatever was reported.
  bool verified = true;
  std::uint64_t last_used = 0;
};

// What the watchers of one folder reported.
struct FolderWatch {
  int watchers = 0;
  bool conflict = false;  // two watchers watch different folders at this path
  FolderId id;
  std::uint64_t epoch = 0;         // changes when the reports can no longer be trusted to be whole
  std::set<std::string> pending;   // names reported since a scan last took them
};

struct ResultMemo;  // defined in scan.cpp
struct StageMemo;   // defined in scan.cpp

// The last results of one data home scanned with one home folder.
struct HomeMemo {
  std::shared_ptr<const StageMemo> stage;
  std::shared_ptr<const ResultMemo> result;
  // Held while a scan builds a project part anew (not under the cache's mutex), so that scans
  // that start together wait for one build instead of each making the same.
  std::shared_ptr<std::mutex> building = std::make_shared<std::mutex>();
  std::uint64_t last_used = 0;
};

}  // namespace vl::scan_internal

namespace vl {

struct ScanCache::State {
  std::int64_t settle_ns = 0;
  std::size_t unchecked_from = 0;  // entries of a picture taken unchecked
  std::atomic<std::uint64_t> files_read{0};
  std::atomic<std::uint64_t> records_restored{0};
  std::atomic<std::uint64_t> results_built{0};

  std::mutex mutex;
  // Everything below is guarded by mutex.
  std::uint64_t use_clock = 0;
  std::uint64_t epoch_clock = 0;
  std::map<std::string, scan_internal::FolderCache<scan_internal::ParsedSession>> sessions;
  std::map<std::string, scan_internal::FolderCache<scan_internal::ParsedRepo>> repos;
  std::map<std::string, scan_internal::FolderWatch> watches;
  std::map<std::string, scan_internal::HomeMemo> memos;  // by data home and home folder
  std::set<std::string> listing;                        // folders a scan is listing now
  std::set<std::string> looked;                         // folders a scan has looked at
  std::condition_variable listed;                       // one of them is no longer listed

  // The record files of `folder` as they are now (see the top).
  scan_internal::SnapshotPtr<scan_internal::ParsedSession> read_sessions(const std::string& folder);
  scan_internal::SnapshotPtr<scan_internal::ParsedRepo> read_repos(const std::string& folder);

  // The memo slot of `key`, made when missing (the least recently used goes when too many).
  // Requires mutex.
  scan_internal::HomeMemo& memo_slot(const std::string& key);
};

}  // namespace vl
