#include "app/runtime/migrations.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "app/shell/desktop.h"
#include "core/local/registry.h"
#include "core/local/repo.h"
#include "core/local/board_order.h"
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
  bool plain = false;  // the name itself is an owner-only regular file
};

// The text of the record file `name` in the folder open as `dir_fd` (`path`), as
// read_store_text reads it, and whether the name itself is an owner-only regular file.
std::optional<std::string> read_record_text(int dir_fd, const std::string& name, const std::string& path, bool& plain) {
  plain = false;
  int fd = -1;
  do {
    // Not through a link, so that the status tells what the name itself is; O_NONBLOCK: a
    // FIFO would wait for a writer.
    fd = ::openat(dir_fd, name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno == ELOOP ? read_store_text(path) : std::nullopt;
  std::optional<std::string> text;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    std::string out;
    out.reserve(static_cast<std::size_t>(std::max<off_t>(st.st_size, 0)));
    char buf[16384];
    for (;;) {
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        if (n == 0) text = std::move(out);
        break;
      }
      out.append(buf, static_cast<std::size_t>(n));
    }
    plain = (st.st_mode & 07777) == 0600;
  }
  ::close(fd);
  if (text && !is_valid_utf8(*text)) return std::nullopt;
  return text;
}

// The project records, as list_repos finds them (in the listing's order), with the text each
// was read from. Read and parsed on a few threads: a first start may find tens of thousands.
std::vector<RecordFile> read_record_files(const std::string& data_home) {
  const std::string dir = local_repos_dir(data_home);
  std::vector<std::string> names = list_file_names(dir);
  std::erase_if(names, [](const std::string& name) { return name.size() < 5 || !name.ends_with(".json"); });
  const int dir_fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd < 0) return {};
  std::vector<std::optional<RecordFile>> found(names.size());
  for_each_file(names.size(), [&](std::size_t i) {
    std::string path = join_path(dir, names[i]);
    bool plain = false;
    std::optional<std::string> text = read_record_text(dir_fd, names[i], path, plain);
    if (!text) return;
    std::optional<LocalRepo> record = parse_local_repo(*text);
    if (!record || record->root.empty()) return;
    found[i] = RecordFile{std::move(path), std::move(*text), std::move(*record), plain};
  });
  ::close(dir_fd);
  std::vector<RecordFile> out;
  out.reserve(found.size());
  for (std::optional<RecordFile>& entry : found) {
    if (entry) out.push_back(std::move(*entry));
  }
  return out;
}

// True when saving a record as `text` would change the file: its text, or that it is an
// owner-only regular file (a save replaces a link or another mode), so that a migration
// writes only the records it changes.
bool save_changes(const RecordFile& file, const std::string& text) { return text != file.text || !file.plain; }

// Applies `change` to the record of each `files[at[k]]` and saves it where that changes the
// file, with one flush of the disk for all of them; a record that cannot be saved stays as it
// was, on disk and in `files`, so that `files` goes on telling what is on disk. The old files
// are left in `replaced` to be deleted (write_files_atomic).
void save_records(std::vector<RecordFile>& files, const std::vector<std::size_t>& at,
                  const std::function<void(LocalRepo&)>& change, std::vector<std::string>& replaced) {
  std::vector<LocalRepo> records(at.size());
  std::vector<std::optional<std::string>> texts(at.size());
  for_each_file(at.size(), [&](std::size_t k) {
    records[k] = files[at[k]].record;
    change(records[k]);
    std::string text = local_repo_text(records[k]);
    if (save_changes(files[at[k]], text)) texts[k] = std::move(text);
  });
  std::vector<FileReplacement> changed;
  std::vector<std::size_t> changed_at;
  for (std::size_t k = 0; k < at.size(); ++k) {
    if (!texts[k]) continue;
    changed.push_back(FileReplacement{files[at[k]].path, std::move(*texts[k])});
    changed_at.push_back(k);
  }
  const std::vector<Status> saved = write_files_atomic(changed, 0600, &replaced);
  for (std::size_t c = 0; c < changed.size(); ++c) {
    if (!saved[c]) continue;
    RecordFile& file = files[at[changed_at[c]]];
    file.text = std::move(changed[c].bytes);
    file.record = std::move(records[changed_at[c]]);
    file.plain = true;
  }
}

