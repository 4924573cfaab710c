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

// Waits for the stop of a thread whose work is still to be built, looking at the quit flag
// as the finished body will.
void idle_until_stopped(std::stop_token stop, std::chrono::milliseconds tick) {
  while (!QUIT_REQUESTED.load() && sleep_for_or_stop(stop, tick)) {
  }
}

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

Json read_notices_state(const std::string& data_home) {
  auto text = try_read_file(join_path(data_home, "notices.json"));
  if (!text) return Json::object();
  auto parsed = parse_json(*text, DuplicateKeys::LastWins);
  return parsed && parsed->is_object() ? *parsed : Json::object();
}

std::vector<std::string> read_notice_ids(const std::string& data_home, std::string_view key) {
  std::vector<std::string> ids;
  Json state = read_notices_state(data_home);
  if (const Json* list = json_array(json_find(state, key))) {
    for (const Json& item : *list) {
      if (item.is_string()) ids.push_back(item.get<std::string>());
    }
  }
  return ids;
}

std::vector<Note> load_notes(const std::string& data_home, std::int64_t) {
  std::vector<Note> notes;
  auto text = try_read_file(join_path(data_home, "notes.json"));
  if (!text) return notes;
  auto parsed = parse_json(*text, DuplicateKeys::LastWins);
  if (!parsed || !parsed->is_array()) return notes;
  for (const Json& item : *parsed) {
    if (!item.is_object()) continue;
    auto id = json_opt_text(item, "id");
    auto body = json_opt_text(item, "text");
    if (!id || !body) continue;
    notes.push_back(Note{*id, *body, json_text(item, "created"), json_text(item, "updated")});
  }
  return notes;
}

void save_notes_if_dirty(const AppStateHandle&) {}
void build_note_rows(const BoardWindowHandle&, const AppStateHandle&) {}
void close_note_editor(const BoardWindowHandle&, const AppStateHandle&) {}

void show_dev_view(const UiContext&, std::string_view) {}
void schedule_tab_scan(const BoardWindowHandle&, const AppStateHandle&) {}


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

void run_update_loop(const std::string&, std::stop_token stop) {
  idle_until_stopped(stop, std::chrono::seconds(2));
}

void run_notices_loop(const std::string&, std::stop_token stop) {
  idle_until_stopped(stop, std::chrono::seconds(5));
}

}  // namespace vl::app
