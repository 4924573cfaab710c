// Desktop services at the toolkit's level: notifications, the two-button question, the
// folder chooser, opening an address or a file, the clipboard and the desktop's light or
// dark preference.
//
// One interface, `Desktop`; this machine's implementation works over the freedesktop
// notification service (D-Bus), Qt's dialogs and clipboard, `xdg-open`, and the desktop's
// colour-scheme setting (the XDG desktop portal, else `gsettings`), each with a time limit.
// A facility that this desktop does not offer answers ErrorKind::Unavailable (or the
// fallback stated below) and the caller carries on: a headless run (offscreen or minimal
// window back end, no session bus) has every one of them unavailable.
//
// The free functions are the names the rest of the application calls; they reach the
// process-wide `desktop()`, which tests replace with a recording fake (desktop_fake.h)
// through ScopedDesktop. Threads: post_notification and open_target from any thread; the
// others on the user-interface thread only (elsewhere they return their fallback at once).
#pragma once

#include <QImage>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/base/ui_thread.h"  // on_ui_thread, which the desktop's callers use
#include "core/os/desktop.h"
#include "core/shared/error.h"

class QWindow;

namespace vl::app {

// One application a chooser offers.
struct AppChoice {
  std::string path;  // its desktop entry
  std::string name;
  QImage icon;  // a null image shows none
};

class Desktop {
 public:
  virtual ~Desktop() = default;
  // Shows a desktop notification now. Unavailable without a notification service.
  virtual Status notify(std::string_view title, std::string_view body) = 0;
  // A modal question with two buttons. True unless the first button was chosen (the second
  // button, a dismissed dialog and an unavailable one all read as "not now").
  virtual bool alert(std::string_view message, std::string_view informative, std::string_view first,
                     std::string_view second) = 0;
  // A modal chooser of one folder, opened in `folder`; none when cancelled or unavailable.
  virtual std::optional<std::string> choose_folder(std::string_view title, std::string_view prompt,
                                                   std::string_view folder) = 0;
  // A modal chooser of one of `apps`, listed by name and icon in the given order; the chosen
  // one's path, none when cancelled or unavailable.
  virtual std::optional<std::string> choose_app(std::string_view title, std::string_view prompt,
                                                const std::vector<AppChoice>& apps) = 0;
  // Opens a URL or a path with the desktop's default handler: `xdg-open`, else `gio open`.
  // Waits until the opener says whether it found a handler (a few seconds at most; an opener
  // still running then counts as having opened it). Unavailable when neither is installed.
  virtual Status open_target(std::string_view target) = 0;
  // Puts plain text on the clipboard.
  virtual Status set_clipboard_text(std::string_view text) = 0;
  // The desktop's colour-scheme preference: true dark, false light, none when it states
  // none or cannot be asked.
  virtual std::optional<bool> prefers_dark() = 0;
  // The desktop asks applications to keep animations down; false when it cannot tell.
  virtual bool reduce_motion() = 0;
};

// This machine's implementation (desktop_linux.cpp).
std::unique_ptr<Desktop> make_linux_desktop();

// The process-wide services: the one ScopedDesktop installed, else this machine's (made on
// first use). Any thread.
Desktop& desktop();

// Replaces desktop() while it lives. Tests only; one at a time.
class ScopedDesktop {
 public:
  explicit ScopedDesktop(Desktop& replacement);
  ~ScopedDesktop();
  ScopedDesktop(const ScopedDesktop&) = delete;
  ScopedDesktop& operator=(const ScopedDesktop&) = delete;
};

// Asks whether motion should be kept down (reduce_motion) and hands the answer to `answer`
// on the user-interface thread. This machine's desktop starts a process to tell, so it is
// asked on a job and `answer` runs once it has answered; a replacement answers at once.
// User-interface thread.
void ask_reduce_motion(std::function<void(bool)> answer);

// The named operations, as the rest of the application uses them.

// Posts a notification; nothing when VORLANE_QUIET_NOTIFY is set to a non-empty value.
// Off the user-interface thread it is handed to that thread (dropped when no event loop
// runs). A notification that cannot be shown is written to the debug trace. Never fails.
void post_notification(std::string_view title, std::string_view body);
// Desktop::alert on the user-interface thread; true at once elsewhere. The caller must not
// hold a borrow of the state records: the dialog runs a nested event loop.
bool show_alert(std::string_view message, std::string_view informative, std::string_view first,
                std::string_view second);
// The question of ours that waits for its answer (an application-modal dialog, which takes
// the input of every other window of the application); none when none waits.
// User-interface thread.
QWindow* waiting_question();
// Brings `question` to the front: the toolkit raises and activates it, and where the window
// system lists windows it is activated there by its title as well (sway raises a floating
// window only as it takes the focus). User-interface thread.
void bring_question_forward(QWindow* question);
// Brings forward the window of process `pid` titled `title` that the window system lists.
// NotFound when it lists none; Unavailable where windows cannot be listed. Any thread.
Status bring_own_window_forward(os::AppControl& apps, std::uint32_t pid, std::string_view title);
// Desktop::choose_folder on the user-interface thread, opened in the home folder (not the
// folder the application happened to be started from); none elsewhere.
std::optional<std::string> choose_folder(std::string_view title, std::string_view prompt);
// Desktop::choose_app on the user-interface thread; none elsewhere.
std::optional<std::string> choose_app(std::string_view title, std::string_view prompt,
                                      const std::vector<AppChoice>& apps);
// Opens a URL or a path with the desktop's default handler. The opener runs on a job of its
// own, since it may take a moment to say whether it found a handler (while a test's
// ScopedDesktop is installed it runs at once on the caller's thread). Success runs `opened`
// on the user-interface thread, so that the caller hides the board only once something did
// open. When nothing opens (no opener installed, or the opener fails): one app.log line and
// the message of open_failed_message, as a toast while the board shows, else as a
// notification. Any thread.
void open_target(std::string_view target, std::function<void()> opened = {});
// "Could not open <target>" in the current language; the query and fragment of an address
// are left out (they may carry a login's state).
std::string open_failed_message(std::string_view target);
// Shows and logs a failed open as open_target does; user-interface thread.
void report_open_failure(std::string_view target, std::string_view why);
// Shows `text` as the board's toast while the board shows, else as a notification titled
// "Vorlane". From another thread it is handed to the user-interface thread.
void show_toast_or_notify(std::string_view text);
// Desktop::set_clipboard_text on the user-interface thread; Unavailable elsewhere.
Status copy_to_clipboard(std::string_view text);
// Desktop::prefers_dark (may wait up to its time limit; user-interface thread).
std::optional<bool> system_prefers_dark();

}  // namespace vl::app
