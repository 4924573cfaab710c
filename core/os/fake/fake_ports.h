// A listening-ports source for tests: it answers the pairs the test sets and counts the calls.
// Not thread-safe; one test thread at a time.
#pragma once

#include <vector>

#include "core/os/ports.h"

namespace vl::os {

class FakePorts final : public PortSource {
 public:
  std::vector<ListeningPort> listening() override {
    ++calls;
    return ports;
  }
  std::optional<std::vector<std::pair<std::uint64_t, std::uint16_t>>> listening_sockets() override {
    ++socket_calls;
    return sockets;
  }

  std::vector<ListeningPort> ports;
  std::optional<std::vector<std::pair<std::uint64_t, std::uint16_t>>> sockets;  // none: cannot tell
  int calls = 0;
  int socket_calls = 0;
};

}  // namespace vl::os
