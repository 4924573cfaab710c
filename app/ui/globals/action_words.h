// The words that the interface sends with its callbacks to say which action it means: the
// card menu's entries (card_action), the new-folders shelf's buttons (shelf_action), the
// banner's buttons (banner_action), the link targets (link_open: "link:" and "test:" are
// followed by the link's position or the test page's address) and the settings' keys
// (setting_change). Listed once here: QML reads them from the `ActionWords` global
// (`ActionWords.card_hide`), the handlers from vl::ui::words (`words::card_hide`).
// Plain data, no Qt.
#pragma once

#include <array>
#include <string_view>

// X(group, name, word): the word is `ActionWords.<group>_<name>` in QML and
// vl::ui::words::<group>_<name> in C++.
#define VL_ACTION_WORDS(X)                   \
  X(card, record, "record")                  \
  X(card, rename, "rename")                  \
  X(card, links, "links")                    \
  X(card, hide, "hide")                      \
  X(card, remove, "remove")                  \
  X(card, timeline, "timeline")              \
  X(card, registered, "registered")          \
  X(shelf, show, "show")                     \
  X(shelf, ignore, "ignore")                 \
  X(shelf, add, "add")                       \
  X(shelf, unignore, "unignore")             \
  X(banner, primary, "primary")              \
  X(banner, secondary, "secondary")          \
  X(banner, never, "never")                  \
  X(link, custom_prefix, "link:")            \
  X(link, test_prefix, "test:")              \
  X(link, repo, "repo")                      \
  X(link, home, "home")                      \
  X(setting, lang, "lang")                   \
  X(setting, theme, "theme")                 \
  X(setting, auto_add, "autoAdd")            \
  X(setting, handoff, "handoff")             \
  X(setting, dock_show, "dockShow")          \
  X(setting, color_safe, "colorSafe")        \
  X(setting, usage_share, "usageShare")      \
  X(setting, update_check, "updateCheck")    \
  X(setting, browser_tabs, "browserTabs")    \
  X(setting, board_suggest, "boardSuggest")  \
  X(setting, retention_days, "retentionDays")

namespace vl::ui {

namespace words {
#define VL_ACTION_WORD_CONSTANT(group, name, word) inline constexpr std::string_view group##_##name = word;
VL_ACTION_WORDS(VL_ACTION_WORD_CONSTANT)
#undef VL_ACTION_WORD_CONSTANT
}  // namespace words

// The card menu's entries, top to bottom, as the keyboard picks them.
inline constexpr std::array<std::string_view, 5> kCardMenuWords = {
    words::card_record, words::card_rename, words::card_links, words::card_hide, words::card_remove};

}  // namespace vl::ui
