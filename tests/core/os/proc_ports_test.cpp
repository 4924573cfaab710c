// test-label: platform
// Listening ports from a tree shaped like the process file system: the LISTEN rows of the
// IPv4 and IPv6 tables tied to the processes whose descriptors link to their sockets.
#include "core/os/linux/proc_ports.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "core/shared/fs.h"
#include "tests/support/temp_dir.h"

namespace vl::os {
namespace {

constexpr const char* kTcp =
    "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
    "   0: 0100007F:0BB8 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 1001 1 0 100 0 0 10 0\n"
    "   1: 00000000:1F90 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 1002 1 0 100 0 0 10 0\n"
    "   2: 0100007F:0BB8 0100007F:D2A4 01 00000000:00000000 00:00000000 00000000  1000        0 1003 1 0 20 4 30 10 -1\n"
    "   3: 0100007F:0000 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 1004 1 0 100 0 0 10 0\n"
    "   garbage line\n";
constexpr const char* kTcp6 =
    "  sl  local_address                         remote_address                        st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
    "   0: 00000000000000000000000001000000:1435 00000000000000000000000000000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 2001 1 0 100 0 0 10 0\n";

TEST(ProcPorts, ParsesOnlyListeningRowsWithAPortAndAnInode) {
  const std::vector<std::pair<std::uint64_t, std::uint16_t>> expected = {{1001, 3000}, {1002, 8080}};
  EXPECT_EQ(parse_listening_sockets(kTcp), expected);
  EXPECT_EQ(parse_listening_sockets(kTcp6), (std::vector<std::pair<std::uint64_t, std::uint16_t>>{{2001, 5173}}));
  EXPECT_TRUE(parse_listening_sockets("").empty());
}

TEST(ProcPorts, TiesSocketsToTheProcessesThatHoldThem) {
  test::TempDir root;
  root.write("net/tcp", kTcp);
  root.write("net/tcp6", kTcp6);
  const auto link = [&](const std::string& pid, const std::string& fd, const std::string& target) {
    ASSERT_TRUE(ensure_dir(root.at(pid + "/fd")));
    ASSERT_EQ(::symlink(target.c_str(), root.at(pid + "/fd/" + fd).c_str()), 0);
  };
  link("41", "3", "socket:[1001]");
  link("41", "4", "socket:[1001]");  // the same socket twice: one pair
  link("41", "5", "/dev/null");
  link("42", "7", "socket:[2001]");
  link("42", "8", "socket:[1003]");  // an established connection is no listener
  link("43", "9", "socket:[9999]");  // a socket of no table
  link("7", "3", "socket:[1002]");
  ASSERT_TRUE(ensure_dir(root.at("self")));
  const std::vector<ListeningPort> found = make_proc_ports(root.path())->listening();
  EXPECT_EQ(found, (std::vector<ListeningPort>{{7, 8080}, {41, 3000}, {42, 5173}}));
  // Only the processes asked for, each asked about once.
  std::vector<std::uint32_t> asked;
  const auto wanted = [&](std::uint32_t pid) {
    asked.push_back(pid);
    return pid != 41;
  };
  EXPECT_EQ(make_proc_ports(root.path())->listening_of(wanted), (std::vector<ListeningPort>{{7, 8080}, {42, 5173}}));
  EXPECT_EQ(asked, (std::vector<std::uint32_t>{7, 41, 42, 43}));

  // The sockets alone, of both tables, without a process looked at.
  EXPECT_EQ(make_proc_ports(root.path())->listening_sockets(),
            (std::vector<std::pair<std::uint64_t, std::uint16_t>>{{1001, 3000}, {1002, 8080}, {2001, 5173}}));

  // Without the tables nothing is found, and the sockets cannot be told.
  test::TempDir empty;
  EXPECT_TRUE(make_proc_ports(empty.path())->listening().empty());
  EXPECT_FALSE(make_proc_ports(empty.path())->listening_sockets());
}

// This process listening on a port the kernel picks is found in the real process file system.
TEST(ProcPorts, FindsThisProcessListening) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(fd, 1), 0);
  socklen_t length = sizeof address;
  ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const ListeningPort mine{static_cast<std::uint32_t>(::getpid()), ntohs(address.sin_port)};
  const std::vector<ListeningPort> found = make_proc_ports()->listening();
  ::close(fd);
  EXPECT_NE(std::find(found.begin(), found.end(), mine), found.end()) << mine.port;
}

}  // namespace
}  // namespace vl::os
