/*
 * Turns project records into JSON text and back, and handles the marker files and the link check
 * that go with them. load_repo reads a file and hands its text to parse_local_repo; save_repo
 * writes what local_repo_text produces. Keys the parser does not know travel along in the record
 * and are written back, so a load and save does not lose them. Neither load_repo nor save_repo
 * locks: a caller that changes a record holds lock_repo_file across both, as touch_repo does.
 */
#include "core/local/repo.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/local/record_lock.h"
#include "core/local/store.h"
#include "core/shared/fs.h"
#include "core/shared/text.h"
#include "core/shared/text_checks.h"
#include "core/shared/url.h"

namespace vl {
namespace {

// A new key needs an entry here, a branch in parse_local_repo and a line in local_repo_text.
// Without the entry it is kept as an unknown key and its branch is not reached; with the entry but
// no branch its value is lost at the next save.
constexpr std::string_view kKnownKeys[] = {
    "root",  "name",   "firstSeenAt", "lastSeenAt", "registered", "via",      "ignored",
    "hidden", "added", "links",       "hideAuto",   "offBoard",   "inner"};

bool is_known_key(std::string_view key) {
  return std::find(std::begin(kKnownKeys), std::end(kKnownKeys), key) != std::end(kKnownKeys);
}

// True when `path` is a JSON pointer to one element of the value itself ("/0", "/12").
bool is_element_pointer(std::string_view path) {
  // A deeper pointer such as "/3/x" fails the digit test, so a repeated key further down inside an
  // element does not spoil the list.
  if (path.size() < 2 || path[0] != '/') return false;
  return std::all_of(path.begin() + 1, path.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The links of a record, or none when the value is malformed as a whole: not an array, an
// element that is neither an object nor an array of at most two values, or an element
// object that holds "name" or "url" twice.
std::optional<std::vector<ProjectLink>> read_links(const Json& value,
                                                   const std::vector<JsonDuplicate>& duplicates) {
  if (!value.is_array()) return std::nullopt;
  for (const JsonDuplicate& d : duplicates)
    if ((d.key == "name" || d.key == "url") && is_element_pointer(d.path)) return std::nullopt;
  std::vector<ProjectLink> links;
  links.reserve(value.size());
  for (const Json& element : value) {
    ProjectLink link;
    if (element.is_object()) {
      link.name = json_text(element, "name");
      link.url = json_text(element, "url");
    } else if (element.is_array() && element.size() <= 2) {
      // The short form holds the name first and the url second: ["Docs"] gives the name "Docs" and
      // an empty url, and [] leaves both empty. local_repo_text writes either form back as an
      // object.
      if (element.size() > 0) link.name = json_text(&element[0]);
      if (element.size() > 1) link.url = json_text(&element[1]);
    } else {
      return std::nullopt;
    }
    links.push_back(std::move(link));
  }
  return links;
}

// The value must be present; callers test it first. A stored false is written as false, which
// keeps it distinct from a missing key.
Json optional_bool_value(const std::optional<bool>& value) { return Json(*value); }

// Writes `bytes` to `path` in place (created or truncated), mode 0600 whatever the umask.
Status write_in_place(const std::string& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected(last_io_error("open", path));
  Status status;
  // The mode given to open counts only when the file is created and is narrowed by the umask, so
  // it is set again here for a file that already existed.
  if (::fchmod(fd, 0600) != 0) status = std::unexpected(last_io_error("chmod", path));
  std::size_t done = 0;
  while (status && done < bytes.size()) {
    // A write may take fewer bytes than asked. With 10 bytes of which 4 were taken, the next turn
    // writes the remaining 6 from offset 4. An interrupted call is repeated from the same place.
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      status = std::unexpected(last_io_error("write", path));
    } else {
      done += static_cast<std::size_t>(n);
    }
  }
  // The descriptor is closed after a failed step too, but an earlier error is kept in preference
  // to the one from close.
  if (::close(fd) != 0 && status) status = std::unexpected(last_io_error("close", path));
  return status;
}

}  // namespace

LocalRepo empty_local_repo() { return LocalRepo{}; }

std::optional<LocalRepo> parse_local_repo(std::string_view text) {
  auto members = read_object_members(text);
  if (!members) return std::nullopt;
  LocalRepo r;
  // Known keys seen so far; "links" counts only once a well-formed value was read, so that
  // a repeated "links" after a malformed one is read normally.
  std::vector<std::string_view> seen;
  for (JsonMember& m : *members) {
    if (!is_known_key(m.key)) {
      // When an unknown key repeats, the later value replaces the earlier one, whereas a repeated
      // known key rejects the whole record below.
      r.unknown[m.key] = std::move(m.value);
      continue;
    }
    if (std::find(seen.begin(), seen.end(), m.key) != seen.end()) return std::nullopt;
    const Json* v = &m.value;
    const std::string_view key = m.key;
    if (key == "links") {
      auto links = read_links(m.value, m.duplicates);
      if (!links) continue;  // malformed: the list stays empty and the key may come again
      r.links = std::move(*links);
    } else if (key == "root") {
      r.root = json_text(v);
    } else if (key == "name") {
      r.name = json_text(v);
    } else if (key == "firstSeenAt") {
      r.first_seen_at = json_text(v);
    } else if (key == "lastSeenAt") {
      r.last_seen_at = json_text(v);
    } else if (key == "registered") {
      r.registered = json_bool(v);
    } else if (key == "via") {
      r.via = json_opt_text(v);
    } else if (key == "ignored") {
      r.ignored = json_bool(v);
    } else if (key == "hidden") {
      r.hidden = json_bool(v);
    } else if (key == "added") {
      r.added = json_bool(v);
    } else if (key == "hideAuto") {
      // Unlike links, a malformed list here becomes an empty one and the key still counts as seen,
      // so a second "hideAuto" rejects the record.
      r.hide_auto = json_string_list(v).value_or(std::vector<std::string>{});
    } else if (key == "offBoard") {
      r.off_board = json_bool(v);
    } else if (key == "inner") {
      // The upper bound passed to json_uint makes the narrowing cast lossless. A value that does
      // not fit leaves inner unset.
      if (auto n = json_uint(v, UINT32_MAX)) r.inner = static_cast<std::uint32_t>(*n);
    }
    // Reached by every known key except malformed links, whatever its value was.
    seen.push_back(*std::find(std::begin(kKnownKeys), std::end(kKnownKeys), key));
  }
  return r;
}

// The first four keys are written even when empty; the others appear only when set or non-empty.
// Unknown keys follow the known ones, so their place in the file may change after a save.
std::string local_repo_text(const LocalRepo& r) {
  Json out = Json::object();
  out["root"] = r.root;
  out["name"] = r.name;
  out["firstSeenAt"] = r.first_seen_at;
  out["lastSeenAt"] = r.last_seen_at;
  if (r.registered) out["registered"] = optional_bool_value(r.registered);
  if (r.via) out["via"] = *r.via;
  if (r.ignored) out["ignored"] = optional_bool_value(r.ignored);
  if (r.hidden) out["hidden"] = optional_bool_value(r.hidden);
  if (r.added) out["added"] = optional_bool_value(r.added);
  if (!r.links.empty()) {
    Json links = Json::array();
    for (const ProjectLink& link : r.links) {
      Json l = Json::object();
      l["name"] = link.name;
      l["url"] = link.url;
      links.push_back(std::move(l));
    }
    out["links"] = std::move(links);
  }
  if (!r.hide_auto.empty()) out["hideAuto"] = r.hide_auto;
  if (r.off_board) out["offBoard"] = optional_bool_value(r.off_board);
  if (r.inner) out["inner"] = *r.inner;
  append_unknown(out, r.unknown);
  std::string text = stringify(out);
  text.push_back('\n');
  return text;
}

// A missing file and one that does not parse both give none, so a caller that falls back to an
// empty record and saves it replaces a malformed file.
std::optional<LocalRepo> load_repo(const std::string& path) {
  auto text = read_store_text(path);
  if (!text) return std::nullopt;
  return parse_local_repo(*text);
}

Status save_repo(const std::string& path, const LocalRepo& record) {
  return write_store_file(path, local_repo_text(record));
}

RecordLock lock_repo_file(const std::string& path) { return RecordLock::across_processes(path); }

// The record is read, changed and saved under one lock, which is held until the function returns.
// The folder is not made here, unlike in upsert_repo_if.
Result<LocalRepo> touch_repo(std::string_view data_home, std::string_view root,
                             std::string_view time_text) {
  const std::string path = repo_file_path(data_home, root);
  RecordLock lock = lock_repo_file(path);
  LocalRepo r = touched_repo(load_repo(path), root, time_text);
  if (auto saved = save_repo(path, r); !saved) return std::unexpected(saved.error());
  return r;
}

// Works on values alone; locking and saving are left to the caller. The root and last_seen_at are
// overwritten, while a name and first_seen_at already there stay: a record first seen at t1 and
// last at t2, touched at t3, holds t1 and t3.
LocalRepo touched_repo(std::optional<LocalRepo> stored, std::string_view root, std::string_view time_text) {
  LocalRepo r = stored ? std::move(*stored) : empty_local_repo();
  r.root = std::string(root);
  if (r.name.empty()) r.name = base_name(root);
  if (r.first_seen_at.empty()) r.first_seen_at = std::string(time_text);
  r.last_seen_at = std::string(time_text);
  return r;
}

// The ignore and rehome markers of one key share a file name, which is why unignore_folder can
// move a marker by reusing the name it listed.
std::string ignored_marker_path(std::string_view key, std::string_view data_home) {
  return join_path(local_ignored_dir(data_home), sanitize_file_key(key));
}

std::string rehome_marker_path(std::string_view key, std::string_view data_home) {
  return join_path(local_rehome_dir(data_home), sanitize_file_key(key));
}

// Failures are dropped, so a caller that depends on the marker must read it back, as forget_repo
// does. An existing marker of the same key is overwritten with the new content.
void mark_folder_ignored(std::string_view key, std::string_view content,
                         std::string_view data_home) {
  (void)ensure_dir(local_ignored_dir(data_home));
  (void)write_in_place(ignored_marker_path(key, data_home), content);
}

bool is_web_link(std::string_view text) {
  // Space around the text is tolerated and the rest is judged without it, so true does not mean
  // that the text itself is free of outer space. The limit counts bytes after trimming: 2048 pass,
  // 2049 do not.
  const std::string_view trimmed = unicode_trim(text);
  if (trimmed.size() > 2048) return false;
  // Tested on the raw text before parsing, because URL parsers may strip tabs and line breaks and
  // would then accept text that differs from what is shown.
  if (contains_unicode_space(trimmed) || has_control_or_bidi(trimmed)) return false;
  const auto url = parse_url(trimmed);
  if (!url) return false;
  return (url->scheme() == "http" || url->scheme() == "https") && !url->hostname().empty();
}

}  // namespace vl
