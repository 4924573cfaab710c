// The application's state records: AppState (what the board and the settings view show and
// what the user changed), ShellState (what the menu-bar shell needs) and UiContext (the
// user-interface thread's bundle of handles for continuations).
//
// All three belong to the user-interface thread. AppState and ShellState live in a
// reference-counted StateCell with a run-time borrow flag: any number of shared borrows or
// one exclusive borrow at a time. Taking a borrow that conflicts with one already held is a
// programming error and ends the program with a message, so a handler must give its borrow
// back before it calls into another part of the application. Worker threads never hold these
// records; they post closures (continuation.h) that fetch them through ui_context().
#pragma once

#include <QPointer>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/base/jobs.h"
#include "app/base/log.h"
#include "app/base/menu_command.h"
#include "app/base/notes.h"
#include "app/base/notices.h"
#include "app/base/settings.h"
#include "app/base/ui_thread.h"
#include "app/base/update_offer.h"
#include "app/bridge/board_window_handle.h"
#include "app/bridge/state_handles.h"
#include "core/agent/hooks.h"
#include "core/os/hotkey.h"
#include "core/shared/json.h"

namespace vl::app {

using Instant = std::chrono::steady_clock::time_point;

struct BoardCaches;         // app/board/board_caches.h
struct PollResultServices;  // app/shell/server_poll.h

// Ends the program after a conflicting borrow (message on standard error).
[[noreturn]] void borrow_conflict(const char* what);

// A value with a run-time borrow flag. Single-threaded: the user-interface thread only, which
// every borrow checks (VL_ASSERT_UI_THREAD).
template <typename T>
class StateCell {
 public:
  explicit StateCell(T value) : value_(std::move(value)) {}
  StateCell(const StateCell&) = delete;
  StateCell& operator=(const StateCell&) = delete;

  class Ref {
   public:
    explicit Ref(const StateCell* cell) : cell_(cell) { ++cell_->readers_; }
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    ~Ref() { --cell_->readers_; }
    const T& operator*() const { return cell_->value_; }
    const T* operator->() const { return &cell_->value_; }

   private:
    const StateCell* cell_;
  };

  class RefMut {
   public:
    explicit RefMut(StateCell* cell) : cell_(cell) { cell_->writer_ = true; }
    RefMut(const RefMut&) = delete;
    RefMut& operator=(const RefMut&) = delete;
    ~RefMut() { cell_->writer_ = false; }
    T& operator*() const { return cell_->value_; }
    T* operator->() const { return &cell_->value_; }

   private:
    StateCell* cell_;
  };

  // A shared borrow for reading; ends the program while an exclusive one is held.
  Ref borrow() const {
    VL_ASSERT_UI_THREAD();
    if (writer_) borrow_conflict("already borrowed for changing");
    return Ref(this);
  }
  // An exclusive borrow for changing; ends the program while any borrow is held.
  RefMut borrow_mut() {
    VL_ASSERT_UI_THREAD();
    if (writer_ || readers_ > 0) borrow_conflict("already borrowed");
    return RefMut(this);
  }

  bool borrowed() const { return writer_ || readers_ > 0; }

 private:
  T value_;
  mutable int readers_ = 0;
  bool writer_ = false;
};

template <typename T>
StateHandle<T> make_state(T value) {
  return std::make_shared<StateCell<T>>(std::move(value));
}

// What the shortcut row keeps of an application once it has read its entry; an empty name
// marks an entry that did not read as an application.
struct DockIconEntry {
  QImage icon;
  std::string name;
  std::string program;  // the program its processes run; empty: never shown as running
};

// The outcome of the last window switch to a folder, shown on its card until `until`.
struct SwitchMark {
  std::string message;
  bool warning = false;
  std::chrono::steady_clock::time_point until;
};

// A card's folder that went missing while a session worked in it, and where that session
// works now: `folder` (the folder the agent's process is in), the project folder the session
// is filed under now (`session_root`), and the session.
struct MovedFolder {
  std::string folder;
  std::string session_root;
  std::string session_id;

