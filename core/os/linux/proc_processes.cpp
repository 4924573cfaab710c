/*
 * Turns the numbered folders of a process file system into RawProcess values and answers single
 * questions about a pid. Listing walks the root folder and passes each numeric name to
 * read_proc_process, which parses stat first and then adds the owner and first argument as asked.
 * Nothing but the root path is kept between calls, so each answer is read afresh and a process may
 * vanish between two reads; that gives none or an unset field, not an error. The existence test
 * asks the running kernel instead, whatever the root path is.
 */
#include "core/os/linux/proc_processes.h"

#include <algorithm>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>

namespace vl::os {
namespace {

// Reads a small file of the process file system in one go (these files have no size). The
// kernel hands such a file out in full up to the reader's buffer, so a read that stops short
// of the buffer was the last. With `to_nul`, reading stops once the data holds a NUL: the
// first argument of a command line is then complete.
std::optional<std::string> read_small(const std::string& path, std::size_t cap, bool to_nul = false) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string data;
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    const auto got = static_cast<std::size_t>(n);
    data.append(buf, got);
    // The cap is tested after a whole chunk is appended, so it is exact for multiples of the
    // buffer size: 65536 is reached after 16 full reads of 4096. Longer data is cut there without
    // an error.
    if (data.size() >= cap || got < sizeof buf || (to_nul && std::memchr(buf, '\0', got) != nullptr)) break;
  }
  ::close(fd);
  return data;
}

std::optional<std::string> read_proc_link(const std::string& path) {
  std::string buf(4096, '\0');
  // readlink adds no NUL and returns the length, so the buffer is cut to that length afterwards.
  ssize_t n = ::readlink(path.c_str(), buf.data(), buf.size());
  if (n <= 0) return std::nullopt;
  buf.resize(static_cast<std::size_t>(n));
  return buf;
}

// The whole text must be one number that fits T: "", "12a" and " 5" all fail. `out` may already be
// changed on failure, as "12a" stores 12 first.
template <typename T>
bool parse_ll(std::string_view text, T& out) {
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && p == text.data() + text.size();
}

class ProcProcesses final : public ProcessSource {
 public:
  explicit ProcProcesses(std::string root) : root_(std::move(root)) {}

  std::vector<RawProcess> list() override {
    std::vector<RawProcess> out;
    DIR* dir = ::opendir(root_.c_str());
    if (!dir) return out;
    while (dirent* e = ::readdir(dir)) {
      long long pid = 0;
      // Names such as "self" fail to parse and are skipped. The range check keeps the cast to 32
      // bits exact.
      if (!parse_ll(e->d_name, pid) || pid < 0 || pid > 0x7fffffff) continue;
      if (auto p = read_proc_process(root_, static_cast<std::uint32_t>(pid))) out.push_back(std::move(*p));
    }
    ::closedir(dir);
    return out;
  }

  std::optional<std::string> cwd(std::uint32_t pid) override {
    return read_proc_link(root_ + "/" + std::to_string(pid) + "/cwd");
  }

  bool exists(std::uint32_t pid) override {
    // To kill, 0 means the caller's own process group and a negative number means a group or every
    // process, so neither may get through the cast to pid_t.
    if (pid == 0 || pid > 0x7fffffffu) return false;
    // Signal 0 delivers nothing and just runs the checks. EPERM means the process is there but
    // belongs to someone else.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
  }

  std::optional<std::string> second_argument(std::uint32_t pid) override {
    auto cmdline = read_small(root_ + "/" + std::to_string(pid) + "/cmdline", 65536);
    if (!cmdline) return std::nullopt;
    const std::size_t first_end = cmdline->find('\0');
    // A lone argument ends the data: for "sh\0" the first NUL is at 2 and 2 + 1 reaches the size
    // 3, so there is no second one.
    if (first_end == std::string::npos || first_end + 1 >= cmdline->size()) return std::nullopt;
    const std::size_t end = cmdline->find('\0', first_end + 1);
    // For "sh\0-c\0ls\0" the NULs are at 2 and 5, which gives two characters from 3, "-c". An
    // empty second argument comes back as an empty string, not as none.
    return cmdline->substr(first_end + 1, end == std::string::npos ? std::string::npos : end - first_end - 1);
  }

  // The process file system gives its root one link per process (threads not counted).
  std::optional<std::uint64_t> change_mark() override {
    struct stat st {};
    if (::stat(root_.c_str(), &st) != 0) return std::nullopt;
    return static_cast<std::uint64_t>(st.st_nlink);
  }
  std::optional<RawProcess> process(std::uint32_t pid) override {
    return read_proc_process(root_, pid, ProcessFields::Status);
  }

