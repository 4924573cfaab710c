#include "core/local/codex_watch_runner.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/local/store.h"
#include "core/shared/fs.h"
#include "core/shared/paths.h"

namespace vl {
namespace {

using SteadyClock = std::chrono::steady_clock;

// The longest sleep between looks at the clock, so that a clock set back does not put a
// duty off for longer than the pass itself would.
constexpr std::chrono::milliseconds kLongestWait{60'000};

// The folder that holds `path` ("." for a bare name).
std::string parent_folder(const std::string& path) {
  std::string_view trimmed = trim_trailing_slashes(path);
  const auto slash = trimmed.rfind('/');
  if (slash == std::string_view::npos) return ".";
  if (slash == 0) return "/";
  return std::string(trimmed.substr(0, slash));
}

bool is_rollout_name(std::string_view name) { return name.starts_with("rollout-") && name.ends_with(".jsonl"); }

class Watcher {
 public:
  Watcher(CodexWatchState& state, std::stop_token stop, const CodexWatchOptions& options, CodexWatchProbe* probe)
      : state_(state), stop_(std::move(stop)), options_(options), probe_(probe) {}

  void run() {
    if (options_.open_watch) {
      if (auto set = options_.open_watch(stop_)) {
        set_ = std::move(*set);
        if (!watch_tree()) set_.reset();
      }
    }
    if (probe_ != nullptr) probe_->watching.store(set_ != nullptr);
    pass();
    while (!stop_.stop_requested()) {
      if (!set_) {
        if (!sleep_until(SteadyClock::now() + options_.interval)) break;
        pass();
        continue;
      }
      if (set_->wait(until_duty())) take(set_->take_changes());
      if (stop_.stop_requested()) break;
      if (need_pass_) {
        if (!sleep_until(std::max(SteadyClock::now() + options_.settle, last_pass_ + options_.interval))) break;
        // What came during the sleep is read by this pass as well.
        if (set_->wait(std::chrono::milliseconds(0))) take(set_->take_changes());
      }
      if (need_tree_) {
        need_tree_ = false;
        if (!watch_tree()) {
          set_.reset();
          if (probe_ != nullptr) probe_->watching.store(false);
        }
      }
      if (need_pass_ || clock_now() >= next_codex_duty_ms(state_)) pass();
    }
  }

 private:
  // What a watched folder is: the sessions folder (0), a year (1), month (2) or day (3)
  // folder, a folder above the sessions folder (-1) whose entry `next` leads to it, or a
  // folder outside the tree (4) holding the files that rollout links of the tree point to:
  // an agent appends to the file, and the link's own folder sees nothing of that.
  struct Folder {
    std::string path;
    int level = 0;
    std::string next;
    std::unordered_multimap<std::string, std::string> links;  // level 4: target name → link
  };
  static constexpr int kLinkTargets = 4;

  std::int64_t clock_now() const { return state_.clock ? state_.clock() : watcher_clock_ms(); }

  std::chrono::milliseconds until_duty() const {
    const std::int64_t left = next_codex_duty_ms(state_) - clock_now();
    return std::chrono::milliseconds(std::clamp<std::int64_t>(left, 0, kLongestWait.count()));
  }

  // Watches the sessions tree as it is now, and the folders above the sessions folder up to
  // the first that exists. False when a watch failed for another reason than the folder
  // having gone or being unreadable (which its parent's watch or the next pass will show).
  bool watch_tree() {
    std::unordered_map<os::FolderSet::Id, Folder> next;
    bool ok = true;
    auto add = [&](const std::string& path, int level, std::string entry) {
      auto id = set_->add(path, level == 3 ? os::FolderSet::Watch::Contents : os::FolderSet::Watch::Entries);
      if (id) {
        next[*id] = Folder{path, level, std::move(entry), {}};
      } else if (const int code = id.error().code; code != ENOENT && code != ENOTDIR && code != EACCES) {
        ok = false;
      }
    };
    std::string child = state_.sessions_dir;
    for (int depth = 0; depth < 256; ++depth) {
      const std::string parent = parent_folder(child);
      const bool exists = is_directory(parent);
      add(parent, -1, std::string(base_name(trim_trailing_slashes(child))));
      if (exists || parent == child || parent == "/" || parent == ".") break;
      child = parent;
    }
    if (is_directory(state_.sessions_dir)) {
      add(state_.sessions_dir, 0, {});
      for (const std::string& year : list_subdirs(state_.sessions_dir)) {
        add(year, 1, {});
        for (const std::string& month : list_subdirs(year)) {
          add(month, 2, {});
          for (const std::string& day : list_subdirs(month)) add(day, 3, {});
        }
      }
    }
    std::vector<std::string> days;
    for (const auto& [id, folder] : next)
      if (folder.level == 3) days.push_back(folder.path);
    linked_.clear();
    for (const std::string& day : days) {
      for (const std::string& link : list_symlinks(day)) {
        if (is_rollout_name(base_name(link))) watch_link_target(next, link);
      }
    }
    for (const auto& [id, folder] : folders_)
      if (!next.contains(id)) set_->remove(id);
    folders_ = std::move(next);
    // A folder that came may hold files already, written before its watch.
    need_full_ = true;
    need_pass_ = true;
    return ok;
  }

  // When `link` is a symbolic link to a file outside the watched tree, watches the folder
  // of that file for writes.
  void watch_link_target(std::unordered_map<os::FolderSet::Id, Folder>& folders, const std::string& link) {
    auto status = link_status(link);
    if (!status || status->kind != FileKind::Symlink) {
      linked_.erase(link);
      return;
    }
    const std::string target = resolve_real_path(link);
    if (const auto known = linked_.find(link); known != linked_.end() && known->second == target) return;
    const std::string folder = parent_folder(target);
    // A link within the tree needs nothing more: its target's folder is watched already.
    for (const auto& [id, watched] : folders)
      if (watched.path == folder && watched.level != kLinkTargets) return;
    auto id = set_->add(folder, os::FolderSet::Watch::Contents);
    if (!id) return;
    // The same folder by another path (the tree's own path passes through a link).
    if (const auto same = folders.find(*id); same != folders.end() && same->second.level != kLinkTargets) return;
    Folder& watched = folders[*id];
    watched.path = folder;
    watched.level = kLinkTargets;
    watched.links.emplace(std::string(base_name(target)), link);
    linked_[link] = target;
  }

  void take(os::FolderSet::Changes changes) {
    std::vector<std::string> linked;  // rollout files named by events of day folders
    if (changes.lost) {
      need_tree_ = true;
      need_pass_ = true;
    }
    for (const os::FolderSet::Change& change : changes.items) {
      const auto found = folders_.find(change.folder);
      if (found == folders_.end()) continue;
      const Folder& folder = found->second;
      bool tree = change.gone;
      if (!tree && folder.level < 0) tree = change.name == folder.next;
      if (!tree && folder.level >= 0 && folder.level < 3) tree = change.is_dir;
      if (tree) {
        need_tree_ = true;
        need_pass_ = true;
        continue;
      }
      if (folder.level == kLinkTargets) {
        const auto [first, last] = folder.links.equal_range(change.name);
        for (auto link = first; link != last; ++link) {
          need_pass_ = true;
          if (!codex_pass_covers(state_, link->second)) need_full_ = true;
        }
        continue;
      }
      if (folder.level != 3 || change.is_dir || !is_rollout_name(change.name)) continue;
      need_pass_ = true;
      const std::string path = join_path(folder.path, change.name);
      if (!codex_pass_covers(state_, path)) need_full_ = true;
      linked.push_back(path);
    }
    // Watched after the loop: a new watch adds to folders_, which the loop reads. An agent's
    // appends bring many events for one file.
    std::sort(linked.begin(), linked.end());
    linked.erase(std::unique(linked.begin(), linked.end()), linked.end());
    for (const std::string& path : linked) watch_link_target(folders_, path);
  }

  void pass() {
    if (need_full_) request_full_pass(state_);
    need_full_ = false;
    need_pass_ = false;
    last_pass_ = SteadyClock::now();
    scan_codex_sessions(state_);
    if (probe_ != nullptr) probe_->passes.fetch_add(1, std::memory_order_release);
  }

  // False when a stop was requested.
  bool sleep_until(SteadyClock::time_point at) {
    std::unique_lock lock(mutex_);
    (void)wake_.wait_until(lock, stop_, at, [] { return false; });
    return !stop_.stop_requested();
  }

  CodexWatchState& state_;
  std::stop_token stop_;
  const CodexWatchOptions& options_;
  CodexWatchProbe* probe_;
  std::unique_ptr<os::FolderSet> set_;  // none: passes at the interval
  std::unordered_map<os::FolderSet::Id, Folder> folders_;
  std::unordered_map<std::string, std::string> linked_;  // rollout link → its watched target
  SteadyClock::time_point last_pass_{};
  bool need_pass_ = false;
  bool need_full_ = false;
  bool need_tree_ = false;
  std::mutex mutex_;
  std::condition_variable_any wake_;
};

}  // namespace

void watch_codex_sessions(CodexWatchState state, std::stop_token stop, const CodexWatchOptions& options,
                          CodexWatchProbe* probe) {
  Watcher(state, std::move(stop), options, probe).run();
}

}  // namespace vl
