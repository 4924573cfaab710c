/*
 * Reads JSON text into values that keep their key order, notices repeated keys, and writes values
 * back as text. Reading tries FastReader first; when that gives up, run starts over with
 * nlohmann's SAX parser feeding a Builder, which applies the duplicate policy. Both readers add
 * object members through JsonObjectKeys, with a separate instance for each open object.
 * read_record sorts a top-level object's members into known and unknown ones, and append_unknown
 * can put the unknown ones back behind the fields already set. The json_ accessors that take a
 * pointer accept null, so a json_find result can be passed on unchecked.
 */
#include "core/shared/json.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <unordered_map>

#include <fmt/format.h>

#include "core/shared/text.h"

namespace vl {
namespace {

// Objects up to this size are searched linearly for a repeated key; larger ones get an index
// so that a text with very many keys cannot make reading quadratic.
constexpr std::size_t kIndexFrom = 16;

using ObjectVector = Json::object_t::Container;

// Errors that have no position keep offset 0, so an offset of 0 does not by itself point at the
// first byte.
JsonError make_error(JsonErrorKind kind, std::string message, std::size_t offset = 0) {
  JsonError e;
  e.kind = kind;
  e.message = std::move(message);
  e.offset = offset;
  return e;
}

// Escapes one token as JSON Pointer demands: the key "a/b~c" is appended as "/a~1b~0c". Going
// character by character keeps the "~" of a fresh escape from being escaped again.
void append_pointer_token(std::string& path, std::string_view token) {
  path.push_back('/');
  for (char c : token) {
    if (c == '~')
      path += "~0";
    else if (c == '/')
      path += "~1";
    else
      path.push_back(c);
  }
}

// Builds values from nlohmann's SAX events, keeping every key in order and noticing keys
// that repeat. In members mode the top-level object is not built: each of its members is
// handed out separately, repeats included.
class Builder {
 public:
  Builder(DuplicateKeys duplicates, bool members_mode)
      : refuse_(duplicates == DuplicateKeys::Refuse), members_mode_(members_mode) {}

  // Each event returns whether parsing goes on. Where one returns false, error_ holds the reason,
  // and run reports that error.
  bool null() { return scalar(Json(nullptr)); }
  bool boolean(bool v) { return scalar(Json(v)); }
  bool number_integer(Json::number_integer_t v) { return scalar(Json(v)); }
  bool number_unsigned(Json::number_unsigned_t v) { return scalar(Json(v)); }
  bool number_float(Json::number_float_t v, const Json::string_t&) { return scalar(Json(v)); }
  bool string(Json::string_t& v) { return scalar(Json(std::move(v))); }
  bool binary(Json::binary_t& v) { return scalar(Json::binary(std::move(v))); }

  bool start_object(std::size_t) {
    // The depth is checked before anything is placed. place then sees the parent as the innermost
    // level, because the new level is pushed only after place has returned.
    if (!room_for_level()) return false;
    if (members_mode_ && levels_.empty()) {
      // The null container marks the top-level object in members mode; key and place test for it.
      levels_.push_back(Level{nullptr});
      return true;
    }
    levels_.push_back(Level{place(Json::object())});
    return true;
  }

  bool start_array(std::size_t) {
    if (!room_for_level()) return false;
    if (members_mode_ && levels_.empty()) return not_object();
    levels_.push_back(Level{place(Json::array())});
    return true;
  }

  bool end_object() {
    levels_.pop_back();
    return true;
  }
  bool end_array() {
    levels_.pop_back();
    return true;
  }

