/*
 * Parses absolute URLs in the manner of browsers, keeps their parts in normal form and writes them
 * back as text. parse_url cleans the input with prepare_input, then UrlParser::run walks it byte
 * by byte through a state machine that fills one Url. Hosts go through parse_host, which picks
 * IPv6, opaque, IPv4 or domain handling. After a successful walk serialise must run, as it alone
 * fills href_ from the parts. There is no base URL, so a relative reference gives nullopt.
 */
#include "core/shared/url.h"

#include "core/shared/unicode_library.h"

#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstddef>
#include <memory>

namespace vl {

namespace {

// Lies outside 0 to 255, so the end of input cannot be confused with a byte of the text, not even
// NUL.
constexpr int kEof = -1;

bool is_alpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(int c) { return c >= '0' && c <= '9'; }
bool is_alnum(int c) { return is_alpha(c) || is_digit(c); }
bool is_hex(int c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
int hex_value(int c) {
  if (is_digit(c)) return c - '0';
  // Setting bit 0x20 folds upper case onto lower, so "A" and "a" both give 10. The argument must
  // have passed is_hex.
  return (c | 0x20) - 'a' + 10;
}
char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

bool equals_ignore_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

// Which bytes each part of a URL percent-encodes. Every byte of a non-ASCII character is
// above 0x7E, so encoding byte by byte equals encoding the UTF-8 of each code point.
enum class EncodeSet { C0Control, Fragment, Query, SpecialQuery, Path, Userinfo };

// The sets build on one another: SpecialQuery and Path include Query, and Userinfo includes Path.
// "%" is in none of them, so escapes already in the input pass unchanged and are not encoded
// twice.
bool must_encode(unsigned char b, EncodeSet set) {
  if (b < 0x20 || b > 0x7E) return true;
  switch (set) {
    case EncodeSet::C0Control:
      return false;
    case EncodeSet::Fragment:
      return b == ' ' || b == '"' || b == '<' || b == '>' || b == '`';
    case EncodeSet::Query:
      return b == ' ' || b == '"' || b == '#' || b == '<' || b == '>';
    case EncodeSet::SpecialQuery:
      return must_encode(b, EncodeSet::Query) || b == '\'';
    case EncodeSet::Path:
      return must_encode(b, EncodeSet::Query) || b == '?' || b == '^' || b == '`' || b == '{' ||
             b == '}';
    case EncodeSet::Userinfo:
      return must_encode(b, EncodeSet::Path) || b == '/' || b == ':' || b == ';' || b == '=' ||
             b == '@' || (b >= '[' && b <= '^') || b == '|';
  }
  return true;
}

void append_encoded(std::string& out, unsigned char b, EncodeSet set) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  if (must_encode(b, set)) {
    out += '%';
    out += kHex[b >> 4];
    out += kHex[b & 0xF];
  } else {
    out += static_cast<char>(b);
  }
}

struct SpecialScheme {
  std::string_view name;
  // Empty for "file", which is special but has no default port.
  std::optional<std::uint16_t> port;
};
// Serves both is_special_scheme and default_port. Names are compared exactly, so a scheme must be
// in lower case, as the parser makes it.
constexpr std::array<SpecialScheme, 6> kSpecialSchemes{{
    {"ftp", 21}, {"file", std::nullopt}, {"http", 80}, {"https", 443}, {"ws", 80}, {"wss", 443},
}};

bool is_special_scheme(std::string_view scheme) {
  for (const auto& s : kSpecialSchemes) {
    if (s.name == scheme) return true;
  }
  return false;
}

// Ill-formed UTF-8 becomes U+FFFD, one per maximal ill-formed subpart, as text decoders do.
// With `drop_breaks`, tabs, line feeds and carriage returns are left out as well.
std::string to_well_formed_utf8(std::string_view bytes, bool drop_breaks = false) {
  std::string out;
  out.reserve(bytes.size());
  const char* p = bytes.data();
  const auto n = static_cast<std::int32_t>(bytes.size());
  for (std::int32_t i = 0; i < n;) {
    const std::int32_t start = i;
    UChar32 c;
    // U8_NEXT moves i past one character or one ill-formed subpart; in the second case c is
    // negative.
    U8_NEXT(p, i, n, c);
    if (c < 0) {
      out += "\xEF\xBF\xBD";
    } else if (!drop_breaks || (c != '\t' && c != '\n' && c != '\r')) {
      out.append(p + start, static_cast<std::size_t>(i - start));
    }
  }
  return out;
}

// The outer C0 controls and spaces go, and every tab and line break inside.
std::optional<std::string> prepare_input(std::string_view input) {
  // to_well_formed_utf8 counts with 32-bit indices, so longer input is refused before it gets
  // there.
  if (input.size() > static_cast<std::size_t>(INT32_MAX)) return std::nullopt;
  while (!input.empty() && static_cast<unsigned char>(input.front()) <= 0x20) {
    input.remove_prefix(1);
  }
  while (!input.empty() && static_cast<unsigned char>(input.back()) <= 0x20) input.remove_suffix(1);
  // Breaks go before parsing starts, so a scheme or host split over two lines is read as one word.
  return to_well_formed_utf8(input, true);
}

bool is_forbidden_host_byte(unsigned char b) {
  switch (b) {
    case 0x00: case '\t': case '\n': case '\r': case ' ': case '#': case '/': case ':':
    case '<': case '>': case '?': case '@': case '[': case '\\': case ']': case '^': case '|':
      return true;
    default:
      return false;
  }
}

// Applied to a domain that is already percent-decoded, so a "%" still present is a literal one and
// is refused.
bool is_forbidden_domain_byte(unsigned char b) {
  return is_forbidden_host_byte(b) || b <= 0x1F || b == '%' || b == 0x7F;
}

// --- hosts ---------------------------------------------------------------------------------

struct ParsedHost {
  std::string text;
  UrlHostKind kind;
};

std::optional<std::string> domain_to_ascii(const std::string& domain) {
  auto out = unicode_domain_to_ascii(domain);
  // A name can map to nothing, such as a lone soft hyphen, and that must not pass as a host.
  if (!out || out->empty()) return std::nullopt;
  for (unsigned char b : *out) {
    if (is_forbidden_domain_byte(b)) return std::nullopt;
  }
  return out;
}

// One dotted part of an IPv4 host: decimal, "0x" hexadecimal or "0" octal. Values beyond
// 32 bits saturate, which every caller refuses.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view part) {
  if (part.empty()) return std::nullopt;
  int radix = 10;
  if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
    // A bare "0x" leaves no digits and counts as 0. A bare "0" takes neither branch and is read as
    // decimal.
    part.remove_prefix(2);
    radix = 16;
  } else if (part.size() >= 2 && part[0] == '0') {
    part.remove_prefix(1);
    radix = 8;
  }
  std::uint64_t value = 0;
  for (char ch : part) {
    const int c = static_cast<unsigned char>(ch);
    int digit;
    if (radix == 16 && is_hex(c)) {
      digit = hex_value(c);
    } else if (radix == 10 && is_digit(c)) {
      digit = c - '0';
    } else if (radix == 8 && c >= '0' && c <= '7') {
      digit = c - '0';
    } else {
      return std::nullopt;
    }
    value = value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(digit);
    // The cap lies above 2^32, the largest limit in parse_ipv4, so a capped value still fails
    // there, and the next multiplication by at most 16 stays within 64 bits.
    if (value > (std::uint64_t{1} << 40)) value = std::uint64_t{1} << 40;
  }
  return value;
}

