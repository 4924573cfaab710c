// What the tab scans read from each browser session file, so that a scan reads and parses only
// the files that changed since the last one: with many profiles, scan after scan found the same
// tabs in the same files. A file is known by its stamp (device, inode, size, modification
// time): the browsers append to their logs or replace the file whole, so the same stamp holds
// the same bytes. The memo is one for the process and bounded: it starts over once it names
// far more files than a scan may read. Any thread.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/agent/browser_tabs.h"

namespace vl {

struct SessionFileStamp {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  std::int64_t mtime_ns = 0;
  bool operator==(const SessionFileStamp&) const = default;
};

// The stamp of the regular file at `path` (links followed); none for anything else.
std::optional<SessionFileStamp> session_file_stamp(const std::string& path);

struct SessionFileRead {
  SessionFileStamp stamp;
  std::uint64_t cost = 0;                               // what the read took from the scan's byte budget
  std::shared_ptr<const std::vector<BrowserTab>> tabs;  // none: the file could not be parsed
};

// What a scan read from `path` when it had `stamp`; none when no scan did.
std::optional<SessionFileRead> remembered_session_file(const std::string& path, const SessionFileStamp& stamp);
void remember_session_file(const std::string& path, SessionFileRead read);

}  // namespace vl
