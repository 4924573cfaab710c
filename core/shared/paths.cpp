/*
 * Resolves folders to real paths, finds the git working tree around them, picks the project a link
 * file assigns to a folder, and carries a data folder and environment variables over from former
 * names. resolve_link_project draws on most of the rest: resolve_real_path gives the folder where
 * the search starts, find_repo_root the folder where it stops, and entry_covers matches the
 * relative path against the project entries. The helpers report trouble as an empty optional,
 * while a link file that is found but cannot be read or parsed becomes an error.
 */
#include "core/shared/paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/shared/fs.h"
#include "core/shared/json.h"
#include "core/shared/nodepath.h"
#include "core/shared/text.h"

extern char** environ;

namespace vl {
namespace {

constexpr std::string_view kFormerEnvPrefix = "TREVALON_";
constexpr std::string_view kEnvPrefix = "VORLANE_";
// A ".git" file holds one "gitdir:" line; a larger one is not read.
constexpr std::size_t kMaxGitFileBytes = std::size_t{64} << 10;

bool has_nul(std::string_view path) { return path.find('\0') != std::string_view::npos; }

// The system's resolution of an absolute path, none when any part of it fails.
std::optional<std::string> system_real_path(const std::string& path) {
  // realpath reads a C string, so a path with a NUL inside would resolve as the shorter path
  // before it.
  if (has_nul(path)) return std::nullopt;
  // With a null second argument realpath allocates the result, which is freed below once its text
  // has been copied.
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return std::nullopt;
  std::string out = to_valid_utf8(resolved);
  std::free(resolved);
  return out;
}

// `folder` + "/" + `name` without doubling the separator; an empty folder gives the name.
std::string join(std::string_view folder, std::string_view name) {
  std::string out(folder);
  if (!out.empty() && out.back() != '/') out += '/';
  out += name;
  return out;
}

// None covers both a NUL in the path and a failed status, so callers can compare the result with a
// kind directly, or test it alone to ask whether something is there.
std::optional<FileKind> kind_following_links(const std::string& path) {
  if (has_nul(path)) return std::nullopt;
  auto status = file_status(path);
  if (!status) return std::nullopt;
  return status->kind;
}

bool is_git_root(const std::string& folder) {
  const std::string git = join(folder, ".git");
  const auto kind = kind_following_links(git);
  if (kind == FileKind::Directory) {
    // Requiring HEAD keeps a stray or empty folder named ".git" from counting as a repository.
    return kind_following_links(join(git, "HEAD")) == FileKind::Regular;
  }
  if (kind == FileKind::Regular) {
    // Linked worktrees and submodules have a file here that names the metadata folder; whether
    // that folder exists is not checked.
    auto text = try_read_file_limited(git, kMaxGitFileBytes);
    return text && text->size() >= 7 && text->starts_with("gitdir:") && is_valid_utf8(*text);
  }
  return false;
}

bool non_empty_string(const Json* value) {
  return value != nullptr && value->is_string() && !value->get_ref<const std::string&>().empty();
}

struct LinkEntry {
  std::string id;
  std::vector<std::string> paths;
};

// read_link_shape fills this with at least one project, and resolve_link_project relies on that
// when it takes the first one without a test.
struct LinkFile {
  std::string workspace;
  std::vector<LinkEntry> projects;
  std::optional<std::string> fallback;
};

// The link file's content when it has the required shape; none makes the file ignored.
std::optional<LinkFile> read_link_shape(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  const Json* workspace = json_find(value, "workspace");
  const Json* projects = json_array(json_find(value, "projects"));
  if (!non_empty_string(workspace) || projects == nullptr || projects->empty()) {
    return std::nullopt;
  }
  LinkFile file;
  file.workspace = json_text(workspace);
  // "default" may be missing, but a present one that is empty or not a string rejects the whole
  // file. Its value is not compared with the project ids.
  if (const Json* fallback = json_find(value, "default")) {
    if (!non_empty_string(fallback)) return std::nullopt;
    file.fallback = json_text(fallback);
  }
  for (const Json& element : *projects) {
    const Json* id = json_find(element, "id");
    auto paths = json_string_list(json_find(element, "paths"));
    // One malformed project discards the whole file, not just that project.
    if (!non_empty_string(id) || !paths || paths->empty()) return std::nullopt;
    file.projects.push_back(LinkEntry{json_text(id), std::move(*paths)});
  }
  return file;
}

// Whether the entry (relative to the base folder) covers `rel`, the folder's own path
// relative to that base ("." for the base itself).
bool entry_covers(std::string_view entry, std::string_view rel) {
  entry = link_entry_folder(entry);
  if (entry == "." || entry == rel) return true;
  // The separator test keeps "src" from covering "srcgen" while it still covers "src/app"; the
  // size test before it keeps the index in range.
  return rel.size() > entry.size() && rel.starts_with(entry) && rel[entry.size()] == '/';
}

}  // namespace

std::string_view trim_trailing_slashes(std::string_view path) {
  while (path.ends_with('/')) path.remove_suffix(1);
  return path;
}

std::string_view trim_trailing_separators(std::string_view path) {
  while (path.ends_with('/') || path.ends_with('\\')) path.remove_suffix(1);
  return path;
}

std::string_view base_name(std::string_view path) {
  // "/a/b/" is cut to "/a/b" and gives "b"; "///" is cut to nothing, so the original text is
  // returned. The result is a view into the caller's text.
  const std::string_view rest = trim_trailing_slashes(path);
  const std::size_t slash = rest.rfind('/');
  const std::string_view last = slash == std::string_view::npos ? rest : rest.substr(slash + 1);
  return last.empty() ? path : last;
}

bool is_same_or_inside(std::string_view path, std::string_view folder) {
  if (path == folder) return true;
  // Without this case the folder "/" would need a second slash after it, and "/a" would not count
  // as inside.
  if (!folder.empty() && folder.back() == '/') return path.starts_with(folder);
  return path.size() > folder.size() && path[folder.size()] == '/' && path.starts_with(folder);
}

// `outer` must come without its trailing separator: "/a/b" lies inside "/a", but tested against
// "/a/" the next character is "b" and the answer is false.
bool lies_inside_folder(std::string_view inner, std::string_view outer) {
  return inner.size() > outer.size() && inner.starts_with(outer) &&
         (inner[outer.size()] == '/' || inner[outer.size()] == '\\');
}

// Different texts can share a key: "a/b" and "a b" both become "a_b".
std::string sanitize_file_key(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                c == '-' || c == '.' || c == '_';
    if (keep) {
      out.push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    Utf8Char ch = decode_utf8(text, i);
    out.append(ch.cp > 0xFFFF ? 2 : 1, '_');  // one "_" per UTF-16 code unit
    i += ch.length;
  }
  return out;
}

std::string_view link_entry_folder(std::string_view entry) {
  if (entry.starts_with("./")) entry.remove_prefix(2);
  while (!entry.empty() && entry.back() == '/') entry.remove_suffix(1);
  return entry.empty() ? std::string_view(".") : entry;
}

std::string resolve_real_path(std::string_view path) {
  const std::string absolute = absolute_path(path);
  if (auto resolved = system_real_path(absolute)) return *resolved;
  // Walk up to the longest ancestor that resolves, remembering what is missing below it.
  std::vector<std::string_view> missing;
  // `current` and the names in `missing` are views into `absolute`, which must stay unchanged
  // until the result is joined.
  std::string_view current = absolute;
  while (current != "/") {
    const std::size_t slash = current.rfind('/');
    missing.push_back(current.substr(slash + 1));
    // A slash at position 0 means the parent is the root; the plain substring would be empty there
    // and the loop would miss its end.
    current = slash == 0 ? std::string_view("/") : current.substr(0, slash);
    if (auto resolved = system_real_path(std::string(current))) {
      std::string out = std::move(*resolved);
      // Names were collected from the deepest up, so they are joined in reverse. If "/a" is a link
      // to "/x" and "/a/b/c" has nothing below "/a", `missing` is c, b and the result "/x/b/c".
      for (auto it = missing.rbegin(); it != missing.rend(); ++it) out = join(out, *it);
      return out;
    }
  }
  return absolute;
}

std::optional<std::string> find_repo_root(std::string_view path) {
  auto resolved = system_real_path(absolute_path(path));
  if (!resolved) return std::nullopt;
  const std::string& real = *resolved;
  // Inside a repository's own metadata there is no working tree to speak of.
  for (std::size_t start = 0; start <= real.size();) {
    std::size_t end = real.find('/', start);
    if (end == std::string::npos) end = real.size();
    // Whole components are compared, so a folder such as ".github" does not match.
    if (std::string_view(real).substr(start, end - start) == ".git") return std::nullopt;
    start = end + 1;
  }
  std::string folder = real;
  for (;;) {
    if (is_git_root(folder)) return folder;
    // The root is its own parent, so without this stop the loop would not end. It follows the
    // check above, so "/" itself can be a repository root.
    if (folder == "/") return std::nullopt;
    folder = dirname(folder);
  }
}

Result<std::optional<LinkProject>> resolve_link_project(std::string_view folder) {
  const std::string real = resolve_real_path(folder);
  const std::optional<std::string> root = find_repo_root(real);
  std::optional<std::string> stop;
  if (root && !root->empty()) stop = resolve_real_path(*root);

  std::string dir = real;
  std::string file;
  for (;;) {
    // Both names are tried in one folder before moving up, so a nearer file with the former name
    // wins over a farther one with the current name.
    for (std::string_view name : {kLinkFileName, kFormerLinkFileName}) {
      std::string candidate = join(dir, name);
      if (kind_following_links(candidate)) {
        file = std::move(candidate);
        break;
      }
    }
    if (!file.empty()) break;
    // This comes after the lookup, so a link file in the repository root itself still counts.
    // Outside a repository `stop` is empty and equals no folder, which lets the walk go on to "/".
    if (dir == stop || dir == "/") return std::nullopt;
    dir = dirname(dir);
  }

  // A pipe or device by that name would block the read or never end: refuse it plainly.
  if (kind_following_links(file) == FileKind::Other) {
    return fail(ErrorKind::Io, file + ": not a regular file", file);
  }
  auto bytes = read_file(file);
  if (!bytes) {
    return fail(ErrorKind::Io, file + ": " + std::strerror(bytes.error().code), file,
                bytes.error().code);
  }
  // A repeated key takes its last value, as a plain JSON reader would have it.
  auto value = parse_json(*bytes, DuplicateKeys::LastWins);
  if (!value) return fail(ErrorKind::Parse, file + ": " + value.error().message, file);

  auto shape = read_link_shape(*value);
  if (!shape) return std::nullopt;

  // Entries count from the repository root even when the link file lies deeper. With root "/r",
  // link file in "/r/app" and folder "/r/app/ui", `rel` is "app/ui", so the entry "app" covers it
  // and "ui" does not.
  const std::string& base = root ? *root : dir;
  std::string rel = relative_path(base, real);
  if (rel.empty()) rel = ".";
  // The first covering entry in file order wins, not the longest: "src" listed before "src/app"
  // also takes the folder "src/app".
  for (const auto& project : shape->projects) {
    for (const auto& entry : project.paths) {
      if (entry_covers(entry, rel)) return LinkProject{dir, shape->workspace, project.id};
    }
  }
  return LinkProject{dir, shape->workspace,
                     shape->fallback ? *shape->fallback : shape->projects.front().id};
}

void migrate_data_home(std::string_view home) {
  const std::string current = join(home, kDataHomeName);
  const std::string former = join(home, kFormerDataHomeName);
  // Both paths share the same home text, so testing one for a NUL serves for both.
  if (has_nul(former)) return;
  struct stat st {};
  // A link named like the former folder is what an earlier move left behind.
  if (::lstat(former.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
  // Existing targets must be ruled out first, because rename would silently replace an empty
  // folder.
  if (::stat(current.c_str(), &st) == 0) return;
  if (::rename(former.c_str(), current.c_str()) != 0) return;
  // Relative, so the link keeps working when the home folder itself is moved or mounted
  // elsewhere.
  if (::symlink(std::string(kDataHomeName).c_str(), former.c_str()) != 0) {
    (void)::rename(current.c_str(), former.c_str());
  }
}

EnvSnapshot take_env_snapshot() {
  EnvSnapshot snapshot;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    std::string_view text(*entry);
    // Entries without "=" carry no value and are not variables.
    const std::size_t eq = text.size() > 1 ? text.find('=', 1) : std::string_view::npos;
    if (eq == std::string_view::npos) continue;
    snapshot.emplace_back(std::string(text.substr(0, eq)), std::string(text.substr(eq + 1)));
  }
  return snapshot;
}

std::optional<EnvPair> next_legacy_env_var(const EnvSnapshot& snapshot, std::size_t& position) {
  while (position < snapshot.size()) {
    // The position moves on before any test, so the next call resumes behind the pair returned
    // here.
    const auto& [name, value] = snapshot[position++];
    if (!name.starts_with(kFormerEnvPrefix)) continue;
    std::string new_name = std::string(kEnvPrefix) + name.substr(kFormerEnvPrefix.size());
    bool taken = false;
    // The whole snapshot is searched, including entries already passed, and a new name that is set
    // to an empty value still counts as taken.
    for (const auto& other : snapshot) {
      if (other.first == new_name) {
        taken = true;
        break;
      }
    }
    if (!taken) return EnvPair{std::move(new_name), value};
  }
  return std::nullopt;
}

void copy_legacy_env_vars() {
  // setenv may reallocate the array that `environ` points to, so the names and values are copied
  // before anything is set.
  const EnvSnapshot snapshot = take_env_snapshot();
  std::vector<EnvPair> pairs;
  std::size_t position = 0;
  while (auto pair = next_legacy_env_var(snapshot, position)) pairs.push_back(std::move(*pair));
  // Overwriting matters only if a former name is listed twice: both pairs are collected and the
  // later value stays.
  for (const auto& [name, value] : pairs) ::setenv(name.c_str(), value.c_str(), 1);
}

}  // namespace vl
