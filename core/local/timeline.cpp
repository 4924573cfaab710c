#include "core/local/timeline.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "core/local/store.h"
#include "core/shared/fs.h"
#include "core/shared/js.h"
#include "core/shared/json.h"
#include "core/shared/regex.h"
#include "core/shared/text.h"

namespace vl {
namespace {

// ---- markdown marks of a reply summary ---------------------------------------------------

const Pattern kHeadingMark{"^#{1,6}" VL_RE_JS_SPACE "+"};
const Pattern kBoldLabelLine{R"(^\*\*[^*]+\*\*:?$)"};
const Pattern kBulletMark{"^[-*+]" VL_RE_JS_SPACE "+"};
const Pattern kNumberMark{"^[0-9]+\\." VL_RE_JS_SPACE "+"};
const Pattern kBold{R"(\*\*([^\n\r\x{2028}\x{2029}]+?)\*\*)"};
const Pattern kInlineCode{"`([^`]+)`"};
const Pattern kLink{R"(\[([^\]]+)\]\([^)]*\))"};
const Pattern kRuleLine{"^[-=_*]{3,}$"};

constexpr std::uint64_t kTailDefaultBytes = 1'048'576;  // first read of a file: last 1 MiB
constexpr std::uint64_t kTailMaxBytes = 16'777'216;     // never more than 16 MiB at once
constexpr std::int64_t kDayMs = 86'400'000;
constexpr unsigned kHandoffMaxDays = 30;

// ---- one lock per timeline path ------------------------------------------------------------

// Two threads of this process that append to and prune one file must not interleave: a
// prune's rewrite would drop the line appended between its read and its rename. Each path
// gets its own mutex, kept as long as someone holds it.
class PathLocks {
 public:
  std::shared_ptr<std::mutex> get(const std::string& path) {
    const std::string key = normalise(path);
    std::lock_guard guard(mutex_);
    auto& slot = locks_[key];
    if (auto held = slot.lock()) return held;
    auto made = std::make_shared<std::mutex>();
    slot = made;
    if (locks_.size() > 64) sweep();
    return made;
  }

 private:
  // "a//b" and "a/b" name one file; callers normally agree on the text anyway.
  static std::string normalise(std::string_view path) {
    std::string out;
    out.reserve(path.size());
    for (char c : path) {
      if (c == '/' && !out.empty() && out.back() == '/') continue;
      out.push_back(c);
    }
    return out;
  }
  void sweep() {  // REQUIRES: mutex_
    std::erase_if(locks_, [](const auto& item) { return item.second.expired(); });
  }

  std::mutex mutex_;
  std::unordered_map<std::string, std::weak_ptr<std::mutex>> locks_;  // GUARDED_BY(mutex_)
};

PathLocks& path_locks() {
  static PathLocks locks;
  return locks;
}

class PathGuard {
 public:
  explicit PathGuard(const std::string& path) : mutex_(path_locks().get(path)), lock_(*mutex_) {}

 private:
  std::shared_ptr<std::mutex> mutex_;
  std::unique_lock<std::mutex> lock_;
};

// ---- small helpers -----------------------------------------------------------------------------

// The pieces of `text` between line feeds, the piece after the last one included.
template <typename Fn>
void for_each_line(std::string_view text, Fn&& fn) {
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      fn(text.substr(start));
      return;
    }
    if (!fn(text.substr(start, end - start))) return;
    start = end + 1;
  }
}

std::optional<std::string> opt_text_field(const Json* value, bool& ok) {
  if (value == nullptr || value->is_null()) return std::nullopt;
  if (!value->is_string()) ok = false;
  return json_opt_text(value);
}