  bool key(Json::string_t& k) {
    Level& top = levels_.back();
    // Only the top-level object gets here. Growing members_ moves its elements, but no deeper
    // level is open at this point, so no Level still points into an earlier member.
    if (top.container == nullptr) {
      members_.push_back(JsonMember{std::move(k), Json(), {}});
      element_ = &members_.back().value;
      return true;
    }
    // For a repeated key the slot is the existing entry, so the next value overwrites the earlier
    // one in place: the last value wins at the first position. `k` has been moved from after this
    // line, which is why the key's text is read back from the object below.
    const JsonObjectKeys::Slot slot = top.keys.find_or_add(*top.container, std::move(k));
    top.current = slot.at;
    element_ = slot.value;
    if (slot.added) return true;
    const auto& obj = static_cast<const ObjectVector&>(*top.container->get_ptr<const Json::object_t*>());
    const std::string& repeated = obj[slot.at].first;
    std::string path = current_path();
    if (refuse_) {
      error_ = make_error(JsonErrorKind::DuplicateKey,
                          fmt::format("duplicate key \"{}\" in the object at \"{}\"", repeated, path));
      error_->key = repeated;
      error_->path = std::move(path);
      return false;
    }
    // Repeats inside a member's value are only noted here, with a path relative to that value.
    // Repeats at the top level are not noted, since each occurrence is already a member of its
    // own.
    if (members_mode_) members_.back().duplicates.push_back(JsonDuplicate{std::move(path), repeated});
    return true;
  }

  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& ex) {
    // An error that one of the other events has set is the more exact one and stays.
    if (!error_) {
      std::string what = ex.what();
      // nlohmann prefixes its messages with "[json.exception.parse_error.101] ".
      if (auto close = what.find("] "); what.starts_with("[json.exception.") && close != std::string::npos)
        what.erase(0, close + 2);
      error_ = make_error(JsonErrorKind::Syntax, std::move(what), position);
    }
    return false;
  }

  const std::optional<JsonError>& error() const { return error_; }
  Json& root() { return root_; }
  std::vector<JsonMember>& members() { return members_; }

 private:
  // One open object or array. The container pointers of outer levels stay valid because only the
  // innermost container gains entries, and a parent's vector cannot grow until its child is
  // closed.
  struct Level {
    Json* container;  // nullptr: the top-level object in members mode
    std::size_t current = 0;  // objects: the index of the member being read
    JsonObjectKeys keys = {};
  };

  // Counts the containers already open, so exactly kMaxJsonDepth nested levels are accepted.
  // FastReader applies the same limit but merely gives up, and this check then produces the error.
  bool room_for_level() {
    if (levels_.size() < kMaxJsonDepth) return true;
    error_ = make_error(JsonErrorKind::TooDeep,
                        fmt::format("JSON nested deeper than {} levels", kMaxJsonDepth));
    return false;
  }

  bool not_object() {
    error_ = make_error(JsonErrorKind::NotObject, "the JSON text is not an object");
    return false;
  }

  bool scalar(Json&& v) {
    if (members_mode_ && levels_.empty()) return not_object();
    place(std::move(v));
    return true;
  }

  // Stores a value where the innermost open container expects it and returns its place, which
  // start_object and start_array keep as the new level's container. Inside an object that place is
  // element_, set by the key event just before; an array appends; with no level open the value is
  // the root.
  Json* place(Json&& v) {
    if (levels_.empty()) {
      root_ = std::move(v);
      return &root_;
    }
    Level& top = levels_.back();
    if (top.container == nullptr || top.container->is_object()) {
      *element_ = std::move(v);
      return element_;
    }
    auto& arr = *top.container->get_ptr<Json::array_t*>();
    arr.push_back(std::move(v));
    return &arr.back();
  }

  // The JSON pointer of the innermost open object; in members mode relative to the value of
  // the current top-level member.
  std::string current_path() const {
    std::string path;
    // The top-level object in members mode has a null container, so the walk must start behind it.
    const std::size_t base = members_mode_ ? 1 : 0;
    // Stops before the innermost level, because each token names the child that was entered from a
    // level. With the second "x" of {"a":[{"x":1},{"x":1,"x":2}]} the levels are object, array,
    // object, and the path is "/a/1"; in members mode it is "/1".
    for (std::size_t i = base; i + 1 < levels_.size(); ++i) {
      const Json& c = *levels_[i].container;
      if (c.is_array()) {
        // The element being read is already in the array, so its index is the size less one.
        append_pointer_token(path, std::to_string(c.size() - 1));
      } else {
        const auto& obj = static_cast<const ObjectVector&>(*c.get_ptr<const Json::object_t*>());
        append_pointer_token(path, obj[levels_[i].current].first);
      }
    }
    return path;
  }

