// The operating-system layer as one record of services, and the one factory that picks this
// machine's implementations (core/os/linux/). Tests build a record of recording fakes
// (core/os/fake/) instead and hand it to the code under test.
#pragma once

#include <memory>

#include "core/os/clock.h"
#include "core/os/desktop.h"
#include "core/os/processes.h"

namespace vl::os {

struct Services {
  std::shared_ptr<Clock> clock;
  std::shared_ptr<ProcessSource> processes;
  std::shared_ptr<AppControl> apps;
  std::shared_ptr<ScriptRunner> scripts;
  std::shared_ptr<Opener> opener;
};

// This machine's services, built on first use and kept for the life of the process.
// Safe from any thread.
const Services& system_services();

}  // namespace vl::os
