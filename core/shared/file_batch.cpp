#include "core/shared/file_batch.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <system_error>
#include <thread>
#include <optional>
#include <utility>

#include "core/shared/fd_io.h"
#include "core/shared/fs.h"

namespace vl {
namespace {

using fd_io::open_retry;
using fd_io::write_all;
using fd_io::Fd;

std::atomic<void (*)()> move_hook{nullptr};

}  // namespace

void set_file_batch_move_hook(void (*hook)()) { move_hook.store(hook); }

void file_batch_move_point() {
  if (void (*hook)() = move_hook.load()) hook();
}

void for_each_file(std::size_t count, const std::function<void(std::size_t)>& step) {
  constexpr std::size_t kFilesPerThread = 256;
  constexpr std::size_t kMaxThreads = 4;
  const std::size_t threads = std::min(kMaxThreads, count / kFilesPerThread);
  if (threads <= 1) {
    for (std::size_t i = 0; i < count; ++i) step(i);
    return;
  }
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t i = next.fetch_add(1); i < count; i = next.fetch_add(1)) step(i);
  };
  std::vector<std::thread> helpers;
  helpers.reserve(threads - 1);
  try {
    for (std::size_t t = 1; t < threads; ++t) helpers.emplace_back(work);
  } catch (const std::system_error&) {
    // Fewer helpers than asked: the calling thread does the rest.
  }
  work();
  for (std::thread& helper : helpers) helper.join();
}


std::vector<Status> write_files_atomic(std::span<const FileReplacement> files, mode_t mode,
                                       std::vector<std::string>* replaced) {
  std::vector<Status> results(files.size());
  std::vector<std::string> temps(files.size());
  std::vector<char> swapped(files.size(), 0);
  auto fail_file = [&](std::size_t i, std::string_view what, const std::string& where) {
    results[i] = std::unexpected(last_io_error(what, where));
    ::unlink(temps[i].c_str());
    temps[i].clear();
  };
  // One descriptor on each file system that receives a file, opened before any write so
  // that the flush reports a failed write-back of any of them.
  std::vector<std::pair<dev_t, int>> file_systems;
  struct Closer {
    std::vector<std::pair<dev_t, int>>& fds;
    ~Closer() {
      for (const auto& [device, fd] : fds) ::close(fd);
    }
  } closer{file_systems};
  bool flushable = true;
  std::optional<std::string> last_folder;
  for (const FileReplacement& file : files) {
    const std::size_t slash = file.path.rfind('/');
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : file.path.substr(0, slash);
    if (folder == last_folder) continue;
    last_folder = folder;
    struct stat st {};
    const int fd = open_retry(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || ::fstat(fd, &st) != 0) {
      if (fd >= 0) ::close(fd);
      flushable = false;  // the files of this folder are flushed one by one (or fail)
      continue;
    }
    const bool known = std::any_of(file_systems.begin(), file_systems.end(),
                                   [&](const auto& entry) { return entry.first == st.st_dev; });
    if (known) {
      ::close(fd);
    } else {
      file_systems.emplace_back(st.st_dev, fd);
    }
  }
  for_each_file(files.size(), [&](std::size_t i) {
    temps[i] = temp_sibling_path(files[i].path);
    Fd fd(open_retry(temps[i].c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, mode));
    if (fd.get() < 0) {
      results[i] = std::unexpected(last_io_error("cannot create", temps[i]));
      temps[i].clear();
      return;
    }
    if (::fchmod(fd.get(), mode) != 0) {
      fail_file(i, "cannot set mode of", temps[i]);
    } else if (!write_all(fd.get(), files[i].bytes)) {
      fail_file(i, "cannot write", temps[i]);
    } else {
      // Only a hint, the flush below is what makes the file safe: the disk takes each file's
      // data while the others are still being written, instead of all of it at the flush.
      (void)::sync_file_range(fd.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
      if (fd.close() != 0) fail_file(i, "cannot write", temps[i]);
    }
  });
  for (const auto& [device, fd] : file_systems) {
    if (::syncfs(fd) != 0) flushable = false;
  }
  for_each_file(files.size(), [&](std::size_t i) {
    if (temps[i].empty()) return;
    if (!flushable) {
      Fd fd(open_retry(temps[i].c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
      if (fd.get() < 0 || ::fsync(fd.get()) != 0) {
        fail_file(i, "cannot flush", temps[i]);
        return;
      }
    }
    if (void (*hook)() = move_hook.load()) hook();
    // A folder at the target is refused by the move below: it is never swapped in.
    struct stat target {};
    if (replaced != nullptr && ::lstat(files[i].path.c_str(), &target) == 0 && !S_ISDIR(target.st_mode) &&
        ::renameat2(AT_FDCWD, temps[i].c_str(), AT_FDCWD, files[i].path.c_str(), RENAME_EXCHANGE) == 0) {
      swapped[i] = 1;
      return;
    }
    if (::rename(temps[i].c_str(), files[i].path.c_str()) != 0) fail_file(i, "cannot replace", files[i].path);
  });
  if (replaced != nullptr) {
    for (std::size_t i = 0; i < files.size(); ++i) {
      if (swapped[i] != 0) replaced->push_back(std::move(temps[i]));
    }
  }
  return results;
}

void remove_files(std::span<const std::string> paths) {
  for (const std::string& path : paths) (void)::unlink(path.c_str());
}

}  // namespace vl