// A migration's decisions are made from the registry as it was before the migration's first
// change, and they are kept in "<marker>.plan" until the marker is written: a start that was
// stopped half-way carries out the same decisions on what is left, where deciding again from
// the records it had already changed would give another result. The plan is one JSON value,
// flushed before the first change.
std::string plan_path(const std::string& marker) { return marker + ".plan"; }

std::optional<Json> read_plan(const std::string& marker) {
  auto text = read_store_text(plan_path(marker));
  if (!text) return std::nullopt;
  auto parsed = parse_json(*text, DuplicateKeys::LastWins);
  if (!parsed) return std::nullopt;
  return std::move(*parsed);
}

// Writes the marker, then lets go of the plan it replaces.
void finish_migration(const std::string& marker) {
  (void)write_time_stamp(marker);
  (void)::unlink(plan_path(marker).c_str());
}

// registry-v2 over `files`, every record of the registry as on disk (kept so); the records
// it replaced are left in `replaced`, to be deleted.
void registry_v2(std::vector<RecordFile>& files, const std::string& data_home, const LogPath& log,
                 bool was_serverless, std::vector<std::string>& replaced) {
  const std::string marker = local_marker(data_home, "registry-v2");
  std::vector<std::size_t> kept;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (!files[i].record.registered && !files[i].record.ignored) kept.push_back(i);
  }
  // The top folders: the roots that become registered, decided once (see read_plan).
  std::unordered_set<std::string> tops;
  const std::optional<Json> plan = read_plan(marker);
  if (const Json* planned = plan ? json_find(*plan, "tops") : nullptr; planned != nullptr && planned->is_array()) {
    for (const Json& root : *planned) {
      if (root.is_string()) tops.insert(root.get<std::string>());
    }
  } else {
    // Server-less mode as the start that began the migration found it: the first-start default
    // may have turned it on since.
    bool serverless = was_serverless;
    const Json* pinned = plan ? json_find(*plan, "serverless") : nullptr;
    if (pinned != nullptr && pinned->is_boolean()) serverless = pinned->get<bool>();
    Json planned_tops = Json::array();
    if (serverless) {
      std::unordered_set<std::string_view> shown;
      for (std::size_t i : kept) {
        if (files[i].record.hidden != true) shown.insert(files[i].record.root);
      }
      for (std::size_t i : kept) {
        const std::string& root = files[i].record.root;
        if (!shown.contains(root) || tops.contains(root)) continue;
        const std::vector<std::string_view> around = folders_around(root);
        if (std::none_of(around.begin(), around.end(), [&](std::string_view f) { return shown.contains(f); })) {
          tops.insert(root);
          planned_tops.push_back(root);
        }
      }
    }
    // Without a server the records only lose flags, which comes out the same however often
    // it is begun again: the pinned mode is plan enough.
    if (serverless && !kept.empty()) {
      Json full = Json::object();
      full["serverless"] = true;
      full["tops"] = std::move(planned_tops);
      (void)write_store_file(plan_path(marker), stringify(full) + "\n");
    }
  }
  std::size_t count = 0;
  for (std::size_t i : kept) count += tops.contains(files[i].record.root) ? 1 : 0;
  save_records(
      files, kept,
      [&](LocalRepo& repo) {
        repo.hidden.reset();
        repo.added.reset();
        if (tops.contains(repo.root)) {
          repo.registered = true;
          repo.via = "migrated";
        }
      },
      replaced);
  finish_migration(marker);
  if (count > 0) append_app_log(log, "서버 없이 쓰기: 예전 칸 " + std::to_string(count) + "개를 등록된 것으로 옮김");
}

// Calls `take(line, ended)` for each line of `text` that is not empty, without its line
// feed; `ended` says whether one followed it.
template <class Take>
void each_line(std::string_view text, Take&& take) {
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    if (!line.empty()) take(line, end != std::string_view::npos);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
}

