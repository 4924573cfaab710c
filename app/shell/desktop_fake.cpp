/*
 * Stands in for the desktop in tests: calls put what they were given into lists, and answers come
 * from the fields the test set beforehand, so nothing is shown, sent or opened.
 */
#include "app/shell/desktop_fake.h"

namespace vl::app {

Status RecordingDesktop::notify(std::string_view title, std::string_view body) {
  // Checked before recording, so a refused notification leaves no trace in the list.
  if (notifications_unavailable) return fail(ErrorKind::Unavailable, "no notification service");
  notifications.push_back({std::string(title), std::string(body)});
  return {};
}

bool RecordingDesktop::alert(std::string_view message, std::string_view informative, std::string_view first,
                             std::string_view second) {
  questions.push_back({std::string(message), std::string(informative), std::string(first), std::string(second)});
  // True stands for the second button, hence the negation.
  return !choose_first;
}

std::optional<std::string> RecordingDesktop::choose_folder(std::string_view, std::string_view, std::string_view start) {
  folder_starts.emplace_back(start);
  return folder;
}

std::optional<std::string> RecordingDesktop::choose_app(std::string_view, std::string_view,
                                                        const std::vector<AppChoice>& apps) {
  std::vector<std::string> names;
  for (const AppChoice& choice : apps) names.push_back(choice.name);
  app_lists.push_back(std::move(names));
  return app;
}

Status RecordingDesktop::open_target(std::string_view target) {
  // Recorded before the failure switch is looked at, so a test can see the attempt even when it
  // fails.
  opened.emplace_back(target);
  if (open_fails) return fail(ErrorKind::Unavailable, "neither xdg-open nor gio is installed");
  return {};
}

Status RecordingDesktop::set_clipboard_text(std::string_view text) {
  clipboard.emplace_back(text);
  return {};
}

}  // namespace vl::app
