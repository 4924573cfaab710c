/*
 * Turns a data home, session ids and project roots into paths under `local`, and reads, lists and
 * replaces files there. The functions that take a session id check it first and give none instead
 * of a path when it is invalid. Record reads go from bytes through a UTF-8 check to an optional
 * JSON parse, and a failure at either stage becomes none. Folders are listed either lazily by
 * DirNames, which owns its open directory, or in one go by list_entries_of_type, which filters by
 * entry type. The only state that outlives a call sits in a DirNames object, where begin() and
 * next() share one position.
 */
#include "core/local/store.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <span>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "core/shared/digest.h"
#include "core/shared/json.h"
#include "core/shared/text.h"

namespace vl {
namespace {

std::string under_local(std::string_view data_home, std::string_view name) {
  return join_path(join_path(data_home, "local"), name);
}

// The checks run left to right and stop at the terminator, so a one-character name is never read
// past its end. Only the two exact names match: "..a" and ".git" are ordinary entries.
bool is_dot_or_dotdot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

bool is_json_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

// ---- layout -----------------------------------------------------------------------------

std::string local_store_dir(std::string_view data_home) { return join_path(data_home, "local"); }
std::string local_sessions_dir(std::string_view data_home) { return under_local(data_home, "sessions"); }
std::string local_repos_dir(std::string_view data_home) { return under_local(data_home, "repos"); }
std::string local_timeline_dir(std::string_view data_home) { return under_local(data_home, "timeline"); }
std::string local_ignored_dir(std::string_view data_home) { return under_local(data_home, "ignored"); }
std::string local_rehome_dir(std::string_view data_home) { return under_local(data_home, "rehome"); }
std::string local_ended_dir(std::string_view data_home) { return under_local(data_home, "ended"); }
std::string board_order_path(std::string_view data_home) { return under_local(data_home, "order.json"); }
std::string enabled_flag_path(std::string_view data_home) { return under_local(data_home, "enabled"); }
std::string handoff_log_path(std::string_view data_home) { return under_local(data_home, "handoff.log"); }
std::string server_projects_path(std::string_view data_home) {
  return under_local(data_home, "server-projects.json");
}

bool is_record_file_name(std::string_view name) { return name.size() >= 5 && name.ends_with(".json"); }

bool is_valid_session_id(std::string_view id) {
  // With the leading dot refused here and no slash in the set below, "..", "a/b" and hidden names
  // cannot become part of a path.
  if (id.empty() || id.size() > 128 || id.front() == '.') return false;
  return std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_';
  });
}

std::optional<std::string> session_file_path(std::string_view data_home, std::string_view id) {
  if (!is_valid_session_id(id)) return std::nullopt;
  return join_path(local_sessions_dir(data_home), std::string(id) + ".json");
}

std::optional<std::string> ended_session_path(std::string_view data_home, std::string_view id) {
  if (!is_valid_session_id(id)) return std::nullopt;
  return join_path(local_ended_dir(data_home), std::string(id) + ".json");
}

std::string repo_key(std::string_view root) {
  Sha1 digest = sha1_digest(root);
  // Both the repos and the timeline file names come from this key, so a change to the cut or to
  // the treatment of `root` would leave existing files unfound.
  return hex_lower(std::span<const std::uint8_t>(digest.data(), 8));
}

std::string repo_file_path(std::string_view data_home, std::string_view root) {
  return join_path(local_repos_dir(data_home), repo_key(root) + ".json");
}

std::string timeline_file_path(std::string_view data_home, std::string_view root) {
  return join_path(local_timeline_dir(data_home), repo_key(root) + ".jsonl");
}

// ---- writing ----------------------------------------------------------------------------

Status write_store_file(const std::string& path, std::string_view text) {
  return write_file_atomic(path, text, 0600);
}

// ---- reading ----------------------------------------------------------------------------

std::optional<std::string> read_store_text(const std::string& path) {
  auto text = try_read_file(path);
  if (!text || !is_valid_utf8(*text)) return std::nullopt;
  return text;
}

std::optional<nlohmann::ordered_json> read_json_object_file(const std::string& path) {
  auto text = read_store_text(path);
  if (!text) return std::nullopt;
  // An empty or all-blank file ends the search at end(), which has to be tested before the
  // character is looked at.
  auto first = std::find_if_not(text->begin(), text->end(), is_json_space);
  // The reader allows any white space before the value; a record must start with "{".
  if (first == text->end() || *first != '{') return std::nullopt;
  auto value = parse_json(*text, DuplicateKeys::LastWins);
  if (!value || !value->is_object()) return std::nullopt;
  return std::move(*value);
}

// dir_ is declared before opened_ and so is set first. opened_ records only this result and stays
// true after advance() has closed the directory at the end.
DirNames::DirNames(const std::string& folder) : dir_(::opendir(folder.c_str())), opened_(dir_ != nullptr) {}

// Taking the handle leaves null behind, so only one object closes it and the source lists nothing
// more. Iterators point to their DirNames object and do not follow the move.
DirNames::DirNames(DirNames&& other) noexcept
    : dir_(std::exchange(other.dir_, nullptr)),
      opened_(other.opened_),
      started_(other.started_),
      has_current_(other.has_current_),
      current_(std::move(other.current_)) {}

DirNames& DirNames::operator=(DirNames&& other) noexcept {
  // Without this test a self-move would close the directory and then keep the closed handle.
  if (this != &other) {
    if (dir_) ::closedir(dir_);
    dir_ = std::exchange(other.dir_, nullptr);
    opened_ = other.opened_;
    started_ = other.started_;
    has_current_ = other.has_current_;
    current_ = std::move(other.current_);
  }
  return *this;
}

