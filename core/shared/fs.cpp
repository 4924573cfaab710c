#include "core/shared/fs.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <mutex>
#include <signal.h>
#include <stdio.h>
#include <linux/aio_abi.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/shared/fd_io.h"
#include "core/shared/js.h"

namespace vl {
namespace {

using fd_io::Fd;
using fd_io::open_retry;
using fd_io::write_all;

FileStatus to_status(const struct stat& st) {
  FileStatus s;
  if (S_ISREG(st.st_mode)) {
    s.kind = FileKind::Regular;
  } else if (S_ISDIR(st.st_mode)) {
    s.kind = FileKind::Directory;
  } else if (S_ISLNK(st.st_mode)) {
    s.kind = FileKind::Symlink;
  }
  s.size = static_cast<std::uint64_t>(st.st_size);
  s.mtime_sec = st.st_mtim.tv_sec;
  s.mtime_nsec = st.st_mtim.tv_nsec;
  s.ctime_sec = st.st_ctim.tv_sec;
  s.ctime_nsec = st.st_ctim.tv_nsec;
  s.inode = st.st_ino;
  s.device = st.st_dev;
  s.mode = st.st_mode & 07777;
  return s;
}

std::atomic<std::uint64_t> temp_counter{0};

std::atomic<bool> keep_replaced{false};

std::atomic<bool> flush_contexts_set_up{false};

struct KeptFiles {
  std::mutex mutex;
  std::vector<std::string> names;  // guarded by mutex
};

KeptFiles& kept_files() {
  static auto* kept = new KeptFiles;  // never destroyed: a late writer may still note a name
  return *kept;
}

// Puts `temp` (written, flushed and closed) in the place of `path`: swapped with the old
// file, which stays at the temporary name, when old files are kept and one stands there;
// moved over it otherwise.
bool put_in_place(const std::string& temp, const std::string& path) {
  if (keep_replaced.load(std::memory_order_relaxed)) {
    struct stat st {};
    // Only a file or a link is swapped: rename refuses to replace a folder, and so must this.
    if (::lstat(path.c_str(), &st) == 0 && (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) &&
        ::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE) == 0) {
      KeptFiles& kept = kept_files();
      std::lock_guard lock(kept.mutex);
      kept.names.push_back(temp);
      return true;
    }
  }
  return ::rename(temp.c_str(), path.c_str()) == 0;
}

}  // namespace

void keep_replaced_files(bool keep) { keep_replaced.store(keep); }

bool holds_flush_contexts() { return flush_contexts_set_up.load(); }

std::vector<std::string> take_replaced_files() {
  KeptFiles& kept = kept_files();
  std::lock_guard lock(kept.mutex);
  return std::exchange(kept.names, {});
}

Error last_io_error(std::string_view what, std::string_view path) {
  return io_error(what, path, errno);
}

std::string join_path(std::string_view base, std::string_view name) {
  std::string out(base);
  if (!out.empty() && out.back() != '/') out += '/';
  out += name;
  return out;
}

Status ensure_dir(const std::string& path) {
  if (path.empty()) return fail_io("cannot create folder", path, ENOENT);
  if (is_directory(path)) return {};
  // Walk the prefixes from the top; each one either exists as a folder or is made here.
  for (size_t end = 1; end <= path.size(); ++end) {
    if (end != path.size() && path[end] != '/') continue;
    if (path[end - 1] == '/') continue;  // the root, or a doubled slash
    std::string prefix = path.substr(0, end);
    if (::mkdir(prefix.c_str(), 0700) == 0) {
      // mkdir's mode passes through the umask; set it as meant.
      if (::chmod(prefix.c_str(), 0700) != 0) return std::unexpected(last_io_error("cannot set mode of", prefix));
      continue;
    }
    int err = errno;
    if (is_directory(prefix)) continue;
    return fail_io("cannot create folder", prefix, err == EEXIST ? ENOTDIR : err);
  }
  return {};
}