// registry-v3 over `files`, as registry_v2.
void registry_v3(std::vector<RecordFile>& files, const std::string& data_home, const LogPath& log,
                 std::vector<std::string>& replaced) {
  const std::string marker = local_marker(data_home, "registry-v3");
  // Each folded project with the registered folder around it that it goes into, in the
  // registry's order.
  std::vector<std::pair<std::string, std::string>> folds;
  if (std::optional<Json> plan = read_plan(marker); plan && plan->is_array()) {
    for (const Json& fold : *plan) {
      if (fold.is_array() && fold.size() == 2 && fold[0].is_string() && fold[1].is_string()) {
        folds.emplace_back(fold[0].get<std::string>(), fold[1].get<std::string>());
      }
    }
  } else {
    const Json server_projects = read_json_map_file(server_projects_path(data_home)).value_or(Json::object());
    auto active = [](const LocalRepo& r) { return r.is_registered() && !r.is_ignored(); };
    std::unordered_set<std::string_view> registered;
    for (const RecordFile& file : files) {
      if (active(file.record)) registered.insert(file.record.root);
    }
    auto foldable = [&](const LocalRepo& repo) {
      if (!active(repo) || repo.via == "server" || repo.via == "user") return false;
      const Json* entry = json_find(server_projects, repo.root);
      if (entry != nullptr && true_like(*entry)) return false;
      const std::vector<std::string_view> around = folders_around(repo.root);
      return std::any_of(around.begin(), around.end(), [&](std::string_view f) { return registered.contains(f); });
    };
    std::unordered_set<std::string_view> folded;
    for (const RecordFile& file : files) {
      if (foldable(file.record)) folded.insert(file.record.root);
    }
    // Each folded project goes into the longest registered folder around it that stays on the
    // board, so that the outcome does not depend on the order of the registry's files when
    // projects nest three deep.
    std::unordered_set<std::string_view> planned;
    Json fresh = Json::array();
    for (const RecordFile& file : files) {
      const std::string& root = file.record.root;
      if (!folded.contains(root) || planned.contains(root)) continue;
      for (std::string_view folder : folders_around(root)) {
        if (registered.contains(folder) && !folded.contains(folder)) {
          planned.insert(root);
          folds.emplace_back(root, std::string(folder));
          fresh.push_back(Json::array({root, std::string(folder)}));
          break;
        }
      }
    }
    if (!folds.empty()) (void)write_store_file(plan_path(marker), stringify(fresh) + "\n");
  }
  // The timelines first, then the board order, then the records: a start killed on the way
  // finds the rest still to fold in the plan and folds it the next time.
  // Each outer timeline is written whole, with the lines of the timelines folding into it (in
  // the plan's order) that it does not hold yet, and moved over the old one in one step; only
  // then do the folded timelines leave. A start killed between the two finds their lines in
  // the outer file already and adds none of them again. A folded timeline leaves its name for
  // a temporary one, deleted with the replaced records: a deletion costs more than the rest.
  std::unordered_set<std::string_view> gone;
  std::vector<std::vector<std::size_t>> by_outer;
  {
    std::unordered_map<std::string_view, std::size_t> group;
    for (std::size_t f = 0; f < folds.size(); ++f) {
      gone.insert(folds[f].first);
      auto [it, fresh] = group.try_emplace(folds[f].second, by_outer.size());
      if (fresh) by_outer.emplace_back();
      by_outer[it->second].push_back(f);
    }
  }
  if (!folds.empty()) (void)ensure_dir(local_timeline_dir(data_home));
  struct OuterTimeline {
    std::string merged;
    bool changed = false;
    bool readable = false;
    std::vector<std::string> folded;  // the timelines whose lines it now holds
  };
  std::vector<OuterTimeline> outers(by_outer.size());
  for_each_file(by_outer.size(), [&](std::size_t g) {
    OuterTimeline& outer = outers[g];
    Result<std::string> text = read_file(timeline_file_path(data_home, folds[by_outer[g].front()].second));
    // An outer timeline that is there but cannot be read is left as it is, and so are the
    // timelines that would fold into it: overwriting it would lose its lines.
    if (!text && text.error().code != ENOENT) return;
    outer.readable = true;
    if (text) outer.merged = std::move(*text);
    std::unordered_map<std::string, int> held;
    each_line(outer.merged, [&](std::string_view line, bool) { ++held[std::string(line)]; });
    for (std::size_t f : by_outer[g]) {
      std::string own_timeline = timeline_file_path(data_home, folds[f].first);
      auto lines = try_read_file(own_timeline);
      if (!lines) continue;
      each_line(*lines, [&](std::string_view line, bool ended) {
        if (auto it = held.find(std::string(line)); it != held.end() && it->second > 0) {
          --it->second;
          return;
        }
        // A line the outer file ends without its line feed gets one before the next line.
        if (!outer.merged.empty() && outer.merged.back() != '\n') outer.merged += '\n';
        outer.merged += line;
        if (ended) outer.merged += '\n';
        outer.changed = true;
      });
      outer.folded.push_back(std::move(own_timeline));
    }
  });
  std::vector<FileReplacement> writes;
  std::vector<std::size_t> written;
  for (std::size_t g = 0; g < outers.size(); ++g) {
    if (!outers[g].changed) continue;
    writes.push_back({timeline_file_path(data_home, folds[by_outer[g].front()].second), std::move(outers[g].merged)});
    written.push_back(g);
  }
  const std::vector<Status> wrote = write_files_atomic(writes, 0600, &replaced);
  for (std::size_t w = 0; w < written.size(); ++w) {
    if (!wrote[w]) outers[written[w]].readable = false;  // the folded ones stay for the next start
  }
  for (OuterTimeline& outer : outers) {
    if (!outer.readable) continue;
    for (const std::string& own_timeline : outer.folded) {
      file_batch_move_point();
      std::string away = temp_sibling_path(own_timeline);
      if (::rename(own_timeline.c_str(), away.c_str()) == 0) {
        replaced.push_back(std::move(away));
      } else {
        (void)remove_file(own_timeline);
      }
    }
  }
  std::vector<std::size_t> at;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (gone.contains(files[i].record.root)) at.push_back(i);
  }
  if (!folds.empty()) {
    std::vector<std::string> order = read_board_order(data_home);
    std::erase_if(order, [&](const std::string& root) { return gone.contains(root); });
    (void)write_board_order(order, data_home);
  }
  save_records(
      files, at,
      [](LocalRepo& repo) {
        repo.registered.reset();
        repo.via.reset();
      },
      replaced);
  finish_migration(marker);
  if (!at.empty()) append_app_log(log, "서버 없이 쓰기: 하위 폴더 칸 " + std::to_string(at.size()) + "개를 바깥 칸으로 접음");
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
  if (link_status(local_marker(data_home, "registry-v2"))) return;
  (void)ensure_dir(local_store_dir(data_home));
  std::vector<RecordFile> files = read_record_files(data_home);
  std::vector<std::string> replaced;
  registry_v2(files, data_home, log, was_serverless, replaced);
  remove_files(replaced);
}