  bool refuse_;
  bool members_mode_;
  std::vector<Level> levels_;
  // Where the next value of the innermost object goes. It is stale once a nested container has
  // been read, but the parent's next key sets it again before it is used.
  Json* element_ = nullptr;
  Json root_;
  std::vector<JsonMember> members_;
  std::optional<JsonError> error_;
};

// Grows a full object by moving its values. The vector itself would copy them whole when it
// grows, because a member's key is const and so the member cannot be moved: a large value
// early in an object of many members would then be copied once per doubling.
void make_room(ObjectVector& obj) {
  // Must run before each append made by find_or_add, so that the vector never has to reallocate by
  // itself. Capacity goes 4, 8, 16 and so on. Growing moves every value to a new address, so a
  // pointer to a member holds only until the next one is added.
  if (obj.size() < obj.capacity()) return;
  ObjectVector bigger;
  bigger.reserve(obj.empty() ? 4 : 2 * obj.size());
  for (auto& member : obj) bigger.emplace_back(member.first, std::move(member.second));
  obj.swap(bigger);
}

std::optional<JsonError> check_text(std::string_view text) {
  // The mark is itself well-formed UTF-8, so the check below would let it through.
  if (text.starts_with("\xEF\xBB\xBF"))
    return make_error(JsonErrorKind::ByteOrderMark, "the JSON text starts with a byte-order mark");
  if (const std::size_t pos = find_invalid_utf8(text); pos != std::string_view::npos)
    return make_error(JsonErrorKind::InvalidUtf8,
                      fmt::format("the JSON text is not valid UTF-8 at byte {}", pos), pos);
  return std::nullopt;
}

// Reads the common text several times faster than nlohmann's reader, which copies every
// character of a string more than once on the way (a hook's input of a few kilobytes took
// a tenth of a millisecond). It reads strings, integers of up to 18 digits, true, false and
// null, in objects and arrays within the depth limit, and gives up on anything else: a
// fraction or exponent, a longer integer, a repeated key, any syntax error. Whatever it
// gives up on, the full reader then reads or refuses as before; whatever it reads, the full
// reader would read to the same value. The text has passed check_text.
class FastReader {
 public:
  explicit FastReader(std::string_view text) : at_(text.data()), end_(text.data() + text.size()) {}

  std::optional<Json> read() {
    Json out;
    skip_space();
    if (!value(out, 0)) return std::nullopt;
    // Only blanks may follow the value; anything else goes to the full reader, which words the
    // error.
    skip_space();
    if (at_ != end_) return std::nullopt;
    return out;
  }

 private:
  void skip_space() {
    while (at_ != end_ && (*at_ == ' ' || *at_ == '\n' || *at_ == '\r' || *at_ == '\t')) ++at_;
  }

  // Expects at_ on the first character of the value, blanks already skipped. After a false result
  // `out` may be half filled and at_ may be anywhere, so the callers pass the failure straight up
  // and read drops everything.
  bool value(Json& out, std::size_t depth) {
    if (at_ == end_) return false;
    switch (*at_) {
      case '{':
        return object(out, depth);
      case '[':
        return array(out, depth);
      case '"': {
        std::string text;
        if (!string(text)) return false;
        out = Json(std::move(text));
        return true;
      }
      case 't':
        return literal("true", Json(true), out);
      case 'f':
        return literal("false", Json(false), out);
      case 'n':
        return literal("null", Json(nullptr), out);
      default:
        // Every other character lands here, a stray "]" or "x" included; integer finds no digits
        // and gives up.
        return integer(out);
    }
  }

  bool object(Json& out, std::size_t depth) {
    // `depth` is the number of containers around this one, the same count Builder checks.
    if (depth >= kMaxJsonDepth) return false;
    ++at_;
    out = Json::object();
    JsonObjectKeys keys;
    skip_space();
    if (at_ != end_ && *at_ == '}') {
      ++at_;
      return true;
    }
    for (;;) {
      skip_space();
      if (at_ == end_ || *at_ != '"') return false;
      std::string key;
      if (!string(key)) return false;
      skip_space();
      if (at_ == end_ || *at_ != ':') return false;
      ++at_;
      skip_space();
      const JsonObjectKeys::Slot slot = keys.find_or_add(out, std::move(key));
      // What a repeated key means depends on the caller's policy, which only Builder knows.
      if (!slot.added) return false;
      // The slot's pointer holds while the value is read, because this object gets no further
      // member until the call returns.
      if (!value(*slot.value, depth + 1)) return false;
      skip_space();
      if (at_ == end_) return false;
      const char next = *at_++;
      if (next == '}') return true;
      // After a comma the loop demands another key, so a trailing comma as in {"a":1,} fails at
      // the quote check.
      if (next != ',') return false;
    }
  }

