// The Linux folder watch: inotify on the folder's entries, and an eventfd that a stop request
// writes so that a wait ends at once.
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <functional>

#include "app/shell/watchers.h"
#include "core/shared/fs.h"

namespace vl::app {

namespace {

// IN_CLOSE_WRITE reports a file once its writer closes it, not at each write, and IN_MOVED_TO
// catches a file renamed into place. IN_ONLYDIR makes the set-up fail when the path is not a
// folder.
constexpr std::uint32_t kMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                IN_CLOSE_WRITE | IN_ONLYDIR;

class InotifyEvents final : public FolderEvents {
 public:
  // The object takes over both descriptors. If a stop was already requested, the callback runs
  // during construction and the first wait ends at once.
  InotifyEvents(int inotify, int wake, std::stop_token stop)
      : inotify_(inotify), wake_(wake), on_stop_(stop, [wake] {
          std::uint64_t one = 1;
          (void)::write(wake, &one, sizeof one);
        }) {}
  ~InotifyEvents() override {
    ::close(inotify_);
    ::close(wake_);
  }

  Wait wait(std::chrono::milliseconds limit) override {
    if (gone_) return Wait::Gone;
    std::array<pollfd, 2> fds{pollfd{inotify_, POLLIN, 0}, pollfd{wake_, POLLIN, 0}};
    int timeout = limit.count() < 0 ? -1 : static_cast<int>(limit.count());
    int ready = ::poll(fds.data(), fds.size(), timeout);
    // A stop wins over queued changes. The eventfd is never read back, so every later wait also
    // returns at once. Time-outs and interrupted polls look the same, so the caller must check its
    // stop token.
    if (ready <= 0 || (fds[1].revents & POLLIN) != 0) return Wait::Timeout;
    if ((fds[0].revents & POLLIN) == 0) return Wait::Timeout;
    bool changed = drain();
    // When changes and the end of the watch arrive together, the changes are reported first and
    // the next call returns Gone.
    if (gone_ && !changed) return Wait::Gone;
    return changed ? Wait::Event : Wait::Timeout;
  }

 private:
  // Reads every queued event; true when one of them is a change of an entry.
  bool drain() {
    bool changed = false;
    // Aligned for the cast below, and large enough for an event with the longest file name; read
    // fails if the next event doesn't fit.
    alignas(inotify_event) std::array<char, 4096> buffer;
    for (;;) {
      ssize_t n = ::read(inotify_, buffer.data(), buffer.size());
      if (n <= 0) break;  // EAGAIN: the queue is empty
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + at);
        if ((event->mask & IN_IGNORED) != 0) {
          gone_ = true;
        } else if ((event->mask & (kMask | IN_Q_OVERFLOW)) != 0) {
          // A queue overflow counts as a change because the lost events may have been changes.
          changed = true;
        }
        // Events vary in size: `len` covers the name with its zero padding and is 0 when there is
        // no name.
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    return changed;
  }

  int inotify_;
  int wake_;
  bool gone_ = false;
  std::stop_callback<std::function<void()>> on_stop_;
};

}  // namespace

Result<std::unique_ptr<FolderEvents>> watch_folder(const std::string& folder, std::stop_token stop) {
  int inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (inotify < 0) return std::unexpected(last_io_error("watch", folder));
  if (::inotify_add_watch(inotify, folder.c_str(), kMask) < 0) {
    // Taken before close, which could overwrite errno.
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
  return std::make_unique<InotifyEvents>(inotify, wake, std::move(stop));
}

}  // namespace vl::app
