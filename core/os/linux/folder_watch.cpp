// inotify on the folder's entries, and an eventfd that a stop request writes so that a wait
// ends at once.
#include "core/os/linux/folder_watch.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <functional>
#include <optional>
#include <utility>

#include "core/shared/fs.h"

namespace vl::os {

namespace {

constexpr std::uint32_t kEntryEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE;
// A folder moved away is no longer the one at the path: its events say nothing about it.
constexpr std::uint32_t kMask = kEntryEvents | IN_MOVE_SELF | IN_ONLYDIR;

class InotifyEvents final : public FolderEvents {
 public:
  InotifyEvents(int inotify, int wake, FolderId folder, std::stop_token stop)
      : inotify_(inotify), wake_(wake), folder_(folder), on_stop_(std::in_place, stop, [wake] {
          std::uint64_t one = 1;
          (void)::write(wake, &one, sizeof one);
        }) {}
  ~InotifyEvents() override {
    // A stop requested on another thread may be writing to `wake_` right now: the callback
    // goes first (its destructor waits for it), or the write could reach whatever file took
    // the closed descriptor's number.
    on_stop_.reset();
    ::close(inotify_);
    ::close(wake_);
  }

  Wait wait(std::chrono::milliseconds limit) override {
    if (gone_) return Wait::Gone;
    std::array<pollfd, 2> fds{pollfd{inotify_, POLLIN, 0}, pollfd{wake_, POLLIN, 0}};
    int timeout = limit.count() < 0 ? -1 : static_cast<int>(limit.count());
    int ready = ::poll(fds.data(), fds.size(), timeout);
    if (ready <= 0 || (fds[1].revents & POLLIN) != 0) return Wait::Timeout;
    if ((fds[0].revents & POLLIN) == 0) return Wait::Timeout;
    bool changed = drain();
    if (gone_ && !changed) return Wait::Gone;
    return changed ? Wait::Event : Wait::Timeout;
  }

  Changes take_changes() override { return std::exchange(changes_, Changes{}); }
  FolderId folder() const override { return folder_; }

 private:
  // Reads every queued event; true when one of them is a change of an entry.
  bool drain() {
    bool changed = false;
    alignas(inotify_event) std::array<char, 4096> buffer;
    for (;;) {
      ssize_t n = ::read(inotify_, buffer.data(), buffer.size());
      if (n <= 0) break;  // EAGAIN: the queue is empty
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + at);
        if ((event->mask & (IN_IGNORED | IN_MOVE_SELF)) != 0) {
          gone_ = true;
        } else if ((event->mask & IN_Q_OVERFLOW) != 0) {
          changed = true;
          changes_.lost = true;
        } else if ((event->mask & kEntryEvents) != 0) {
          changed = true;
          // The name is padded with NULs up to the event's length.
          if (event->len > 0) changes_.names.emplace_back(event->name);
        }
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    return changed;
  }

  int inotify_;
  int wake_;
  FolderId folder_;
  Changes changes_;
  bool gone_ = false;
  std::optional<std::stop_callback<std::function<void()>>> on_stop_;
};

std::optional<FolderEvents::FolderId> folder_id(const std::string& folder) {
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) return std::nullopt;
  return FolderEvents::FolderId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

constexpr std::uint32_t kSetEntryEvents =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MOVE_SELF | IN_DELETE_SELF | IN_ONLYDIR;
constexpr std::uint32_t kSetContentEvents = kSetEntryEvents | IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB;

class InotifySet final : public FolderSet {
 public:
  InotifySet(int inotify, int wake, std::stop_token stop)
      : inotify_(inotify), wake_(wake), on_stop_(std::in_place, stop, [wake] {
          std::uint64_t one = 1;
          (void)::write(wake, &one, sizeof one);
        }) {}
  ~InotifySet() override {
    // A stop requested on another thread may be writing to `wake_` right now: the callback
    // goes first (its destructor waits for it), or the write could reach whatever file took
    // the closed descriptor's number.
    on_stop_.reset();
    ::close(inotify_);
    ::close(wake_);
  }

  Result<Id> add(const std::string& folder, Watch kind) override {
    const int wd =
        ::inotify_add_watch(inotify_, folder.c_str(), kind == Watch::Contents ? kSetContentEvents : kSetEntryEvents);
    if (wd < 0) return std::unexpected(last_io_error("watch", folder));
    return wd;
  }

  void remove(Id id) override { (void)::inotify_rm_watch(inotify_, id); }

  bool wait(std::chrono::milliseconds limit) override {
    std::array<pollfd, 2> fds{pollfd{inotify_, POLLIN, 0}, pollfd{wake_, POLLIN, 0}};
    const int timeout = limit.count() < 0 ? -1 : static_cast<int>(std::min<std::int64_t>(limit.count(), INT32_MAX));
    const int ready = ::poll(fds.data(), fds.size(), timeout);
    if (ready <= 0 || (fds[1].revents & POLLIN) != 0 || (fds[0].revents & POLLIN) == 0) return false;
    return drain();
  }

  Changes take_changes() override { return std::exchange(changes_, Changes{}); }

 private:
  bool drain() {
    bool any = false;
    alignas(inotify_event) std::array<char, 16384> buffer;
    for (;;) {
      const ssize_t n = ::read(inotify_, buffer.data(), buffer.size());
      if (n <= 0) break;  // EAGAIN: the queue is empty
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + at);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        any = true;
        if ((event->mask & IN_Q_OVERFLOW) != 0) {
          changes_.lost = true;
          continue;
        }
        Change change;
        change.folder = event->wd;
        change.is_dir = (event->mask & IN_ISDIR) != 0;
        if ((event->mask & (IN_IGNORED | IN_MOVE_SELF | IN_DELETE_SELF)) != 0) {
          change.gone = true;
          // A folder moved away keeps its watch; what it reports is no longer at the path.
          if ((event->mask & IN_MOVE_SELF) != 0) (void)::inotify_rm_watch(inotify_, event->wd);
        } else if (event->len > 0) {
          change.name = event->name;  // padded with NULs up to the event's length
        }
        changes_.items.push_back(std::move(change));
      }
    }
    return any;
  }

  int inotify_;
  int wake_;
  Changes changes_;
  std::optional<std::stop_callback<std::function<void()>>> on_stop_;
};

}  // namespace

Result<std::unique_ptr<FolderSet>> watch_folders(std::stop_token stop) {
  const int inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (inotify < 0) return std::unexpected(last_io_error("watch", ""));
  const int wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (wake < 0) {
    Error error = last_io_error("watch", "");
    ::close(inotify);
    return std::unexpected(error);
  }
  return std::make_unique<InotifySet>(inotify, wake, std::move(stop));
}

Result<std::unique_ptr<FolderEvents>> watch_folder(const std::string& folder, std::stop_token stop) {
  int inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (inotify < 0) return std::unexpected(last_io_error("watch", folder));
  // The folder at the path before and after the watch is added: when both are the same,
  // that is the folder watched.
  const auto before = folder_id(folder);
  if (::inotify_add_watch(inotify, folder.c_str(), kMask) < 0) {
    Error error = last_io_error("watch", folder);
    ::close(inotify);
    return std::unexpected(error);
  }
  int wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (wake < 0) {
    Error error = last_io_error("watch", folder);
    ::close(inotify);
    return std::unexpected(error);
  }
  const auto after = folder_id(folder);
  FolderEvents::FolderId watched;
  if (before && after && before->device == after->device && before->inode == after->inode) watched = *after;
  return std::make_unique<InotifyEvents>(inotify, wake, watched, std::move(stop));
}

}  // namespace vl::os
