#include "app/runtime/migrations.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <unordered_set>

#include "app/shell/desktop.h"
#include "core/local/registry.h"
#include "core/local/repo.h"
#include "core/local/scan.h"
#include "core/local/store.h"
#include "core/server/config.h"
#include "core/shared/env.h"
#include "core/shared/file_batch.h"
#include "core/shared/fs.h"
#include "core/shared/i18n.h"
#include "core/shared/js.h"
#include "core/shared/json.h"
#include "core/shared/text.h"

namespace vl::app {

namespace {

std::string local_marker(const std::string& data_home, std::string_view name) {
  return join_path(local_store_dir(data_home), name);
}

// A value of server-projects.json that marks a folder as the server's: true, a non-empty
// text, a number, an array or an object.
bool true_like(const Json& value) {
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_string()) return !value.get_ref<const std::string&>().empty();
  return value.is_number() || value.is_array() || value.is_object();
}

// Every folder that `path` lies inside (lies_inside), longest first: each prefix of it that
// ends just before or just after a "/". Checking these against a set finds the folders of a
// list around a path without going through the list.
std::vector<std::string_view> folders_around(std::string_view path) {
  std::vector<std::string_view> folders;
  for (std::size_t i = path.size(); i-- > 0;) {
    if (path[i] != '/') continue;
    if (i + 1 < path.size()) folders.push_back(path.substr(0, i + 1));
    folders.push_back(path.substr(0, i));
  }
  return folders;
}

// A record file as it is on disk and as it was parsed.
struct RecordFile {
  std::string path;
  std::string text;
  LocalRepo record;
};

// The project records, as list_repos finds them (in the listing's order), with the text each
// was read from. Read and parsed on a few threads: a first start may find tens of thousands.
std::vector<RecordFile> read_record_files(const std::string& data_home) {
  const std::string dir = local_repos_dir(data_home);
  std::vector<std::string> names = list_file_names(dir);
  std::erase_if(names, [](const std::string& name) { return name.size() < 5 || !name.ends_with(".json"); });
  std::vector<std::optional<RecordFile>> found(names.size());
  for_each_file(names.size(), [&](std::size_t i) {
    std::string path = join_path(dir, names[i]);
    std::optional<std::string> text = read_store_text(path);
    if (!text) return;
    std::optional<LocalRepo> record = parse_local_repo(*text);
    if (!record || record->root.empty()) return;
    found[i] = RecordFile{std::move(path), std::move(*text), std::move(*record)};
  });
  std::vector<RecordFile> out;
  out.reserve(found.size());
  for (std::optional<RecordFile>& entry : found) {
    if (entry) out.push_back(std::move(*entry));
  }
  return out;
}

// True when saving `file.record` would change the file: its text, or that it is an owner-only
// regular file (a save replaces a link or another mode), so that a migration writes only the
// records it changes.
bool save_changes(const RecordFile& file, const std::string& text) {
  if (text != file.text) return true;
  struct stat st {};
  return ::lstat(file.path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & 07777) != 0600;
}

}  // namespace

bool lies_inside(std::string_view b, std::string_view a) { return b != a && is_same_or_inside(b, a); }

std::vector<std::string> former_app_locations(std::string_view home, std::string_view data_dirs_home) {
  std::string user_data(data_dirs_home);
  if (user_data.empty() || user_data.front() != '/') user_data = join_path(join_path(home, ".local"), "share");
  return {join_path(user_data, "applications/trevalon.desktop"), "/usr/local/share/applications/trevalon.desktop",
          "/usr/share/applications/trevalon.desktop"};
}

void notice_former_app(const LogPath& log, const std::vector<std::string>& locations) {
  for (const std::string& location : locations) {
    if (!path_exists(location)) continue;
    append_app_log(log, "옛 앱이 남아 있음: " + location);
    post_notification("Vorlane",
                      localize("이름이 Trevalon 에서 Vorlane 로 바뀌었습니다. 응용 프로그램 폴더의 Trevalon 를 끄고 휴지통으로 옮겨 주세요.",
                               "Trevalon is now Vorlane. Please quit Trevalon and move it from Applications to the Trash."));
    return;
  }
}