std::optional<TimelineEntry> entry_from_values(const Json* at, const Json* done_at,
                                               const Json* session_id, const Json* tool,
                                               const Json* title, const Json* prompt,
                                               const Json* result, const Json* files,
                                               const Json* file_count) {
  for (const Json* required : {at, done_at, session_id, tool}) {
    if (required == nullptr || !required->is_string()) return std::nullopt;
  }
  auto file_list = json_string_list(files);
  auto count = json_uint(file_count);
  if (!file_list || !count) return std::nullopt;
  bool ok = true;
  TimelineEntry entry;
  entry.at = at->get<std::string>();
  entry.done_at = done_at->get<std::string>();
  entry.session_id = session_id->get<std::string>();
  entry.tool = tool->get<std::string>();
  entry.title = opt_text_field(title, ok);
  entry.prompt = opt_text_field(prompt, ok);
  entry.result = opt_text_field(result, ok);
  entry.files = std::move(*file_list);
  entry.file_count = *count;
  if (!ok) return std::nullopt;
  return entry;
}

void append_opt_text(std::string& out, const std::optional<std::string>& text) {
  if (text) {
    append_json_string(out, *text);
  } else {
    out += "null";
  }
}

// The content of an open file from byte `pos` to its end.
std::optional<std::string> read_from(int fd, std::uint64_t pos) {
  std::string text;
  char buffer[65536];
  while (true) {
    const ssize_t n = ::pread(fd, buffer, sizeof buffer, static_cast<off_t>(pos));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) return text;
    text.append(buffer, static_cast<std::size_t>(n));
    pos += static_cast<std::uint64_t>(n);
  }
}

// Copies what was appended to the file behind `old_fd` past `from` to the file now at
// `path`: lines a writer that takes no lock added while a prune held the old content.
void carry_over_appends(int old_fd, std::uint64_t from, const std::string& path) {
  const std::string tail = read_from(old_fd, from).value_or(std::string());
  if (!tail.empty()) (void)append_file(path, tail);
}

class FdCloser {
 public:
  explicit FdCloser(int fd = -1) : fd_(fd) {}
  ~FdCloser() { reset(); }
  FdCloser(const FdCloser&) = delete;
  FdCloser& operator=(const FdCloser&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// True when the open file is still the one `path` names: a prune in another process may
// have replaced or deleted it while this one waited for its lock.
bool still_at_path(int fd, const std::string& path) {
  struct stat open_st {};
  struct stat path_st {};
  return ::fstat(fd, &open_st) == 0 && ::stat(path.c_str(), &path_st) == 0 && open_st.st_dev == path_st.st_dev &&
         open_st.st_ino == path_st.st_ino;
}

void lock_file(int fd) {
  while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
  }
}

// Opens the timeline for appending (made with mode 0600 when missing) and takes its file
// lock, which every appender and pruner of every process takes, so that a prune elsewhere
// cannot replace the file between this append's open and write.
// A retry happens only when a prune finished in between, so the bound is never reached in
// practice; it keeps a path that something replaces endlessly from hanging the caller.
Result<int> open_locked_for_append(const std::string& path) {
  for (int attempt = 0; attempt < 1000; ++attempt) {
    bool created = true;
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0 && errno == EEXIST) {
      created = false;
      fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NONBLOCK);
      if (fd < 0 && errno == ENOENT) continue;
    }
    if (fd < 0) return std::unexpected(last_io_error("cannot open", path));
    FdCloser owner(fd);
    if (created && ::fchmod(fd, 0600) != 0) return std::unexpected(last_io_error("cannot set mode of", path));
    lock_file(fd);
    if (!still_at_path(fd, path)) continue;
    return owner.release();
  }
  return fail(ErrorKind::Io, "cannot open " + path + ": replaced while appending", path);
}

// True when the byte before `pos` is a line feed, i.e. `pos` starts a whole line.
bool follows_line_feed(int fd, std::uint64_t pos) {
  char before = 0;
  ssize_t n = 0;
  do {
    n = ::pread(fd, &before, 1, static_cast<off_t>(pos - 1));
  } while (n < 0 && errno == EINTR);
  return n == 1 && before == '\n';
}

bool line_kept(std::string_view line, std::int64_t cutoff, std::string_view key) {
  auto parsed = parse_json(line, DuplicateKeys::LastWins);
  if (!parsed || !parsed->is_object()) return false;
  const Json* value = json_find(*parsed, key);
  if (value == nullptr || !value->is_string()) return false;
  const auto time = parse_js_date(value->get_ref<const std::string&>());
  return time && *time >= cutoff;
}

}  // namespace