// Yields at least one part, so callers may use back() without a check: empty text gives one empty
// part, and "a." gives "a" and an empty one.
std::vector<std::string_view> split_dots(std::string_view text) {
  std::vector<std::string_view> parts;
  for (;;) {
    const auto dot = text.find('.');
    parts.push_back(text.substr(0, dot));
    if (dot == std::string_view::npos) break;
    text.remove_prefix(dot + 1);
  }
  return parts;
}

// A host whose last label is a number is meant as an IPv4 address ("foo.09" then fails).
bool ends_in_a_number(std::string_view domain) {
  auto parts = split_dots(domain);
  // One trailing dot is ignored, so "1.2.3.4." still counts as an address.
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  const std::string_view last = parts.back();
  // Digits alone are enough, even where they form no valid number: "09" fails as octal but must
  // not pass as a domain label.
  if (!last.empty() && last.find_first_not_of("0123456789") == std::string_view::npos) {
    return true;
  }
  return parse_ipv4_number(last).has_value();
}

std::optional<std::string> parse_ipv4(std::string_view domain) {
  auto parts = split_dots(domain);
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return std::nullopt;
  std::vector<std::uint64_t> numbers;
  for (const auto part : parts) {
    auto n = parse_ipv4_number(part);
    if (!n) return std::nullopt;
    numbers.push_back(*n);
  }
  // Each part but the last stands for one byte; the last one fills all the bytes that remain.
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return std::nullopt;
  }
  const std::uint64_t limit = std::uint64_t{1} << (8 * (5 - numbers.size()));
  if (numbers.back() >= limit) return std::nullopt;
  std::uint64_t address = numbers.back();
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    address += numbers[i] << (8 * (3 - i));
  }
  return std::to_string((address >> 24) & 0xFF) + "." + std::to_string((address >> 16) & 0xFF) +
         "." + std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
}