 private:
  std::string root_;
};

}  // namespace

std::optional<std::string> read_proc_command_line(const std::string& root, std::uint32_t pid) {
  auto text = read_small(root + "/" + std::to_string(pid) + "/cmdline", 65536);
  if (!text || text->empty()) return std::nullopt;
  while (!text->empty() && text->back() == '\0') text->pop_back();
  // The trailing NULs are gone by now, so no blank is left at the end. Blanks inside an argument
  // can no longer be told from the separators.
  std::replace(text->begin(), text->end(), '\0', ' ');
  return text;
}

std::optional<std::string> read_proc_exe(const std::string& root, std::uint32_t pid) {
  return read_proc_link(root + "/" + std::to_string(pid) + "/exe");
}

std::optional<RawProcess> read_proc_process(const std::string& root, std::uint32_t pid, ProcessFields what) {
  std::string base = root + "/" + std::to_string(pid);
  auto stat = read_small(base + "/stat", 4096);
  if (!stat) return std::nullopt;  // gone between the listing and now
  // "pid (comm) state ppid pgrp session tty_nr ...": the name may hold spaces and ")".
  std::size_t open = stat->find('(');
  // The first "(" and the last ")" enclose the name even when it holds brackets itself: "7 (a) b)
  // S 1" gives "a) b".
  std::size_t close = stat->rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) return std::nullopt;
  RawProcess p;
  // The blank before "(" is left out: in "42 (sh)" the bracket is at 3, so the text is "42". A
  // bracket at 0 gives an empty text, which fails to parse.
  if (!parse_ll(std::string_view(*stat).substr(0, open == 0 ? 0 : open - 1), p.pid)) return std::nullopt;
  p.short_name = stat->substr(open + 1, close - open - 1);
  std::vector<std::string_view> fields;
  std::string_view rest = std::string_view(*stat).substr(close + 1);
  std::size_t i = 0;
  // Collects state, ppid, pgrp, session and tty_nr as fields 0 to 4. The views point into `stat`,
  // which must outlive them.
  while (i < rest.size() && fields.size() < 5) {
    while (i < rest.size() && rest[i] == ' ') ++i;
    std::size_t j = rest.find(' ', i);
    if (j == std::string_view::npos) j = rest.size();
    if (j > i) fields.push_back(rest.substr(i, j - i));
    i = j;
  }
  if (fields.size() < 5) return std::nullopt;
  p.zombie = fields[0] == "Z";
  if (!parse_ll(fields[1], p.ppid)) return std::nullopt;
  long long tty_nr = 0;
  // A terminal number that does not parse is tolerated, while a bad parent id rejects the process.
  if (parse_ll(fields[4], tty_nr)) p.tty = tty_name_from_device(tty_nr);

  if (what == ProcessFields::Status) return p;
  // The owner of the process's folder is the process's user.
  if (what == ProcessFields::All)
    if (struct stat info{}; ::stat(base.c_str(), &info) == 0) p.uid = static_cast<std::uint32_t>(info.st_uid);

  if (auto cmdline = read_small(base + "/cmdline", 65536, /*to_nul=*/true); cmdline && !cmdline->empty()) {
    std::size_t nul = cmdline->find('\0');
    p.argv0 = cmdline->substr(0, nul);
  }
  return p;
}

std::optional<std::string> tty_name_from_device(long long tty_nr) {
  if (tty_nr <= 0) return std::nullopt;
  unsigned long long dev = static_cast<unsigned long long>(tty_nr);
  unsigned major = static_cast<unsigned>((dev >> 8) & 0xfff);
  // The minor number is split: bits 0 to 7 stay in place and bits 20 to 31 move down to 8 to 19,
  // around the major number in bits 8 to 19.
  unsigned minor = static_cast<unsigned>((dev & 0xff) | ((dev >> 12) & 0xfff00));
  // Eight majors carry 256 terminals each: 34816 is major 136, minor 0, so "pts/0"; 35075 is major
  // 137, minor 3, so "pts/259".
  if (major >= 136 && major <= 143) return "pts/" + std::to_string((major - 136) * 256 + minor);
  if (major == 4 && minor < 64) return "tty" + std::to_string(minor);
  // Serial lines share major 4 with the consoles and start at minor 64: 1088 is minor 64, so
  // "ttyS0".
  if (major == 4) return "ttyS" + std::to_string(minor - 64);
  return std::nullopt;
}

std::shared_ptr<ProcessSource> make_proc_processes(std::string root) {
  return std::make_shared<ProcProcesses>(std::move(root));
}

}  // namespace vl::os