  bool array(Json& out, std::size_t depth) {
    if (depth >= kMaxJsonDepth) return false;
    ++at_;
    out = Json::array();
    auto& elements = *out.get_ptr<Json::array_t*>();
    skip_space();
    if (at_ != end_ && *at_ == ']') {
      ++at_;
      return true;
    }
    for (;;) {
      skip_space();
      // The element is read directly into its place. The array does not grow again before value
      // returns, so the reference stays good at any nesting depth.
      elements.emplace_back();
      if (!value(elements.back(), depth + 1)) return false;
      skip_space();
      if (at_ == end_) return false;
      const char next = *at_++;
      if (next == ']') return true;
      if (next != ',') return false;
    }
  }

  bool literal(std::string_view word, Json value, Json& out) {
    // Only the word itself is compared. For "nullx" the "x" is rejected by the caller, which
    // expects a comma, a closing bracket or the end.
    if (static_cast<std::size_t>(end_ - at_) < word.size() || std::string_view(at_, word.size()) != word) return false;
    at_ += word.size();
    out = std::move(value);
    return true;
  }

  // As nlohmann reads an integer: a negative one signed, any other unsigned.
  bool integer(Json& out) {
    const bool negative = *at_ == '-';
    if (negative) ++at_;
    const char* digits = at_;
    std::uint64_t v = 0;
    while (at_ != end_ && *at_ >= '0' && *at_ <= '9') v = v * 10 + static_cast<std::uint64_t>(*at_++ - '0');
    const auto count = static_cast<std::size_t>(at_ - digits);
    // Eighteen digits stay below 10^18 and so fit a signed 64-bit integer with either sign. In a
    // longer run `v` may have wrapped, which is harmless for an unsigned type, and the value is
    // dropped here. A leading zero as in "01" is no JSON number.
    if (count == 0 || count > 18 || (*digits == '0' && count > 1)) return false;
    // The digits so far are only the front of a fraction or exponent, as the 12 in "12.5".
    if (at_ != end_ && (*at_ == '.' || *at_ == 'e' || *at_ == 'E')) return false;
    if (negative) {
      out = Json(static_cast<Json::number_integer_t>(-static_cast<std::int64_t>(v)));
    } else {
      out = Json(static_cast<Json::number_unsigned_t>(v));
    }
    return true;
  }

  bool hex4(char32_t& out) {
    if (end_ - at_ < 4) return false;
    out = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = *at_++;
      char32_t digit;
      if (c >= '0' && c <= '9') {
        digit = static_cast<char32_t>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        digit = static_cast<char32_t>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        digit = static_cast<char32_t>(c - 'A' + 10);
      } else {
        return false;
      }
      out = out * 16 + digit;
    }
    return true;
  }

  // A string from its opening quote on. Bytes from 0x80 on need no look: check_text found
  // the whole text well-formed UTF-8.
  bool string(std::string& out) {
    ++at_;
    for (;;) {
      // Copies the bytes between two escapes in one append, so a string without escapes is copied
      // once.
      const char* run = at_;
      while (at_ != end_) {
        const auto c = static_cast<unsigned char>(*at_);
        if (c == '"' || c == '\\' || c < 0x20) break;
        ++at_;
      }
      out.append(run, at_);
      if (at_ == end_) return false;
      const char c = *at_++;
      if (c == '"') return true;
      if (c != '\\' || at_ == end_) return false;  // a control character, or a cut escape
      switch (*at_++) {
        case '"':
          out.push_back('"');
          break;
        case '\\':
          out.push_back('\\');
          break;
        case '/':
          out.push_back('/');
          break;
        case 'b':
          out.push_back('\b');
          break;
        case 'f':
          out.push_back('\f');
          break;
        case 'n':
          out.push_back('\n');
          break;
        case 'r':
          out.push_back('\r');
          break;
        case 't':
          out.push_back('\t');
          break;
        case 'u': {
          char32_t cp = 0;
          if (!hex4(cp)) return false;
          // Half a surrogate pair is not a character and has no UTF-8 form, so a lone or
          // misordered one makes the reader give up.
          if (cp >= 0xDC00 && cp <= 0xDFFF) return false;  // a low surrogate first
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            char32_t low = 0;
            if (end_ - at_ < 2 || at_[0] != '\\' || at_[1] != 'u') return false;
            at_ += 2;
            if (!hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          }
          append_utf8(out, cp);
          break;
        }
        default:
          return false;
      }
    }
  }