std::optional<std::array<std::uint16_t, 8>> parse_ipv6(std::string_view input) {
  std::array<std::uint16_t, 8> address{};
  // piece is the index of the next 16-bit group to write. compress is the index at which writing
  // went on after "::", or -1 while none was seen.
  int piece = 0;
  int compress = -1;
  std::size_t p = 0;
  auto at = [&](std::size_t i) -> int {
    return i < input.size() ? static_cast<unsigned char>(input[i]) : kEof;
  };
  if (at(p) == ':') {
    if (at(p + 1) != ':') return std::nullopt;
    p += 2;
    // piece moves on as well, because "::" stands for at least one zero group.
    compress = ++piece;
  }
  while (at(p) != kEof) {
    if (piece == 8) return std::nullopt;
    if (at(p) == ':') {
      if (compress != -1) return std::nullopt;
      ++p;
      compress = ++piece;
      continue;
    }
    unsigned value = 0;
    std::size_t length = 0;
    while (length < 4 && is_hex(at(p))) {
      value = value * 16 + static_cast<unsigned>(hex_value(at(p)));
      ++p;
      ++length;
    }
    if (at(p) == '.') {
      // An IPv4 address in the last 32 bits, "::ffff:1.2.3.4".
      if (length == 0) return std::nullopt;
      // The digits were read as hexadecimal; go back and read them again as decimal.
      p -= length;
      // The dotted form fills two groups, so it must start at group 6 or earlier.
      if (piece > 6) return std::nullopt;
      int numbers_seen = 0;
      while (at(p) != kEof) {
        int ipv4_piece = -1;
        if (numbers_seen > 0) {
          if (at(p) == '.' && numbers_seen < 4) {
            ++p;
          } else {
            return std::nullopt;
          }
        }
        if (!is_digit(at(p))) return std::nullopt;
        while (is_digit(at(p))) {
          const int number = at(p) - '0';
          if (ipv4_piece == -1) {
            ipv4_piece = number;
          } else if (ipv4_piece == 0) {
            // A second digit after a 0: leading zeros are refused here, whereas parse_ipv4 takes
            // them as a sign of octal.
            return std::nullopt;
          } else {
            ipv4_piece = ipv4_piece * 10 + number;
          }
          if (ipv4_piece > 255) return std::nullopt;
          ++p;
        }
        // Two decimal parts share a group, the first in the high byte, so "1.2" gives 0x0102.
        // piece therefore moves on after the second and the fourth part.
        address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
      }
      if (numbers_seen != 4) return std::nullopt;
      break;
    }
    if (at(p) == ':') {
      ++p;
      // A single colon at the end has no group after it. With a closing "::" the second colon is
      // still unread here, so that form passes.
      if (at(p) == kEof) return std::nullopt;
    } else if (at(p) != kEof) {
      return std::nullopt;
    }
    address[piece] = static_cast<std::uint16_t>(value);
    ++piece;
  }
  if (compress != -1) {
    // Moves the groups written after "::" to the end. For "1::2" compress is 2 and piece is 3, so
    // one swap exchanges address[2] with address[7] and leaves zeros between.
    int swaps = piece - compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(address[piece], address[compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return std::nullopt;
  }
  return address;
}

// Lower-case hexadecimal pieces; the first longest run of two or more zero pieces is "::".
std::string serialise_ipv6(const std::array<std::uint16_t, 8>& address) {
  int compress = -1;
  int best = 1;
  for (int i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && address[j] == 0) ++j;
    if (j - i > best) {
      best = j - i;
      compress = i;
    }
    i = j;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "[";
  bool ignore_zero = false;
  for (int i = 0; i < 8; ++i) {
    if (ignore_zero && address[i] == 0) continue;
    ignore_zero = false;
    if (compress == i) {
      // A group before the run has already written its ":", so one more completes the "::". At
      // index 0 nothing came before, and both are written.
      out += i == 0 ? "::" : ":";
      ignore_zero = true;
      continue;
    }
    bool started = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
      const int digit = (address[i] >> shift) & 0xF;
      // Leading zero digits are skipped, but the last digit is written even when it is 0, so a
      // zero group outside the run shows as "0".
      if (digit != 0 || started || shift == 0) {
        out += kHex[digit];
        started = true;
      }
    }
    if (i != 7) out += ':';
  }
  out += ']';
  return out;
}

std::optional<ParsedHost> parse_host(std::string_view input, bool special) {
  // Brackets come first, since the colons of an IPv6 address are forbidden bytes in the other
  // kinds of host.
  if (!input.empty() && input.front() == '[') {
    if (input.size() < 2 || input.back() != ']') return std::nullopt;
    auto address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address) return std::nullopt;
    return ParsedHost{serialise_ipv6(*address), UrlHostKind::Ipv6};
  }
  if (!special) {
    std::string out;
    // Hosts of non-special schemes are neither decoded nor mapped: their case stays, and control
    // and non-ASCII bytes are percent-encoded.
    for (unsigned char b : input) {
      if (is_forbidden_host_byte(b)) return std::nullopt;
      append_encoded(out, b, EncodeSet::C0Control);
    }
    const auto kind = out.empty() ? UrlHostKind::Empty : UrlHostKind::Opaque;
    return ParsedHost{std::move(out), kind};
  }
  // The order matters. Percent-decoding can produce arbitrary bytes, so the result is made
  // well-formed before it is mapped, and the number test needs the mapped form, in which
  // full-width digits have become plain ones.
  auto ascii = domain_to_ascii(to_well_formed_utf8(percent_decode(input)));
  if (!ascii) return std::nullopt;
  if (ends_in_a_number(*ascii)) {
    auto ipv4 = parse_ipv4(*ascii);
    if (!ipv4) return std::nullopt;
    return ParsedHost{std::move(*ipv4), UrlHostKind::Ipv4};
  }
  return ParsedHost{std::move(*ascii), UrlHostKind::Domain};
}

