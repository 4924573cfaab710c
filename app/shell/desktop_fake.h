// A recording Desktop for tests: it keeps every notification, question, opened target and
// clipboard text, and answers from what the test set. Install it with ScopedDesktop.
// Single-threaded, like the tests that use it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/shell/desktop.h"

namespace vl::app {

class RecordingDesktop final : public Desktop {
 public:
  struct Notification {
    std::string title;
    std::string body;
    bool operator==(const Notification&) const = default;
  };
  struct Question {
    std::string message;
    std::string informative;
    std::string first;
    std::string second;
  };

  // Answers and switches.
  bool choose_first = false;                 // alert(): the first button is chosen
  std::optional<std::string> folder;         // choose_folder()'s answer
  std::optional<std::string> app;            // choose_app()'s answer
  std::optional<bool> dark;                  // prefers_dark()'s answer
  bool motion_reduced = false;               // reduce_motion()'s answer
  bool notifications_unavailable = false;    // notify() answers Unavailable
  bool open_fails = false;                   // open_target() records the target and fails

  // What happened, in order.
  std::vector<Notification> notifications;
  std::vector<Question> questions;
  std::vector<std::string> opened;
  std::vector<std::vector<std::string>> app_lists;  // the names each choose_app() offered
  std::vector<std::string> folder_starts;   // the folder each choose_folder() opened in
  std::vector<std::string> clipboard;

  Status notify(std::string_view title, std::string_view body) override;
  bool alert(std::string_view message, std::string_view informative, std::string_view first,
             std::string_view second) override;
  std::optional<std::string> choose_folder(std::string_view title, std::string_view prompt,
                                           std::string_view folder) override;
  std::optional<std::string> choose_app(std::string_view title, std::string_view prompt,
                                        const std::vector<AppChoice>& apps) override;
  Status open_target(std::string_view target) override;
  Status set_clipboard_text(std::string_view text) override;
  std::optional<bool> prefers_dark() override { return dark; }
  bool reduce_motion() override { return motion_reduced; }
};

}  // namespace vl::app