  const char* at_;
  const char* end_;
};

// The value of a text that FastReader reads; none when it gives up or check_text refuses.
std::optional<Json> read_fast(std::string_view text) {
  // The reason for a refusal is dropped here; run checks the text again and reports it.
  if (check_text(text)) return std::nullopt;
  return FastReader(text).read();
}

std::optional<JsonError> run(std::string_view text, Builder& builder) {
  // The text check comes first, then an exception out of the parser, then the error the builder
  // recorded. That last one says more than the bare false a stopped parse returns.
  if (auto bad = check_text(text)) return bad;
  bool ok = false;
  try {
    ok = Json::sax_parse(text, &builder, Json::input_format_t::json, /*strict=*/true,
                         /*ignore_comments=*/false);
  } catch (const std::exception& ex) {
    return make_error(JsonErrorKind::Syntax, ex.what());
  }
  if (builder.error()) return builder.error();
  if (!ok) return make_error(JsonErrorKind::Syntax, "the JSON text could not be read");
  return std::nullopt;
}

void append_indent(std::string& out, int indent, int level) {
  out.push_back('\n');
  out.append(static_cast<std::size_t>(indent * level), ' ');
}

template <typename Int>
void append_integer(std::string& out, Int v) {
  // The longest 64-bit integer, the lowest signed one, takes 20 characters, so to_chars cannot run
  // out of room.
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

// Appends one value, calling itself once per nesting level, so stack use follows the value's
// depth. An indent of 0 writes no blanks or line breaks at all. `level` is the depth of the value
// itself: its children are indented one level further, its closing bracket is not.
void write_value(std::string& out, const Json& v, int indent, int level) {
  switch (v.type()) {
    case Json::value_t::boolean:
      out += v.get<bool>() ? "true" : "false";
      return;
    case Json::value_t::number_integer:
      append_integer(out, v.get<Json::number_integer_t>());
      return;
    case Json::value_t::number_unsigned:
      append_integer(out, v.get<Json::number_unsigned_t>());
      return;
    case Json::value_t::number_float:
      // A double with a whole value loses its type in the text: 1.0 is written as "1" and reads
      // back as an unsigned integer.
      out += js_number_text(v.get<double>());
      return;
    case Json::value_t::string:
      append_json_string(out, *v.get_ptr<const Json::string_t*>());
      return;
    case Json::value_t::array: {
      const auto& arr = *v.get_ptr<const Json::array_t*>();
      // Empty containers stay on one line in the pretty form too.
      if (arr.empty()) {
        out += "[]";
        return;
      }
      out.push_back('[');
      bool first = true;
      for (const Json& e : arr) {
        if (!first) out.push_back(',');
        first = false;
        if (indent > 0) append_indent(out, indent, level + 1);
        write_value(out, e, indent, level + 1);
      }
      if (indent > 0) append_indent(out, indent, level);
      out.push_back(']');
      return;
    }
    case Json::value_t::object: {
      const auto& obj = *v.get_ptr<const Json::object_t*>();
      if (obj.empty()) {
        out += "{}";
        return;
      }
      out.push_back('{');
      bool first = true;
      for (const auto& [key, member] : obj) {
        if (!first) out.push_back(',');
        first = false;
        if (indent > 0) append_indent(out, indent, level + 1);
        append_json_string(out, key);
        out += indent > 0 ? ": " : ":";
        write_value(out, member, indent, level + 1);
      }
      if (indent > 0) append_indent(out, indent, level);
      out.push_back('}');
      return;
    }
    case Json::value_t::null:
    case Json::value_t::binary:
    case Json::value_t::discarded:
      break;
  }
  // Binary and discarded values have no JSON form and are written like null.
  out += "null";
}

}  // namespace

