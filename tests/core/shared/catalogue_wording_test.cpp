// test-label: foundation
// The German, French and Japanese texts of the embedded catalogue name each thing of the
// product as the glossary of app/ui/README.md ("Product terms per language") says: a text
// holding a variant that the glossary names after "not" fails, so the board cannot become a
// "Tafel" in one menu again.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/shared/embedded.h"
#include "core/shared/json.h"

namespace vl {
namespace {

using Variants = std::map<std::string, std::vector<std::string>>;  // language -> not these

// The variants named in the glossary: per "### <lang> — …" heading of the section, the texts
// in double quotes after " — not " on each list item.
Variants glossary_variants(std::string_view readme) {
  Variants variants;
  std::istringstream lines{std::string(readme)};
  std::string line;
  bool in_section = false;
  std::string lang;
  while (std::getline(lines, line)) {
    if (line.starts_with("## ")) {
      in_section = line == "## Product terms per language";
      lang.clear();
      continue;
    }
    if (!in_section) continue;
    if (line.starts_with("### ")) {
      lang = line.substr(4, line.find(' ', 4) - 4);
      variants[lang];
      continue;
    }
    if (lang.empty() || !line.starts_with("- ")) continue;
    // After each " — not ": quoted variants joined by ", "; anything else ends the list.
    constexpr std::string_view kNot = " — not ";
    for (std::size_t at = line.find(kNot); at != std::string::npos; at = line.find(kNot, at + 1)) {
      std::size_t pos = at + kNot.size();
      while (pos < line.size() && line[pos] == '"') {
        const std::size_t end = line.find('"', pos + 1);
        if (end == std::string::npos) break;
        variants[lang].push_back(line.substr(pos + 1, end - pos - 1));
        pos = end + 1;
        if (line.compare(pos, 2, ", ") != 0) break;
        pos += 2;
      }
    }
  }
  return variants;
}

std::string read_readme() {
  std::ifstream in(std::string(VL_SOURCE_DIR) + "/app/ui/README.md", std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(CatalogueWording, TheGlossaryListIsRead) {
  const Variants read = glossary_variants(
      "## Before\n- board: **x** — not \"ignored\"\n"
      "## Product terms per language\n### de — German\n"
      "- board: **Board** — not \"Tafel\", \"Sie \", \"a, b\" (and more)\n"
      "- card: **Karte**\n"
      "### ja — Japanese\n- folder: **フォルダ** — not \"フォルダー\"; computer: **コンピュータ** — not \"x\"\n"
      "## After\n### fr — French\n- board: **tableau** — not \"tableau rapide\"\n");
  EXPECT_EQ(read, (Variants{{"de", {"Tafel", "Sie ", "a, b"}}, {"ja", {"フォルダー", "x"}}}));
}

TEST(CatalogueWording, EveryTextUsesTheGlossarysTerms) {
  const Variants variants = glossary_variants(read_readme());
  for (const char* lang : {"de", "fr", "ja"}) {
    ASSERT_TRUE(variants.contains(lang)) << "app/ui/README.md has no glossary for " << lang;
    EXPECT_FALSE(variants.at(lang).empty()) << lang;
  }
  std::ostringstream found;
  for (const VlEmbeddedFile* f = vl_catalogue_files; f->name != nullptr; ++f) {
    auto parsed = parse_json(std::string_view(reinterpret_cast<const char*>(f->bytes), f->size));
    ASSERT_TRUE(parsed && parsed->is_array()) << f->name;
    for (const Json& entry : *parsed) {
      for (const auto& [lang, words] : variants) {
        const Json* text = json_find(entry, lang);
        if (text == nullptr || !text->is_string()) continue;
        const std::string value = text->get<std::string>();
        for (const std::string& word : words) {
          if (value.find(word) != std::string::npos) found << f->name << " " << lang << " \"" << word << "\": " << value << "\n";
        }
      }
    }
  }
  EXPECT_EQ(found.str(), "");
}

}  // namespace
}  // namespace vl
