#include "vl/link_init.h"

#include <algorithm>

#include "core/shared/fs.h"
#include "core/shared/json.h"
#include "core/shared/nodepath.h"
#include "core/shared/paths.h"
#include "core/shared/text.h"

namespace vl::cli {
namespace {

// The folder whose link file decides for `folder`: the nearest one holding a link file, up
// to the repository root (or "/" outside a repository); else the root; else the folder.
std::string link_folder(const std::string& folder, const std::optional<std::string>& repo_root) {
  std::string d = folder;
  for (;;) {
    if (path_exists(join_path(d, kLinkFileName)) || path_exists(join_path(d, kFormerLinkFileName))) return d;
    if ((repo_root && d == *repo_root) || d == "/") break;
    d = dirname(d);
  }
  return repo_root ? *repo_root : folder;
}

bool names_folder(const Json& path, std::string_view rel) {
  return path.is_string() && link_entry_folder(path.get_ref<const std::string&>()) == rel;
}

// Whether one of the project's "paths" entries names exactly the folder `rel`.
bool has_path(const Json& project, std::string_view rel) {
  const Json* paths = json_array(json_find(project, "paths"));
  return paths && std::any_of(paths->begin(), paths->end(), [rel](const Json& p) { return names_folder(p, rel); });
}

// Removes the entries naming exactly the folder `rel` from another project's "paths"; false
// when that leaves the project without any (it would make the whole file unusable).
bool drop_path(Json& project, std::string_view rel) {
  if (!project.is_object() || !has_path(project, rel)) return true;
  Json& paths = project["paths"];
  Json kept = Json::array();
  for (Json& p : paths)
    if (!names_folder(p, rel)) kept.push_back(std::move(p));
  paths = std::move(kept);
  return !paths.empty();
}

}  // namespace

bool is_valid_link_id(std::string_view id) {
  if (id.empty() || id.size() > 64) return false;
  return std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  });
}

Result<LinkWritten> write_folder_link(std::string_view folder_in, std::string_view project_id,
                                      std::string_view workspace_id) {
  const std::string folder = resolve_real_path(folder_in);
  std::optional<std::string> repo_root;
  if (auto root = find_repo_root(folder)) repo_root = resolve_real_path(*root);
  const std::string dir = link_folder(folder, repo_root);
  const std::string file = join_path(dir, kLinkFileName);
  std::string read_from = file;
  if (!path_exists(file) && path_exists(join_path(dir, kFormerLinkFileName)))
    read_from = join_path(dir, kFormerLinkFileName);

  Json link = Json::object();
  mode_t mode = 0600;
  if (auto st = file_status(read_from)) {
    auto text = read_file(read_from);
    if (!text) return std::unexpected(text.error());
    auto parsed = parse_json(*text, DuplicateKeys::LastWins);
    if (!parsed) return fail(ErrorKind::Parse, read_from + ": " + parsed.error().message);
    if (!parsed->is_object()) return fail(ErrorKind::Parse, read_from + ": not a JSON object");
    link = std::move(*parsed);
    if (read_from == file) mode = st->mode & 0777;
  }

  std::string rel = relative_path(repo_root ? *repo_root : dir, folder);
  if (rel.empty()) rel = ".";

  Json entry = Json::object();
  entry["id"] = project_id;
  entry["paths"] = Json::array();
  Json projects = Json::array();
  if (const Json* old = json_array(json_find(link, "projects"))) {
    for (Json p : *old) {
      if (p.is_object() && json_text(p, "id") == project_id) {
        entry = std::move(p);
        if (!json_array(json_find(entry, "paths"))) entry["paths"] = Json::array();
      } else if (drop_path(p, rel)) {
        // A folder belongs to the project it was linked to last, so another project keeps
        // none of its entries for it: else linking another folder to that project later
        // would move it to the front and take this folder back.
        projects.push_back(std::move(p));
      }
    }
  }
  if (!has_path(entry, rel)) entry["paths"].push_back(rel);
  projects.insert(projects.begin(), std::move(entry));
  link["workspace"] = workspace_id;
  link["projects"] = std::move(projects);

  if (auto written = write_file_atomic(file, stringify_pretty(link) + "\n", mode); !written)
    return std::unexpected(written.error());
  return LinkWritten{file, rel};
}

}  // namespace vl::cli
