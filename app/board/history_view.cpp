#include "app/board/history_view.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <ctime>
#include <mutex>
#include <string_view>
#include <utility>

#include "app/base/continuation.h"
#include "app/base/jobs.h"
#include "app/base/ui_thread.h"
#include "app/board/board_caches.h"
#include "app/board/cards.h"
#include "app/board/folders.h"
#include "app/board/language.h"
#include "app/board/lookups.h"
#include "app/bridge/board_window_handle.h"
#include "core/agent/agents.h"
#include "core/local/store.h"
#include "core/server/git.h"
#include "core/shared/env.h"
#include "core/shared/fs.h"
#include "core/shared/js.h"

namespace vl::app {

namespace {

constexpr std::int64_t kDayMs = 86'400'000;
// A repository that takes longer than this to list its last commits shows none.
constexpr std::chrono::milliseconds kGitLogLimit{2'000};

struct LocalDate {
  int year = 0;
  int month = 0;  // 1-12
  int day = 0;
  int weekday = 0;  // 0 = Sunday
  int hour = 0;
  int minute = 0;

  bool same_day(const LocalDate& other) const {
    return year == other.year && month == other.month && day == other.day;
  }
};

LocalDate local_date(std::int64_t time_ms) {
  // Floor division, so that a time before 1970 falls on its own second.
  std::int64_t seconds = time_ms / 1000;
  if (time_ms % 1000 < 0) --seconds;
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm local{};
  if (::localtime_r(&t, &local) == nullptr) return {};
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_wday, local.tm_hour, local.tm_min};
}

std::string clock_text(std::int64_t time_ms) {
  const LocalDate date = local_date(time_ms);
  return fmt::format("{:02}:{:02}", date.hour, date.minute);
}

std::string turn_text(const TimelineEntry& entry) {
  if (entry.title) return *entry.title;
  if (entry.prompt) return *entry.prompt;
  return "—";
}

HistoryItem turn_row(const TimelineEntry& entry, std::int64_t time_ms, Lang lang) {
  HistoryItem row;
  row.kind = "turn";
  row.badge = agent_display_name(entry.tool, AgentName::Card);
  row.detail = history_files_line(entry, lang);
  if (entry.interrupted) {
    const std::string mark = load_message_catalogue().localize(lang, "중단함", "interrupted");
    row.result = entry.result ? fmt::format("→ {} · {}", *entry.result, mark) : fmt::format("→ {}", mark);
  } else if (entry.result) {
    row.result = "→ " + *entry.result;
  }
  // Older lines of the companion program carry the prompt as their title too; the prompt
  // is then shown once, as the row's text.
  if (entry.title && entry.prompt && *entry.title != *entry.prompt) {
    row.agent_line = fmt::format("{} · {}", load_message_catalogue().localize(lang, "물음", "Asked"), *entry.prompt);
  }
  row.time = clock_text(time_ms);
  row.text = turn_text(entry);
  return row;
}

HistoryItem commit_row(const HistoryCommit& commit, Lang lang) {
  HistoryItem row;
  row.kind = "commit";
  row.badge = load_message_catalogue().localize(lang, "커밋", "commit");
  row.agent_line = fmt::format("{} · {}", commit.author, commit.hash);
  row.time = clock_text(commit.time_ms);
  row.text = commit.subject;
  return row;
}

std::int64_t decimal_or_zero(std::string_view text) {
  std::int64_t value = 0;
  const char* first = text.data();
  const char* last = text.data() + text.size();
  if (first != last && *first == '+') ++first;
  auto [end, error] = std::from_chars(first, last, value);
  if (error != std::errc() || end != last || first == last) return 0;
  return value;
}

// What a file's identity and content look like from outside; equal keys mean unchanged, none
// that it is missing.
using FileKey = std::optional<FileStamp>;

// What build_history_view read last, so that a refresh that changed nothing reads nothing
// again. Reading a long timeline or running git can take longer than a frame, so with an
// event loop to answer to the reads run on a one-shot job, and the view is built again when
// it answered; without one (tests, tools) they run in place. Guarded by `mutex`.
struct HistorySources {
  std::mutex mutex;
  std::string timeline_path;
  FileKey timeline_key;
  std::vector<TimelineEntry> turns;  // the newest kHistoryTurns of the last 30 days that it held

