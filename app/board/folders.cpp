#include "app/board/folders.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "app/base/jobs.h"
#include "app/board/cards.h"
#include "core/agent/agents.h"
#include "core/local/registry.h"
#include "core/local/store.h"
#include "core/shared/env.h"
#include "core/shared/fs.h"
#include "core/shared/i18n.h"
#include "core/shared/js.h"
#include "core/shared/text.h"

namespace vl::app {

namespace {

using SessionRefs = std::vector<const LocalSession*>;
using SessionsByRoot = std::unordered_map<std::string_view, SessionRefs>;

SessionsByRoot group_sessions(const std::vector<LocalSession>& sessions) {
  SessionsByRoot by_root;
  for (const LocalSession& session : sessions) by_root[session.root].push_back(&session);
  return by_root;
}

const SessionRefs* sessions_of(const SessionsByRoot& by_root, std::string_view root) {
  auto it = by_root.find(root);
  return it == by_root.end() ? nullptr : &it->second;
}

std::string seen_new_path(const std::string& data_home) {
  return join_path(local_store_dir(data_home), "seen-new.json");
}

// "<agent> · Working" or "<agent> · Waiting".
std::string session_label(const LocalSession& session) {
  return fmt::format("{} · {}", agent_display_name(session.tool, AgentName::Card),
                     session.status == "running" ? localize("작업 중", "Working") : localize("입력 대기", "Waiting"));
}

FolderRow plain_row(const LocalRepo& repo, std::string_view home) {
  FolderRow row;
  row.name = repo.name;
  row.short_path = shorten_home_path(home, repo.root);
  row.path = repo.root;
  return row;
}

}  // namespace

LocalScan scan_project_folders(const std::string& data_home) {
  return scan_project_folders(data_home, static_cast<std::int64_t>(now_ms()),
                              [](std::uint32_t pid) { return is_pid_alive(static_cast<std::int32_t>(pid)); },
                              home_folder());
}

LocalScan scan_project_folders(const std::string& data_home, std::int64_t now_ms,
                               const std::function<bool(std::uint32_t)>& is_alive, std::string_view home) {
  LocalScan scan = scan_local_projects(data_home, now_ms, is_alive, home);
  if (std::any_of(scan.suggestions.begin(), scan.suggestions.end(),
                  [](const LocalRepo& repo) { return !path_exists(repo.root); }))
    std::erase_if(scan.suggestions.edit(), [](const LocalRepo& repo) { return !path_exists(repo.root); });
  return scan;
}

std::shared_ptr<const LocalScan> shared_project_scan(const std::string& data_home) {
  return scan_local_projects_shared(data_home, static_cast<std::int64_t>(now_ms()),
                                    [](std::uint32_t pid) { return is_pid_alive(static_cast<std::int32_t>(pid)); },
                                    home_folder());
}

void auto_add_projects(const std::string& data_home, bool on) {
  if (!on) return;
  LocalScan scan = scan_project_folders(data_home);
  for (const LocalRepo& repo : scan.suggestions) (void)register_repo(repo.root, data_home, "auto");
}

namespace {

using SeenList = std::shared_ptr<const std::vector<std::string>>;
using SeenFolders = std::shared_ptr<const std::vector<LocalRepo>>;

// What identifies one version of the seen file: a write replaces the file (another inode) and
// sets its change time; none when it is missing.
using SeenFileKey = std::optional<FileStamp>;

// The seen list of each data home as last read, stored or marked here.
struct SeenMemo {
  SeenFileKey key;                  // of the file the list was read from or written to
  SeenList list;                    // null: never read
  bool on_disk = false;             // `list` is what the file holds
  std::vector<SeenFolders> adding;  // shelves marked seen since `list`, not yet in it
  std::uint64_t version = 0;        // SeenNewView::version
  std::uint64_t stored = 0;         // changes handed to a job: lists stored, shelves marked
  std::uint64_t written = 0;        // of those, the newest written (or dropped for a newer one)
};

struct SeenMemos {
  std::mutex mutex;
  std::mutex write_mutex;  // one write of a seen file at a time, taken before `mutex`
  std::map<std::string, SeenMemo> by_path;
  std::uint64_t versions = 0;  // the last version handed out, of any data home
};

// One for the process, as each seen file is one: the write jobs and any board share it under
// its lock, keyed by the file's path.
SeenMemos& seen_memos() {
  static SeenMemos memos;
  return memos;
}

SeenNewView view_of(const SeenMemo& memo) { return SeenNewView{memo.list, memo.adding, memo.version}; }

std::vector<std::string> read_seen_file(const std::string& path) {
  auto text = try_read_file(path);
  if (!text) return {};
  auto parsed = parse_json(*text, DuplicateKeys::LastWins);
  if (!parsed || !parsed->is_array()) return {};
  std::vector<std::string> seen;
  seen.reserve(parsed->size());
  for (const Json& item : *parsed) {
    if (!item.is_string()) return {};
    seen.push_back(item.get<std::string>());
  }
  return seen;
}

// Writes the list and returns the key of the file written (none on a failure).
SeenFileKey write_seen_file(const std::string& data_home, const std::vector<std::string>& seen) {
  Json list = Json::array();
  for (const std::string& path : seen) list.push_back(path);
  if (!ensure_dir(local_store_dir(data_home))) return {};
  const std::string path = seen_new_path(data_home);
  if (!write_store_file(path, stringify(list))) return {};
  return file_stamp(path);
}

// `list` with the folders of `adding` that it lacks, one shelf after the other; `list` itself
// when it lacks none.
SeenList add_marked(SeenList list, const std::vector<SeenFolders>& adding) {
  for (const SeenFolders& folders : adding) {
    SeenNew grown = new_folders_seen(*folders, *list, true);
    if (grown.seen_to_write) list = std::make_shared<const std::vector<std::string>>(std::move(*grown.seen_to_write));
  }
  return list;
}

SeenNewView seen_new_view_impl(const std::string& data_home) {
  const std::string path = seen_new_path(data_home);
  SeenMemos& memos = seen_memos();
  {
    std::lock_guard lock(memos.mutex);
    SeenMemo& memo = memos.by_path[path];
    // While a stored list or a mark is not yet written, the file is older than it.
    if (memo.list && memo.stored != memo.written) return view_of(memo);
  }
  const SeenFileKey key = file_stamp(path);
  {
    std::lock_guard lock(memos.mutex);
    SeenMemo& memo = memos.by_path[path];
    if (memo.list && (memo.stored != memo.written || (key.has_value() && memo.key == key))) return view_of(memo);
  }
  // Read outside the lock; a list stored or marked meanwhile wins over what was read.
  auto read = std::make_shared<const std::vector<std::string>>(key.has_value() ? read_seen_file(path)
                                                                           : std::vector<std::string>{});
  std::lock_guard lock(memos.mutex);
  SeenMemo& memo = memos.by_path[path];
  if (memo.list && memo.stored != memo.written) return view_of(memo);
  if (!(memo.list && memo.key == key && *memo.list == *read)) {
    memo.list = std::move(read);
    memo.version = ++memos.versions;
  }
  memo.key = key;
  memo.on_disk = key.has_value();
  memo.adding.clear();
  return view_of(memo);
}

// Writes what was stored or marked as change `generation`, with everything before it, unless
// a newer change was made meanwhile (its job writes then). Holds the write lock, so that the
// lists reach the file in the order they were stored. The marked folders are added here, off
// the thread that marked them.
void write_stored_seen(const std::string& data_home, const std::string& path, std::uint64_t generation) {
  SeenMemos& memos = seen_memos();
  std::lock_guard writing(memos.write_mutex);
  SeenList list;
  std::vector<SeenFolders> adding;
  bool on_disk = false;
  {
    std::lock_guard lock(memos.mutex);
    const SeenMemo& memo = memos.by_path[path];
    if (memo.stored != generation) return;  // the newer change's job writes
    list = memo.list;
    adding = memo.adding;
    on_disk = memo.on_disk;
  }
  const SeenList grown = add_marked(list, adding);
  const bool to_write = grown != list || !on_disk;
  const SeenFileKey key = to_write ? write_seen_file(data_home, *grown) : SeenFileKey{};
  std::lock_guard lock(memos.mutex);
  SeenMemo& memo = memos.by_path[path];
  memo.written = std::max(memo.written, generation);
  // Unless a list was stored meanwhile, which replaced all of this, the marks added here are
  // part of the list now; those made meanwhile are left for their job.
  if (memo.list != list || memo.adding.size() < adding.size()) return;
  memo.list = grown;
  memo.adding.erase(memo.adding.begin(), memo.adding.begin() + static_cast<std::ptrdiff_t>(adding.size()));
  if (to_write) {
    // On a failure the next read finds the file as it was.
    memo.key = key;
    memo.on_disk = key.has_value();
  }
}

void start_seen_job(const std::string& data_home, const std::string& path, std::uint64_t generation,
                    const SeenJobRunner& run) {
  auto body = [data_home, path, generation] { write_stored_seen(data_home, path, generation); };
  if (run) {
    run(std::move(body));
  } else {
    // Writing a list of thousands of folders takes longer than a frame: on a job.
    start_job([body = std::move(body)](std::stop_token) { body(); });
  }
}

// Puts `seen` in the memo as the newest stored list; returns its change number.
std::uint64_t put_stored_seen(const std::string& path, std::vector<std::string> seen) {
  SeenMemos& memos = seen_memos();
  auto list = std::make_shared<const std::vector<std::string>>(std::move(seen));
  std::lock_guard lock(memos.mutex);
  SeenMemo& memo = memos.by_path[path];
  memo.list = std::move(list);
  memo.on_disk = false;
  memo.adding.clear();
  memo.version = ++memos.versions;
  return ++memo.stored;
}

}  // namespace

SeenNewView seen_new_view(const std::string& data_home) { return seen_new_view_impl(data_home); }

std::vector<std::string> load_seen_new(const std::string& data_home) {
  const SeenNewView view = seen_new_view(data_home);
  return *add_marked(view.list, view.adding);
}

void save_seen_new(const std::string& data_home, const std::vector<std::string>& seen) {
  const std::string path = seen_new_path(data_home);
  write_stored_seen(data_home, path, put_stored_seen(path, seen));
}

void store_seen_new(const std::string& data_home, std::vector<std::string> seen) {
  const std::string path = seen_new_path(data_home);
  start_seen_job(data_home, path, put_stored_seen(path, std::move(seen)), {});
}

SeenNewView mark_new_folders_seen(const std::string& data_home, SeenFolders suggestions, const SeenJobRunner& run) {
  (void)seen_new_view(data_home);  // the list the folders are added to
  const std::string path = seen_new_path(data_home);
  SeenMemos& memos = seen_memos();
  SeenNewView view;
  std::uint64_t generation = 0;
  {
    std::lock_guard lock(memos.mutex);
    SeenMemo& memo = memos.by_path[path];
    memo.adding.push_back(std::move(suggestions));
    memo.version = ++memos.versions;
    generation = ++memo.stored;
    view = view_of(memo);
  }
  start_seen_job(data_home, path, generation, run);
  return view;
}

bool new_folders_unseen(const std::string& data_home, const std::shared_ptr<const LocalScan>& scan,
                        SeenNewView& seen, bool shelf_open, const SeenJobRunner& run) {
  if (shelf_open) {
    seen = mark_new_folders_seen(data_home, SeenFolders(scan, &scan->suggestions.get()), run);
    return false;
  }
  std::unordered_set<std::string_view> seen_set(seen.list->begin(), seen.list->end());
  for (const SeenFolders& folders : seen.adding)
    for (const LocalRepo& repo : *folders) seen_set.insert(repo.root);
  return std::any_of(scan->suggestions.begin(), scan->suggestions.end(),
                     [&](const LocalRepo& repo) { return !seen_set.contains(repo.root); });
}


std::optional<FolderRow> next_folder_row(const std::vector<LocalRepo>& repos, std::size_t* pos,
                                         std::string_view home, const std::vector<LocalSession>& sessions) {
  for (; *pos < repos.size(); ++*pos) {
    const LocalRepo& repo = repos[*pos];
    if (!repo.is_off_board()) continue;
    ++*pos;
    std::size_t count = 0;
    for (const LocalSession& session : sessions) count += session.root == repo.root ? 1 : 0;
    FolderRow row = plain_row(repo, home);
    if (count > 0) row.ai_label = localize(fmt::format("AI {}개", count), fmt::format("{} AI", count));
    row.has_ai = count > 0;
    return row;
  }
  return std::nullopt;
}

std::vector<std::string> collect_json_strings(const Json& array) {
  std::vector<std::string> texts;
  if (!array.is_array()) return texts;
  for (const Json& item : array) {
    if (item.is_string()) texts.push_back(item.get<std::string>());
  }
  return texts;
}

std::optional<std::string> next_json_string(const std::vector<Json>& arrays, std::size_t* array, std::size_t* item) {
  for (; *array < arrays.size(); ++*array, *item = 0) {
    const Json& list = arrays[*array];
    if (!list.is_array()) continue;
    for (; *item < list.size(); ++*item) {
      if (list[*item].is_string()) return list[(*item)++].get<std::string>();
    }
  }
  return std::nullopt;
}

std::size_t empty_slot_count(std::size_t cards, bool suggest) {
  if (!suggest) return 0;
  const std::size_t rows = (std::max<std::size_t>(cards, 1) + 4) / 5;
  const std::size_t free_slots = std::min<std::size_t>(rows * 5, kMaxCards);
  return free_slots > cards ? free_slots - cards : 0;
}

SlotSuggestions build_slot_suggestions(const LocalScan& scan, const std::vector<std::string>& card_keys,
                                       bool suggest, std::string_view home, std::int64_t now_ms) {
  SlotSuggestions result;
  const std::size_t free_slots = empty_slot_count(card_keys.size(), suggest);
  if (free_slots == 0) return result;
  const std::unordered_set<std::string_view> keys(card_keys.begin(), card_keys.end());
  const SessionsByRoot by_root = group_sessions(scan.sessions);

  struct Candidate {
    const LocalRepo* repo;
    const LocalSession* top;
  };
  std::vector<Candidate> candidates;
  for (const LocalRepo& repo : scan.suggestions) {
    if (keys.contains(repo.root)) continue;
    const LocalSession* top = nullptr;
    if (const SessionRefs* sessions = sessions_of(by_root, repo.root)) {
      SessionRefs sorted = *sessions;
      sort_sessions_running_first(sorted);
      top = sorted.front();
    }
    candidates.push_back({&repo, top});
  }
  std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
    if ((a.top != nullptr) != (b.top != nullptr)) return a.top != nullptr;
    return a.repo->last_seen_at > b.repo->last_seen_at;
  });

  std::size_t shown = std::min(candidates.size(), free_slots);
  if (free_slots >= 2 && candidates.size() > free_slots) {
    shown = free_slots - 1;
    const std::size_t more = candidates.size() - shown;
    result.more_label = localize(fmt::format("+{} 더", more), fmt::format("+{} more", more));
  }
  for (std::size_t i = 0; i < shown; ++i) {
    const Candidate& candidate = candidates[i];
    FolderRow row = plain_row(*candidate.repo, home);
    if (candidate.top != nullptr) {
      row.ai_label = session_label(*candidate.top);
      row.ai_task = candidate.top->task.value_or(std::string());
      row.has_ai = candidate.top->status == "running";
      row.ai_waiting = candidate.top->status == "waiting";
    } else if (RelativeTime ago = relative_time_until(now_ms, candidate.repo->last_seen_at); !ago.text.empty()) {
      row.ai_label = localize(fmt::format("{} AI 사용", ago.text), fmt::format("AI used {}", ago.text));
      result.labels_change_at = std::min(result.labels_change_at, ago.changes_at);
    }
    result.paths.push_back(row.path);
    result.rows.push_back(std::move(row));
  }
  return result;
}

