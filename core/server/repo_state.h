// The commit sender's memory per repository: which commit it sent last and which server
// activity the latest commits were grouped into. One small JSON file per repository,
// state/repos/<sanitize_file_key(key)>.json in the data folder, where key is the record's
// `repoHash`, else its `repoRoot`.
//
// There is no lock: whichever thread sends a commit reads, changes and rewrites the file
// (commit records of one queue folder all go to the relay's second lane, one at a time).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/shared/error.h"

namespace vl {

struct RepoState {
  std::optional<std::string> lastCommitSha;
  std::optional<std::string> lastGroupActivityId;
  std::optional<std::string> lastGroupAt;  // ISO-8601 UTC with milliseconds
  std::vector<std::string> backfilledSessions;  // carried over unchanged

  bool operator==(const RepoState&) const = default;
};

// The path of a repository's state file.
std::string repo_state_path(const std::string& data_home, const std::string& key);

// Never fails: a missing or unreadable file, text that is not one JSON object, a member
// given twice or of the wrong type all read as the empty state. Null texts count as absent;
// members of other names are ignored.
RepoState read_repo_state(const std::string& data_home, const std::string& key);

// Makes the data folder's working folders, then replaces the file atomically with the state
// as indented JSON (members in the order above, absent texts left out, backfilledSessions
// always written; no line break at the end).
Status write_repo_state(const std::string& data_home, const std::string& key, const RepoState& state);

}  // namespace vl