// --- paths ---------------------------------------------------------------------------------

bool is_single_dot(std::string_view s) { return s == "." || equals_ignore_case(s, "%2e"); }

// Encoded spellings count as well, so "a/%2E%2e/b" steps up just like "a/../b".
bool is_double_dot(std::string_view s) {
  return s == ".." || equals_ignore_case(s, ".%2e") || equals_ignore_case(s, "%2e.") ||
         equals_ignore_case(s, "%2e%2e");
}

// Accepts "C|" along with "C:"; the path state rewrites the first as the second.
bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_alpha(static_cast<unsigned char>(s[0])) &&
         (s[1] == ':' || s[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view s) {
  return is_windows_drive_letter(s) && s[1] == ':';
}

}  // namespace

// --- the parser ------------------------------------------------------------------------------

class UrlParser {
 public:
  static std::optional<Url> run(const std::string& s);

 private:
  // A state either consumes the byte at p or steps p back, so that the next state sees the same
  // byte again.
  enum class State {
    SchemeStart, Scheme, SpecialAuthoritySlashes, SpecialAuthorityIgnoreSlashes,
    PathOrAuthority, Authority, Host, Port, File, FileSlash, FileHost, PathStart, Path,
    OpaquePath, Query, Fragment,
  };

  static void shorten_path(Url& url) {
    if (url.scheme_ == "file" && url.path_.size() == 1 &&
        is_normalized_windows_drive_letter(url.path_[0])) {
      return;
    }
    if (!url.path_.empty()) url.path_.pop_back();
  }
};