  std::string git_folder;
  std::optional<std::array<FileKey, 3>> git_key;  // none: not cacheable
  std::optional<Instant> git_read_at;             // when git last ran (for the uncacheable)
  std::vector<HistoryCommit> commits;

  std::optional<std::string> reading;  // the folder a job reads for
};

// One for the process, like the files it holds what of: the read jobs share it under its lock.
HistorySources& sources() {
  static HistorySources cached;
  return cached;
}

// A repository whose HEAD cannot be watched (a work tree's or submodule's pointer file) is
// asked again at most this often while its history is shown.
constexpr std::chrono::seconds kUncacheableGitAge{10};

// The files whose change means new commits (or a moved HEAD); none when `.git` is not a
// folder (a work tree's or submodule's pointer file).
std::optional<std::array<FileKey, 3>> git_key(const std::string& git_dir) {
  if (!is_directory(git_dir)) return std::nullopt;
  return std::array<FileKey, 3>{file_stamp(git_dir + "/HEAD"), file_stamp(git_dir + "/logs/HEAD"),
                                file_stamp(git_dir + "/packed-refs")};
}

// What the sources of one folder's history look like now, and which of them the cache lacks.
struct SourceKeys {
  std::string timeline_path;
  FileKey timeline_key;
  std::string folder;
  bool has_git = false;
  std::optional<std::array<FileKey, 3>> git_key;
  bool read_turns = false;
  bool read_commits = false;
};

SourceKeys source_keys(const HistorySources& cache, const std::string& data_home, const std::string& folder,
                       Instant now) {
  SourceKeys keys;
  keys.timeline_path = timeline_file_path(data_home, folder);
  keys.timeline_key = file_stamp(keys.timeline_path);
  keys.folder = folder;
  const std::string git_dir = folder + "/.git";
  keys.has_git = link_status(git_dir).has_value();
  if (keys.has_git) keys.git_key = git_key(git_dir);
  keys.read_turns = keys.timeline_key.has_value() &&
                    (cache.timeline_path != keys.timeline_path || !(cache.timeline_key == keys.timeline_key));
  if (keys.has_git) {
    const bool same_folder = cache.git_folder == folder;
    if (keys.git_key)
      keys.read_commits = !same_folder || !cache.git_key || *cache.git_key != *keys.git_key;
    else
      keys.read_commits = !same_folder || cache.git_key || !cache.git_read_at || now - *cache.git_read_at >= kUncacheableGitAge;
  }
  return keys;
}

// Reads what `keys` says the cache lacks and puts it in. Any thread; holds no lock while it
// reads. A job's read (`job`) is put in only while the cache still reads for its folder: the
// cache holds one folder, and a read for a folder the user has already left would push out
// the timeline of the one shown now, whose view then went back to waiting.
void read_sources(const SourceKeys& keys, std::int64_t since, bool job) {
  std::optional<std::vector<TimelineEntry>> turns;
  if (keys.read_turns) turns = load_newest_timeline(keys.timeline_path, since, kHistoryTurns);
  std::optional<std::vector<HistoryCommit>> commits;
  if (keys.read_commits) {
    static const std::vector<std::string> kArguments = {
        "log", "-n", std::to_string(kHistoryCommits), "--since=30.days", "--format=%h%x1f%ct%x1f%an%x1f%s"};
    commits = parse_git_log(run_git_checked(keys.folder, kArguments, {}, kGitLogLimit).out);
  }
  HistorySources& cache = sources();
  std::lock_guard lock(cache.mutex);
  if (job && cache.reading != keys.folder) return;
  if (turns) {
    cache.timeline_path = keys.timeline_path;
    cache.timeline_key = keys.timeline_key;
    cache.turns = std::move(*turns);
  }
  if (commits) {
    cache.git_folder = keys.folder;
    cache.git_key = keys.git_key;
    cache.git_read_at = std::chrono::steady_clock::now();
    cache.commits = std::move(*commits);
  }
}

// The turns of the last 30 days, newest first, and the commits, as the cache holds them for
// the folder of `keys` (none of a kind it holds for another folder).
std::pair<std::vector<TimelineEntry>, std::vector<HistoryCommit>> cached_sources(const SourceKeys& keys,
                                                                                  std::int64_t since) {
  HistorySources& cache = sources();
  std::lock_guard lock(cache.mutex);
  std::vector<TimelineEntry> turns;
  if (keys.timeline_key.has_value() && cache.timeline_path == keys.timeline_path) {
    turns.reserve(std::min(cache.turns.size(), kHistoryTurns));
    for (const TimelineEntry& entry : cache.turns) {
      if (turns.size() == kHistoryTurns) break;
      const auto done = parse_js_date(entry.done_at);
      if (done && *done < since) continue;  // aged out since the file was read
      turns.push_back(entry);
    }
  }
  std::vector<HistoryCommit> commits;
  if (keys.has_git && cache.git_folder == keys.folder) {
    for (const HistoryCommit& commit : cache.commits)
      if (commit.time_ms >= since) commits.push_back(commit);
  }
  return {std::move(turns), std::move(commits)};
}

const LocalRepo* find_record(const LocalScan& scan, const std::string& folder) {
  for (const auto* list : {&scan.board_repos, &scan.suggestions, &scan.ignored_repos}) {
    for (const LocalRepo& repo : *list) {
      if (repo.root == folder) return &repo;
    }
  }
  return nullptr;
}

// The scan to open the history of `folder` from: the latest one any part of the board made,
// so that opening a history lists no store folder on the user-interface thread (at 20,000
// records that takes longer than a frame); the job that reads the history's sources brings
// it up to date. The store is scanned here only when that scan does not know the folder
// (one that came into the store since), before the first scan, and without an event loop to
// answer to, where everything is read in place.
std::shared_ptr<const LocalScan> scan_to_open(const std::string& data_home, const std::string& folder) {
  if (can_post_to_ui()) {
    auto last = last_shared_scan(data_home, home_folder());
    if (last && find_record(*last, folder) != nullptr) return last;
  }
  return shared_project_scan(data_home);
}

}  // namespace

std::vector<HistoryCommit> parse_git_log(std::string_view output) {
  std::vector<HistoryCommit> commits;
  while (!output.empty()) {
    const std::size_t end = output.find('\n');
    std::string_view line = output.substr(0, end);
    output = end == std::string_view::npos ? std::string_view{} : output.substr(end + 1);
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    std::array<std::string_view, 4> parts;
    std::size_t count = 0;
    bool too_many = false;
    while (true) {
      const std::size_t cut = line.find('\x1f');
      if (count == parts.size()) {
        too_many = true;
        break;
      }
      parts[count++] = line.substr(0, cut);
      if (cut == std::string_view::npos) break;
      line = line.substr(cut + 1);
    }
    if (too_many || count != parts.size()) continue;
    commits.push_back({std::string(parts[0]), decimal_or_zero(parts[1]) * 1000, std::string(parts[2]),
                       std::string(parts[3])});
  }
  return commits;
}

std::string history_day_label(std::int64_t time_ms, std::int64_t now_ms, Lang lang) {
  const LocalDate date = local_date(time_ms);
  if (date.same_day(local_date(now_ms))) return load_message_catalogue().localize(lang, "오늘", "Today");
  if (date.same_day(local_date(now_ms - kDayMs))) return load_message_catalogue().localize(lang, "어제", "Yesterday");
  const LanguageRow& row = language_row(lang);
  const auto weekday = static_cast<std::size_t>(std::clamp(date.weekday, 0, 6));
  const auto month = static_cast<std::size_t>(std::clamp(date.month - 1, 0, 11));
  return fmt::format(fmt::runtime(row.day_label), fmt::arg("weekday", row.weekdays[weekday]),
                     fmt::arg("day", date.day), fmt::arg("month", row.months[month]),
                     fmt::arg("month_number", date.month));
}

std::string history_files_line(const TimelineEntry& entry, Lang lang) {
  const std::uint64_t n = entry.file_count;
  if (n == 0) return {};
  const std::string count =
      load_message_catalogue().localize(lang, fmt::format("파일 {}", n), fmt::format("{} file{}", n, n == 1 ? "" : "s"));
  std::string names;
  for (std::size_t i = 0; i < entry.files.size() && i < 4; ++i) {
    if (i > 0) names += ", ";
    names += entry.files[i];
  }
  return fmt::format("{} · {}{}", count, names, n >= 5 ? " …" : "");
}

std::vector<HistoryItem> history_rows(const std::vector<TimelineEntry>& turns,
                                      const std::vector<HistoryCommit>& commits, std::int64_t now_ms, Lang lang) {
  struct Item {
    std::int64_t time_ms;
    const TimelineEntry* turn;
    const HistoryCommit* commit;
  };
  std::vector<Item> items;
  items.reserve(turns.size() + commits.size());
  for (const TimelineEntry& turn : turns) {
    if (auto time = parse_js_date(turn.done_at)) items.push_back({*time, &turn, nullptr});
  }
  for (const HistoryCommit& commit : commits) items.push_back({commit.time_ms, nullptr, &commit});
  std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.time_ms > b.time_ms; });

  std::vector<HistoryItem> rows;
  rows.reserve(items.size() + 32);
  std::string day;
  for (std::size_t i = 0; i < items.size(); ++i) {
    std::string label = history_day_label(items[i].time_ms, now_ms, lang);
    if (i == 0 || label != day) {
      rows.push_back({.kind = "day", .badge = {}, .agent_line = {}, .result = {}, .detail = {}, .time = {}, .text = label});
      day = std::move(label);
    }
    rows.push_back(items[i].turn ? turn_row(*items[i].turn, items[i].time_ms, lang) : commit_row(*items[i].commit, lang));
  }
  return rows;
}