  bool operator==(const MovedFolder&) const = default;
};

// What a project's git remote and package.json say, with the time it was found.
struct ProjectRemote {
  std::string kind;
  std::string repo_url;
  std::string homepage;
  std::chrono::steady_clock::time_point found_at;
};

struct AppState {
  std::string data_home;
  AppSettings app_settings;
  Json quick_board = Json::object();
  bool is_pinned = false;
  std::vector<Note> note_list;
  bool notes_dirty = false;
  std::vector<std::string> closed_notices;
  std::string notice_day;  // UTC date, 10 characters
  std::vector<std::string> snoozed_today;
  std::vector<Notice> feed_notices;
  std::optional<UpdateOffer> available_update;
  std::optional<std::string> update_later_key;
  std::optional<std::string> installing_update;
  std::optional<std::string> selected_root;
  std::optional<std::string> registered_shortcut;
  bool hotkey_taken = false;  // the last registration failed because another program holds the key
  std::optional<std::string> hotkey_message;
  bool hotkey_message_warn = false;
  bool hotkey_recording = false;
  std::optional<Instant> toast_until;
  std::optional<Instant> shown_at;
  std::optional<Instant> focus_hidden_at;  // the board last hid because it lost the focus
  std::optional<Instant> moved_at;
  std::optional<Instant> ignore_moves_until;
  std::optional<Instant> keep_position_until;
  std::optional<std::pair<float, float>> board_position;  // logical points
  std::vector<std::string> card_keys;
  std::string banner_key;
  std::string last_scan_log;
  std::vector<std::string> dock_paths;
  std::unordered_map<std::string, SwitchMark> switch_marks;
  std::unordered_map<std::string, ProjectRemote> remote_cache;
  std::unordered_map<std::string, std::vector<TestPage>> test_pages_by_folder;
  // The running browsers whose tabs the last scan could not read while a project listened:
  // the board says so (browser_tabs_note). Empty with the setting off.
  std::vector<std::string> unread_browsers;
  // The project folder of each live session last shown on a card, by session id, and the
  // cards' folders that moved away with a session (both made by the card builder).
  std::unordered_map<std::string, std::string> session_folders;
  std::unordered_map<std::string, MovedFolder> moved_folders;
  std::unordered_map<std::string, DockIconEntry> icon_cache;  // by entry path, never pruned
  bool dock_reading = false;  // a job is reading entries missing from icon_cache
  std::optional<DockDefaults> dock_defaults;  // the desktop's default shortcut row, asked once
  bool panel_open = false;
  // A status menu is open (the tray's or the board's): the board stays while it is. Cleared
  // when it closes, and when the board has the focus again (a tray host may never say that
  // its menu closed).
  bool status_menu_open = false;
  bool compose_on_show = false;  // the new-note dialog was open when the board hid
  bool window_dragging = false;  // a drag of the board window is under way
  std::uint64_t board_presses = 0;  // mouse presses on the board window so far
  QPointer<QTimer> leave_timer;  // the running pointer-leave timer, owned by the window
  // What the board keeps between calls (app/board/board_caches.h), made there on first use;
  // a cache, so it may be made while the state is only read.
  mutable std::shared_ptr<BoardCaches> board_caches;
};

struct ShellState {
  std::string data_home;
  AgentHomes agent_homes;
  std::shared_ptr<WakeupChannel> poll_wakeup;  // one message makes "poll" poll at once
  std::optional<std::int64_t> first_session_since;  // wall-clock ms
  std::optional<WorkerHandle> worker;
  LogPath log_path;
  std::optional<UpdateOffer> available_update;
  bool has_login_session = false;
  std::optional<std::string> poll_error;
  std::optional<Json> server_snapshot;
  std::optional<std::string> registered_shortcut;
  // What applying a poll result starts, stops and rebuilds (set_poll_result_services); none:
  // the defaults.
  std::shared_ptr<const PollResultServices> poll_services;
  // The process id of the agent worker that stood down for another one, as the last start
  // of it found (start_agent_worker).
  std::optional<std::uint32_t> worker_stood_down_pid;
};

// The user-interface thread's record of shared handles; filled once by run_app.
struct UiContext {
  std::thread::id ui_thread;
  BoardWindowHandle root_window;
  AppStateHandle app_state;
  ShellStateHandle shell_state;
  std::shared_ptr<StatusItemSlot> status_item;  // empty until the menu-bar item exists
  std::shared_ptr<vl::os::HotkeyService> hotkey_service;
  std::shared_ptr<std::optional<std::string>> hotkey;  // the hot key registered now
  std::shared_ptr<MenuCommandTable> menu_commands;
};

// A copy of UiContext on the user-interface thread once run_app filled it; none on any other
// thread and before that.
std::optional<UiContext> ui_context();

// Fills (or, with none, clears) the calling thread's UiContext. run_app only.
void set_ui_context(std::optional<UiContext> context);

}  // namespace vl::app
