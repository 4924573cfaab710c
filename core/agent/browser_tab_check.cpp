// checked_tab has its own unit: the session-log reader uses it, and programs that link the
// reader need not link the Firefox decoder beside it.
#include "core/agent/browser_tabs.h"
#include "core/shared/text.h"
#include "core/shared/text_checks.h"

namespace vl {

std::optional<BrowserTab> checked_tab(std::string url, std::string_view title) {
  if (url.size() > kMaxTabUrlBytes || has_control_or_bidi(url) || contains_unicode_space(url)) return std::nullopt;
  BrowserTab tab{std::move(url), {}};
  if (has_control_or_bidi(title)) return tab;
  std::size_t end = 0;
  std::size_t chars = 0;
  while (end < title.size() && chars < kMaxTabTitleChars) {
    end += decode_utf8(title, end).length;
    ++chars;
  }
  tab.title = std::string(title.substr(0, end));
  if (end < title.size()) tab.title += "\u2026";
  return tab;
}

}  // namespace vl