JsonObjectKeys::Slot JsonObjectKeys::find_or_add(Json& object, std::string key) {
  // Seen as its plain vector, the object can be reached by position, and appending does not search
  // for the key a second time.
  auto& obj = static_cast<ObjectVector&>(*object.get_ptr<Json::object_t*>());
  make_room(obj);
  // Up to 16 members slots_ stays empty and a scan is enough. Adding the 17th builds the index
  // over the members already there. From then on members must be added through this method, always
  // with the same object, or the index would miss them.
  if (slots_.empty() && obj.size() < kIndexFrom) {
    for (std::size_t i = 0; i < obj.size(); ++i)
      if (obj[i].first == key) return Slot{&obj[i].second, i, false};
    obj.emplace_back(std::move(key), Json());
    return Slot{&obj.back().second, obj.size() - 1, true};
  }
  // At most half the slots are taken, so a probe meets a free one soon.
  if (2 * (obj.size() + 1) > slots_.size()) grow(object);
  // The table size is a power of two, so the mask replaces a division and lets the probe wrap
  // around at the end.
  const std::size_t mask = slots_.size() - 1;
  std::size_t h = std::hash<std::string_view>{}(key) & mask;
  for (; slots_[h] != 0; h = (h + 1) & mask) {
    // A slot holds the member's position plus one, 0 meaning free. Positions survive make_room,
    // which pointers to the members would not.
    const std::size_t at = slots_[h] - 1;
    if (obj[at].first == key) return Slot{&obj[at].second, at, false};
  }
  obj.emplace_back(std::move(key), Json());
  // The size after the append is the new member's position plus one, just what a slot stores.
  slots_[h] = obj.size();
  return Slot{&obj.back().second, obj.size() - 1, true};
}

void JsonObjectKeys::grow(const Json& object) {
  const auto& obj = static_cast<const ObjectVector&>(*object.get_ptr<const Json::object_t*>());
  // Leaves the new table at most a quarter full, so it is not rebuilt for every added key. With 16
  // members the size must reach 4 * 17 = 68 and becomes 128; the next rebuild comes when the 65th
  // member is added.
  std::size_t size = 64;
  while (size < 4 * (obj.size() + 1)) size *= 2;
  slots_.assign(size, 0);
  const std::size_t mask = size - 1;
  // Every member is entered afresh, since its slot depends on the table's size. The keys already
  // differ from each other, so finding a free slot is enough and no text is compared.
  for (std::size_t i = 0; i < obj.size(); ++i) {
    std::size_t h = std::hash<std::string_view>{}(obj[i].first) & mask;
    while (slots_[h] != 0) h = (h + 1) & mask;
    slots_[h] = i + 1;
  }
}

// All kinds of JSON error become ErrorKind::Parse, and path and offset are not passed on as
// fields. A caller that must tell the kinds apart has to look at the JsonError itself.
Error JsonError::to_error() const { return Error{ErrorKind::Parse, message, key, 0}; }

JsonResult<Json> parse_json(std::string_view text, DuplicateKeys duplicates) {
  // `duplicates` plays no part here: a text that was read fast has no repeated key, so both
  // policies give the same value.
  if (std::optional<Json> read = read_fast(text)) return std::move(*read);
  Builder builder(duplicates, /*members_mode=*/false);
  if (auto error = run(text, builder)) return std::unexpected(std::move(*error));
  return std::move(builder.root());
}

JsonResult<std::vector<JsonMember>> read_object_members(std::string_view text) {
  // Read fast, a text has no repeated key anywhere: its members are its object's.
  if (std::optional<Json> read = read_fast(text); read && read->is_object()) {
    std::vector<JsonMember> members;
    auto& object = static_cast<ObjectVector&>(*read->get_ptr<Json::object_t*>());
    members.reserve(object.size());
    // The key is const inside the object and must be copied; only the value can be moved.
    for (auto& [key, value] : object) members.push_back(JsonMember{key, std::move(value), {}});
    return members;
  }
  // A text that was read fast but is no object comes here as well, so that Builder produces the
  // NotObject error.
  Builder builder(DuplicateKeys::LastWins, /*members_mode=*/true);
  if (auto error = run(text, builder)) return std::unexpected(std::move(*error));
  return std::move(builder.members());
}