std::optional<Url> UrlParser::run(const std::string& s) {
  const auto n = static_cast<std::ptrdiff_t>(s.size());
  // Takes any index, so a look ahead such as at(p + 1) needs no bounds check.
  auto at = [&](std::ptrdiff_t i) -> int {
    return i >= 0 && i < n ? static_cast<unsigned char>(s[static_cast<std::size_t>(i)]) : kEof;
  };
  Url url;
  State state = State::SchemeStart;
  // Collects the part being read. It is normally empty when a state begins; Scheme, and Path after
  // a drive letter in FileHost, take over what was collected before.
  std::string buffer;
  bool special = false;
  bool at_sign_seen = false;
  // Between "[" and "]" a ":" belongs to an IPv6 address and does not start the port.
  bool inside_brackets = false;
  bool password_token_seen = false;
  // Ends an authority, a host or a port.
  auto ends_authority = [&](int c) {
    return c == kEof || c == '/' || c == '?' || c == '#' || (special && c == '\\');
  };
  // The buffer becomes the host; false when it is not a valid one.
  auto take_host = [&] {
    auto host = parse_host(buffer, special);
    if (!host) return false;
    // "file://localhost/x" names this machine, like "file:///x".
    if (url.scheme_ == "file" && host->text == "localhost") {
      host = ParsedHost{"", UrlHostKind::Empty};
    }
    url.host_ = std::move(host->text);
    url.host_kind_ = host->kind;
    buffer.clear();
    return true;
  };
  // "?" starts the query and "#" the fragment; true when `c` was one of them.
  auto begin_query_or_fragment = [&](int c) {
    if (c == '?') {
      url.query_ = "";
      state = State::Query;
    } else if (c == '#') {
      url.fragment_ = "";
      state = State::Fragment;
    } else {
      return false;
    }
    return true;
  };

  for (std::ptrdiff_t p = 0;; ++p) {
    const int c = at(p);
    switch (state) {
      case State::SchemeStart:
        if (!is_alpha(c)) return std::nullopt;  // no scheme, and there is no base to lean on
        buffer += ascii_lower(static_cast<char>(c));
        state = State::Scheme;
        break;

      case State::Scheme:
        if (is_alnum(c) || c == '+' || c == '-' || c == '.') {
          buffer += ascii_lower(static_cast<char>(c));
        } else if (c == ':') {
          url.scheme_ = std::move(buffer);
          buffer.clear();
          special = is_special_scheme(url.scheme_);
          if (url.scheme_ == "file") {
            state = State::File;
          } else if (special) {
            state = State::SpecialAuthoritySlashes;
          } else if (at(p + 1) == '/') {
            state = State::PathOrAuthority;
            ++p;
          } else {
            // No slash after the colon, as in "mailto:a@b": the text up to "?" or "#" is kept
            // whole, without segments.
            url.opaque_path_ = true;
            state = State::OpaquePath;
          }
        } else {
          return std::nullopt;
        }
        break;

      case State::SpecialAuthoritySlashes:
        state = State::SpecialAuthorityIgnoreSlashes;
        if (c == '/' && at(p + 1) == '/') {
          ++p;
        } else {
          --p;
        }
        break;

      case State::SpecialAuthorityIgnoreSlashes:
        if (c != '/' && c != '\\') {
          state = State::Authority;
          --p;
        }
        break;

      case State::PathOrAuthority:
        if (c == '/') {
          state = State::Authority;
        } else {
          state = State::Path;
          --p;
        }
        break;

      case State::Authority:
        if (c == '@') {
          // Only the last "@" ends the user information; earlier ones belong to it.
          if (at_sign_seen) buffer.insert(0, "%40");
          at_sign_seen = true;
          // For "u@v@h" the first "@" stores "u"; at the second the buffer holds "%40v", and the
          // user name becomes "u%40v".
          for (unsigned char b : buffer) {
            // The first ":" separates name and password and is not stored. Later ones belong to
            // the password and are encoded.
            if (b == ':' && !password_token_seen) {
              password_token_seen = true;
              continue;
            }
            append_encoded(password_token_seen ? url.password_ : url.username_, b,
                           EncodeSet::Userinfo);
          }
          buffer.clear();
        } else if (ends_authority(c)) {
          if (at_sign_seen && buffer.empty()) return std::nullopt;
          p -= static_cast<std::ptrdiff_t>(buffer.size()) + 1;
          buffer.clear();
          state = State::Host;
        } else {
          buffer += static_cast<char>(c);
        }
        break;

      case State::Host:
        if (c == ':' && !inside_brackets) {
          if (buffer.empty() || !take_host()) return std::nullopt;
          state = State::Port;
        } else if (ends_authority(c)) {
          --p;
          if ((special && buffer.empty()) || !take_host()) return std::nullopt;
          state = State::PathStart;
        } else {
          if (c == '[') inside_brackets = true;
          if (c == ']') inside_brackets = false;
          buffer += static_cast<char>(c);
        }
        break;

      case State::Port:
        if (is_digit(c)) {
          buffer += static_cast<char>(c);
        } else if (ends_authority(c)) {
          if (!buffer.empty()) {
            std::uint32_t port = 0;
            for (char d : buffer) {
              port = port * 10 + static_cast<std::uint32_t>(d - '0');
              // Tested after each digit, so a long run cannot overflow `port`, while leading zeros
              // do no harm: "0080" is 80.
              if (port > 65535) return std::nullopt;
            }
            const auto fallback = default_port(url.scheme_);
            if (fallback && *fallback == port) {
              url.port_.reset();
            } else {
              url.port_ = static_cast<std::uint16_t>(port);
            }
            buffer.clear();
          }
          state = State::PathStart;
          --p;
        } else {
          return std::nullopt;
        }
        break;

      case State::File:
        url.host_ = "";
        url.host_kind_ = UrlHostKind::Empty;
        [[fallthrough]];
      case State::FileSlash:
        if (c == '/' || c == '\\') {
          // Both states share this code: the first slash leads to FileSlash, the second to
          // FileHost.
          state = state == State::File ? State::FileSlash : State::FileHost;
        } else {
          state = State::Path;
          --p;
        }
        break;

      case State::FileHost:
        if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
          --p;
          if (is_windows_drive_letter(buffer)) {
            // "file://C:/x": the drive letter is the first path segment, not a host; the
            // path state takes the buffer over.
            state = State::Path;
          } else if (buffer.empty()) {
            state = State::PathStart;
          } else {
            // A ":" was collected like any other byte, so a port on a file host makes this fail.
            if (!take_host()) return std::nullopt;
            state = State::PathStart;
          }
        } else {
          buffer += static_cast<char>(c);
        }
        break;

      case State::PathStart:
        // A special URL gets a path even when none is written: Path then sees kEof and adds an
        // empty segment, which reads as "/". For other schemes the path stays empty.
        if (special) {
          state = State::Path;
          if (c != '/' && c != '\\') --p;
        } else if (!begin_query_or_fragment(c) && c != kEof) {
          state = State::Path;
          if (c != '/') --p;
        }
        break;

      case State::Path:
        if (c == kEof || c == '/' || (special && c == '\\') || c == '?' || c == '#') {
          const bool slash = c == '/' || (special && c == '\\');
          if (is_double_dot(buffer)) {
            shorten_path(url);
            // A dot segment at the very end leaves an empty one behind, so the slash survives:
            // "/a/b/.." gives "/a/".
            if (!slash) url.path_.emplace_back();
          } else if (is_single_dot(buffer)) {
            if (!slash) url.path_.emplace_back();
          } else {
            if (url.scheme_ == "file" && url.path_.empty() && is_windows_drive_letter(buffer)) {
              // shorten_path recognises a drive letter only in this form.
              buffer[1] = ':';
            }
            url.path_.push_back(std::move(buffer));
          }
          // Needed after both outcomes: dot segments still hold their text, and a moved-from
          // string has no guaranteed content.
          buffer.clear();
          begin_query_or_fragment(c);
        } else {
          append_encoded(buffer, static_cast<unsigned char>(c), EncodeSet::Path);
        }
        break;

      case State::OpaquePath:
        if (!begin_query_or_fragment(c) && c != kEof) {
          append_encoded(url.opaque_, static_cast<unsigned char>(c), EncodeSet::C0Control);
        }
        break;

      case State::Query:
        if (c == '#') {
          begin_query_or_fragment(c);
        } else if (c != kEof) {
          // A "?" inside the query is in neither set and stays as it is.
          append_encoded(*url.query_, static_cast<unsigned char>(c),
                         special ? EncodeSet::SpecialQuery : EncodeSet::Query);
        }
        break;

      case State::Fragment:
        if (c != kEof) {
          append_encoded(*url.fragment_, static_cast<unsigned char>(c), EncodeSet::Fragment);
        }
        break;
    }
    // Tested after the switch, so kEof passes through a state once and lets it finish its part. A
    // state that steps back at the end makes p smaller than n, which hands kEof on to the next
    // state.
    if (p >= n) break;
  }
  url.serialise();
  return url;
}