// ---- line format ---------------------------------------------------------------------------

std::string timeline_entry_line(const TimelineEntry& entry) {
  std::string out;
  auto key = [&out](std::string_view name) {
    out += out.empty() ? "{\"" : ",\"";
    out += name;
    out += "\":";
  };
  using Text = std::pair<std::string_view, const std::string*>;
  for (const auto& [name, text] : {Text{"at", &entry.at}, Text{"doneAt", &entry.done_at},
                                   Text{"sessionId", &entry.session_id}, Text{"tool", &entry.tool}}) {
    key(name);
    append_json_string(out, *text);
  }
  using OptText = std::pair<std::string_view, const std::optional<std::string>*>;
  for (const auto& [name, text] :
       {OptText{"title", &entry.title}, OptText{"prompt", &entry.prompt}, OptText{"result", &entry.result}}) {
    key(name);
    append_opt_text(out, *text);
  }
  key("files");
  out += '[';
  for (std::size_t i = 0; i < entry.files.size(); ++i) {
    if (i > 0) out += ',';
    append_json_string(out, entry.files[i]);
  }
  out += ']';
  key("fileCount");
  out += std::to_string(entry.file_count);
  if (entry.interrupted) {
    key("interrupted");
    out += "true";
  }
  out += "}\n";
  return out;
}

std::optional<TimelineEntry> parse_timeline_line(std::string_view line) {
  const std::string_view text = js_trim(line);
  if (text.empty()) return std::nullopt;
  if (text.front() == '[') {
    auto parsed = parse_json(text, DuplicateKeys::LastWins);
    if (!parsed || !parsed->is_array() || parsed->size() != 9) return std::nullopt;
    const Json& v = *parsed;
    return entry_from_values(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8]);
  }
  auto record = read_record(text, {"at", "doneAt", "sessionId", "tool", "title", "prompt",
                                   "result", "files", "fileCount", "interrupted"});
  if (!record) return std::nullopt;
  const RecordMembers& r = *record;
  auto entry = entry_from_values(r.find("at"), r.find("doneAt"), r.find("sessionId"), r.find("tool"),
                                 r.find("title"), r.find("prompt"), r.find("result"), r.find("files"),
                                 r.find("fileCount"));
  if (const Json* interrupted = r.find("interrupted"); entry && interrupted != nullptr) {
    if (!interrupted->is_boolean()) return std::nullopt;
    entry->interrupted = interrupted->get<bool>();
  }
  return entry;
}

// ---- reading and sorting ---------------------------------------------------------------------

std::optional<TimelineEntry> next_timeline_entry(TimelineReader& reader) {
  const std::string_view text = reader.text;
  while (reader.position <= text.size()) {
    const std::size_t start = reader.position;
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    reader.position = end + 1;  // past the end of the text after its last piece
    auto entry = parse_timeline_line(text.substr(start, end - start));
    if (!entry) continue;
    if (reader.since) {
      const auto done = parse_js_date(entry->done_at);
      if (done && *done < *reader.since) continue;
    }
    return entry;
  }
  return std::nullopt;
}

void sort_timeline_entries(std::vector<TimelineEntry>& entries) {
  std::stable_sort(entries.begin(), entries.end(),
                   [](const TimelineEntry& a, const TimelineEntry& b) { return a.done_at > b.done_at; });
}

std::vector<TimelineEntry> load_timeline(const std::string& path, std::optional<std::int64_t> since) {
  std::vector<TimelineEntry> entries;
  auto text = try_read_file(path);
  if (!text) return entries;
  TimelineReader reader{*text, 0, since};
  while (auto entry = next_timeline_entry(reader)) entries.push_back(std::move(*entry));
  sort_timeline_entries(entries);
  return entries;
}

