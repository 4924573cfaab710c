// test-label: app
// test-links: vl-app
// The texts a user sees say what is true on this desktop: no wording of the message
// catalogue (every language), of the interface's labels, of the status menu (every language,
// in states that show most of its items) or of the legal documents names macOS, a Mac, the
// Finder, the Dock or the ChatGPT desktop application, or writes a key with the ⌘ ⌥ ⌃ ⇧ glyphs.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "app/board/legal_documents.h"
#include "app/shell/status_menu.h"
#include "app/ui/globals/ui_labels.h"
#include "core/shared/embedded.h"
#include "core/shared/i18n.h"
#include "core/shared/json.h"

namespace vl::app {
namespace {

bool ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The first word or glyph of another desktop in `text`; empty when there is none. A word
// counts on its own ("Mac", "Macs", "Mac's"), not inside another ("Machine", "docked").
std::string foreign_word(std::string_view text) {
  for (std::string_view glyph : {"⌘", "⌥", "⌃", "⇧"}) {
    if (text.find(glyph) != std::string_view::npos) return std::string(glyph);
  }
  // The ChatGPT desktop application has no Linux version.
  for (std::string_view app : {"ChatGPT app", "ChatGPT-App", "application ChatGPT", "ChatGPT アプリ", "ChatGPT 앱"}) {
    if (text.find(app) != std::string_view::npos) return std::string(app);
  }
  for (std::string_view word : {"macOS", "Mac", "Finder", "Dock"}) {
    for (std::size_t at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) {
      std::size_t end = at + word.size();
      if (end < text.size() && text[end] == 's') ++end;
      const bool starts = at == 0 || !ascii_letter(text[at - 1]);
      const bool ends = end == text.size() || !ascii_letter(text[end]);
      if (starts && ends) return std::string(word);
    }
  }
  return {};
}

TEST(LinuxWords, TheWordFinderCatchesWhatItShould) {
  struct Case {
    std::string_view text;
    std::string_view found;
  };
  const Case cases[] = {
      {"Use without a server (this Mac only)", "Mac"}, {"この Mac だけ", "Mac"},
      {"Der Name dieses Macs", "Mac"},                 {"This Mac's name", "Mac"},
      {"If macOS asks", "macOS"},                      {"Show in Finder", "Finder"},
      {"Keep it in the Dock", "Dock"},                 {"⌃⇧Space", "⌃"},
      {"Shift+Enter", ""},                             {"Machine name", ""},
      {"MacBook", ""},                                 {"docked panels", ""},
      {"this computer", ""},                           {"Whether the ChatGPT app is running", "ChatGPT app"},
      {"si l'application ChatGPT tourne", "application ChatGPT"}, {"Codex and ChatGPT threads", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(foreign_word(c.text), c.found) << c.text;
}

TEST(LinuxWords, TheCatalogueInEveryLanguage) {
  int entries = 0;
  for (const VlEmbeddedFile* f = vl_catalogue_files; f->name != nullptr; ++f) {
    auto parsed = parse_json(std::string_view(reinterpret_cast<const char*>(f->bytes), f->size));
    ASSERT_TRUE(parsed && parsed->is_array()) << f->name;
    for (const Json& entry : *parsed) {
      ++entries;
      for (const char* lang : {"ko", "en", "ja", "de", "fr"}) {
        const Json* text = json_find(entry, lang);
        if (text == nullptr || !text->is_string()) continue;
        EXPECT_EQ(foreign_word(text->get<std::string>()), "") << f->name << " " << lang << ": " << *text;
      }
    }
  }
  EXPECT_GT(entries, 0) << "the catalogue is embedded";
}

TEST(LinuxWords, TheInterfaceLabels) {
  for (std::size_t i = 0; i < ui::kUiLabelCount; ++i) {
    const auto label = static_cast<ui::UiLabel>(i);
    const auto& wording = ui::ui_label_wording(label);
    EXPECT_EQ(foreign_word(wording.en), "") << ui::ui_label_name(label) << ": " << wording.en;
    EXPECT_EQ(foreign_word(wording.ko), "") << ui::ui_label_name(label) << ": " << wording.ko;
  }
}

void collect_menu_texts(const std::vector<MenuEntry>& entries, std::vector<std::string>& out) {
  for (const MenuEntry& e : entries) {
    out.push_back(e.text);
    collect_menu_texts(e.children, out);
  }
}

TEST(LinuxWords, TheStatusMenuInEveryLanguage) {
  std::vector<StatusMenuInputs> states;
  StatusMenuInputs local;
  local.shortcut = "Control+Shift+Space";
  local.registered_hotkey = "Control+Shift+Space";
  local.serverless = true;
  local.pinned = true;
  local.has_saved_position = true;
  local.cursor_permission_item = true;
  local.old_agent_autostart = true;
  local.login_item = LoginItemStatus::Off;
  states.push_back(local);
  StatusMenuInputs team;
  team.shortcut = "Command+Alt+K";
  team.logged_in = true;
  team.claude_hooks_installed = true;
  team.poll_error = "Could not reach the server";
  team.update_offer = UpdateOffer{"1.1.0", std::nullopt, "https://example.com/notes", false};
  team.cursor_watch_on = true;
  team.web_url = "https://team.example.com";
  states.push_back(team);
  team.update_offer->forced = true;
  team.shortcut.reset();
  states.push_back(team);

  for (Lang lang : {Lang::Ko, Lang::En, Lang::Ja, Lang::De, Lang::Fr}) {
    set_current_lang(lang);
    for (const StatusMenuInputs& in : states) {
      std::vector<std::string> texts;
      collect_menu_texts(build_status_menu(in).items, texts);
      for (const std::string& text : texts) {
        EXPECT_EQ(foreign_word(text), "") << "language " << static_cast<int>(lang) << ": " << text;
      }
    }
  }
  set_current_lang(Lang::Ko);
}

TEST(LinuxWords, TheLegalDocuments) {
  for (const LegalDocument& doc : legal_documents()) {
    const std::string found = foreign_word(doc.html);
    EXPECT_EQ(found, "") << doc.name;
  }
}

}  // namespace
}  // namespace vl::app