std::optional<Url> parse_url(std::string_view input) {
  auto prepared = prepare_input(input);
  if (!prepared) return std::nullopt;
  return UrlParser::run(*prepared);
}

// --- serialisation -----------------------------------------------------------------------

void Url::serialise() {
  std::string out = scheme_ + ":";
  // Presence counts, not content: an empty host still gets its "//".
  if (host_) {
    out += "//";
    if (!username_.empty() || !password_.empty()) {
      out += username_;
      if (!password_.empty()) out += ":" + password_;
      out += '@';
    }
    out += host();
  } else if (!opaque_path_ && path_.size() > 1 && path_[0].empty()) {
    // Without this, "foo:/.//x" would come out as "foo://x", whose "x" reads as a host.
    out += "/.";
  }
  out += pathname();
  // An empty query keeps its "?" here, whereas search() returns empty text for it. The fragment
  // and hash() differ in the same way.
  if (query_) out += "?" + *query_;
  if (fragment_) out += "#" + *fragment_;
  href_ = std::move(out);
}

std::optional<UrlHostKind> Url::host_kind() const {
  if (!host_) return std::nullopt;
  return host_kind_;
}

const std::string& Url::hostname() const {
  // Gives the returned reference something lasting to point to when there is no host.
  static const std::string kNone;
  return host_ ? *host_ : kNone;
}