std::vector<StripItem> history_strip_items(const LocalScan& scan, const std::string& folder) {
  std::vector<StripItem> items;
  for (const LocalSession& session : scan.sessions) {
    if (session.root != folder) continue;
    std::string text;
    if (session.title && !session.title->empty()) {
      text = *session.title;
    } else if (session.task) {
      text = *session.task;
    }
    items.push_back({activity_label(session), std::move(text), agent_display_name(session.tool, AgentName::Card),
                     session.status == "waiting"});
  }
  return items;
}

std::string remove_prompt_text(std::string_view name, std::size_t turns) {
  std::string text =
      turns > 0
          ? localize(fmt::format("\"{}\" 프로젝트를 제거합니다. 폴더와 파일은 그대로입니다. 이 컴퓨터에 남은 작업 내역 {}건은 함께 "
                                 "지워집니다. 맞으면 이름을 그대로 입력하세요.",
                                 name, turns),
                     fmt::format("Remove the project \"{}\". The folder and its files stay as they are. Its {} history "
                                 "item{} on this computer will be deleted. Type the name to confirm.",
                                 name, turns, turns == 1 ? "" : "s"))
          : localize(fmt::format("\"{}\" 프로젝트를 제거합니다. 폴더와 파일은 그대로입니다. 맞으면 이름을 그대로 입력하세요.", name),
                     fmt::format("Remove the project \"{}\". The folder and its files stay as they are. Type the name "
                                 "to confirm.",
                                 name));
  return join_hangul_words(text);
}

