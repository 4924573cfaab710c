#include "app/board/labels.h"

#include "app/base/ui_thread.h"
#include "app/board/language.h"
#include "app/bridge/board_window_handle.h"
#include "core/agent/editor.h"
#include "core/shared/text.h"

namespace vl::app {

namespace {

std::string fill_value(std::string_view wording, std::string_view value) {
  std::string out(wording);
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

void apply_ui_texts(BoardWindowHandle& window, bool editor_found) {
  VL_ASSERT_UI_THREAD();
  const Lang lang = current_lang();
  for (std::size_t i = 0; i < vl::ui::kUiLabelCount; ++i) {
    auto label = static_cast<vl::ui::UiLabel>(i);
    const std::string text = label == vl::ui::UiLabel::no_editor_window ? no_editor_window_text(lang, editor_found)
                                                                         : ui_label_text(label, lang);
    window.set_ui_text(label, join_hangul_words(text));
  }
}

}  // namespace vl::app
