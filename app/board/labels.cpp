#include "app/board/labels.h"

#include "app/board/language.h"
#include "app/bridge/board_window_handle.h"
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

void apply_ui_texts(BoardWindowHandle& window) {
  const Lang lang = current_lang();
  for (std::size_t i = 0; i < vl::ui::kUiLabelCount; ++i) {
    auto label = static_cast<vl::ui::UiLabel>(i);
    window.set_ui_text(label, join_hangul_words(ui_label_text(label, lang)));
  }
}

}  // namespace vl::app
