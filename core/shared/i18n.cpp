#include "core/shared/i18n.h"

#include <re2/re2.h>

#include <algorithm>
#include <atomic>

#include "core/shared/embedded.h"
#include "core/shared/env.h"
#include "core/shared/json.h"
#include "core/shared/regex.h"
#include "core/shared/text.h"

namespace vl {

namespace {

// The application writes the language on its user-interface thread and everyone else only
// reads it; nothing else is published through it, so relaxed ordering is enough.
std::atomic<std::uint8_t> g_current_lang{static_cast<std::uint8_t>(Lang::Ko)};

// "{{", "}}" or a numbered placeholder; used to list a Korean template's numbers.
const Pattern kPlaceholder{R"(\{\{|\}\}|\{(\d+)\})"};

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// Length of the placeholder "{N}" starting at `pos` (a "{"), or 0 when there is none there:
// the text up to the first "}" after the "{" must be one or more ASCII digits.
std::size_t placeholder_length(std::string_view text, std::size_t pos) {
  std::size_t close = text.find('}', pos + 1);
  if (close == std::string_view::npos || close == pos + 1) return 0;
  for (std::size_t i = pos + 1; i < close; ++i) {
    if (!is_ascii_digit(text[i])) return 0;
  }
  return close - pos + 1;
}

// A placeholder number as a canonical digit string, so that "{00}" and "{0}" are one number
// however long the digits run.
std::string canonical_number(std::string_view digits) {
  std::size_t first = digits.find_first_not_of('0');
  if (first == std::string_view::npos) return "0";
  return std::string(digits.substr(first));
}

std::size_t count_code_points(std::string_view text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (true) {
    std::size_t hit = text.find(from, pos);
    if (hit == std::string::npos) break;
    out.append(text, pos, hit - pos);
    out.append(to);
    pos = hit + from.size();
  }
  out.append(text, pos);
  return out;
}

// The text that code produces for a static entry: "{{" -> "{", then "}}" -> "}".
std::string static_key(const std::string& ko) {
  return replace_all(replace_all(ko, "{{", "{"), "}}", "}");
}

// Walks a text in template syntax from the left: `literal(c)` for each byte that stands for
// itself ("{{" and "}}" give one brace, as does a "{" that begins no placeholder) and
// `placeholder(digits)` for each "{N}".
template <typename Literal, typename Placeholder>
void walk_template(std::string_view text, Literal literal, Placeholder placeholder) {
  for (std::size_t i = 0; i < text.size();) {
    if (text.compare(i, 2, "{{") == 0 || text.compare(i, 2, "}}") == 0) {
      literal(text[i]);
      i += 2;
    } else if (std::size_t n = text[i] == '{' ? placeholder_length(text, i) : 0; n != 0) {
      placeholder(text.substr(i + 1, n - 2));
      i += n;
    } else {
      literal(text[i]);
      ++i;
    }
  }
}

struct TemplatePattern {
  std::string regex;
  std::size_t literal_length = 0;
};

// The anchored pattern of a Korean template: its literal parts escaped, each placeholder a
// lazy group; also the number of literal characters ("{{" and "}}" count as one each).
TemplatePattern template_pattern(std::string_view ko) {
  TemplatePattern out{"(?s)^", 0};
  std::string literal;
  auto flush = [&] {
    out.literal_length += count_code_points(literal);
    out.regex += re2::RE2::QuoteMeta(literal);
    literal.clear();
  };
  walk_template(
      ko, [&](char c) { literal += c; },
      [&](std::string_view) {
        flush();
        out.regex += "(.*?)";
      });
  flush();
  out.regex += "$";
  return out;
}

// The numbers of a template's placeholders, in order of appearance.
std::vector<std::string> template_numbers(std::string_view ko) {
  std::vector<std::string> numbers;
  re2::StringPiece rest(ko.data(), ko.size());
  re2::StringPiece number;
  while (re2::RE2::FindAndConsume(&rest, kPlaceholder.re(), &number)) {
    if (number.data() != nullptr && !number.empty()) {
      numbers.push_back(canonical_number(std::string_view(number.data(), number.size())));
    }
  }
  return numbers;
}

std::string string_field(const Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return {};
  return it->get<std::string>();
}

// The slot of `lang` among the translations, or none for a language the code carries itself.
std::optional<std::size_t> translated_slot(Lang lang) {
  auto index = static_cast<std::size_t>(lang);
  if (index < kFirstTranslated || index >= kLanguageCount) return std::nullopt;
  return index - kFirstTranslated;
}

}  // namespace

struct MessageCatalogue::Dynamic {
  std::size_t entry = 0;  // index into entries_
  std::unique_ptr<re2::RE2> pattern;
  std::size_t literal_length = 0;
  std::vector<std::string> numbers;  // the Korean template's placeholder numbers, in order
};

MessageCatalogue::MessageCatalogue(std::span<const CatalogueSource> files) {
  for (const CatalogueSource& file : files) add_file(file);
  std::stable_sort(dynamic_.begin(), dynamic_.end(), [](const Dynamic& a, const Dynamic& b) {
    return a.literal_length > b.literal_length;
  });
}

MessageCatalogue::~MessageCatalogue() = default;

void MessageCatalogue::add_file(const CatalogueSource& file) {
  auto problem = [&](std::size_t index, std::string ko, std::string what) {
    problems_.push_back({std::string(file.name), index, std::move(ko), std::move(what)});
  };
  auto parsed = parse_json(file.text);
  if (!parsed) {
    problem(0, {}, "not valid JSON: " + parsed.error().message);
    return;
  }
  const Json& json = *parsed;
  if (!json.is_array()) {
    problem(0, {}, "not a JSON array of entries");
    return;
  }
  for (std::size_t index = 0; index < json.size(); ++index) {
    const auto& item = json[index];
    if (!item.is_object()) {
      problem(index, {}, "not an object");
      continue;
    }
    Entry entry;
    entry.ko = string_field(item, "ko");
    if (entry.ko.empty()) {
      problem(index, {}, "no Korean text \"ko\"");
      continue;
    }
    auto dynamic = item.find("dynamic");
    entry.dynamic = dynamic != item.end() && dynamic->is_boolean() && dynamic->get<bool>();
    for (std::size_t slot = 0; slot < kTranslatedCount; ++slot) {
      const std::string code(kLanguages[kFirstTranslated + slot].code);
      entry.translations[slot] = string_field(item, code.c_str());
      if (entry.translations[slot].empty()) {
        problem(index, entry.ko, "no translation \"" + code + "\"");
      }
    }

    if (!entry.dynamic) {
      if (!template_numbers(entry.ko).empty()) {
        problem(index, entry.ko, "has a placeholder but is not marked \"dynamic\"");
      }
      std::string key = static_key(entry.ko);
      if (static_table_.contains(key)) {
        problem(index, entry.ko, "defined twice");
        continue;
      }
      static_table_.emplace(std::move(key), entries_.size());
      entries_.push_back(std::move(entry));
      continue;
    }

    TemplatePattern shape = template_pattern(entry.ko);
    // Byte-wise matching: the literal parts are whole UTF-8 sequences, so on UTF-8 text they
    // only match at character boundaries, and values that are not UTF-8 (a folder name, say)
    // are still carried over instead of failing the match.
    re2::RE2::Options options;
    options.set_encoding(re2::RE2::Options::EncodingLatin1);
    options.set_log_errors(false);
    auto pattern = std::make_unique<re2::RE2>(shape.regex, options);
    if (!pattern->ok()) {
      problem(index, entry.ko, "template does not compile: " + pattern->error());
      continue;
    }
    // A second template with the same pattern (for example "{1}분" after "{0}분") could
    // never be reached.
    bool twice = std::any_of(dynamic_.begin(), dynamic_.end(), [&](const Dynamic& d) {
      return d.pattern->pattern() == shape.regex;
    });
    if (twice) {
      problem(index, entry.ko, "defined twice");
      continue;
    }
    std::vector<std::string> numbers = template_numbers(entry.ko);
    if (numbers.empty()) problem(index, entry.ko, "marked \"dynamic\" but has no placeholder");
    for (const std::string& translation : entry.translations) {
      for (const std::string& n : template_numbers(translation)) {
        if (std::find(numbers.begin(), numbers.end(), n) == numbers.end()) {
          problem(index, entry.ko, "translation uses {" + n + "}, which the Korean lacks");
        }
      }
    }
    dynamic_.push_back({entries_.size(), std::move(pattern), shape.literal_length,
                        std::move(numbers)});
    entries_.push_back(std::move(entry));
  }
}

std::optional<std::string_view> MessageCatalogue::translate(Lang lang,
                                                            std::string_view ko) const {
  const std::optional<std::size_t> slot = translated_slot(lang);
  if (auto it = static_table_.find(ko); it != static_table_.end()) {
    if (!slot) return std::nullopt;
    const std::string& text = entries_[it->second].translations[*slot];
    if (text.empty()) return std::nullopt;
    return std::string_view(text);
  }
  if (!slot) return std::nullopt;
  Memo& memo = memo_[*slot];
  {
    std::lock_guard lock(memo_mutex_);
    if (auto it = memo.find(ko); it != memo.end()) return std::string_view(it->second);
  }

  // Matching and expansion run outside the lock; two threads may do the same text at once.
  re2::StringPiece input(ko.data(), ko.size());
  std::vector<re2::StringPiece> groups;
  const Dynamic* found = nullptr;
  for (const Dynamic& d : dynamic_) {
    groups.assign(d.pattern->NumberOfCapturingGroups() + 1, re2::StringPiece());
    if (d.pattern->Match(input, 0, input.size(), re2::RE2::ANCHOR_BOTH, groups.data(),
                         static_cast<int>(groups.size()))) {
      found = &d;
      break;
    }
  }
  if (found == nullptr) return std::nullopt;
  const std::string& target = entries_[found->entry].translations[*slot];
  if (target.empty()) return std::nullopt;

  std::string out;
  out.reserve(target.size() + ko.size());
  walk_template(
      target, [&](char c) { out += c; },
      [&](std::string_view digits) {
        // A number that the Korean template lacks, or a group that took part in nothing,
        // gives nothing.
        auto at = std::find(found->numbers.begin(), found->numbers.end(), canonical_number(digits));
        std::size_t group = static_cast<std::size_t>(at - found->numbers.begin()) + 1;
        if (at != found->numbers.end() && group < groups.size() && groups[group].data() != nullptr) {
          out.append(groups[group].data(), groups[group].size());
        }
      });

  // Both threads of a race produce the same text; the first one stored is handed out.
  std::lock_guard lock(memo_mutex_);
  auto [it, inserted] = memo.try_emplace(std::string(ko), std::move(out));
  return std::string_view(it->second);
}

std::string MessageCatalogue::localize(Lang lang, std::string_view ko, std::string_view en) const {
  if (lang == Lang::Ko) return std::string(ko);
  if (lang == Lang::En) return std::string(en);
  if (auto text = translate(lang, ko)) return std::string(*text);
  return std::string(en);
}

const MessageCatalogue& load_message_catalogue() {
  static const std::vector<CatalogueSource> files = [] {
    std::vector<CatalogueSource> out;
    for (const VlEmbeddedFile* f = vl_catalogue_files; f->name != nullptr; ++f) {
      out.push_back({f->name, std::string_view(reinterpret_cast<const char*>(f->bytes), f->size)});
    }
    return out;
  }();
  static const MessageCatalogue catalogue(files);
  return catalogue;
}

Lang parse_lang_code(std::string_view text) {
  const std::string code = to_lower_ascii(unicode_trim(text));
  if (code.size() < 2) return Lang::Unknown;
  for (const LanguageRow& row : kLanguages) {
    if (std::string_view(code).substr(0, 2) == row.code) return row.lang;
  }
  return Lang::Unknown;
}

std::optional<Lang> lang_from_environment(const EnvReader& env, bool skip_unknown) {
  for (const char* name : kLanguageVariables) {
    const std::optional<std::string> value = env ? env(name) : env_value(name);
    if (!value || value->empty() || !is_valid_utf8(*value)) continue;
    const Lang lang = parse_lang_code(*value);
    if (lang == Lang::Unknown && skip_unknown) continue;
    return lang;
  }
  return std::nullopt;
}

Lang current_lang() {
  return static_cast<Lang>(g_current_lang.load(std::memory_order_relaxed));
}

void set_current_lang(Lang lang) {
  auto value = static_cast<std::uint8_t>(lang);
  if (value >= kLanguageCount) return;
  g_current_lang.store(value, std::memory_order_relaxed);
}

std::optional<std::string_view> translate(Lang lang, std::string_view ko) {
  return load_message_catalogue().translate(lang, ko);
}

std::string localize(std::string_view ko, std::string_view en) {
  // Korean and English come with the call: only the other languages need the catalogue, whose
  // loading (every file parsed, every template compiled) would cost a short-lived program such
  // as vl more than the rest of its run.
  const Lang lang = current_lang();
  if (lang == Lang::Ko) return std::string(ko);
  if (lang == Lang::En) return std::string(en);
  return load_message_catalogue().localize(lang, ko, en);
}

}  // namespace vl