Result<std::string> read_file_limited(const std::string& path, std::size_t max_bytes) {
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer (for ever).
  Fd fd(open_retry(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (fd.get() < 0) return std::unexpected(last_io_error("cannot open", path));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return std::unexpected(last_io_error("cannot read status of", path));
  if (S_ISDIR(st.st_mode)) return fail_io("cannot read", path, EISDIR);
  if (!S_ISREG(st.st_mode)) return fail_io("cannot read", path, EINVAL);
  if (st.st_size > 0 && static_cast<std::uint64_t>(st.st_size) > max_bytes) return fail_io("cannot read", path, EFBIG);
  std::string out;
  if (st.st_size > 0) out.reserve(static_cast<size_t>(st.st_size));
  // Read to the end rather than to the size seen: the file may grow, or report no size.
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(last_io_error("cannot read", path));
    }
    if (n == 0) break;
    if (out.size() + static_cast<size_t>(n) > max_bytes) return fail_io("cannot read", path, EFBIG);
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

std::optional<std::string> try_read_file_limited(const std::string& path, std::size_t max_bytes) {
  auto r = read_file_limited(path, max_bytes);
  if (!r) return std::nullopt;
  return std::move(*r);
}

Result<std::string> read_file(const std::string& path) {
  return read_file_limited(path, std::numeric_limits<std::size_t>::max());
}

std::optional<std::string> try_read_file(const std::string& path) {
  auto r = read_file(path);
  if (!r) return std::nullopt;
  return std::move(*r);
}

std::string to_base36(std::int64_t n) {
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  if (n <= 0) return "0";
  std::string out;
  while (n > 0) {
    out.push_back(kDigits[n % 36]);
    n /= 36;
  }
  return std::string(out.rbegin(), out.rend());
}

std::string temp_sibling_path(std::string_view target) {
  std::uint64_t ms = now_ms();
  std::uint64_t n = temp_counter.fetch_add(1, std::memory_order_relaxed);
  std::string out(target);
  out += '.';
  out += std::to_string(::getpid());
  out += '.';
  out += to_base36(static_cast<std::int64_t>(ms));
  out += '.';
  out += std::to_string(n);
  out += ".tmp";
  return out;
}

Status write_file_atomic(const std::string& path, std::string_view bytes, mode_t mode) {
  const std::string temp = temp_sibling_path(path);
  // O_NOFOLLOW: a link planted at the temporary name must not redirect the write.
  Fd fd(open_retry(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, mode));
  if (fd.get() < 0) return std::unexpected(last_io_error("cannot create", temp));
  auto fail_and_clean = [&](std::string_view what, const std::string& where) -> Status {
    Error e = last_io_error(what, where);
    if (fd.get() >= 0) fd.close();
    ::unlink(temp.c_str());
    return std::unexpected(std::move(e));
  };
  // The umask narrows open's mode, and an existing file keeps its own: set it as meant.
  if (::fchmod(fd.get(), mode) != 0) return fail_and_clean("cannot set mode of", temp);
  if (!write_all(fd.get(), bytes)) return fail_and_clean("cannot write", temp);
  if (::fdatasync(fd.get()) != 0) return fail_and_clean("cannot flush", temp);
  if (fd.close() != 0) return fail_and_clean("cannot write", temp);
  if (!put_in_place(temp, path)) return fail_and_clean("cannot replace", path);
  return {};
}

namespace {

// Flushes handed to the kernel's own workers (asynchronous I/O's fdatasync), which run beside
// each other and beside a flush of the caller's without a thread of ours: a thread costs a
// short-lived program more to start than two flushes take on an idle disk, and one flush after
// the other waits twice as long on a busy one. The workers belong to the caller's processor,
// so they get to run once the caller waits, not while it computes. Contexts are kept for
// reuse, one per caller at a time, and never destroyed: destroying one waits for the kernel,
// and the process's end frees it.
class KernelFlushes {
 public:
  // Starts a flush of each of `fds`; those that cannot be started are flushed by wait().
  // `skip`, where given, marks the files not to be flushed (FileWrite::flush), which count as
  // flushed at once.
  explicit KernelFlushes(std::span<const int> fds, const std::vector<bool>& skip = {}) { add(fds, skip); }
  // Starts flushes of more files, numbered after those before. Not after wait().
  void add(std::span<const int> fds, const std::vector<bool>& skip = {}) {
    const std::size_t first = fds_.size();
    fds_.insert(fds_.end(), fds.begin(), fds.end());
    started_.resize(fds_.size(), false);
    skipped_.resize(fds_.size(), false);
    std::vector<std::size_t> flushed;  // the numbers of the files to flush
    for (std::size_t i = first; i < fds_.size(); ++i) {
      skipped_[i] = i - first < skip.size() && skip[i - first];
      if (!skipped_[i]) flushed.push_back(i);
    }
    if (flushed.empty() || (!context_ && !(context_ = take_context()))) return;
    std::vector<iocb> blocks(flushed.size());
    std::vector<iocb*> list(blocks.size());
    for (std::size_t k = 0; k < blocks.size(); ++k) {
      blocks[k].aio_lio_opcode = IOCB_CMD_FDSYNC;
      blocks[k].aio_fildes = static_cast<std::uint32_t>(fds_[flushed[k]]);
      blocks[k].aio_data = flushed[k];
      list[k] = &blocks[k];
    }
    // The kernel copies the blocks; those before the first it refuses are under way.
    long n;
    do {
      n = ::syscall(SYS_io_submit, context_, static_cast<long>(list.size()), list.data());
    } while (n < 0 && errno == EINTR);
    for (long k = 0; k < n; ++k) started_[flushed[static_cast<std::size_t>(k)]] = true;
    if (n > 0) submitted_ += static_cast<std::size_t>(n);
  }
  KernelFlushes(const KernelFlushes&) = delete;
  KernelFlushes& operator=(const KernelFlushes&) = delete;
  ~KernelFlushes() { (void)wait(); }

  // Waits for every flush; the error number of each, 0 where the file is on the disk.
  const std::vector<int>& wait() {
    if (waited_) return errors_;
    waited_ = true;
    errors_.assign(fds_.size(), 0);
    std::vector<bool> seen(fds_.size(), false);
    std::vector<io_event> events(submitted_);
    for (std::size_t got = 0; got < submitted_;) {
      const long n = ::syscall(SYS_io_getevents, context_, 1L, static_cast<long>(submitted_ - got), events.data(),
                               nullptr);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        // Never seen to happen; the context is then not reused, and no file whose flush is
        // unknown goes in place.
        for (std::size_t i = 0; i < fds_.size(); ++i)
          if (started_[i] && !seen[i]) errors_[i] = EIO;
        context_ = 0;
        submitted_ = 0;
        break;
      }
      for (long k = 0; k < n; ++k) {
        const auto i = static_cast<std::size_t>(events[static_cast<std::size_t>(k)].data);
        if (i >= fds_.size() || seen[i]) continue;
        seen[i] = true;
        const auto res = events[static_cast<std::size_t>(k)].res;
        errors_[i] = res < 0 ? static_cast<int>(-res) : 0;
        ++got;
      }
    }
    for (std::size_t i = 0; i < fds_.size(); ++i)
      if (!started_[i] && !skipped_[i]) errors_[i] = ::fdatasync(fds_[i]) == 0 ? 0 : errno;
    if (context_) give_back_context(context_);
    context_ = 0;
    return errors_;
  }

 private:
  struct Pool {
    std::mutex mutex;
    std::vector<aio_context_t> idle;  // guarded by mutex
  };
  static Pool& pool() {
    static auto* instance = new Pool;  // never destroyed, as the contexts are not
    return *instance;
  }
  static aio_context_t take_context() {
    {
      Pool& p = pool();
      std::lock_guard lock(p.mutex);
      if (!p.idle.empty()) {
        const aio_context_t context = p.idle.back();
        p.idle.pop_back();
        return context;
      }
    }
    aio_context_t context = 0;
    // Refused where asynchronous I/O is off or its system-wide limit is reached: the flushes
    // are then made one after the other.
    if (::syscall(SYS_io_setup, 8L, &context) != 0) return 0;
    flush_contexts_set_up.store(true);
    return context;
  }
  static void give_back_context(aio_context_t context) {
    Pool& p = pool();
    std::lock_guard lock(p.mutex);
    p.idle.push_back(context);
  }

  std::vector<int> fds_;
  std::vector<bool> started_;  // whether the kernel took each flush
  std::vector<bool> skipped_;  // a file not to be flushed
  aio_context_t context_ = 0;
  std::size_t submitted_ = 0;
  bool waited_ = false;
  std::vector<int> errors_;
};

// Files written to their temporary siblings and not yet flushed: each with the path it is to
// replace.
struct StartedWrites {
  std::vector<std::string> paths;
  std::vector<std::string> temps;
  std::vector<int> fds;
  std::vector<bool> unflushed;  // FileWrite::flush off

  void append(StartedWrites&& more) {
    for (std::size_t i = 0; i < more.fds.size(); ++i) {
      paths.push_back(std::move(more.paths[i]));
      temps.push_back(std::move(more.temps[i]));
      fds.push_back(more.fds[i]);
      unflushed.push_back(more.unflushed[i]);
    }
    more = {};
  }
  // The marks of the files from `from` on, for KernelFlushes.
  std::vector<bool> unflushed_from(std::size_t from) const {
    return {unflushed.begin() + static_cast<std::ptrdiff_t>(std::min(from, unflushed.size())), unflushed.end()};
  }
  // Closes and deletes them all, none moved.
  void discard() {
    for (std::size_t i = 0; i < fds.size(); ++i) {
      ::close(fds[i]);
      ::unlink(temps[i].c_str());
    }
    *this = {};
  }
};

void note_failure(FilesWritten& result, std::string_view what, const std::string& where) {
  if (result.status) result.status = std::unexpected(last_io_error(what, where));
}

// The first half of write_files_flushed: each file written to its temporary sibling. Stops at
// the first failure (noted in `result`, that file's temporary one deleted); the writes
// returned are those of the files before it.
StartedWrites start_writes(std::span<const FileWrite> files, mode_t mode, FilesWritten& result) {
  StartedWrites started;
  started.paths.reserve(files.size());
  started.temps.reserve(files.size());
  started.fds.reserve(files.size());
  for (const FileWrite& file : files) {
    std::string temp = temp_sibling_path(file.path);
    const int fd = open_retry(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) {
      note_failure(result, "cannot create", temp);
      break;
    }
    // The umask narrows open's mode, and an existing file keeps its own: set it as meant.
    const char* failed = ::fchmod(fd, mode) != 0       ? "cannot set mode of"
                         : !write_all(fd, file.bytes) ? "cannot write"
                                                      : nullptr;
    if (failed) {
      note_failure(result, failed, temp);
      ::close(fd);
      ::unlink(temp.c_str());
      break;
    }
    started.paths.push_back(file.path);
    started.temps.push_back(std::move(temp));
    started.fds.push_back(fd);
    started.unflushed.push_back(!file.flush);
  }
  return started;
}

// Whether the started file at `i` went in place: closed and moved over its target after its
// flush ended with `flush_error`. Notes a failure in `result`.
bool place(StartedWrites& started, std::size_t i, int flush_error, FilesWritten& result) {
  const int fd = std::exchange(started.fds[i], -1);
  if (flush_error != 0) {
    errno = flush_error;
    note_failure(result, "cannot flush", started.temps[i]);
    ::close(fd);
    return false;
  }
  if (::close(fd) != 0) {
    note_failure(result, "cannot write", started.temps[i]);
    return false;
  }
  if (!put_in_place(started.temps[i], started.paths[i])) {
    note_failure(result, "cannot replace", started.paths[i]);
    return false;
  }
  ++result.replaced;
  return true;
}

// The second half: each started file moved over its target in order as soon as it is flushed
// and the ones before it are in place, the first once its flush ended with `first_error`, the
// others once `flushes` (flushing started.fds from `from` on) has flushed them; from the first
// failure on, nothing is moved and the remaining temporary files are deleted.
void place_in_order(StartedWrites& started, int first_error, KernelFlushes& flushes, std::size_t from,
                    FilesWritten& result) {
  std::size_t next = 0;
  if (!started.fds.empty() && place(started, 0, first_error, result)) {
    const std::vector<int>& errors = flushes.wait();
    for (next = 1; next < started.fds.size(); ++next)
      if (!place(started, next, errors[next - from], result)) break;
  }
  (void)flushes.wait();  // no temporary file is deleted while its flush may still run
  for (std::size_t i = next; i < started.fds.size(); ++i) {
    if (started.fds[i] >= 0) ::close(started.fds[i]);
    ::unlink(started.temps[i].c_str());
  }
  started = {};
}

// The first started file flushed here, the others by `others` (flushing started.fds from the
// second on).
// fdatasync is enough for a file that is only ever read whole after its move: it puts the
// data and the size on the disk, leaving out only the times.
void flush_and_place(StartedWrites& started, KernelFlushes& others, FilesWritten& result) {
  const int first_error =
      started.fds.empty() || started.unflushed[0] || ::fdatasync(started.fds[0]) == 0 ? 0 : errno;
  place_in_order(started, first_error, others, 1, result);
}

}  // namespace

FilesWritten write_files_flushed(std::span<const FileWrite> files, mode_t mode) {
  FilesWritten result;
  StartedWrites started = start_writes(files, mode, result);
  KernelFlushes others(std::span<const int>(started.fds).subspan(std::min<std::size_t>(1, started.fds.size())),
                       started.unflushed_from(1));
  flush_and_place(started, others, result);
  return result;
}

FilesWritten write_files_flushed_after(const std::string& path, const std::optional<std::string>& guess,
                                       std::span<const FileWrite> others,
                                       const std::function<DecidedWrite()>& decide, mode_t mode) {
  FilesWritten result;
  // The files learnt with the decision, begun and flushed beside it, unless a file before
  // them has failed: nothing after a failure goes in place.
  const auto start_more = [&](const DecidedWrite& decided, StartedWrites& started, KernelFlushes& flushes) {
    if (!result.status) return;
    StartedWrites more = start_writes(decided.more, mode, result);
    flushes.add(more.fds, more.unflushed);
    started.append(std::move(more));
  };
  if (!guess) {
    StartedWrites rest = start_writes(others, mode, result);
    KernelFlushes rest_flushes(rest.fds, rest.unflushed);  // on the disk while `decide` runs
    const DecidedWrite decided = decide();
    // Begun now, it goes first all the same; a failure here leaves every file as it was.
    FilesWritten first;
    StartedWrites started =
        start_writes(std::span<const FileWrite>(std::array{FileWrite{path, decided.bytes}}), mode, first);
    if (started.fds.empty()) {
      (void)rest_flushes.wait();
      rest.discard();
      return first;
    }
    started.append(std::move(rest));
    start_more(decided, started, rest_flushes);
    flush_and_place(started, rest_flushes, result);
    return result;
  }
  // The guess goes to the disk with the others while `decide` runs: for a record written
  // before, the decision mostly leaves it as it was, and its flush is then already done.
  StartedWrites started =
      start_writes(std::span<const FileWrite>(std::array{FileWrite{path, *guess}}), mode, result);
  // Nothing goes in place once the first file has failed; the others are not begun then.
  if (!started.fds.empty()) started.append(start_writes(others, mode, result));
  KernelFlushes flushes(started.fds, started.unflushed);
  const DecidedWrite decided = decide();
  if (started.fds.empty()) return result;  // the guess could not be written
  start_more(decided, started, flushes);
  const std::string& bytes = decided.bytes;
  int first_error = 0;
  if (bytes != *guess) {
    // Written over in place, and cut only where the decided content is shorter: a file cut
    // to nothing frees its block, which ext4 with online discard discards on the spot. The
    // flush under way may still carry the guess; the one made here follows it.
    const int fd = started.fds.front();
    if (::lseek(fd, 0, SEEK_SET) != 0 || !write_all(fd, bytes) ||
        (bytes.size() < guess->size() && ::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0)) {
      result.status = std::unexpected(last_io_error("cannot write", started.temps.front()));
      (void)flushes.wait();
      started.discard();
      return result;
    }
    first_error = ::fdatasync(fd) == 0 ? 0 : errno;
  }
  const std::vector<int>& errors = flushes.wait();
  if (bytes == *guess) first_error = errors.front();
  place_in_order(started, first_error, flushes, 0, result);
  return result;
}

namespace {

// Cuts the last "."-separated field off `rest`; none when there is no "." or the field is empty.
std::optional<std::string_view> pop_field(std::string_view& rest) {
  const std::size_t dot = rest.rfind('.');
  if (dot == std::string_view::npos || dot + 1 == rest.size()) return std::nullopt;
  std::string_view field = rest.substr(dot + 1);
  rest = rest.substr(0, dot);
  return field;
}

// Digits of `digits` only, and no leading zero unless the number is "0": what to_base36 and
// std::to_string write.
bool is_plain_number(std::string_view text, std::string_view digits) {
  if (text.empty() || (text.size() > 1 && text[0] == '0')) return false;
  return text.find_first_not_of(digits) == std::string_view::npos;
}

bool writer_exists(std::int32_t pid) { return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM; }

struct DirEntry {
  std::string name;
  bool is_dir = false;
};

// The entries of `folder` with whether each is a folder itself (links not followed).
std::vector<DirEntry> list_entries(const std::string& folder) {
  std::vector<DirEntry> out;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return out;
  while (struct dirent* e = ::readdir(dir)) {
    const std::string_view name(e->d_name);
    if (name == "." || name == "..") continue;
    bool is_dir = e->d_type == DT_DIR;
    if (e->d_type == DT_UNKNOWN) {
      struct stat st {};
      is_dir = ::fstatat(::dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
    }
    out.push_back(DirEntry{std::string(name), is_dir});
  }
  ::closedir(dir);
  return out;
}

}  // namespace

std::optional<std::int32_t> temp_sibling_writer(std::string_view name) {
  static constexpr std::string_view kDecimal = "0123456789";
  static constexpr std::string_view kBase36 = "0123456789abcdefghijklmnopqrstuvwxyz";
  if (!name.ends_with(".tmp")) return std::nullopt;
  std::string_view rest = name.substr(0, name.size() - 4);
  const auto counter = pop_field(rest);
  const auto time = counter ? pop_field(rest) : std::nullopt;
  const auto pid = time ? pop_field(rest) : std::nullopt;
  if (!pid || rest.empty() || !is_plain_number(*counter, kDecimal) || !is_plain_number(*time, kBase36) ||
      !is_plain_number(*pid, kDecimal) || pid->size() > 10)
    return std::nullopt;
  const std::int64_t value = std::stoll(std::string(*pid));
  if (value <= 0 || value > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

std::size_t remove_stale_temp_files(const std::string& folder, std::span<const std::string> names,
                                    std::int64_t min_age_ms) {
  const std::int64_t now = static_cast<std::int64_t>(now_ms());
  std::size_t removed = 0;
  // A batch write leaves thousands of temporary names of one writer, often this process: each
  // pid is asked about once per listing.
  const std::int32_t self = static_cast<std::int32_t>(::getpid());
  std::unordered_map<std::int32_t, bool> alive;
  for (const std::string& name : names) {
    const auto pid = temp_sibling_writer(name);
    if (!pid || *pid == self) continue;
    auto [known, added] = alive.try_emplace(*pid, false);
    if (added) known->second = writer_exists(*pid);
    if (known->second) continue;
    const std::string path = join_path(folder, name);
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    const std::int64_t mtime_ms =
        static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1'000'000;
    if (now - mtime_ms < min_age_ms) continue;
    if (::unlink(path.c_str()) == 0) ++removed;
  }
  return removed;
}

std::size_t sweep_stale_temp_files(const std::string& folder, int depth, std::int64_t min_age_ms) {
  std::vector<std::string> names;
  std::size_t removed = 0;
  for (DirEntry& entry : list_entries(folder)) {
    if (entry.is_dir) {
      if (depth > 0) removed += sweep_stale_temp_files(join_path(folder, entry.name), depth - 1, min_age_ms);
    } else {
      names.push_back(std::move(entry.name));
    }
  }
  return removed + remove_stale_temp_files(folder, names, min_age_ms);
}

Status append_file(const std::string& path, std::string_view bytes, mode_t mode) {
  int fd_num = -1;
  bool created = false;
  // Create-exclusive first, so that only a file this call makes gets its mode set; an
  // existing file is opened as it is. Loop in case the file vanishes or appears between.
  for (int attempt = 0; attempt < 3 && fd_num < 0; ++attempt) {
    fd_num = open_retry(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd_num >= 0) {
      created = true;
      break;
    }
    if (errno != EEXIST) break;
    fd_num = open_retry(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd_num < 0 && errno != ENOENT) break;
  }
  Fd fd(fd_num);
  if (fd.get() < 0) return std::unexpected(last_io_error("cannot open", path));
  if (created && ::fchmod(fd.get(), mode) != 0) return std::unexpected(last_io_error("cannot set mode of", path));
  if (!write_all(fd.get(), bytes)) return std::unexpected(last_io_error("cannot write", path));
  if (fd.close() != 0) return std::unexpected(last_io_error("cannot write", path));
  return {};
}

Status remove_file(const std::string& path) {
  if (keep_replaced.load(std::memory_order_relaxed)) {
    // Moved out of the way under a temporary name for later deletion: the name is gone as
    // at once as with unlink, and the blocks are freed off the caller's time.
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode))) {
      std::string temp = temp_sibling_path(path);
      if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, temp.c_str(), RENAME_NOREPLACE) == 0) {
        KeptFiles& kept = kept_files();
        std::lock_guard lock(kept.mutex);
        kept.names.push_back(std::move(temp));
        return {};
      }
    }
  }
  if (::unlink(path.c_str()) != 0) return std::unexpected(last_io_error("cannot delete", path));
  return {};
}

FileStamp file_stamp_of(const struct stat& st) {
  return FileStamp{static_cast<std::uint64_t>(st.st_size),
                   static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec,
                   static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec,
                   static_cast<std::uint64_t>(st.st_ino), static_cast<std::uint64_t>(st.st_dev)};
}

FileStamp file_stamp_of(const FileStatus& status) {
  return FileStamp{status.size, status.mtime_ns(), status.ctime_ns(), status.inode, status.device};
}

std::optional<FileStamp> file_stamp(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return file_stamp_of(st);
}

Result<FileStatus> file_status(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::unexpected(last_io_error("cannot read status of", path));
  return to_status(st);
}

Result<FileStatus> link_status(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return std::unexpected(last_io_error("cannot read status of", path));
  return to_status(st);
}

bool path_exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

bool is_directory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace vl