std::string Url::host() const {
  std::string out = hostname();
  if (port_) out += ":" + std::to_string(*port_);
  return out;
}

std::string Url::port() const { return port_ ? std::to_string(*port_) : std::string(); }

std::optional<std::uint16_t> Url::port_or_default() const {
  // The parser drops a port equal to the default, so this brings it back.
  return port_ ? port_ : default_port(scheme_);
}

std::string Url::pathname() const {
  if (opaque_path_) return opaque_;
  std::string out;
  // Each segment writes its own leading slash, so the segments "a" and "" read as "/a/".
  for (const auto& segment : path_) out += "/" + segment;
  return out;
}

std::string Url::search() const {
  return query_ && !query_->empty() ? "?" + *query_ : std::string();
}

std::string Url::hash() const {
  return fragment_ && !fragment_->empty() ? "#" + *fragment_ : std::string();
}

std::optional<std::string_view> Url::query() const {
  if (!query_) return std::nullopt;
  return std::string_view(*query_);
}

std::optional<std::string_view> Url::fragment() const {
  if (!fragment_) return std::nullopt;
  return std::string_view(*fragment_);
}

std::string Url::origin() const {
  // A blob URL carries another URL as its path and takes over that one's origin. The inner scheme
  // must be http or https, so the recursion goes one level deep.
  if (scheme_ == "blob") {
    auto inner = parse_url(pathname());
    if (inner && (inner->scheme_ == "http" || inner->scheme_ == "https")) return inner->origin();
    return "null";
  }
  if (!is_special() || scheme_ == "file") return "null";
  return scheme_ + "://" + host();
}