void build_history_view(const BoardWindowHandle& window, const AppStateHandle& app_state, const std::string& data_home,
                        const std::string& folder, const LocalScan& scan) {
  build_history_view(window, app_state, data_home, folder, scan, static_cast<std::int64_t>(now_ms()));
}

void build_history_view(const BoardWindowHandle& window_handle, const AppStateHandle& app_state,
                        const std::string& data_home, const std::string& folder, const LocalScan& scan,
                        std::int64_t now) {
  VL_ASSERT_UI_THREAD();
  BoardWindowHandle window = window_handle;
  window.finish_views_in_steps();
  const LocalRepo* record = find_record(scan, folder);
  if (record == nullptr) {
    window.set_view("board");
    return;
  }
  const std::string state = record->is_ignored() ? "ignored" : record->is_registered() ? "registered" : "suggested";
  const std::int64_t since = now - kTimelineViewMs;
  board_caches(app_state).history_folder = folder;
  HistorySources& cache = sources();
  SourceKeys keys;
  bool reading = false;
  {
    std::lock_guard lock(cache.mutex);
    keys = source_keys(cache, data_home, folder, std::chrono::steady_clock::now());
    reading = cache.reading == folder;
  }
  // Whether the rows wait for a read: the folder's sources are not in the cache at all.
  bool loading = false;
  if (keys.read_turns || keys.read_commits) {
    if (!reading) {
      {
        std::lock_guard lock(cache.mutex);
        cache.reading = folder;
      }
      // Answered on the user-interface thread: the view is built again if it still shows
      // the folder; without an event loop to answer to, the reads run here.
      // The job scans the store too, so that the answer shows the records as they are
      // then without listing the store here.
      auto answer = [window = window_handle, app_state, data_home, folder](std::shared_ptr<const LocalScan> fresh) {
        {
          HistorySources& shared = sources();
          std::lock_guard lock(shared.mutex);
          if (shared.reading == folder) shared.reading.reset();
        }
        if (!window.alive() || board_caches(app_state).history_folder != folder) return;
        BoardWindowHandle view = window;
        if (view.get_view() != "timeline") return;
        build_history_view(view, app_state, data_home, folder, *fresh);
      };
      if (can_post_to_ui()) {
        start_job([keys, since, answer, data_home](std::stop_token) {
          read_sources(keys, since, true);
          std::shared_ptr<const LocalScan> fresh = shared_project_scan(data_home);
          (void)post_to_ui([answer, fresh = std::move(fresh)] { answer(fresh); });
        });
      } else {
        read_sources(keys, since, false);
        std::lock_guard lock(cache.mutex);
        cache.reading.reset();
        keys = source_keys(cache, data_home, folder, std::chrono::steady_clock::now());
      }
    }
    std::lock_guard lock(cache.mutex);
    loading = (keys.read_turns && cache.timeline_path != keys.timeline_path) ||
              (keys.read_commits && cache.git_folder != keys.folder);
  }
  const auto [turns, commits] = cached_sources(keys, since);

  std::string badge;
  std::string notice;
  if (state == "suggested") {
    badge = localize("제안", "suggested");
    notice = localize("등록하지 않은 폴더라 작업 내역을 남기지 않습니다. 추가하면 그때부터 쌓입니다.",
                      "Not a project yet, so no history is kept. Add it to start.");
  } else if (state == "ignored") {
    badge = localize("무시함", "ignored");
    notice = localize("무시한 폴더라 아무것도 남기지 않습니다.", "Ignored — nothing is recorded for this folder.");
  }

  window.set_history_loading(loading);
  window.set_history_folder(record->name);
  window.set_history_state(state);
  window.set_history_badge(badge);
  window.set_history_notice(join_hangul_words(notice));
  window.set_remove_prompt(remove_prompt_text(record->name, turns.size()));
  if (HistoryItemModel* items = window.get_history_items()) items->splice_rows(history_rows(turns, commits, now, current_lang()));
  window.set_history_strip(history_strip_items(scan, folder));
}

