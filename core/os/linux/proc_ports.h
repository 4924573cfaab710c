// Listening TCP ports from the process file system: the sockets in the LISTEN state of
// net/tcp and net/tcp6, tied to their processes through the socket links in <pid>/fd.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/os/ports.h"

namespace vl::os {

// `root` is the process file system's mount point; tests may point it elsewhere.
std::shared_ptr<PortSource> make_proc_ports(std::string root = "/proc");

// The (socket inode, local port) pairs of the listening sockets in a net/tcp or net/tcp6
// table; rows that do not parse, other states and port 0 are left out.
std::vector<std::pair<std::uint64_t, std::uint16_t>> parse_listening_sockets(std::string_view table);

}  // namespace vl::os