namespace {

// The doneAt text of a line that begins as our writer begins every line,
// `{"at":"…","doneAt":"…"` with no escape or quote inside either text: that doneAt is the
// object's own, and the text is what parsing reads. None for any other line (it is parsed).
std::optional<std::string_view> glance_done_at(std::string_view line) {
  static constexpr std::string_view kOpen = "{\"at\":\"";
  static constexpr std::string_view kNext = "\",\"doneAt\":\"";
  if (!line.starts_with(kOpen)) return std::nullopt;
  // Where the text from `start` ends: its closing quote, when no backslash comes first.
  auto closing_quote = [line](std::size_t start) -> std::optional<std::size_t> {
    const std::size_t end = line.find_first_of("\"\\", start);
    if (end == std::string_view::npos || line[end] != '"') return std::nullopt;
    return end;
  };
  const auto at_end = closing_quote(kOpen.size());
  if (!at_end || line.substr(*at_end, kNext.size()) != kNext) return std::nullopt;
  const std::size_t start = *at_end + kNext.size();
  const auto end = closing_quote(start);
  if (!end) return std::nullopt;
  return line.substr(start, *end - start);
}

}  // namespace

std::vector<TimelineEntry> load_newest_timeline(const std::string& path, std::optional<std::int64_t> since,
                                                std::size_t limit) {
  auto text = try_read_file(path);
  if (!text || limit == 0) return {};
  // Each line that may hold an entry and the doneAt text that orders it: found at a glance,
  // or read by the parse of a line that needs one, which keeps its entry.
  struct Line {
    std::string_view text;
    std::string_view glanced;
    std::optional<TimelineEntry> entry;

    std::string_view done_at() const { return entry ? std::string_view(entry->done_at) : glanced; }
  };
  std::vector<Line> lines;
  const std::string_view all = *text;
  for (std::size_t start = 0; start <= all.size();) {
    std::size_t end = all.find('\n', start);
    if (end == std::string_view::npos) end = all.size();
    const std::string_view line = all.substr(start, end - start);
    start = end + 1;
    if (auto done_at = glance_done_at(line)) {
      if (since) {
        const auto done = parse_js_date(*done_at);
        if (done && *done < *since) continue;
      }
      lines.push_back({line, *done_at, std::nullopt});
      continue;
    }
    TimelineReader reader{line, 0, since};
    if (auto entry = next_timeline_entry(reader)) lines.push_back({line, {}, std::move(entry)});
  }
  std::stable_sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) { return a.done_at() > b.done_at(); });
  std::vector<TimelineEntry> entries;
  for (Line& line : lines) {
    if (entries.size() == limit) break;
    if (!line.entry) line.entry = parse_timeline_line(line.text);
    if (line.entry) entries.push_back(std::move(*line.entry));
  }
  return entries;
}

// ---- appending and pruning ---------------------------------------------------------------------

namespace {

// Appends the entry's line under the file's lock; with `once`, not when the file's tail holds
// an entry of the same session and start already.
Result<bool> append_entry(const std::string& path, const TimelineEntry& entry, bool once) {
  const std::string line = timeline_entry_line(entry);
  const std::size_t slash = path.rfind('/');
  if (slash != std::string::npos && slash > 0) {
    if (auto made = ensure_dir(path.substr(0, slash)); !made) return std::unexpected(made.error());
  }
  PathGuard guard(path);
  auto fd = open_locked_for_append(path);
  if (!fd) return std::unexpected(fd.error());
  FdCloser owner(*fd);
  if (once) {
    // Every appender waits for the lock held here, so the tail read is the file's end.
    auto tail = read_tail_lines(path, std::nullopt);
    if (!tail) return std::unexpected(tail.error());
    for (const auto& kept : tail->lines) {
      if (kept.find(entry.session_id) == std::string::npos) continue;
      if (auto old = parse_timeline_line(kept); old && old->session_id == entry.session_id && old->at == entry.at)
        return false;
    }
  }
  if (!write_all(*fd, line)) return std::unexpected(last_io_error("cannot write", path));
  owner.reset();
  return true;
}

}  // namespace

Status append_timeline_entry(const std::string& path, const TimelineEntry& entry) {
  auto appended = append_entry(path, entry, false);
  if (!appended) return std::unexpected(appended.error());
  return {};
}

Result<bool> append_timeline_entry_once(const std::string& path, const TimelineEntry& entry) {
  return append_entry(path, entry, true);
}