void open_history_view(const BoardWindowHandle& window_handle, const AppStateHandle& state, const std::string& folder,
                       std::string_view mode) {
  VL_ASSERT_UI_THREAD();
  std::string data_home;
  {
    auto app = state->borrow_mut();
    app->selected_root = folder;
    data_home = app->data_home;
  }
  BoardWindowHandle window = window_handle;
  window.finish_views_in_steps();
  // What the view shows is set before it is made, so that it is made once in its final
  // state: no row of the folder shown before gets a delegate, no binding runs twice.
  window.set_renaming(false);
  window.set_removing(false);
  // The shared scan, without the discovered folders found gone: no folder is looked at here.
  const std::shared_ptr<const LocalScan> scan = scan_to_open(data_home, folder);
  const auto missing = board_lookups().missing_folders();
  const bool gone = missing->contains(folder) &&
                    std::any_of(scan->suggestions.begin(), scan->suggestions.end(),
                                [&](const LocalRepo& repo) { return repo.root == folder; });
  if (gone || find_record(*scan, folder) == nullptr) {
    window.set_view("board");
    state->borrow_mut()->selected_root.reset();  // a folder the store does not know
    return;
  }
  build_history_view(window, state, data_home, folder, *scan);
  window.set_view("timeline");
  if (window.get_history_state() != "registered") return;
  if (mode == "rename") {
    window.set_rename_input(window.get_history_folder());
    window.set_renaming(true);
  } else if (mode == "remove") {
    window.set_remove_name_input("");
    window.set_remove_stop_recording(false);
    window.set_removing(true);
  }
}

}  // namespace vl::app
