/*
 * Tells which processes listen on which TCP ports by joining two parts of a proc tree on the
 * socket inode. The socket tables give the inode and port of each listening socket, and the links
 * in a process's fd folder give the inodes it holds. A look-up settles the processes first, then
 * reads the tables into a map from inode to port, then walks the fd links against that map.
 * Nothing is kept between calls, so the answer is a passing view, and whatever vanishes during the
 * walk is left out.
 */
#include "core/os/linux/proc_ports.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <unordered_map>

#include "core/shared/fs.h"

namespace vl::os {
namespace {

constexpr std::string_view kListen = "0A";  // TCP_LISTEN in the tables' "st" column

template <typename T>
bool parse_number(std::string_view text, T& out, int base) {
  // The whole text must be the number: "80a" in base 10 stops at the "a" and is refused, as are an
  // empty text, a leading space and a value too large for T.
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), out, base);
  return ec == std::errc() && p == text.data() + text.size();
}

// A run of blanks counts as one separator, so column numbers hold however a row is padded. The
// fields are views into the line and must not outlive its text.
std::vector<std::string_view> fields_of(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    std::size_t j = i;
    while (j < line.size() && line[j] != ' ' && line[j] != '\t') ++j;
    if (j > i) fields.emplace_back(line.substr(i, j - i));
    i = j;
  }
  return fields;
}

// The socket inode of an fd link's target "socket:[12345]".
std::optional<std::uint64_t> socket_inode(std::string_view target) {
  constexpr std::string_view kPrefix = "socket:[";
  if (!target.starts_with(kPrefix) || !target.ends_with("]")) return std::nullopt;
  std::uint64_t inode = 0;
  // For "socket:[12345]" that is 14 - 8 - 1 = 5 characters. The subtraction cannot wrap, since a
  // target that passes both tests above has at least nine.
  if (!parse_number(target.substr(kPrefix.size(), target.size() - kPrefix.size() - 1), inode, 10)) return std::nullopt;
  return inode;
}

std::optional<std::string> read_fd_link(const std::string& path) {
  std::string buf(256, '\0');
  // readlink writes no terminator and cuts a longer target to the buffer, so the returned length
  // sets the size. A socket's target is at most 29 characters, with a 20-digit inode.
  const ssize_t n = ::readlink(path.c_str(), buf.data(), buf.size());
  if (n <= 0) return std::nullopt;
  buf.resize(static_cast<std::size_t>(n));
  return buf;
}

// The numeric entries of a folder, in the order the folder lists them.
std::vector<std::string> numeric_entries(const std::string& folder) {
  std::vector<std::string> out;
  DIR* dir = ::opendir(folder.c_str());
  // A folder that cannot be opened reads as empty, for instance when the process has ended or its
  // fd folder is closed to this user.
  if (!dir) return out;
  while (dirent* e = ::readdir(dir)) {
    const std::string_view name = e->d_name;
    if (!name.empty() && std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }))
      out.emplace_back(name);
  }
  ::closedir(dir);
  return out;
}

class ProcPorts final : public PortSource {
 public:
  explicit ProcPorts(std::string root) : root_(std::move(root)) {}

  // An empty function stands for every process.
  std::vector<ListeningPort> listening() override { return listening_of(nullptr); }

  std::optional<std::vector<std::pair<std::uint64_t, std::uint16_t>>> listening_sockets() override {
    std::vector<std::pair<std::uint64_t, std::uint16_t>> sockets;
    bool read = false;
    for (const char* table : {"/net/tcp", "/net/tcp6"}) {
      if (auto text = try_read_file(root_ + table)) {
        read = true;
        auto found = parse_listening_sockets(*text);
        sockets.insert(sockets.end(), found.begin(), found.end());
      }
    }
    // No value means that neither table could be read; an empty list means that nothing listens.
    // One table is enough, as on a system without IPv6.
    if (!read) return std::nullopt;
    std::sort(sockets.begin(), sockets.end());
    sockets.erase(std::unique(sockets.begin(), sockets.end()), sockets.end());
    return sockets;
  }

  std::vector<ListeningPort> listening_of(const std::function<bool(std::uint32_t)>& wanted) override {
    // The processes first: when none is wanted, not even the socket tables are read.
    std::vector<std::pair<std::uint32_t, std::string>> pids;
    for (std::string& pid_text : numeric_entries(root_)) {
      std::uint32_t pid = 0;
      if (parse_number(pid_text, pid, 10) && pid != 0) pids.emplace_back(pid, std::move(pid_text));
    }
    // Sorted as numbers, so the result is ordered by process and 9 comes before 10.
    std::sort(pids.begin(), pids.end());
    if (wanted) std::erase_if(pids, [&](const auto& pid) { return !wanted(pid.first); });
    std::vector<ListeningPort> out;
    if (pids.empty()) return out;
    std::unordered_map<std::uint64_t, std::uint16_t> port_of_inode;
    if (auto sockets = listening_sockets()) port_of_inode.insert(sockets->begin(), sockets->end());
    if (port_of_inode.empty()) return out;
    for (const auto& [pid, pid_text] : pids) {
      const std::string fd_folder = root_ + "/" + pid_text + "/fd";
      for (const std::string& fd : numeric_entries(fd_folder)) {
        auto target = read_fd_link(fd_folder + "/" + fd);
        // A descriptor may be closed between the listing and this read.
        if (!target) continue;
        auto inode = socket_inode(*target);
        if (!inode) continue;
        auto it = port_of_inode.find(*inode);
        if (it == port_of_inode.end()) continue;
        const ListeningPort pair{pid, it->second};
        // A process may hold one socket through several descriptors, or the same port over IPv4
        // and IPv6; it is reported once. Processes that share a socket each get their own entry.
        if (std::find(out.begin(), out.end(), pair) == out.end()) out.push_back(pair);
      }
    }
    return out;
  }

 private:
  std::string root_;
};

}  // namespace

// In the sample row below, field 1 ends in 0BB8, which is port 3000, field 3 is the state 0A and
// field 9 the inode, giving the pair (81234, 3000).
std::vector<std::pair<std::uint64_t, std::uint16_t>> parse_listening_sockets(std::string_view table) {
  // "  sl  local_address rem_address   st tx_queue:rx_queue tr:tm->when retrnsmt   uid  timeout inode"
  // "   0: 0100007F:0BB8 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 81234 ..."
  std::vector<std::pair<std::uint64_t, std::uint16_t>> out;
  std::size_t start = 0;
  while (start < table.size()) {
    std::size_t end = table.find('\n', start);
    if (end == std::string_view::npos) end = table.size();
    const std::vector<std::string_view> fields = fields_of(table.substr(start, end - start));
    start = end + 1;
    // Drops the heading too, whose first field "sl" has no colon.
    if (fields.size() < 10 || !fields[0].ends_with(":") || fields[3] != kListen) continue;
    const std::size_t colon = fields[1].rfind(':');
    if (colon == std::string_view::npos) continue;
    std::uint16_t port = 0;
    std::uint64_t inode = 0;
    // Parsing into 16 bits refuses anything above FFFF.
    if (!parse_number(fields[1].substr(colon + 1), port, 16) || port == 0) continue;
    if (!parse_number(fields[9], inode, 10) || inode == 0) continue;
    out.emplace_back(inode, port);
  }
  return out;
}

std::shared_ptr<PortSource> make_proc_ports(std::string root) { return std::make_shared<ProcPorts>(std::move(root)); }

}  // namespace vl::os