void notice_removed_web_server(const std::string& data_home, const LogPath& log) {
  const std::string settings = join_path(data_home, "local-server.json");
  const std::string noticed = join_path(data_home, "local-server.noticed");
  if (!path_exists(settings) || link_status(noticed)) return;
  bool auto_start = false;
  if (auto text = try_read_file(settings)) {
    if (auto parsed = parse_json(*text, DuplicateKeys::LastWins)) {
      if (const Json* value = json_find(*parsed, "autoStart"); value != nullptr && value->is_boolean()) {
        auto_start = value->get<bool>();
      }
    }
  }
  append_app_log(log, std::string("옛 판의 웹 서버 설정이 있음(autoStart ") + (auto_start ? "true" : "false") +
                          ") — 그 기능은 빠졌다고 알린다");
  if (auto_start) {
    post_notification("Vorlane",
                      localize("이 컴퓨터에서 웹 서버를 켜고 끄던 메뉴는 빠졌습니다. 앱을 켤 때 서버를 같이 켜던 것도 이제 하지 않습니다 — 돌던 서버는 그대로 둡니다.",
                               "The menu that started and stopped a web server on this computer is gone, and the app no "
                               "longer starts it at launch. Servers already running are left alone."));
  } else {
    post_notification("Vorlane",
                      localize("이 컴퓨터에서 웹 서버를 켜고 끄던 메뉴는 빠졌습니다 — 돌던 서버는 그대로 둡니다.",
                               "The menu that started and stopped a web server on this computer is gone. Servers already "
                               "running are left alone."));
  }
  (void)write_file_atomic(noticed, now_iso());
}

void default_to_serverless(const std::string& data_home, const LogPath& log, bool was_serverless) {
  if (was_serverless || link_status(local_marker(data_home, "server.chosen"))) return;
  auto config = read_config(data_home);
  if (config && config_session(*config)) return;
  (void)write_serverless_flag(true, data_home);
  append_app_log(log, "처음 — 서버 없이 시작한다");
}

void migrate_registry_v2(const std::string& data_home, const LogPath& log, bool was_serverless) {
  const std::string marker = local_marker(data_home, "registry-v2");
  if (link_status(marker)) return;
  (void)ensure_dir(local_store_dir(data_home));
  std::vector<RecordFile> kept;
  for (RecordFile& file : read_record_files(data_home)) {
    if (!file.record.registered && !file.record.ignored) kept.push_back(std::move(file));
  }
  std::unordered_set<std::string_view> tops;
  if (was_serverless) {
    for (const RecordFile& file : kept) {
      if (file.record.hidden != true) tops.insert(file.record.root);
    }
  }
  // Decided before any record changes, as the roots in `tops` belong to the records.
  std::vector<bool> top(kept.size(), false);
  for (std::size_t i = 0; i < kept.size(); ++i) {
    const std::string& root = kept[i].record.root;
    if (!tops.contains(root)) continue;
    const std::vector<std::string_view> around = folders_around(root);
    top[i] = std::none_of(around.begin(), around.end(), [&](std::string_view f) { return tops.contains(f); });
  }
  std::size_t count = 0;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    LocalRepo& repo = kept[i].record;
    repo.hidden.reset();
    repo.added.reset();
    if (top[i]) {
      repo.registered = true;
      repo.via = "migrated";
      ++count;
    }
  }
  std::vector<std::optional<std::string>> texts(kept.size());
  for_each_file(kept.size(), [&](std::size_t i) {
    std::string text = local_repo_text(kept[i].record);
    if (save_changes(kept[i], text)) texts[i] = std::move(text);
  });
  std::vector<FileReplacement> changed;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (texts[i]) changed.push_back(FileReplacement{kept[i].path, std::move(*texts[i])});
  }
  // One flush of the disk for all of them; a record that cannot be saved stays as it was.
  (void)write_files_atomic(changed, 0600);
  (void)write_time_stamp(marker);
  if (count > 0) append_app_log(log, "서버 없이 쓰기: 예전 칸 " + std::to_string(count) + "개를 등록된 것으로 옮김");
}

