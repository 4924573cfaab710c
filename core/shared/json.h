// JSON reading and writing over nlohmann::ordered_json (keys keep their order).
//
// Reading is strict where a plain nlohmann parse is not: the text must be well-formed UTF-8,
// a leading byte-order mark is refused, containers may nest at most kMaxJsonDepth deep, and
// a repeated key is either refused (naming the key) or reported, never silently dropped.
// Nothing here throws; failures come back as JsonError values.
//
// Writing follows JavaScript's JSON.stringify exactly: `stringify(v)` is JSON.stringify(v)
// and `stringify_pretty(v)` is JSON.stringify(v, null, 2). Non-ASCII text is written as
// UTF-8 (ill-formed bytes in a string are written as U+FFFD), numbers as JavaScript prints
// them. Integers are written exactly, also beyond 2^53.
//
// All functions are free of shared state and may be called from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/shared/error.h"

namespace vl {

using Json = nlohmann::ordered_json;

// Deepest nesting of arrays and objects that the reader accepts; deeper text is refused so
// that recursive consumers cannot run out of stack.
inline constexpr std::size_t kMaxJsonDepth = 128;

enum class JsonErrorKind {
  Syntax,         // not one well-formed JSON value (also trailing text, number overflow)
  InvalidUtf8,    // the text is not well-formed UTF-8
  ByteOrderMark,  // the text starts with a UTF-8 byte-order mark
  DuplicateKey,   // an object holds one key twice (refused by the strict reader)
  TooDeep,        // nesting deeper than kMaxJsonDepth
  NotObject,      // an object was required and the text holds another value
};

struct JsonError {
  JsonErrorKind kind = JsonErrorKind::Syntax;
  std::string message;     // English, for logs
  std::size_t offset = 0;  // byte position where reading stopped (Syntax, InvalidUtf8)
  std::string key;         // DuplicateKey: the repeated key
  std::string path;        // DuplicateKey: JSON pointer of the object that holds it ("" = top)

  // As a vl::Error of kind Parse, the message as above.
  Error to_error() const;
};

template <typename T>
using JsonResult = std::expected<T, JsonError>;

// A key that occurred more than once in one object.
struct JsonDuplicate {
  std::string path;  // JSON pointer of the object, relative to the value it was found in
  std::string key;
};

enum class DuplicateKeys {
  Refuse,    // a repeated key anywhere fails the read with DuplicateKey
  LastWins,  // the key keeps its first position and takes its last value
};

// Reads `text` as exactly one JSON value, white space allowed around it.
JsonResult<Json> parse_json(std::string_view text, DuplicateKeys duplicates = DuplicateKeys::Refuse);

// One member of a top-level object as written in the text.
struct JsonMember {
  std::string key;
  Json value;
  // Keys repeated inside `value` (which keeps the first position and the last value of
  // each), so that a caller can refuse a repeat where it matters.
  std::vector<JsonDuplicate> duplicates;
};

// Reads `text` as one JSON object and returns its members in the order written, a repeated
// key appearing once per occurrence. NotObject when the text holds another kind of value.
JsonResult<std::vector<JsonMember>> read_object_members(std::string_view text);

// A record object split into the members whose keys the record knows and the others.
struct RecordMembers {
  Json known = Json::object();    // known keys in the order read
  Json unknown = Json::object();  // every other key in the order read (a repeat: first
                                  // position, last value)
  const Json* find(std::string_view key) const;  // a known member, or nullptr
};

// Reads a record file's text: one object whose `known_keys` may each occur once. A known key
// that occurs twice fails with DuplicateKey naming it; repeats elsewhere are allowed.
JsonResult<RecordMembers> read_record(std::string_view text,
                                      std::span<const std::string_view> known_keys);
inline JsonResult<RecordMembers> read_record(std::string_view text,
                                             std::initializer_list<std::string_view> known_keys) {
  return read_record(text, std::span<const std::string_view>(known_keys.begin(), known_keys.size()));
}

// Appends the members of the object `unknown` to the object `out`, skipping keys `out`
// already has; so a record writes its known keys first and the unknown ones after them,
// in their original order.
void append_unknown(Json& out, const Json& unknown);

// The members of one object added as a reader meets them, in time linear in their number.
// `object[key]` on an ordered object searches every member, so an object of n members built
// that way takes n² steps; this searches small objects directly and keeps a hash index of
// the members' positions once an object grows past a few members. One instance serves one
// object, and nothing else may add members to that object meanwhile.
class JsonObjectKeys {
 public:
  struct Slot {
    Json* value;     // the member's value; valid until the next member is added
    std::size_t at;  // its position
    bool added;      // the key was new: added at the end with a null value
  };
  // The member `key` of `object`, which must be an object: found, or added.
  Slot find_or_add(Json& object, std::string key);

 private:
  void grow(const Json& object);

  std::vector<std::size_t> slots_;  // open addressing: a member's position + 1, 0 when free
};

// Writers.
std::string stringify(const Json& value);         // JSON.stringify(value)
std::string stringify_pretty(const Json& value);  // JSON.stringify(value, null, 2)
void append_json_string(std::string& out, std::string_view text);  // a quoted JSON string
std::string json_quote(std::string_view text);

// A finite double as JavaScript's Number#toString writes it: shortest round-trip digits,
// plain between 1e-7 and 1e21 ("1", "0.5", "123456789012345680000"), otherwise exponent
// form ("1e+21", "1.5e-7"); negative zero gives "0". NaN and infinities give "null", as
// JSON.stringify writes them.
std::string js_number_text(double value);

// Lenient getters: the value when its kind matches, otherwise empty or absent. A nullptr
// (missing key) is accepted everywhere.
const Json* json_find(const Json& object, std::string_view key);  // nullptr unless object has it
std::string json_text(const Json* value);                          // string, else ""
std::optional<std::string> json_opt_text(const Json* value);       // string, else none
std::optional<bool> json_bool(const Json* value);                  // true/false, else none
// A number written as an integer (no fraction or exponent) in 0 ... max, else none.
std::optional<std::uint64_t> json_uint(const Json* value,
                                       std::uint64_t max = UINT64_MAX);
// A number written as an integer that fits a signed 64-bit value, else none.
std::optional<std::int64_t> json_int(const Json* value);
const Json* json_array(const Json* value);   // the value when it is an array, else nullptr
const Json* json_object(const Json* value);  // the value when it is an object, else nullptr
// An array whose elements are all strings, else none.
std::optional<std::vector<std::string>> json_string_list(const Json* value);

inline std::string json_text(const Json& object, std::string_view key) {
  return json_text(json_find(object, key));
}
inline std::optional<std::string> json_opt_text(const Json& object, std::string_view key) {
  return json_opt_text(json_find(object, key));
}
inline std::optional<bool> json_bool(const Json& object, std::string_view key) {
  return json_bool(json_find(object, key));
}

}  // namespace vl
