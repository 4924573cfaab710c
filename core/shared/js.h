// Times and JavaScript-compatible values.
//
// Times live in memory as signed milliseconds since 1970-01-01T00:00:00Z (proleptic
// Gregorian, no leap seconds) and in files, logs and messages as ISO-8601 UTC text with
// three millisecond digits ("2024-01-15T10:30:00.000Z").
//
// Every function here is free of shared state and may be called from any thread. None of
// them fails loudly: the clock reads 0 before the epoch, the formatter always writes a
// text, the parser returns none for anything outside its grammar.
//
// Cutting a text to a number of UTF-16 code units is `truncate_utf16` in text.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vl {

// The realtime clock in whole milliseconds (nanoseconds rounded down); 0 when the clock
// reads earlier than the epoch.
std::uint64_t now_ms();

// format_iso_ms(now_ms()).
std::string now_iso();

// "YYYY-MM-DDTHH:MM:SS.mmmZ" in UTC. The year is written as a signed number padded with
// zeros to at least four characters, the sign counting in the width ("0999", "-001",
// "10000"); never a "+" and never the six-digit form. Negative times are before 1970.
std::string format_iso_ms(std::int64_t ms);

// Reads the ISO forms of JavaScript's date-time string format:
//   date  = YYYY | ±YYYYYY, then optionally -MM, then (only after MM) optionally -DD
//   time  = T HH:MM [:SS [.fraction]]   ("T" or "t"; a blank is refused)
//   zone  = Z | z | ±HH[:]MM            (required whenever a time is given)
// A date alone is midnight UTC; a time without a zone is refused, never read as local time.
// Month 1-12 and day 1-31 are checked, but the day runs on past the month's end
// ("2024-02-31" is 2 March). Only the first three fraction digits count (cut, not rounded).
// "T24:00" with zero seconds and fraction is the midnight ending the day. "-000000" is
// refused. Returns none for every other text. Reads the bytes in place; allocates nothing.
std::optional<std::int64_t> parse_js_date(std::string_view text);

// The text of a JSON value by JavaScript-like conversion: null -> "", booleans as
// "true"/"false", integers in decimal, doubles as the shortest round-trip digits (plain
// notation with at least one digit after the point for decimal exponents -5 to 15, as in
// "1.0" and "0.00001"; otherwise "1e+16", "1.5e-7"; "-0.0" for negative zero), strings
// as they are, arrays as their elements' texts joined with "," (nested arrays flatten),
// objects as "[object Object]". Deeply nested arrays are walked without recursion.
std::string js_string(const nlohmann::ordered_json& value);

}  // namespace vl
