#include "app/runtime/placeholder_services.h"

#include <chrono>
#include <cstdlib>

#include "app/runtime/flags.h"
#include "app/shell/server_poll.h"
#include "core/agent/agent_lock.h"
#include "core/local/codex_watch.h"
#include "core/shared/fs.h"
#include "core/shared/text.h"

namespace vl::app {

namespace {

class UnavailableHotkeys final : public HotkeyService {
 public:
  bool available() const override { return false; }
  Status register_hotkey(std::string_view) override {
    return fail(ErrorKind::Unavailable, "no global shortcut service on this desktop");
  }
  void unregister_hotkey() override {}
};

}  // namespace

std::optional<long long> read_agent_lock(const std::string& data_home) {
  auto lock = vl::read_agent_lock(agent_lock_path(data_home));
  if (!lock) return std::nullopt;
  return static_cast<long long>(lock->pid);
}


Result<std::shared_ptr<HotkeyService>> create_hotkey_service(HotkeyHandler) {
  return std::shared_ptr<HotkeyService>(std::make_shared<UnavailableHotkeys>());
}

bool install_quick_board_hotkey(const UiContext& context, const std::optional<std::string>& combination) {
  if (!combination || !context.hotkey_service) return false;
  if (!context.hotkey_service->register_hotkey(*combination)) {
    *context.hotkey = std::nullopt;
    return false;
  }
  *context.hotkey = combination;
  return true;
}

void watch_codex_sessions(const std::string& data_home, std::stop_token stop) {
  // The state reads CODEX_HOME and HOME; start-up copied the former variables before this thread.
  CodexWatchState state = make_codex_watch_state(data_home);
  do {
    scan_codex_sessions(state);
  } while (!QUIT_REQUESTED.load() && sleep_for_or_stop(stop, std::chrono::milliseconds(1500)));
}

void poll_server_projects(const std::string& data_home, LogPath log, std::shared_ptr<WakeupChannel> wakeup,
                          std::stop_token stop) {
  run_server_poll(data_home, log, *wakeup, stop);
}


}  // namespace vl::app