const Json* RecordMembers::find(std::string_view key) const { return json_find(known, key); }

// With "a" as the only known key, {"a":1,"x":2,"x":3,"b":4} gives known {"a":1} and unknown
// {"x":3,"b":4}. A repeated known key is an error, while a repeated unknown key keeps its first
// position and its last value. Both results follow the order of the text, not that of known_keys.
// Repeats inside a member's value are not refused; the value simply holds the last one.
JsonResult<RecordMembers> read_record(std::string_view text,
                                      std::span<const std::string_view> known_keys) {
  auto members = read_object_members(text);
  if (!members) return std::unexpected(std::move(members.error()));
  RecordMembers out;
  auto& known = static_cast<ObjectVector&>(*out.known.get_ptr<Json::object_t*>());
  auto& unknown = static_cast<ObjectVector&>(*out.unknown.get_ptr<Json::object_t*>());
  // The keys are views into the strings of `members`, which therefore must neither be moved from
  // nor resized while this map is in use.
  std::unordered_map<std::string_view, std::size_t> unknown_at;
  for (JsonMember& m : *members) {
    bool is_known = false;
    for (std::string_view k : known_keys) is_known = is_known || k == m.key;
    if (is_known) {
      for (const auto& [key, value] : known) {
        if (key == m.key) {
          JsonError e = make_error(JsonErrorKind::DuplicateKey,
                                   fmt::format("duplicate key \"{}\" in the object at \"\"", m.key));
          e.key = m.key;
          return std::unexpected(std::move(e));
        }
      }
      known.emplace_back(std::move(m.key), std::move(m.value));
      continue;
    }
    if (auto it = unknown_at.find(m.key); it != unknown_at.end()) {
      unknown[it->second].second = std::move(m.value);
      continue;
    }
    unknown_at.emplace(m.key, unknown.size());
    // The key is copied, not moved, because unknown_at still views m.key. The known branch may
    // move its key, as no view of it was taken.
    unknown.emplace_back(m.key, std::move(m.value));
  }
  return out;
}

// A member already in `out` wins over an unknown one of the same name. The others are appended at
// the end in their own order. If either value is not an object, nothing happens.
void append_unknown(Json& out, const Json& unknown) {
  if (!out.is_object() || !unknown.is_object()) return;
  for (const auto& [key, value] : unknown.items())
    if (!out.contains(key)) out[key] = value;
}

std::string stringify(const Json& value) {
  std::string out;
  write_value(out, value, 0, 0);
  return out;
}

std::string stringify_pretty(const Json& value) {
  std::string out;
  write_value(out, value, 2, 0);
  return out;
}

void append_json_string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  for (std::size_t pos = 0; pos < text.size();) {
    const auto b = static_cast<unsigned char>(text[pos]);
    if (b >= 0x80) {
      // Advances by the count the helper returns, so a character of several bytes is handled as
      // one step.
      pos += append_valid_utf8_char(out, text, pos);
      continue;
    }
    ++pos;
    switch (b) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (b < 0x20) {
          out += "\\u00";
          out.push_back(kHex[b >> 4]);
          out.push_back(kHex[b & 0xF]);
        } else {
          out.push_back(static_cast<char>(b));
        }
    }
  }
  out.push_back('"');
}

std::string json_quote(std::string_view text) {
  std::string out;
  // Room for the text and its two quotes; escapes may make it grow further.
  out.reserve(text.size() + 2);
  append_json_string(out, text);
  return out;
}

