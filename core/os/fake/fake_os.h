// Recording fakes of the operating-system layer, for tests: a clock that moves only when
// told to (sleeping moves it), a process list, a desktop whose front application and running
// applications are set by the test, a script runner and an opener that answer from queues.
// Every fake records the calls it received. Not thread-safe; one test thread at a time.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/os/hotkey.h"
#include "core/os/services.h"

namespace vl::os {

class FakeClock final : public Clock {
 public:
  Mono mono() override { return mono_; }
  std::int64_t wall_ms() override { return wall_ms_; }
  void sleep_for(std::chrono::milliseconds d) override {
    slept += d;
    advance(d);
  }
  void advance(std::chrono::milliseconds d) {
    mono_ += d;
    wall_ms_ += d.count();
  }

  std::chrono::milliseconds slept{0};  // total time slept

 private:
  Mono mono_ = Mono{} + std::chrono::hours(1000);
  std::int64_t wall_ms_ = 1'700'000'000'000;
};

class FakeProcesses final : public ProcessSource {
 public:
  std::vector<RawProcess> list() override {
    ++list_calls;
    return processes;
  }
  std::optional<std::string> cwd(std::uint32_t pid) override {
    auto it = cwds.find(pid);
    return it == cwds.end() ? std::nullopt : std::optional<std::string>(it->second);
  }
  bool exists(std::uint32_t pid) override {
    for (const auto& p : processes)
      if (p.pid == pid) return true;
    return false;
  }
  std::optional<std::string> second_argument(std::uint32_t pid) override {
    auto it = second_arguments.find(pid);
    return it == second_arguments.end() ? std::nullopt : std::optional<std::string>(it->second);
  }
  // Not counted as a listing.
  std::optional<RawProcess> process(std::uint32_t pid) override {
    for (const auto& p : processes)
      if (p.pid == pid) return p;
    return std::nullopt;
  }

  // Adds a process whose argv[0] is `command`.
  void add(std::int64_t pid, std::int64_t ppid, std::string command,
           std::optional<std::string> tty = std::nullopt, std::optional<std::string> cwd = std::nullopt);

  std::vector<RawProcess> processes;
  std::map<std::uint32_t, std::string> cwds;
  std::map<std::uint32_t, std::string> second_arguments;
  int list_calls = 0;
};

class FakeApps final : public AppControl {
 public:
  explicit FakeApps(std::shared_ptr<FakeClock> clock) : clock_(std::move(clock)) {}

  Result<std::optional<FrontApp>> frontmost() override;
  Status activate(std::string_view name) override;
  bool is_running(std::string_view bundle_id) override;
  std::optional<std::string> find_app(std::string_view name) override;
  Result<std::vector<ClientWindow>> client_windows() override;
  Result<std::optional<WindowId>> active_window() override;
  // Puts the window on top, makes it the active one and its application the front one.
  Status activate_window(const WindowId& id) override;
  // Records the request and answers `process_answer`.
  Status activate_process_window(std::uint32_t pid, std::string_view word) override;
  WindowRoute window_route() override { return route; }

  bool available = true;  // false: the desktop cannot tell or act (Unavailable)
  std::vector<ClientWindow> windows;  // top first
  std::optional<WindowId> active;
  std::vector<WindowId> activated_windows;
  Status process_answer = fail(ErrorKind::Unavailable, "no desktop");
  std::vector<std::pair<std::uint32_t, std::string>> process_activations;
  WindowRoute route = WindowRoute::X11;
  std::optional<FrontApp> front;
  // Applications that can be activated; activating one makes it the front one, at once or
  // after `front_delay` of fake time.
  std::vector<FrontApp> running;
  std::vector<std::string> running_bundles;
  std::chrono::milliseconds front_delay{0};
  std::vector<std::string> activated;  // names asked for
  int frontmost_calls = 0;

 private:
  std::shared_ptr<FakeClock> clock_;
  std::optional<std::pair<Clock::Mono, FrontApp>> pending_;
};

class FakeScripts final : public ScriptRunner {
 public:
  Result<ChildResult> run(std::span<const std::string> args, std::chrono::milliseconds limit) override;

  bool available = true;
  std::deque<Result<ChildResult>> answers;  // popped per run; when empty, exit 0 with no output
  std::vector<std::vector<std::string>> calls;
};

class FakeOpener final : public Opener {
 public:
  Status open(std::optional<std::string_view> app, const OpenTarget& target) override;

  struct Call {
    std::optional<std::string> app;
    OpenTarget target;
  };
  std::deque<Status> answers;  // popped per open; when empty, success
  std::vector<Call> calls;
};

// A global-shortcut service that grants every valid combination except those in `taken`
// (held by "another program"), or refuses everything while `unavailable`. It records the
// calls; press() runs the handler as the service's own thread would.
class FakeHotkeys final : public HotkeyService {
 public:
  explicit FakeHotkeys(HotkeyHandler handler = {}) : handler_(std::move(handler)) {}
  bool available() const override { return !unavailable; }
  Status register_hotkey(std::string_view accelerator) override;
  void unregister_hotkey() override;
  // Runs the handler with a press when a combination is registered; false otherwise.
  bool press();

  bool unavailable = false;
  std::vector<std::string> taken;
  std::optional<std::string> registered;  // the combination held now
  std::vector<std::string> calls;         // "register X", "unregister"

 private:
  HotkeyHandler handler_;
};

// One of each, wired together, and the Services record over them.
struct FakeOs {
  FakeOs();
  Services services() const;

  std::shared_ptr<FakeClock> clock;
  std::shared_ptr<FakeProcesses> processes;
  std::shared_ptr<FakeApps> apps;
  std::shared_ptr<FakeScripts> scripts;
  std::shared_ptr<FakeOpener> opener;
};

// A finished child for FakeScripts answers.
ChildResult child_exit(int code, std::string out = {}, std::string err = {});

}  // namespace vl::os
