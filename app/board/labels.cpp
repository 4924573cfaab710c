/*
 * Puts the label wordings into the window, all at once or spread over turns of the event loop.
 * Both ways set each label through one helper, which picks the wording, the idle card's tip being
 * a special case, and joins its Hangul words. The stepped way keeps its position, the window and
 * the callback in one shared record that each deferred turn hands to the next.
 */
#include "app/board/labels.h"

#include <chrono>
#include <memory>
#include <utility>

#include "app/base/continuation.h"
#include "app/base/ui_thread.h"
#include "app/board/language.h"
#include "app/bridge/board_window_handle.h"
#include "core/agent/editor.h"
#include "core/shared/text.h"

namespace vl::app {

namespace {

std::string fill_value(std::string_view wording, std::string_view value) {
  std::string out(wording);
  // Only the first "{0}" is filled; a wording without one comes back as it is.
  if (auto at = out.find("{0}"); at != std::string::npos) out.replace(at, 3, value);
  return out;
}

// The value that a label's "{0}" stands for.
std::string_view label_value(vl::ui::UiLabel label) {
  if (label == vl::ui::UiLabel::last_updated_format) return js_trim(kLegalDocumentsDate);
  return kVendorHostName;
}

}  // namespace

std::string ui_label_text(vl::ui::UiLabel label, Lang lang) {
  const vl::ui::UiLabelWording& wording = vl::ui::ui_label_wording(label);
  std::string ko(wording.ko);
  std::string en(wording.en);
  if (wording.has_value) {
    ko = fill_value(ko, label_value(label));
    en = fill_value(en, label_value(label));
  }
  return load_message_catalogue().localize(lang, ko, en);
}

std::string no_editor_window_text(Lang lang, bool editor_found) {
  if (editor_found) return ui_label_text(vl::ui::UiLabel::no_editor_window, lang);
  return load_message_catalogue().localize(
      lang,
      "이 폴더를 연 편집기 창이 없습니다. 터미널 창은 폴더의 에이전트 세션으로 찾는데, 이 폴더에는 세션이 없습니다. 누르면 파일 관리자로 폴더를 엽니다",
      "No editor window has this folder open. Terminal windows are found through the folder's agent sessions, and "
      "it has none. Click to open the folder in the file manager");
}

void apply_ui_texts(BoardWindowHandle& window) { apply_ui_texts(window, editor_installed()); }

namespace {

// Sets label `i` of the window in `lang`.
void set_ui_label(BoardWindowHandle& window, std::size_t i, Lang lang, bool editor_found) {
  const auto label = static_cast<vl::ui::UiLabel>(i);
  const std::string text = label == vl::ui::UiLabel::no_editor_window ? no_editor_window_text(lang, editor_found)
                                                                       : ui_label_text(label, lang);
  window.set_ui_text(label, join_hangul_words(text));
}

}  // namespace

void apply_ui_texts(BoardWindowHandle& window, bool editor_found) {
  VL_ASSERT_UI_THREAD();
  const Lang lang = current_lang();
  for (std::size_t i = 0; i < vl::ui::kUiLabelCount; ++i) set_ui_label(window, i, lang, editor_found);
}

void apply_ui_texts_in_steps(const BoardWindowHandle& window, std::function<void()> done) {
  VL_ASSERT_UI_THREAD();
  struct Steps {
    BoardWindowHandle window;
    bool editor_found = false;
    std::size_t next = 0;
    std::function<void()> done;
  };
  // The editor is looked for once, so the tip cannot change its promise between turns.
  auto steps = std::make_shared<Steps>(Steps{window, editor_installed(), 0, std::move(done)});
  // A share of a frame per turn: the rest of the turn and the frame that follows fit beside it.
  static constexpr auto kStep = std::chrono::milliseconds(4);
  // A lambda cannot name itself, so it gets itself as an argument; the deferred copy also keeps
  // the record alive until the last turn.
  const auto step = [](const auto& self, const std::shared_ptr<Steps>& steps) -> void {
    const auto until = std::chrono::steady_clock::now() + kStep;
    const Lang lang = current_lang();
    // The clock is read before each label, so a turn can overrun by the one label it has begun.
    while (steps->window.alive() && steps->next < vl::ui::kUiLabelCount && std::chrono::steady_clock::now() < until)
      set_ui_label(steps->window, steps->next++, lang, steps->editor_found);
    if (steps->window.alive() && steps->next < vl::ui::kUiLabelCount) {
      defer(std::chrono::milliseconds(0), [self, steps] { self(self, steps); });
      return;
    }
    // Taken out of the record first, so what the callback holds is released once it has run.
    std::exchange(steps->done, {})();
  };
  // The first turn runs at once: if every label fits into it, or the window is gone, `done` runs
  // before this function returns.
  step(step, steps);
}

}  // namespace vl::app
