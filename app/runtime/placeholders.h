// Records that the application's state holds for parts of the application that are still
// to be built (window switches, project remotes, the agents' homes and the global hot key).
// Each carries the
// fields that the code built so far reads or writes; the part that builds the feature may
// extend the record and should then move it next to its own code.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/board/notices.h"
#include "app/shell/notes.h"  // Note, which the state holds
#include "app/shell/update_check.h"
#include "core/agent/hooks.h"
#include "app/shell/menu_command.h"
#include "core/os/hotkey.h"
#include "core/shared/error.h"

namespace vl::app {

// The outcome of the last window switch to a folder, shown on its card until `until`.
struct SwitchMark {
  std::string message;
  bool warning = false;
  std::chrono::steady_clock::time_point until;
};

// What a project's git remote and package.json say, with the time it was found.
struct ProjectRemote {
  std::string kind;
  std::string repo_url;
  std::string homepage;
  std::chrono::steady_clock::time_point found_at;
};

using vl::AgentHomes;  // the agents' home folders (core/agent/hooks.h)

// The global-shortcut service is the operating-system layer's (core/os/hotkey.h).
using vl::os::HotkeyEvent;
using vl::os::HotkeyHandler;
using vl::os::HotkeyService;

}  // namespace vl::app