void migrate_registry_v3(const std::string& data_home, const LogPath& log) {
  const std::string marker = local_marker(data_home, "registry-v3");
  if (link_status(marker)) return;
  (void)ensure_dir(local_store_dir(data_home));
  const Json server_projects = read_json_map_file(server_projects_path(data_home)).value_or(Json::object());
  std::vector<RecordFile> repos = read_record_files(data_home);
  auto active = [](const LocalRepo& r) { return r.is_registered() && !r.is_ignored(); };
  std::unordered_set<std::string> registered;
  for (const RecordFile& file : repos) {
    if (active(file.record)) registered.insert(file.record.root);
  }
  auto foldable = [&](const LocalRepo& repo) {
    if (!active(repo) || repo.via == "server" || repo.via == "user") return false;
    const Json* entry = json_find(server_projects, repo.root);
    if (entry != nullptr && true_like(*entry)) return false;
    const std::vector<std::string_view> around = folders_around(repo.root);
    return std::any_of(around.begin(), around.end(),
                       [&](std::string_view f) { return registered.contains(std::string(f)); });
  };
  std::unordered_set<std::string> folded;
  for (const RecordFile& file : repos) {
    if (foldable(file.record)) folded.insert(file.record.root);
  }
  // Each folded project goes into the longest registered folder around it that stays on the
  // board, so that the outcome does not depend on the order of the registry's files when
  // projects nest three deep.
  struct Fold {
    RecordFile* file;
    std::string outer;
  };
  std::vector<Fold> folds;
  for (RecordFile& file : repos) {
    if (!folded.contains(file.record.root)) continue;
    for (std::string_view folder : folders_around(file.record.root)) {
      std::string candidate(folder);
      if (registered.contains(candidate) && !folded.contains(candidate)) {
        folds.push_back(Fold{&file, std::move(candidate)});
        break;
      }
    }
  }
  // The timelines first, then the board order, then the records: a start killed on the way
  // finds the rest still to fold and folds it the next time, with nothing left behind.
  std::unordered_set<std::string_view> gone_from_order;
  for (const Fold& fold : folds) {
    const std::string& root = fold.file->record.root;
    const std::string own_timeline = timeline_file_path(data_home, root);
    if (auto lines = try_read_file(own_timeline)) {
      (void)ensure_dir(local_timeline_dir(data_home));
      if (append_file(timeline_file_path(data_home, fold.outer), *lines)) (void)remove_file(own_timeline);
    }
    gone_from_order.insert(root);
  }
  const std::size_t count = folds.size();
  if (count > 0) {
    std::vector<std::string> order = read_board_order(data_home);
    std::erase_if(order, [&](const std::string& root) { return gone_from_order.contains(root); });
    (void)write_board_order(order, data_home);
  }
  std::vector<FileReplacement> changed;
  changed.reserve(folds.size());
  for (const Fold& fold : folds) {
    LocalRepo& repo = fold.file->record;
    repo.registered.reset();
    repo.via.reset();
    changed.push_back(FileReplacement{fold.file->path, local_repo_text(repo)});
  }
  (void)write_files_atomic(changed, 0600);
  (void)write_time_stamp(marker);
  if (count > 0) append_app_log(log, "서버 없이 쓰기: 하위 폴더 칸 " + std::to_string(count) + "개를 바깥 칸으로 접음");
}

void run_startup_migrations(const std::string& data_home, const LogPath& log) {
  notice_former_app(log, former_app_locations(env_or_empty("HOME"), env_or_empty("XDG_DATA_HOME")));
  notice_removed_web_server(data_home, log);
  const bool was_serverless = is_serverless_mode(data_home);
  default_to_serverless(data_home, log, was_serverless);
  migrate_registry_v2(data_home, log, was_serverless);
  migrate_registry_v3(data_home, log);
}

}  // namespace vl::app
