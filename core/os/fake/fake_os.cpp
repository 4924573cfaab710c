/*
 * Gives the fakes their scripted behaviour: actions are logged before availability is checked, so
 * refused ones show up too, and answers come from fields and queues the test fills. `FakeOs` gives
 * `FakeApps` the same clock the test moves, so advancing or sleeping on it brings a delayed
 * activation due. `FakeHotkeys` works alone and is not part of `FakeOs`.
 */
#include "core/os/fake/fake_os.h"

#include "core/os/app_control.h"

namespace vl::os {

void FakeProcesses::add(std::int64_t pid, std::int64_t ppid, std::string command,
                        std::optional<std::string> tty, std::optional<std::string> cwd) {
  RawProcess p;
  p.pid = pid;
  p.ppid = ppid;
  auto slash = command.rfind('/');
  // Keeps the last path component, cut to 15 characters: "/usr/bin/gnome-session-binary" gives
  // "gnome-session-b". This must run before `command` is moved from.
  p.short_name = (slash == std::string::npos ? command : command.substr(slash + 1)).substr(0, 15);
  p.argv0 = std::move(command);
  p.tty = std::move(tty);
  processes.push_back(std::move(p));
  if (cwd) cwds[static_cast<std::uint32_t>(pid)] = *cwd;
}

Result<std::optional<FrontApp>> FakeApps::frontmost() {
  ++frontmost_calls;
  if (!available) return fail(ErrorKind::Unavailable, "no desktop");
  // No timer runs; a due activation takes effect when someone asks. With a delay of 200 ms, a call
  // after 150 ms still sees the old front application, one at 200 ms the new.
  if (pending_ && clock_->mono() >= pending_->first) {
    front = pending_->second;
    pending_.reset();
  }
  return front;
}

Status FakeApps::activate(std::string_view name) {
  activated.emplace_back(name);
  if (!available) return fail(ErrorKind::Unavailable, "no desktop");
  for (const auto& app : running) {
    // The first match in `running` wins, so the test's order decides between several.
    if (!app_matches(name, app)) continue;
    if (front_delay.count() == 0)
      front = app;
    else
      pending_ = std::make_pair(clock_->mono() + front_delay, app);
    return {};
  }
  return fail(ErrorKind::NotFound, "not running", std::string(name));
}

bool FakeApps::is_running(std::string_view bundle_id) {
  for (const auto& b : running_bundles)
    if (b == bundle_id) return true;
  return false;
}

std::optional<std::string> FakeApps::find_app(std::string_view name) {
  for (const auto& app : running)
    if (app.name == name) return app.path;
  return std::nullopt;
}

Result<std::vector<ClientWindow>> FakeApps::client_windows() {
  if (!available) return fail(ErrorKind::Unavailable, "no desktop");
  return windows;
}

Result<std::optional<WindowId>> FakeApps::active_window() {
  if (!available) return fail(ErrorKind::Unavailable, "no desktop");
  return active;
}

Status FakeApps::activate_process_window(std::uint32_t pid, std::string_view word) {
  process_activations.emplace_back(pid, std::string(word));
  // Answers the same value each time until the test changes it; `available` plays no part here.
  return process_answer;
}

Status FakeApps::activate_window(const WindowId& id) {
  activated_windows.push_back(id);
  if (!available) return fail(ErrorKind::Unavailable, "no desktop");
  for (auto it = windows.begin(); it != windows.end(); ++it) {
    if (it->id != id) continue;
    // Copied out first, because erasing invalidates the iterator. The other windows keep their
    // order below it.
    ClientWindow w = *it;
    windows.erase(it);
    windows.insert(windows.begin(), w);
    active = id;
    front = FrontApp{w.app, ""};
    return {};
  }
  return fail(ErrorKind::NotFound, "no such window");
}

Result<ChildResult> FakeScripts::run(std::span<const std::string> args, std::chrono::milliseconds) {
  calls.emplace_back(args.begin(), args.end());
  // Returning here leaves the queue alone, so a refused run uses up no answer.
  if (!available) return fail(ErrorKind::Unavailable, std::string(kNotSupportedOS));
  if (answers.empty()) return child_exit(0);
  auto answer = std::move(answers.front());
  answers.pop_front();
  return answer;
}

Status FakeOpener::open(std::optional<std::string_view> app, const OpenTarget& target) {
  // The name is copied into an owned string, since the caller's view may not outlive the call.
  calls.push_back(Call{app ? std::optional<std::string>(std::string(*app)) : std::nullopt, target});
  if (answers.empty()) return {};
  auto answer = std::move(answers.front());
  answers.pop_front();
  return answer;
}

// `clock` is declared first in the struct and so is built before `apps`, which takes it.
FakeOs::FakeOs()
    : clock(std::make_shared<FakeClock>()),
      processes(std::make_shared<FakeProcesses>()),
      apps(std::make_shared<FakeApps>(clock)),
      scripts(std::make_shared<FakeScripts>()),
      opener(std::make_shared<FakeOpener>()) {}

Services FakeOs::services() const { return Services{clock, processes, apps, scripts, opener}; }

ChildResult child_exit(int code, std::string out, std::string err) {
  ChildResult r;
  r.exit_code = code;
  r.out = std::move(out);
  r.err = std::move(err);
  return r;
}

}  // namespace vl::os

namespace vl::os {

Status FakeHotkeys::register_hotkey(std::string_view accelerator) {
  calls.push_back("register " + std::string(accelerator));
  // The held combination is dropped before any check, so a failed registration leaves none held,
  // not the previous one.
  registered.reset();
  if (unavailable) return fail(ErrorKind::Unavailable, "no global shortcuts here");
  if (!parse_accelerator(accelerator)) return fail(ErrorKind::Invalid, "not a key combination");
  for (const std::string& t : taken) {
    if (t == accelerator) return fail(ErrorKind::Rejected, "another program holds " + t);
  }
  registered = std::string(accelerator);
  return {};
}

void FakeHotkeys::unregister_hotkey() {
  calls.push_back("unregister");
  registered.reset();
}

// Runs the handler on the calling thread before returning. Without a handler it still returns true
// if a combination is held.
bool FakeHotkeys::press() {
  if (!registered) return false;
  if (handler_) handler_(HotkeyEvent::Pressed);
  return true;
}

}  // namespace vl::os