DirNames::~DirNames() {
  if (dir_) ::closedir(dir_);
}

bool DirNames::advance() {
  started_ = true;
  while (dir_) {
    errno = 0;
    struct dirent* entry = ::readdir(dir_);
    if (!entry) {
      // The end, or a read error: either way nothing more can be listed.
      ::closedir(dir_);
      // Null makes later calls fall straight through the loop and keeps the destructor from
      // closing the handle a second time.
      dir_ = nullptr;
      break;
    }
    if (is_dot_or_dotdot(entry->d_name)) continue;
    std::string_view name(entry->d_name);
    if (!is_valid_utf8(name)) continue;
    // The name is copied because the next readdir may overwrite the entry.
    current_.assign(name);
    has_current_ = true;
    return true;
  }
  current_.clear();
  has_current_ = false;
  return false;
}

std::optional<std::string> DirNames::next() {
  if (!advance()) return std::nullopt;
  return current_;
}

DirNames::iterator DirNames::begin() {
  // Only the first use reads ahead. After next() has returned "a", begin() starts at "a" again,
  // not at the following name; with no current name the result equals end().
  if (!started_) advance();
  return has_current_ ? iterator(this) : iterator();
}

DirNames list_dir_names(const std::string& folder) { return DirNames(folder); }

std::vector<std::string> list_file_names(const std::string& folder) {
  std::vector<std::string> names;
  for (const std::string& name : list_dir_names(folder)) names.push_back(name);
  std::stable_sort(names.begin(), names.end());  // std::string compares as unsigned bytes
  return names;
}

namespace {

// The full paths of the entries of `folder` whose own type (links not followed) is
// `dir_type` in the listing, or `mode` by their status when the listing does not say.
std::vector<std::string> list_entries_of_type(const std::string& folder, unsigned char dir_type, mode_t mode) {
  std::vector<std::string> out;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return out;
  for (;;) {
    errno = 0;
    struct dirent* entry = ::readdir(dir);
    if (!entry) break;
    if (is_dot_or_dotdot(entry->d_name)) continue;
    bool wanted = entry->d_type == dir_type;
    // Some file systems do not report a type. The entry's own status then decides, looked up
    // relative to the open directory, and a failed lookup leaves the entry out.
    if (entry->d_type == DT_UNKNOWN) {
      struct stat st {};
      wanted = ::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && (st.st_mode & S_IFMT) == mode;
    }
    // Unlike DirNames, this passes names on without a UTF-8 check.
    if (wanted) out.push_back(join_path(folder, entry->d_name));
  }
  ::closedir(dir);
  return out;
}

}  // namespace

std::vector<std::string> list_subdirs(const std::string& folder) { return list_entries_of_type(folder, DT_DIR, S_IFDIR); }

std::vector<std::string> list_symlinks(const std::string& folder) { return list_entries_of_type(folder, DT_LNK, S_IFLNK); }

std::optional<std::string> read_file_tail(const std::string& path) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::nullopt;
  // Closes the descriptor on each return path below, including the early ones.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0 || st.st_size < 0) return std::nullopt;
  const std::uint64_t size = static_cast<std::uint64_t>(st.st_size);
  // Comparing before subtracting keeps the unsigned result from wrapping. A file of 5,000,000
  // bytes starts at 805,696; one of 1,000 bytes starts at 0.
  const std::uint64_t start = size > kFileTailBytes ? size - kFileTailBytes : 0;
  if (::lseek(fd, static_cast<off_t>(start), SEEK_SET) < 0) return std::nullopt;
  // Read what the size promised and no more: a log that grows meanwhile stays bounded.
  std::string bytes(static_cast<size_t>(size - start), '\0');
  size_t got = 0;
  // A read may deliver less than asked, so the loop goes on until the buffer is full or the file
  // ends.
  while (got < bytes.size()) {
    ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (n == 0) break;  // the file shrank
    got += static_cast<size_t>(n);
  }
  // Drops the zero bytes that were never filled when the file ended early.
  bytes.resize(got);
  // The start may fall inside a multi-byte character, so broken bytes are replaced here, where
  // read_store_text would refuse the text.
  return to_valid_utf8(bytes);
}

// ---- times ------------------------------------------------------------------------------

std::uint64_t system_time_ms(std::int64_t seconds, std::int64_t nanoseconds) {
  constexpr std::int64_t kNsPerSec = 1'000'000'000;
  // 5 s and -250,000,000 ns become 4 s and 750,000,000 ns, which gives 4750. The test against the
  // minimum keeps the subtraction from overflowing.
  if (nanoseconds < 0 && nanoseconds > -kNsPerSec && seconds > std::numeric_limits<std::int64_t>::min()) {
    seconds -= 1;
    nanoseconds += kNsPerSec;
  }
  // Runs after the fold, so 0 s and -1 ns arrives as -1 s and gives 0.
  if (nanoseconds < 0 || nanoseconds >= kNsPerSec || seconds < 0) return 0;
  const auto secs = static_cast<std::uint64_t>(seconds);
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  const std::uint64_t frac = static_cast<std::uint64_t>(nanoseconds) / 1'000'000;
  // Dividing the limit avoids the overflow that multiplying first could cause.
  // 18,446,744,073,709,551 s with 615 ms is exactly the largest value; with 616 ms it is capped.
  if (secs > (kMax - frac) / 1000) return kMax;
  return secs * 1000 + frac;
}

}  // namespace vl
