// test-label: foundation
// The embedded catalogue is well formed and covers every Korean wording that the code hands
// to `localize` or `translate`, so a new text cannot ship without its translations.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/shared/i18n.h"
#include "core/shared/text.h"

namespace vl {
namespace {

// The calls whose first string argument is a Korean wording.
constexpr std::string_view kCalls[] = {"localize", "translate"};

// A piece of source text as Lexer hands it to scan_source. Comments and white space leave no
// token, so two literals with only a comment between them are still neighbours. Other stands for a
// number or character literal: its text stays empty, but the token remains so that it separates
// what is around it.
struct Token {
  enum Kind { Ident, String, Punct, Other } kind;
  std::string text;  // identifier, decoded string value, or the punctuation character
  int line = 0;
};

// The cast matters because bytes of UTF-8 text can be negative as char, and passing a negative
// value to isalpha is undefined.
bool ident_start(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool ident_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// A small C++ lexer: enough to skip comments, numbers and character literals, and to read
// string literals (prefixes, escapes, raw strings, suffixes) as their values.
class Lexer {
 public:
  // Keeps only a view, so the source must outlive the lexer. The tokens own their text and may be
  // kept longer.
  explicit Lexer(std::string_view src) : src_(src) {}

  // Works through the source in one pass, choosing a branch by the character at pos_. Each branch
  // must move pos_ forward or the loop would not end, and whichever code passes a newline must add
  // to line_.
  std::vector<Token> run() {
    std::vector<Token> out;
    while (pos_ < src_.size()) {
      char c = src_[pos_];
      if (c == '\n') {
        ++line_;
        ++pos_;
      } else if (std::isspace(static_cast<unsigned char>(c))) {
        ++pos_;
      } else if (src_.compare(pos_, 2, "//") == 0) {
        while (pos_ < src_.size() && src_[pos_] != '\n') ++pos_;
      } else if (src_.compare(pos_, 2, "/*") == 0) {
        std::size_t end = src_.find("*/", pos_ + 2);
        end = end == std::string_view::npos ? src_.size() : end + 2;
        count_lines(pos_, end);
        pos_ = end;
      } else if (ident_start(c)) {
        std::size_t start = pos_;
        while (pos_ < src_.size() && ident_char(src_[pos_])) ++pos_;
        std::string_view word = src_.substr(start, pos_ - start);
        char next = pos_ < src_.size() ? src_[pos_] : '\0';
        // A prefix counts only when a quote follows directly; otherwise the word is an ordinary
        // identifier. pos_ already stands on the quote, where quoted() and raw_string() expect it.
        bool prefix = word == "u8" || word == "u" || word == "U" || word == "L";
        bool raw_prefix = word == "R" || word == "u8R" || word == "uR" || word == "UR" || word == "LR";
        if (next == '"' && raw_prefix) {
          out.push_back({Token::String, raw_string(), line_});
        } else if (next == '"' && prefix) {
          out.push_back({Token::String, quoted('"'), line_});
        } else if (next == '\'' && prefix) {
          // The value is dropped, but the literal has to be read as a whole, or a double quote
          // inside it would open a string.
          quoted('\'');
          out.push_back({Token::Other, {}, line_});
        } else {
          out.push_back({Token::Ident, std::string(word), line_});
        }
      } else if (std::isdigit(static_cast<unsigned char>(c)) ||
                 (c == '.' && pos_ + 1 < src_.size() &&
                  std::isdigit(static_cast<unsigned char>(src_[pos_ + 1])))) {
        // Reached only when no identifier has started, so the digit in a name such as "x1" never
        // gets here.
        number();
        out.push_back({Token::Other, {}, line_});
      } else if (c == '"') {
        // Saved before reading, because a continued line inside the literal moves line_ on, and
        // the token should carry the line where the literal begins.
        int line = line_;
        out.push_back({Token::String, quoted('"'), line});
      } else if (c == '\'') {
        quoted('\'');
        out.push_back({Token::Other, {}, line_});
      } else {
        // Punctuation comes out one character at a time, so "::" is two tokens; scan_source relies
        // on that when it looks for "fmt::".
        out.push_back({Token::Punct, std::string(1, c), line_});
        ++pos_;
      }
    }
    return out;
  }

 private:
  // Covers the range from `from` up to but not including `to`. Callers run it over the text they
  // are about to skip.
  void count_lines(std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) line_ += src_[i] == '\n';
  }

  // A pp-number, including digit separators ("1'000") and exponents with signs.
  void number() {
    while (pos_ < src_.size()) {
      char c = src_[pos_];
      // A sign belongs to the number only right after an exponent letter: "1e-5" is one token,
      // while "1-5" stops at the minus.
      if ((c == '+' || c == '-') && pos_ > 0 && std::strchr("eEpP", src_[pos_ - 1])) {
        ++pos_;
      } else if (ident_char(c) || c == '.' ||
                 (c == '\'' && pos_ + 1 < src_.size() && ident_char(src_[pos_ + 1]))) {
        // A single quote is taken only when a letter, digit or underscore follows. Without this,
        // the quote in "1'000" would be read as the start of a character literal and swallow the
        // code after it.
        ++pos_;
      } else {
        break;
      }
    }
  }

  // Skips a literal's suffix, such as the sv in "text"sv. Left in place, it would become an
  // identifier between the literal and the comma, and scan_source would no longer see an argument
  // made of literals alone.
  void suffix() {
    while (pos_ < src_.size() && ident_char(src_[pos_])) ++pos_;
  }

  // Starts with pos_ on the opening quote and takes the text as it stands, with no escapes
  // decoded.
  std::string raw_string() {
    std::size_t open = src_.find('(', pos_);
    if (open == std::string_view::npos) {
      pos_ = src_.size();
      return {};
    }
    // The closing mark repeats whatever stands between the quote and the parenthesis: R"src( is
    // closed by )src". A plain )" inside such a literal is therefore part of its value.
    std::string close = ")" + std::string(src_.substr(pos_ + 1, open - pos_ - 1)) + "\"";
    std::size_t end = src_.find(close, open + 1);
    if (end == std::string_view::npos) end = src_.size();
    std::string value(src_.substr(open + 1, end - open - 1));
    // Without a closing mark `end` is the end of the source, and adding the mark's length would
    // run past it, hence the min here and below.
    count_lines(pos_, std::min(src_.size(), end + close.size()));
    pos_ = std::min(src_.size(), end + close.size());
    suffix();
    return value;
  }

  // Starts with pos_ on the opening quote and returns the decoded value. A bare newline ends the
  // literal but is not consumed, so an unclosed quote spoils no more than its own line and run()
  // still counts that newline.
  std::string quoted(char quote) {
    std::string value;
    ++pos_;
    while (pos_ < src_.size() && src_[pos_] != quote && src_[pos_] != '\n') {
      char c = src_[pos_++];
      // A backslash that is the very last character has nothing to escape and is kept as text.
      if (c != '\\' || pos_ >= src_.size()) {
        value += c;
        continue;
      }
      char e = src_[pos_++];
      // Reads up to `max` digits of the given base from pos_ and stops at the first character that
      // does not fit. The 99 is larger than any base used, so it ends the number.
      auto digits = [&](int base, std::size_t max) {
        char32_t v = 0;
        std::size_t n = 0;
        while (n < max && pos_ < src_.size()) {
          char d = src_[pos_];
          int digit = std::isdigit(static_cast<unsigned char>(d)) ? d - '0'
                      : std::isxdigit(static_cast<unsigned char>(d)) ? std::tolower(d) - 'a' + 10
                                                                      : 99;
          if (digit >= base) break;
          v = v * base + digit;
          ++pos_;
          ++n;
        }
        return v;
      };
      switch (e) {
        case 'n': value += '\n'; break;
        case 't': value += '\t'; break;
        case 'r': value += '\r'; break;
        case 'a': value += '\a'; break;
        case 'b': value += '\b'; break;
        case 'f': value += '\f'; break;
        case 'v': value += '\v'; break;
        case 'x': value += static_cast<char>(digits(16, 8)); break;
        case 'u': append_utf8(value, digits(16, 4)); break;
        case 'U': append_utf8(value, digits(16, 8)); break;
        case '\n': ++line_; break;  // a continued line
        default:
          if (e >= '0' && e <= '7') {
            // The first octal digit was already consumed as `e`, so step back to let digits() read
            // it: \101 gives 64 + 0 + 1 = 65, 'A'.
            --pos_;
            value += static_cast<char>(digits(8, 3));
          } else {
            // Covers escapes that stand for themselves, such as \" and \\.
            value += e;
          }
      }
    }
    if (pos_ < src_.size() && src_[pos_] == quote) ++pos_;
    suffix();
    return value;
  }

  std::string_view src_;
  std::size_t pos_ = 0;
  int line_ = 1;
};

// Turns a format string of fmt ("{}", "{1}", "{:>3}", "{{") into a catalogue template.
std::string catalogue_template(std::string_view fmt_text) {
  std::string out;
  // Counts only the fields without a number. "{}분 {1}초 {:>3}" becomes "{0}분 {1}초 {1}": the first
  // and last fields take 0 and 1, and the explicit {1} does not move the counter.
  int next_auto = 0;
  for (std::size_t i = 0; i < fmt_text.size(); ++i) {
    // Doubled braces are tested before single ones and stay doubled, because the catalogue
    // template escapes braces the same way.
    if (fmt_text.compare(i, 2, "{{") == 0 || fmt_text.compare(i, 2, "}}") == 0) {
      out += fmt_text.substr(i, 2);
      ++i;
    } else if (fmt_text[i] == '{') {
      std::size_t close = fmt_text.find('}', i);
      if (close == std::string_view::npos) close = fmt_text.size();
      std::string_view field = fmt_text.substr(i + 1, close - i - 1);
      // Everything from the colon on is formatting, which the catalogue does not carry. Without a
      // colon the whole field is the number.
      std::string_view id = field.substr(0, field.find(':'));
      out += "{" + (id.empty() ? std::to_string(next_auto++) : std::string(id)) + "}";
      i = close;
    } else {
      out += fmt_text[i];
    }
  }
  return out;
}

// One wording found by scan_source. The line is that of the argument's first token, which may lie
// below the name of the call.
struct CallSite {
  int line = 0;
  std::string text;        // the literal's value, or the catalogue template of a fmt::format
  bool is_template = false;
};

// The Korean-wording arguments of the listed calls: for each call, its first argument that
// is a string literal (adjacent literals joined) or `fmt::format` of one. Arguments that are
// anything else (a variable, another call) cannot be checked here and are passed over.
std::vector<CallSite> scan_source(std::string_view source) {
  std::vector<Token> tokens = Lexer(source).run();
  // The bounds check lets the code below look several tokens ahead near the end of the source
  // without testing each index.
  auto is_punct = [&](std::size_t i, char c) {
    return i < tokens.size() && tokens[i].kind == Token::Punct && tokens[i].text[0] == c;
  };
  auto is_ident = [&](std::size_t i, std::string_view word) {
    return i < tokens.size() && tokens[i].kind == Token::Ident && tokens[i].text == word;
  };
  // Joins the adjacent literals from token i on, as the compiler would, and returns the value with
  // the index just after the last one. That index tells the callers whether anything else follows
  // in the argument.
  auto literal_at = [&](std::size_t i) -> std::optional<std::pair<std::string, std::size_t>> {
    if (i >= tokens.size() || tokens[i].kind != Token::String) return std::nullopt;
    std::string value;
    while (i < tokens.size() && tokens[i].kind == Token::String) value += tokens[i++].text;
    return std::pair{value, i};
  };

  std::vector<CallSite> sites;
  // Only the name right before the parenthesis is compared, so vl::translate( and
  // catalogue.localize( match, while my_localize( is a different identifier. The loop goes on with
  // the next token after a hit, so a call nested in another's arguments is examined too.
  for (std::size_t i = 0; i + 1 < tokens.size(); ++i) {
    if (tokens[i].kind != Token::Ident || !is_punct(i + 1, '(')) continue;
    if (std::find(std::begin(kCalls), std::end(kCalls), tokens[i].text) == std::end(kCalls)) {
      continue;
    }
    // Walk the arguments; `start` is the first token of the current one.
    int depth = 0;
    std::size_t start = i + 2;
    for (std::size_t j = i + 2; j < tokens.size(); ++j) {
      // A comma or closing parenthesis ends the argument only outside nested brackets; those
      // inside belong to an inner call or list.
      bool ends = depth == 0 && (is_punct(j, ',') || is_punct(j, ')'));
      if (!ends) {
        if (is_punct(j, '(') || is_punct(j, '[') || is_punct(j, '{')) ++depth;
        if (is_punct(j, ')') || is_punct(j, ']') || is_punct(j, '}')) --depth;
        continue;
      }
      // A whole argument of literals.
      if (auto lit = literal_at(start); lit && lit->second == j) {
        sites.push_back({tokens[start].line, lit->first, false});
        break;
      }
      // fmt::format("…", …) or format("…", …).
      std::size_t k = start;
      if (is_ident(k, "fmt") && is_punct(k + 1, ':') && is_punct(k + 2, ':')) k += 3;
      if (is_ident(k, "format") && is_punct(k + 1, '(')) {
        // Only the first argument of format is the template, and it too must be nothing but
        // literals.
        if (auto lit = literal_at(k + 2); lit && (is_punct(lit->second, ',') ||
                                                  is_punct(lit->second, ')'))) {
          sites.push_back({tokens[start].line, catalogue_template(lit->first), true});
          break;
        }
      }
      // The call's own closing parenthesis: it had no literal to check. After a comma, the next
      // argument begins.
      if (is_punct(j, ')')) break;
      start = j + 1;
    }
  }
  return sites;
}

// The ranges are the Unicode blocks of Hangul letters and syllables. Japanese kana such as U+3042
// lie outside them.
bool has_hangul(std::string_view text) {
  for (char32_t c : code_points(text)) {
    if ((c >= 0x1100 && c <= 0x11FF) || (c >= 0x3130 && c <= 0x318F) ||
        (c >= 0xA960 && c <= 0xA97F) || (c >= 0xAC00 && c <= 0xD7FF)) {
      return true;
    }
  }
  return false;
}

// A catalogue template with each placeholder {N} filled with "<N>", braces made single.
std::string fill(std::string_view tmpl) {
  // Because each placeholder leaves its own number in the text, a translation that puts them in
  // another order can still be compared exactly.
  std::string out;
  for (std::size_t i = 0; i < tmpl.size(); ++i) {
    if (tmpl.compare(i, 2, "{{") == 0 || tmpl.compare(i, 2, "}}") == 0) {
      // Writes one brace; the increment here and the one of the loop together pass both.
      out += tmpl[i++];
    } else if (tmpl[i] == '{' && tmpl.find('}', i) != std::string_view::npos) {
      std::size_t close = tmpl.find('}', i);
      std::string_view n = tmpl.substr(i + 1, close - i - 1);
      if (!n.empty() && n.find_first_not_of("0123456789") == std::string_view::npos) {
        // Leading zeros are dropped but one digit is kept: "01" gives 1, and "0" has no other
        // digit, so min() picks its last character.
        out += "<" + std::string(n.substr(std::min(n.find_first_not_of('0'), n.size() - 1))) + ">";
        i = close;
      } else {
        // Not a numbered placeholder, so only the brace is copied and the rest follows as plain
        // text: "{a}" stays "{a}".
        out += tmpl[i];
      }
    } else {
      out += tmpl[i];
    }
  }
  return out;
}

// What is wrong with the catalogue's cover of one call site, or "" when nothing is.
std::string check_site(const MessageCatalogue& catalogue, const CallSite& site) {
  // A plain literal is looked up as it would be at run time, so a dynamic entry may cover it as
  // well: "5분" passes through "{0}분". One language without a translation is enough to fail.
  if (!site.is_template) {
    for (std::size_t slot = 0; slot < kTranslatedCount; ++slot) {
      if (!catalogue.translate(kLanguages[kFirstTranslated + slot].lang, site.text)) {
        return "no catalogue entry with every translation";
      }
    }
    return {};
  }
  const Entry* entry = nullptr;
  for (const Entry& e : catalogue.entries()) {
    // The template must match character for character, so "{0}분" in the catalogue does not cover
    // "{}분" until catalogue_template has numbered it.
    if (e.dynamic && e.ko == site.text) entry = &e;
  }
  if (entry == nullptr) return "no dynamic catalogue entry with this template";
  // The finished text must reach this entry (not a longer template that also fits it).
  const std::string finished = fill(site.text);
  for (std::size_t slot = 0; slot < kTranslatedCount; ++slot) {
    const std::string& wording = entry->translations[slot];
    auto got = catalogue.translate(kLanguages[kFirstTranslated + slot].lang, finished);
    if (!got) return "the filled-in text finds no translation";
    // For "약 {0}분" the finished text is "약 <0>분" and the Japanese answer must be "約<0>分". An
    // answer built from the entry "{0}분" would differ and is reported.
    if (*got != fill(wording)) return "the filled-in text reaches another entry: " + std::string(*got);
  }
  return {};
}

TEST(CatalogueScanner, FindsLiteralArgumentsOnly) {
  constexpr std::string_view kSource = R"src(
    // localize("주석", "comment") is not a call
    /* translate(Lang::Ja, "블록 주석") */
    auto a = localize("첫째", "First");
    auto b = vl::translate(current_lang(), "둘째"
                           "줄");
    auto c = localize(R"(셋째 "따옴표")", "Third");
    auto d = localize(fmt::format("{}분 {1}초 {{}} {:>3}", m, s, x), fmt::format("{} min", m));
    auto e = catalogue.localize(Lang::Ja, u8"넷째\t\u00e9", "Fourth");
    std::string localize(std::string_view ko, std::string_view en);
    auto f = localize(name, "Name");
    auto g = my_localize("아님", "no");
    auto h = 1'000 + '"' + localize("다섯째"sv, "Fifth");
    auto i = std::string("localize(\"문자열\")");
    auto j = localize(flag ? "여섯째" : "일곱째", "Sixth");
  )src";
  std::vector<std::string> got;
  for (const CallSite& s : scan_source(kSource)) {
    got.push_back(std::to_string(s.line) + (s.is_template ? " T " : " L ") + s.text);
  }
  // The sample's escapes reach the lexer as backslashes and letters, whereas here the compiler
  // decodes them; equal results show that both read them alike.
  const std::vector<std::string> want = {
      "4 L 첫째",
      "5 L 둘째줄",
      "7 L 셋째 \"따옴표\"",
      "8 T {0}분 {1}초 {{}} {1}",
      "9 L 넷째\t\u00e9",
      "11 L Name",
      "13 L 다섯째",
      "15 L Sixth",  // the first literal argument; a choice between literals is not followed
  };
  EXPECT_EQ(got, want);
  EXPECT_TRUE(has_hangul("넷째"));
  EXPECT_FALSE(has_hangul("Name \u00e9 \u3042"));
  EXPECT_EQ(fill("{0}개 중 {01}개 {{x}} {a}"), "<0>개 중 <1>개 {x} {a}");
}

TEST(CatalogueScanner, ChecksSitesAgainstACatalogue) {
  // "반쪽" has no French text and "{0}초" has an empty one; both must count as not covered.
  const CatalogueSource files[] = {{"t.json", R"([
    {"ko": "있음", "ja": "有", "de": "da", "fr": "là"},
    {"ko": "반쪽", "ja": "半", "de": "halb"},
    {"ko": "{0}분", "dynamic": true, "ja": "{0}分", "de": "{0} Min.", "fr": "{0} min"},
    {"ko": "약 {0}분", "dynamic": true, "ja": "約{0}分", "de": "ca. {0} Min.", "fr": "env. {0} min"},
    {"ko": "{0}초", "dynamic": true, "ja": "{0}秒", "de": "{0} s", "fr": ""}
  ])"}};
  MessageCatalogue catalogue(files);
  EXPECT_EQ(check_site(catalogue, {1, "있음", false}), "");
  EXPECT_NE(check_site(catalogue, {1, "없음", false}), "");
  EXPECT_NE(check_site(catalogue, {1, "반쪽", false}), "");
  EXPECT_EQ(check_site(catalogue, {1, "5분", false}), "");  // a dynamic entry covers it
  EXPECT_EQ(check_site(catalogue, {1, "{0}분", true}), "");
  EXPECT_EQ(check_site(catalogue, {1, "약 {0}분", true}), "");
  EXPECT_NE(check_site(catalogue, {1, "{0}시간", true}), "");
  EXPECT_NE(check_site(catalogue, {1, "{0}초", true}), "");
}

TEST(Catalogue, EmbeddedFilesHaveNoProblems) {
  // Problems are collected first, so one run lists them all.
  std::ostringstream report;
  for (const CatalogueProblem& p : load_message_catalogue().problems()) {
    report << "core/shared/catalogue/" << p.file << " entry " << p.index;
    if (!p.ko.empty()) report << " \"" << p.ko << "\"";
    report << ": " << p.what << "\n";
  }
  if (!report.str().empty()) ADD_FAILURE() << report.str();
}

TEST(Catalogue, CoversEveryKoreanWordingOfTheCode) {
  namespace fs = std::filesystem;
  const fs::path root = VL_SOURCE_DIR;
  // Directories that do not exist are skipped below, so with a wrong root the test would scan
  // nothing and pass.
  ASSERT_TRUE(fs::is_directory(root / "core")) << root;
  const MessageCatalogue& catalogue = load_message_catalogue();
  std::ostringstream report;
  // The tests folder is not listed, so the sample wordings in this test are not held against the
  // catalogue.
  for (const char* dir : {"core", "app", "vl"}) {
    std::error_code ec;
    if (!fs::is_directory(root / dir, ec)) continue;
    for (auto it = fs::recursive_directory_iterator(root / dir, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      const fs::path& path = it->path();
      std::string ext = path.extension().string();
      if (!it->is_regular_file(ec) ||
          (ext != ".h" && ext != ".hpp" && ext != ".cpp" && ext != ".cc" && ext != ".mm")) {
        continue;
      }
      std::ifstream in(path, std::ios::binary);
      // The extra parentheses around the first argument keep this from being parsed as a function
      // declaration.
      std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      for (const CallSite& site : scan_source(source)) {
        // The scanner may hand over an English argument, as in localize(name, "Name"), which needs
        // no catalogue entry.
        if (!has_hangul(site.text)) continue;
        std::string wrong = check_site(catalogue, site);
        if (!wrong.empty()) {
          report << fs::relative(path, root).string() << ":" << site.line << ": \"" << site.text
                 << "\": " << wrong << "\n";
        }
      }
    }
  }
  if (!report.str().empty()) {
    ADD_FAILURE() << "Korean wordings without translations (add them to the area's file in "
                     "core/shared/catalogue/):\n"
                  << report.str();
  }
}

}  // namespace
}  // namespace vl
