/*
 * Rewrites regular expressions so that ASCII letters match in both cases, and keeps a process-wide
 * list of Pattern objects that compile on first use. ascii_case_insensitive walks the text once
 * and hands escapes to copy_escape and classes to fold_class, which share its index and move it
 * past what they consumed. The walk does not validate: unfinished constructs are copied as far as
 * they go and left for RE2 to judge. One mutex guards the list, while compilation is guarded by a
 * once flag in each Pattern.
 */
#include "core/shared/regex.h"

#include <algorithm>
#include <mutex>

namespace vl {
namespace {

struct Registry {
  std::mutex mutex;
  std::vector<const Pattern*> patterns;
};

// Built on first use, so that Patterns of any translation unit may register during static
// initialisation; it outlives every Pattern that registered in it.
Registry& registry() {
  // Its construction finishes inside the first Pattern's constructor, and statics are destroyed in
  // reverse order, so the destructors of static Patterns can still lock it.
  static Registry r;
  return r;
}

// RE2 logs compile errors by default; here they are read through Pattern::ok() and error()
// instead.
RE2::Options quiet(RE2::Options options) {
  options.set_log_errors(false);
  return options;
}

constexpr bool is_lower(char c) { return c >= 'a' && c <= 'z'; }
constexpr bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
constexpr bool is_letter(char c) { return is_lower(c) || is_upper(c); }
// The argument must be a letter: anything else takes the second branch and is shifted to an
// unrelated character.
constexpr char other_case(char c) {
  return is_lower(c) ? static_cast<char>(c - 'a' + 'A') : static_cast<char>(c - 'A' + 'a');
}
constexpr bool is_hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Copies the escape that starts at p[i] (a backslash) and moves i behind it.
void copy_escape(std::string_view p, std::size_t& i, std::string& out) {
  out.push_back(p[i++]);
  if (i >= p.size()) return;
  const char c = p[i++];
  out.push_back(c);
  if ((c == 'x' || c == 'p' || c == 'P') && i < p.size() && p[i] == '{') {
    while (i < p.size()) {
      out.push_back(p[i]);
      if (p[i++] == '}') break;
    }
  } else if (c == 'x') {
    // The hex digits must be consumed here, or the "a" of "\x4a" would later be folded to "[aA]".
    for (int n = 0; n < 2 && i < p.size() && is_hex(p[i]); ++n) out.push_back(p[i++]);
  } else if ((c == 'p' || c == 'P') && i < p.size()) {
    out.push_back(p[i++]);
  }
}

// The other-case letters of the ASCII range lo..hi, as class items.
void append_folded_range(unsigned char lo, unsigned char hi, std::string& out) {
  auto add = [&](char from, char to) {
    out.push_back(other_case(from));
    if (to != from) {
      out.push_back('-');
      out.push_back(other_case(to));
    }
  };
  // The range is cut to its lower-case and upper-case parts, and an empty part adds nothing. "W-c"
  // has the parts "a-c" and "W-Z", so "A-C" and "w-z" are added.
  const char la = static_cast<char>(std::max<int>(lo, 'a')), lb = static_cast<char>(std::min<int>(hi, 'z'));
  if (la <= lb) add(la, lb);
  const char ua = static_cast<char>(std::max<int>(lo, 'A')), ub = static_cast<char>(std::min<int>(hi, 'Z'));
  if (ua <= ub) add(ua, ub);
}

// Copies the class that starts at p[i] ('[') with the other case of its letters added.
void fold_class(std::string_view p, std::size_t& i, std::string& out) {
  out.push_back(p[i++]);
  if (i < p.size() && p[i] == '^') out.push_back(p[i++]);
  std::string extra;
  std::size_t body_start = out.size();
  std::size_t trailing_dash = std::string::npos;  // where a final literal '-' sits in out
  bool first = true;
  while (i < p.size()) {
    const char c = p[i];
    // A "]" straight after "[" or "[^" is a literal member and does not close the class.
    if (c == ']' && !first) break;
    first = false;
    trailing_dash = std::string::npos;
    if (c == '[' && i + 1 < p.size() && p[i + 1] == ':') {
      const std::size_t end = p.find(":]", i + 2);
      if (end != std::string_view::npos) {
        // The class name is copied whole, since folding its letters would add them as members.
        out.append(p.substr(i, end + 2 - i));
        i = end + 2;
        continue;
      }
    }
    if (c == '\\') {
      copy_escape(p, i, out);
      continue;
    }
    const auto lo = static_cast<unsigned char>(c);
    // Cleared again by any item that follows, so it survives only for a last "-". With it "[a-]"
    // becomes "[aA-]"; appending at the end would give "[a-A]", a reversed range.
    if (c == '-' && out.size() > body_start) trailing_dash = out.size();
    out.push_back(p[i++]);
    unsigned char hi = lo;
    if (i + 1 < p.size() && p[i] == '-' && p[i + 1] != ']' && p[i + 1] != '\\') {
      hi = static_cast<unsigned char>(p[i + 1]);
      out.push_back(p[i++]);
      out.push_back(p[i++]);
      trailing_dash = std::string::npos;
    }
    // Bytes of 0x80 and above belong to multi-byte characters and have no ASCII case.
    if (lo < 0x80 && hi < 0x80) append_folded_range(lo, hi, extra);
  }
  // The added letters go at the end, but before a final literal '-', which would otherwise
  // start a range with them.
  if (trailing_dash != std::string::npos)
    out.insert(trailing_dash, extra);
  else
    out += extra;
  if (i < p.size()) out.push_back(p[i++]);  // the closing ']'
}

void append_folded_char(char c, std::string& out) {
  if (is_letter(c)) {
    out.push_back('[');
    out.push_back(c);
    out.push_back(other_case(c));
    out.push_back(']');
  } else {
    // Copied unquoted so that operators such as "." and "*" keep their meaning; the \Q branch
    // below must therefore quote non-letters itself.
    out.push_back(c);
  }
}

}  // namespace

std::string ascii_case_insensitive(std::string_view p) {
  std::string out;
  out.reserve(p.size() * 2);
  std::size_t i = 0;
  while (i < p.size()) {
    const char c = p[i];
    if (c == '\\' && p.substr(i).starts_with("\\Q")) {
      std::size_t end = p.find("\\E", i + 2);
      if (end == std::string_view::npos) end = p.size();
      // "\Qa.b\E" becomes "[aA]\.[bB]". Quoting byte by byte leaves UTF-8 characters whole,
      // because QuoteMeta does not escape bytes with the high bit set.
      for (char q : p.substr(i + 2, end - i - 2)) {
        if (is_letter(q))
          append_folded_char(q, out);
        else
          out += RE2::QuoteMeta(std::string(1, q));
      }
      // Without a closing \E, `end` is already the size of the text, so the sum must be capped.
      i = std::min(end + 2, p.size());
    } else if (c == '\\') {
      copy_escape(p, i, out);
    } else if (c == '[') {
      fold_class(p, i, out);
    } else if (c == '(' && i + 1 < p.size() && p[i + 1] == '?') {
      // Flags and group names must escape folding, or "(?i)" would become "(?[iI])".
      out += "(?";
      i += 2;
      if (i + 1 < p.size() && p[i] == 'P' && p[i + 1] == '<') {
        while (i < p.size()) {
          out.push_back(p[i]);
          if (p[i++] == '>') break;
        }
      } else {
        while (i < p.size() && (is_letter(p[i]) || p[i] == '-')) out.push_back(p[i++]);
      }
    } else {
      append_folded_char(c, out);
      ++i;
    }
  }
  return out;
}

Pattern::Pattern(std::string_view pattern, std::source_location where)
    : Pattern(pattern, RE2::Options(), where) {}

Pattern::Pattern(std::string_view pattern, const RE2::Options& options, std::source_location where)
    : text_(pattern), options_(quiet(options)), where_(where) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  // Registering after the members are set means that another thread reading the list finds a
  // complete object.
  r.patterns.push_back(this);
}

Pattern::~Pattern() {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  std::erase(r.patterns, this);
}

const RE2& Pattern::re() const {
  // Concurrent first callers wait here for one compilation. A pattern that does not compile still
  // leaves an RE2 object, so the dereference below holds.
  std::call_once(compiled_, [this] { re_ = std::make_unique<RE2>(text_, options_); });
  return *re_;
}

std::vector<const Pattern*> registered_patterns() {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  // The list is copied under the lock, but its pointers are good only while their Patterns live.
  return r.patterns;
}

}  // namespace vl
