// The TCP ports on which processes of this machine listen, as the operating system gives them.
//
// Raw facts only: which process listens on which port. Implementations are safe from any
// thread and never fail loudly: a socket or a process that cannot be read is left out.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace vl::os {

struct ListeningPort {
  std::uint32_t pid = 0;
  std::uint16_t port = 0;

  bool operator==(const ListeningPort&) const = default;
};

class PortSource {
 public:
  virtual ~PortSource() = default;
  // Every (process, port) pair of a listening TCP socket (IPv4 or IPv6) that we may see,
  // each pair once; empty when the sockets cannot be read.
  virtual std::vector<ListeningPort> listening() = 0;
  // The pairs of listening() whose process `wanted` accepts. Tying sockets to processes means
  // reading the descriptor links of every process, by far the dearest part: a source that
  // can, reads only those of the processes wanted. `wanted` may be asked more than once
  // about a process, in any order.
  virtual std::vector<ListeningPort> listening_of(const std::function<bool(std::uint32_t)>& wanted) {
    std::vector<ListeningPort> pairs = listening();
    std::erase_if(pairs, [&](const ListeningPort& pair) { return !wanted(pair.pid); });
    return pairs;
  }
  // The listening TCP sockets of the system's tables, as (socket inode, port) pairs sorted,
  // not tied to processes: two small reads, where listening_of reads every process. The same
  // list again means no listening socket was opened or closed in between. None when this
  // source cannot tell.
  virtual std::optional<std::vector<std::pair<std::uint64_t, std::uint16_t>>> listening_sockets() {
    return std::nullopt;
  }
};

// This machine's listening ports (core/os/linux/), built on first use; with the other
// services of core/os/services.cpp. Safe from any thread.
std::shared_ptr<PortSource> system_ports();

}  // namespace vl::os
