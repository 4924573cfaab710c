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

  std::vector<ListeningPort> ports;
  int calls = 0;
};

}  // namespace vl::os