FolderLists build_folder_lists(const LocalScan& scan, const std::vector<std::string>& seen, bool shelf_open,
                               std::string_view home, std::int64_t now_ms) {
  FolderLists lists = build_folder_rows(scan, home, now_ms);
  SeenNew seen_new = new_folders_seen(scan.suggestions, seen, shelf_open);
  lists.new_folders_unseen = seen_new.unseen;
  lists.seen_to_write = std::move(seen_new.seen_to_write);
  return lists;
}

std::string new_folder_label(const LocalRepo& repo, const LocalSession* newest, std::int64_t now_ms,
                             std::int64_t* changes_at) {
  std::string label;
  if (newest != nullptr) {
    label = session_label(*newest);
  } else {
    RelativeTime ago = relative_time_until(now_ms, repo.last_seen_at);
    label = std::move(ago.text);
    if (changes_at != nullptr) *changes_at = ago.changes_at;
  }
  if (repo.inner && *repo.inner != 0) {
    const std::uint32_t n = *repo.inner;
    std::string inner = localize(fmt::format("하위 폴더 {}개 포함", n),
                                 fmt::format("includes {} subfolder{}", n, n == 1 ? "" : "s"));
    label = fmt::format("{} · {}", label, inner);
  }
  return label;
}

FolderLists build_folder_rows(const LocalScan& scan, std::string_view home, std::int64_t now_ms) {
  FolderLists lists;
  const SessionsByRoot by_root = group_sessions(scan.sessions);
  for (const LocalRepo& repo : scan.suggestions) {
    FolderRow row = plain_row(repo, home);
    const LocalSession* newest = nullptr;
    if (const SessionRefs* sessions = sessions_of(by_root, repo.root)) {
      for (const LocalSession* session : *sessions) {
        if (newest == nullptr || session->last_seen_at > newest->last_seen_at) newest = session;
      }
    }
    std::int64_t changes_at = std::numeric_limits<std::int64_t>::max();
    row.ai_label = new_folder_label(repo, newest, now_ms, &changes_at);
    row.has_ai = newest != nullptr && newest->status == "running";
    lists.labels_change_at = std::min(lists.labels_change_at, changes_at);
    lists.new_folders.push_back(std::move(row));
  }
  lists.new_folder_count = static_cast<int>(scan.suggestions.size());

  const std::size_t ignored = scan.ignored_repos.size();
  lists.ignored_folders_label =
      localize(fmt::format("무시한 폴더 {}", ignored), fmt::format("Ignored folders {}", ignored));
  for (const LocalRepo& repo : scan.ignored_repos) lists.ignored_folders.push_back(plain_row(repo, home));

  std::size_t pos = 0;
  while (auto row = next_folder_row(scan.board_repos, &pos, home, scan.sessions)) {
    lists.hidden_projects.push_back(std::move(*row));
  }
  const std::size_t hidden = lists.hidden_projects.size();
  lists.hidden_projects_label =
      localize(fmt::format("숨긴 프로젝트 {}", hidden), fmt::format("Hidden projects {}", hidden));
  return lists;
}