std::size_t prune_jsonl_file(const std::string& path, std::int64_t cutoff, std::string_view key) {
  return prune_jsonl_file(path, cutoff, key, std::function<void()>{}, std::stop_token{});
}

std::size_t prune_jsonl_file(const std::string& path, std::int64_t cutoff, std::string_view key,
                             std::stop_token stop) {
  return prune_jsonl_file(path, cutoff, key, std::function<void()>{}, stop);
}

std::size_t prune_jsonl_file(const std::string& path, std::int64_t cutoff, std::string_view key,
                             const std::function<void()>& after_read, std::stop_token stop) {
  if (stop.stop_requested()) return 0;
  PathGuard guard(path);
  // The file stays open and locked to the end: appenders of other processes wait for the
  // lock, and after the new content has replaced the file, whatever a writer that takes no
  // lock appended since the read below is copied over.
  FdCloser fd;
  for (int attempt = 0; attempt < 1000 && fd.get() < 0; ++attempt) {
    fd.reset(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0) return 0;
    lock_file(fd.get());
    if (!still_at_path(fd.get(), path)) fd.reset();
  }
  struct stat st {};
  if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  auto text = read_from(fd.get(), 0);
  if (!text || !is_valid_utf8(*text)) return 0;
  const std::uint64_t read_size = text->size();

  std::size_t lines = 0;
  std::string kept;
  std::size_t kept_count = 0;
  // Checked every few thousand lines: a history of a million lines takes seconds to go
  // through, and quitting should not wait for it.
  constexpr std::size_t kStopCheckLines = 4096;
  std::size_t seen = 0;
  bool stopped = false;
  for_each_line(*text, [&](std::string_view line) {
    if (++seen % kStopCheckLines == 0 && stop.stop_requested()) {
      stopped = true;
      return false;
    }
    if (js_trim(line).empty()) return true;
    ++lines;
    if (line_kept(line, cutoff, key)) {
      if (kept_count > 0) kept += '\n';
      kept += line;
      ++kept_count;
    }
    return true;
  });
  if (stopped || lines == 0 || kept_count == lines) return 0;
  if (after_read) after_read();
  if (stop.stop_requested()) return 0;  // the file is left as it was read

  if (kept_count == 0) {
    (void)remove_file(path);
  } else {
    kept += '\n';
    if (!write_file_atomic(path, kept)) return 0;
  }
  carry_over_appends(fd.get(), read_size, path);
  return lines - kept_count;
}

std::size_t prune_timeline(unsigned days, std::string_view data_home, std::int64_t now, std::stop_token stop) {
  const std::int64_t cutoff = now - static_cast<std::int64_t>(days) * kDayMs;
  const std::string folder = local_timeline_dir(data_home);
  std::size_t total = 0;
  std::vector<std::string> others;
  for (const std::string& name : list_dir_names(folder)) {
    if (name.size() <= 5 || !name.ends_with(".jsonl")) {
      others.push_back(name);
      continue;
    }
    if (stop.stop_requested()) return total;
    total += prune_jsonl_file(join_path(folder, name), cutoff, "doneAt", stop);
  }
  if (stop.stop_requested()) return total;
  (void)remove_stale_temp_files(folder, others);
  return total;
}

std::size_t prune_handoff_log(unsigned days, std::string_view data_home, std::int64_t now, std::stop_token stop) {
  if (stop.stop_requested()) return 0;
  const std::int64_t cutoff = now - static_cast<std::int64_t>(std::min(days, kHandoffMaxDays)) * kDayMs;
  (void)sweep_stale_temp_files(local_store_dir(data_home));
  return prune_jsonl_file(handoff_log_path(data_home), cutoff, "at", stop);
}

// ---- tail of a growing file ----------------------------------------------------------------------