// Follows JavaScript's number-to-text rules as JSON.stringify applies them. Unlike append_double
// in js.cpp it writes no ".0", and the plain notation reaches further up.
std::string js_number_text(double value) {
  if (!std::isfinite(value)) return "null";
  // Negative zero compares equal to 0 and so loses its sign.
  if (value == 0) return "0";
  // Shortest digits that read back as the same double, as d.ddde±x.
  char buf[40];
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(r.ptr - buf));
  const bool negative = sci.front() == '-';
  if (negative) sci.remove_prefix(1);
  const std::size_t e_at = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e_at))
    if (c != '.') digits.push_back(c);
  int exponent = 0;
  // from_chars does not accept a plus sign, so it is stepped over; a minus is read as part of the
  // number.
  std::from_chars(sci.data() + e_at + 1 + (sci[e_at + 1] == '+' ? 1 : 0), sci.data() + sci.size(),
                  exponent);
  const int k = static_cast<int>(digits.size());
  const int n = exponent + 1;  // the decimal point sits after n digits
  std::string out = negative ? "-" : "";
  // The cases by example: 1500 has digits "15" and n = 4, so two zeros are added; 12.5 has "125"
  // and n = 2 and is split after "12"; 0.000001 has n = -5 and gets five zeros after "0.". 1e-7 (n
  // = -6) and 1e21 (n = 22) lie just outside and come out as "1e-7" and "1e+21".
  if (k <= n && n <= 21) {
    out += digits;
    out.append(static_cast<std::size_t>(n - k), '0');
  } else if (0 < n && n <= 21) {
    out.append(digits, 0, static_cast<std::size_t>(n));
    out.push_back('.');
    out.append(digits, static_cast<std::size_t>(n));
  } else if (-6 < n && n <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-n), '0');
    out += digits;
  } else {
    out.push_back(digits[0]);
    if (k > 1) {
      out.push_back('.');
      out.append(digits, 1);
    }
    out.push_back('e');
    out.push_back(n - 1 >= 0 ? '+' : '-');
    out += std::to_string(std::abs(n - 1));
  }
  return out;
}

// Searches from the front and returns the first match. The pointer leads into `object` and holds
// only until that object is changed.
const Json* json_find(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  for (const auto& [k, v] : *object.get_ptr<const Json::object_t*>())
    if (k == key) return &v;
  return nullptr;
}

// A missing value, a value of another type and an empty string all give ""; json_opt_text keeps
// the empty string apart from the other two.
std::string json_text(const Json* value) {
  return value && value->is_string() ? value->get<std::string>() : std::string();
}

std::optional<std::string> json_opt_text(const Json* value) {
  if (value && value->is_string()) return value->get<std::string>();
  return std::nullopt;
}

std::optional<bool> json_bool(const Json* value) {
  if (value && value->is_boolean()) return value->get<bool>();
  return std::nullopt;
}

// Takes both integer types, because the readers store non-negative numbers as unsigned while a
// value built in code from a signed integer is stored as signed. Doubles are refused even when
// whole, so 1.0 gives none. `max` itself is still allowed.
std::optional<std::uint64_t> json_uint(const Json* value, std::uint64_t max) {
  if (!value) return std::nullopt;
  std::uint64_t v = 0;
  if (value->type() == Json::value_t::number_unsigned) {
    v = value->get<std::uint64_t>();
  } else if (value->type() == Json::value_t::number_integer) {
    const auto s = value->get<std::int64_t>();
    if (s < 0) return std::nullopt;
    v = static_cast<std::uint64_t>(s);
  } else {
    return std::nullopt;
  }
  if (v > max) return std::nullopt;
  return v;
}

std::optional<std::int64_t> json_int(const Json* value) {
  if (!value) return std::nullopt;
  if (value->type() == Json::value_t::number_integer) return value->get<std::int64_t>();
  if (value->type() == Json::value_t::number_unsigned) {
    const auto u = value->get<std::uint64_t>();
    // An unsigned value above 9223372036854775807 would turn negative in the cast.
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  return std::nullopt;
}

// Passes the pointer through or gives null, so a missing member and one of the wrong type look
// alike to the caller.
const Json* json_array(const Json* value) { return value && value->is_array() ? value : nullptr; }

const Json* json_object(const Json* value) { return value && value->is_object() ? value : nullptr; }

// All or nothing: one element that is not a string makes the whole list none. An empty array gives
// an empty list, which differs from none.
std::optional<std::vector<std::string>> json_string_list(const Json* value) {
  if (!value || !value->is_array()) return std::nullopt;
  std::vector<std::string> out;
  out.reserve(value->size());
  for (const Json& e : *value) {
    if (!e.is_string()) return std::nullopt;
    out.push_back(e.get<std::string>());
  }
  return out;
}

}  // namespace vl
