// The local store's layout and its file functions.
//
// The store is the folder `local` inside the data home. The companion program `vl` writes
// the same files, so the names below and the record formats are shared with it:
//
//   local/sessions/<session id>.json   one session record
//   local/repos/<repo key>.json        one project record
//   local/timeline/<repo key>.jsonl    a project's work history, one entry per line
//   local/order.json                   the board order
//   local/ignored/<key>, local/rehome/<key>   per-session markers
//   local/enabled                      server-less mode flag
//   local/handoff.log                  JSON lines with a time under "at"
//   local/server-projects.json         a team server's project list
//
// There is no lock and no cache: every operation takes the data home, reads the files it
// needs and replaces whole records by rename, so a reader sees a whole old or a whole new
// file and the last rename wins. Folders are made by whoever first writes into them
// (ensure_dir in core/shared/fs.h: missing parents too, mode 0700); record files get 0600.
//
// All functions run on the calling thread, may be called from any thread and never log.
// Readers never report errors: a missing, unreadable or malformed file or folder reads as
// none or as an empty list. `to_base36` and the temporary names of the atomic write come
// from core/shared/fs.h, included here.
#pragma once

#include <cstdint>
#include <dirent.h>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/shared/error.h"
#include "core/shared/fs.h"

namespace vl {

// ---- layout ---------------------------------------------------------------------------

std::string local_store_dir(std::string_view data_home);       // <data home>/local
std::string local_sessions_dir(std::string_view data_home);    // local/sessions
std::string local_repos_dir(std::string_view data_home);       // local/repos
std::string local_timeline_dir(std::string_view data_home);    // local/timeline
std::string local_ignored_dir(std::string_view data_home);     // local/ignored
std::string local_rehome_dir(std::string_view data_home);      // local/rehome
std::string local_ended_dir(std::string_view data_home);       // local/ended
std::string board_order_path(std::string_view data_home);      // local/order.json
std::string enabled_flag_path(std::string_view data_home);     // local/enabled
std::string handoff_log_path(std::string_view data_home);      // local/handoff.log
std::string server_projects_path(std::string_view data_home);  // local/server-projects.json

// A session id is valid when it is 1 to 128 bytes of ASCII letters, digits, "-", "." and
// "_" and does not begin with ".". Only valid ids become file names.
bool is_valid_session_id(std::string_view id);

// <data home>/local/sessions/<id>.json; none when the id is not valid.
std::optional<std::string> session_file_path(std::string_view data_home, std::string_view id);
// <data home>/local/ended/<id>.json, the record a session left when it ended; none when the
// id is not valid.
std::optional<std::string> ended_session_path(std::string_view data_home, std::string_view id);

// The 16 lower-case hexadecimal digits of the first 8 bytes of SHA-1(root). The root is
// taken as given: "/a/b" and "/a/b/" have different keys.
std::string repo_key(std::string_view root);

// A name a record file of sessions/, ended/ or repos/ may have: something before ".json".
bool is_record_file_name(std::string_view name);

// <data home>/local/repos/<repo_key(root)>.json
std::string repo_file_path(std::string_view data_home, std::string_view root);
// <data home>/local/timeline/<repo_key(root)>.jsonl
std::string timeline_file_path(std::string_view data_home, std::string_view root);

// ---- writing --------------------------------------------------------------------------

// Replaces the record at `path` with `text` (which already ends with its line feed):
// write_file_atomic with mode 0600. Returns the I/O error of the step that failed; the old
// file is then left as it was and no temporary file stays behind.
Status write_store_file(const std::string& path, std::string_view text);

// ---- reading --------------------------------------------------------------------------

// The whole file as text when it can be read and is valid UTF-8; none otherwise.
std::optional<std::string> read_store_text(const std::string& path);

// The file's single JSON object: the text must be valid UTF-8 and, after optional JSON
// white space (space, tab, line feed, carriage return), begin with "{" and hold exactly
// one object followed by nothing but JSON white space. None for a missing or unreadable
// file, invalid UTF-8, malformed JSON, another kind of value, trailing text, or nesting
// deeper than kMaxJsonDepth (core/shared/json.h). A repeated key keeps its first position
// and takes its last value; a record reader that must refuse repeated known keys reads the
// text with read_store_text and hands it to read_record (core/shared/json.h).
std::optional<nlohmann::ordered_json> read_json_object_file(const std::string& path);

// The names of a folder's entries, lazily, in the order the file system gives them: one
// readdir per step, "." and ".." and names that are not valid UTF-8 left out. A folder
// that cannot be opened yields nothing (and `opened()` is false); a read error ends the
// sequence. Move-only; iterate once.
class DirNames {
 public:
  class iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = std::string;
    using difference_type = std::ptrdiff_t;
    using pointer = const std::string*;
    using reference = const std::string&;

    iterator() = default;
    reference operator*() const { return owner_->current_; }
    pointer operator->() const { return &owner_->current_; }
    iterator& operator++() {
      if (!owner_->advance()) owner_ = nullptr;
      return *this;
    }
    void operator++(int) { ++*this; }
    bool operator==(const iterator& other) const { return owner_ == other.owner_; }

   private:
    friend class DirNames;
    explicit iterator(DirNames* owner) : owner_(owner) {}
    DirNames* owner_ = nullptr;
  };

  explicit DirNames(const std::string& folder);
  DirNames(DirNames&& other) noexcept;
  DirNames& operator=(DirNames&& other) noexcept;
  DirNames(const DirNames&) = delete;
  DirNames& operator=(const DirNames&) = delete;
  ~DirNames();

  bool opened() const { return opened_; }
  // The next name, or none at the end.
  std::optional<std::string> next();

  iterator begin();
  iterator end() { return iterator(); }

 private:
  bool advance();  // reads the next name into current_; false at the end
  DIR* dir_ = nullptr;
  bool opened_ = false;
  bool started_ = false;
  bool has_current_ = false;
  std::string current_;
};

DirNames list_dir_names(const std::string& folder);

// list_dir_names collected and sorted ascending by bytes ("B.json" before "a.json").
// Files and folders alike; a folder that cannot be listed gives an empty list.
std::vector<std::string> list_file_names(const std::string& folder);

// The full paths (folder joined with the name) of the entries that are folders
// themselves, in file-system order. The type comes from the listing, or from the entry's
// own status without following links when the listing does not say, so a symbolic link to
// a folder is not listed. Unreadable entries are skipped; an unlistable folder gives {}.
std::vector<std::string> list_subdirs(const std::string& folder);
// The same for the entries that are symbolic links themselves, to whatever they point.
std::vector<std::string> list_symlinks(const std::string& folder);

// The size read_file_tail stops at: 4 MiB.
inline constexpr std::uint64_t kFileTailBytes = 4'194'304;

// The last kFileTailBytes of the file (the whole file when smaller) as text, invalid UTF-8
// replaced by U+FFFD; the first line may be cut anywhere. One seek, one bounded read.
// None when the file cannot be opened, its size cannot be read, or seeking or reading
// fails.
std::optional<std::string> read_file_tail(const std::string& path);

// ---- times ----------------------------------------------------------------------------

// A file time (seconds and nanoseconds since the epoch) in milliseconds, nanoseconds
// rounded down. A negative nanosecond part above -1e9 is first folded into the seconds;
// a time before the epoch or nanoseconds out of range give 0; a time too large for 64
// bits gives the largest value.
std::uint64_t system_time_ms(std::int64_t seconds, std::int64_t nanoseconds);

}  // namespace vl