void migrate_registry_v3(const std::string& data_home, const LogPath& log) {
  if (link_status(local_marker(data_home, "registry-v3"))) return;
  (void)ensure_dir(local_store_dir(data_home));
  std::vector<RecordFile> files = read_record_files(data_home);
  std::vector<std::string> replaced;
  registry_v3(files, data_home, log, replaced);
  remove_files(replaced);
}

std::vector<std::string> run_registry_migrations(const std::string& data_home, const LogPath& log) {
  const bool was_serverless = is_serverless_mode(data_home);
  // The first-start default may turn server-less mode on before registry-v2 is done; a start
  // stopped half-way must go on migrating with the mode this one found.
  const std::string v2_marker = local_marker(data_home, "registry-v2");
  const bool v2 = !link_status(v2_marker);
  const bool v3 = !link_status(local_marker(data_home, "registry-v3"));
  if (v2 && !was_serverless && !link_status(plan_path(v2_marker))) {
    (void)ensure_dir(local_store_dir(data_home));
    (void)write_store_file(plan_path(v2_marker), "{\"serverless\":false}\n");
  }
  default_to_serverless(data_home, log, was_serverless);
  std::vector<std::string> replaced;
  if (!v2 && !v3) return replaced;
  (void)ensure_dir(local_store_dir(data_home));
  // Read once: registry-v3 starts from what registry-v2 left, which `files` keeps.
  std::vector<RecordFile> files = read_record_files(data_home);
  if (v2) registry_v2(files, data_home, log, was_serverless, replaced);
  if (v3) registry_v3(files, data_home, log, replaced);
  return replaced;
}

std::vector<std::string> run_startup_migrations(const std::string& data_home, const LogPath& log) {
  notice_former_app(log, former_app_locations(env_or_empty("HOME"), env_or_empty("XDG_DATA_HOME")));
  notice_removed_web_server(data_home, log);
  return run_registry_migrations(data_home, log);
}

}  // namespace vl::app