SeenNew new_folders_seen(const std::vector<LocalRepo>& suggestions, const std::vector<std::string>& seen,
                         bool shelf_open) {
  SeenNew result;
  const std::unordered_set<std::string_view> seen_set(seen.begin(), seen.end());
  if (!shelf_open) {
    result.unseen = std::any_of(suggestions.begin(), suggestions.end(),
                                [&](const LocalRepo& repo) { return !seen_set.contains(repo.root); });
    return result;
  }
  // A cap on the whole list would drop folders still on the shelf once there are more of
  // them than the cap, and those would count as unseen for ever; only the folders that left
  // the shelf are capped.
  std::unordered_set<std::string_view> current;
  std::vector<std::string> added;
  for (const LocalRepo& repo : suggestions) {
    if (!current.insert(repo.root).second || seen_set.contains(repo.root)) continue;
    added.push_back(repo.root);
  }
  if (added.empty()) return result;
  const auto gone = static_cast<std::size_t>(
      std::count_if(seen.begin(), seen.end(), [&](const std::string& path) { return !current.contains(path); }));
  std::size_t drop = gone > kSeenNewLimit ? gone - kSeenNewLimit : 0;
  std::vector<std::string> grown;
  grown.reserve(seen.size() + added.size() - drop);
  for (const std::string& path : seen) {
    if (drop > 0 && !current.contains(path)) {
      --drop;
      continue;
    }
    grown.push_back(path);
  }
  for (std::string& path : added) grown.push_back(std::move(path));
  result.seen_to_write = std::move(grown);
  return result;
}

}  // namespace vl::app