Result<TailLines> read_tail_lines(const std::string& path, std::optional<std::uint64_t> offset) {
  FdCloser fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) return std::unexpected(last_io_error("cannot open", path));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return std::unexpected(last_io_error("cannot read status of", path));
  const auto size = static_cast<std::uint64_t>(st.st_size);

  std::uint64_t start = 0;
  if (offset) {
    start = std::min(*offset, size);
  } else if (size >= kTailDefaultBytes) {
    start = size - kTailDefaultBytes;
  }
  if (size - start > kTailMaxBytes) start = size - kTailMaxBytes;
  if (start == size) return TailLines{{}, size};

  std::string bytes(static_cast<std::size_t>(size - start), '\0');
  std::size_t have = 0;
  while (have < bytes.size()) {
    const ssize_t n = ::pread(fd.get(), bytes.data() + have, bytes.size() - have,
                              static_cast<off_t>(start + have));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(last_io_error("cannot read", path));
    if (n == 0) break;  // the file shrank since its size was taken
    have += static_cast<std::size_t>(n);
  }
  bytes.resize(have);

  const std::size_t last_lf = bytes.rfind('\n');
  if (last_lf == std::string::npos) return TailLines{{}, start};
  std::string text = to_valid_utf8(std::string_view(bytes).substr(0, last_lf));
  std::string_view rest = text;
  if (start > 0 && !(offset && start == *offset) && !follows_line_feed(fd.get(), start)) {
    // Reading began inside a line: its cut remainder is not a line.
    if (const std::size_t first = rest.find('\n'); first != std::string_view::npos) {
      rest.remove_prefix(first + 1);
    }
  }
  TailLines out;
  for_each_line(rest, [&](std::string_view line) {
    out.lines.emplace_back(line);
    return true;
  });
  out.next_offset = start + last_lf + 1;
  return out;
}

// ---- reply summary -------------------------------------------------------------------------------

std::string truncate_with_ellipsis(std::string_view text, std::size_t max_units) {
  if (utf16_length(text) <= max_units) return std::string(text);
  std::string out(truncate_utf16(text, max_units > 0 ? max_units - 1 : 0));
  out += "…";
  return out;
}

std::optional<std::string> summarize_reply(std::optional<std::string_view> text, std::size_t max_units) {
  if (!text || text->empty()) return std::nullopt;
  std::optional<std::string> label;
  std::optional<std::string> summary;
  // Each pattern runs only where the character it starts with (or must hold) is there: a
  // short-lived hook then compiles none of them for a plain line.
  const auto starts_with_any = [](std::string_view t, std::string_view chars) {
    return !t.empty() && chars.find(t.front()) != std::string_view::npos;
  };
  for_each_line(*text, [&](std::string_view line) {
    const std::string_view t = js_trim(line);
    const re2::StringPiece tp(t.data(), t.size());
    const bool heading = t.starts_with('#') && RE2::PartialMatch(tp, kHeadingMark);
    const bool is_label = heading || (t.starts_with("**") && RE2::PartialMatch(tp, kBoldLabelLine));
    std::string s(t);
    if (heading) RE2::Replace(&s, kHeadingMark, "");
    if (starts_with_any(s, "-*+")) RE2::Replace(&s, kBulletMark, "");
    if (starts_with_any(s, "0123456789")) RE2::Replace(&s, kNumberMark, "");
    if (s.find("**") != std::string::npos) RE2::GlobalReplace(&s, kBold, "\\1");
    if (s.find('`') != std::string::npos) RE2::GlobalReplace(&s, kInlineCode, "\\1");
    if (s.find('[') != std::string::npos) RE2::GlobalReplace(&s, kLink, "\\1");
    if (s.ends_with(':')) s.pop_back();
    const std::string_view c = js_trim(s);
    if (c.empty() || c.starts_with("|") || c.starts_with("```") ||
        (starts_with_any(c, "-=_*") && RE2::PartialMatch(re2::StringPiece(c.data(), c.size()), kRuleLine))) {
      return true;
    }
    if (label) {
      summary = truncate_with_ellipsis(*label + ": " + std::string(c), max_units);
      return false;
    }
    if (!is_label || utf16_length(c) > 12) {
      summary = truncate_with_ellipsis(c, max_units);
      return false;
    }
    label = std::string(c);
    return true;
  });
  if (summary) return summary;
  if (label) return truncate_with_ellipsis(*label, max_units);
  return std::nullopt;
}

}  // namespace vl