bool Url::is_special() const { return is_special_scheme(scheme_); }

std::string url_without_credentials(std::string_view text) {
  auto url = parse_url(text);
  if (!url) {
    // Not a URL to the parser, but it may still read as one to a person.
    const std::size_t start = text.find("://");
    if (start == std::string_view::npos) return std::string(text);
    const std::size_t from = start + 3;
    const std::size_t end = std::min(text.find_first_of("/?#\\", from), text.size());
    const std::size_t at = text.substr(from, end - from).rfind('@');
    if (at == std::string_view::npos) return std::string(text);
    return std::string(text.substr(0, from)) + std::string(text.substr(from + at + 1));
  }
  // Text without credentials comes back exactly as given; otherwise it is rebuilt from the parsed
  // parts and so takes their normal form.
  if (url->username().empty() && url->password().empty()) return std::string(text);
  std::string shown = url->protocol() + (url->has_host() ? "//" + url->host() : "") + url->pathname() +
                      url->search() + url->hash();
  // The parser writes "/" for an empty path where the text had none.
  if (!text.ends_with('/') && url->pathname() == "/" && url->search().empty() && url->hash().empty()) shown.pop_back();
  return shown;
}

// nullopt stands for an unknown scheme as well as for "file".
std::optional<std::uint16_t> default_port(std::string_view scheme) {
  for (const auto& s : kSpecialSchemes) {
    if (s.name == scheme) return s.port;
  }
  return std::nullopt;
}

// Malformed escapes such as "%4" or "%zz" stay as text. The output is not decoded a second time,
// so "%2541" gives "%41".
std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && is_hex(static_cast<unsigned char>(text[i + 1])) &&
        is_hex(static_cast<unsigned char>(text[i + 2]))) {
      out += static_cast<char>(hex_value(static_cast<unsigned char>(text[i + 1])) * 16 +
                               hex_value(static_cast<unsigned char>(text[i + 2])));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::optional<std::string> percent_decode_strict(std::string_view text) {
  // Checks every "%" before anything is decoded, going on 3 bytes past each valid escape, so
  // percent_decode then finds no malformed ones to let through.
  for (std::size_t i = text.find('%'); i != std::string_view::npos; i = text.find('%', i + 3)) {
    if (i + 2 >= text.size() || !is_hex(static_cast<unsigned char>(text[i + 1])) ||
        !is_hex(static_cast<unsigned char>(text[i + 2]))) {
      return std::nullopt;
    }
  }
  return percent_decode(text);
}

}  // namespace vl
