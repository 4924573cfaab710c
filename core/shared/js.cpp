/*
 * Converts between epoch milliseconds and UTC calendar text, and turns JSON values into
 * JavaScript-like strings. Both date directions meet in a whole day count: format_iso_ms splits
 * the time into a day and a remainder and gives the day to civil_from_days, while parse_js_date
 * gets the day from days_from_civil and adds the time of day less the zone offset. js_string walks
 * arrays itself and hands every other value to append_scalar, which sends doubles through
 * append_double and shortest_digits. No state is kept between calls.
 */
#include "core/shared/js.h"

#include <charconv>
#include <cmath>
#include <ctime>
#include <system_error>
#include <utility>
#include <vector>

#include <fmt/format.h>

namespace vl {
namespace {

constexpr std::int64_t kMsPerDay = 86'400'000;
constexpr std::int64_t kMsPerHour = 3'600'000;
constexpr std::int64_t kMsPerMinute = 60'000;
// Days from 0000-03-01 to 1970-01-01.
constexpr std::int64_t kEpochShift = 719'468;
// The Gregorian calendar repeats after 400 years: 400 * 365 days plus 97 leap days.
constexpr std::int64_t kDaysPerEra = 146'097;

struct CivilDate {
  std::int64_t year;
  int month;  // 1-12
  int day;    // 1-31
};

// Rounds towards minus infinity, where C++ division truncates towards zero: floor_div(-1, 146097)
// is -1, not 0. The remainder taken from it is therefore never negative, which the date formulas
// below rely on for dates before year 0.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// Years are counted from 1 March, so that the leap day is the last day of its year.
CivilDate civil_from_days(std::int64_t days) {
  const std::int64_t z = days + kEpochShift;
  const std::int64_t era = floor_div(z, kDaysPerEra);
  const std::int64_t doe = z - era * kDaysPerEra;
  // The year within the era, 0-399. Dividing by 365 alone would drift, so the leap days passed so
  // far are taken out first: one per 1460 days, less one per 36524. The last term keeps the era's
  // final day (146096) in year 399 instead of opening a year 400.
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months count from March = 0, and 153 days is the length of each run of five months from March
  // on. For 1970-01-01, doy is 306, so mp is 1532 / 153 = 10, the day is 306 - 306 + 1 = 1 and the
  // month 10 - 9 = 1. January and February belong to the next civil year, hence the added 1 below.
  const std::int64_t mp = (5 * doy + 2) / 153;
  const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  return {yoe + 400 * era + (month <= 2 ? 1 : 0), month, day};
}

// The inverse of civil_from_days. A day past the month's end simply runs on into the
// following days, which is what the parser wants.
std::int64_t days_from_civil(std::int64_t year, int month, int day) {
  const std::int64_t y = month <= 2 ? year - 1 : year;
  const std::int64_t era = floor_div(y, 400);
  const std::int64_t yoe = y - era * 400;
  const std::int64_t mp = month > 2 ? month - 3 : month + 9;
  // For "2024-02-31" the year is 2023 and mp is 11, so doy is 337 + 30 = 367. That is two past the
  // leap day at 365, which makes it 2 March.
  const std::int64_t doy = (153 * mp + 2) / 5 + day - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * kDaysPerEra + doe - kEpochShift;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads exactly `count` ASCII digits at `pos` and moves past them.
bool read_digits(std::string_view text, std::size_t& pos, int count, int& out) {
  // `pos` must not be past the end, or the unsigned subtraction would wrap. On failure neither
  // `pos` nor `out` is changed.
  if (text.size() - pos < static_cast<std::size_t>(count)) return false;
  int value = 0;
  for (int i = 0; i < count; ++i) {
    const char c = text[pos + i];
    if (!is_digit(c)) return false;
    value = value * 10 + (c - '0');
  }
  pos += count;
  out = value;
  return true;
}

// False at and past the end, so the parser can probe for an optional character without checking
// the length first.
bool at(std::string_view text, std::size_t pos, char c) {
  return pos < text.size() && text[pos] == c;
}

// Shortest round-trip digits of a finite, non-zero, positive double, and its decimal
// exponent E in d.ddd x 10^E.
void shortest_digits(double value, std::string& digits, int& exponent) {
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  const std::string_view text(buf, res.ptr - buf);
  const std::size_t e = text.find('e');
  digits.clear();
  // Drops the point: 1500.0 is written as "1.5e+03", which gives the digits "15" and the exponent
  // 3.
  for (char c : text.substr(0, e)) {
    if (c != '.') digits.push_back(c);
  }
  exponent = 0;
  std::string_view exp_text = text.substr(e + 1);
  // from_chars accepts a minus sign but not a plus.
  if (!exp_text.empty() && exp_text.front() == '+') exp_text.remove_prefix(1);
  std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exponent);
}

void append_double(std::string& out, double value) {
  if (std::isnan(value)) {
    out += "NaN";
    return;
  }
  // Comes before the infinity and zero cases so that both keep their sign; NaN has already
  // returned and never shows one.
  if (std::signbit(value)) out.push_back('-');
  if (std::isinf(value)) {
    out += "Infinity";
    return;
  }
  value = std::fabs(value);
  if (value == 0.0) {
    out += "0.0";
    return;
  }
  std::string digits;
  int exponent = 0;
  shortest_digits(value, digits, exponent);
  const int count = static_cast<int>(digits.size());
  // With the point after exponent + 1 digits there are three layouts: 0.00001 (digits "1",
  // exponent -5) gets four zeros after "0.", 12.5 ("125", exponent 1) is split after two digits,
  // and 1500.0 ("15", exponent 3) is filled up with two zeros and ".0".
  if (exponent >= -5 && exponent <= 15) {
    if (exponent < 0) {
      out += "0.";
      out.append(static_cast<std::size_t>(-exponent - 1), '0');
      out += digits;
    } else if (count > exponent + 1) {
      out.append(digits, 0, exponent + 1);
      out.push_back('.');
      out.append(digits, exponent + 1);
    } else {
      out += digits;
      out.append(static_cast<std::size_t>(exponent + 1 - count), '0');
      out += ".0";
    }
    return;
  }
  out.push_back(digits.front());
  if (count > 1) {
    out.push_back('.');
    out.append(digits, 1);
  }
  out += fmt::format("e{}{}", exponent < 0 ? '-' : '+', std::abs(exponent));
}

void append_scalar(std::string& out, const nlohmann::ordered_json& value) {
  using Type = nlohmann::ordered_json::value_t;
  switch (value.type()) {
    case Type::boolean:
      out += value.get<bool>() ? "true" : "false";
      break;
    case Type::number_unsigned:
      out += fmt::format("{}", value.get<std::uint64_t>());
      break;
    case Type::number_integer:
      out += fmt::format("{}", value.get<std::int64_t>());
      break;
    case Type::number_float:
      append_double(out, value.get<double>());
      break;
    case Type::string:
      out += value.get_ref<const std::string&>();
      break;
    case Type::object:
      out += "[object Object]";
      break;
    case Type::null:
    case Type::array:
    case Type::binary:
    case Type::discarded:
      break;
  }
}

}  // namespace

std::uint64_t now_ms() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  // A negative count cast to unsigned would become a huge time.
  if (ts.tv_sec < 0) return 0;
  return static_cast<std::uint64_t>(ts.tv_sec) * 1000 +
         static_cast<std::uint64_t>(ts.tv_nsec) / 1'000'000;
}

std::string now_iso() { return format_iso_ms(static_cast<std::int64_t>(now_ms())); }

std::string format_iso_ms(std::int64_t ms) {
  // Split without forming day * kMsPerDay, which overflows near the ends of the range.
  std::int64_t day = ms / kMsPerDay;
  std::int64_t ms_of_day = ms % kMsPerDay;
  // Division truncates, so times before 1970 leave a negative remainder. For -1 ms, day 0 and
  // remainder -1 become day -1 and 86399999, which is 1969-12-31T23:59:59.999Z.
  if (ms_of_day < 0) {
    ms_of_day += kMsPerDay;
    --day;
  }
  const CivilDate date = civil_from_days(day);
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z", date.year, date.month, date.day,
                     ms_of_day / kMsPerHour, ms_of_day / kMsPerMinute % 60, ms_of_day / 1000 % 60,
                     ms_of_day % 1000);
}

std::optional<std::int64_t> parse_js_date(std::string_view text) {
  std::size_t pos = 0;
  std::int64_t year = 0;
  int value = 0;
  if (at(text, 0, '+') || at(text, 0, '-')) {
    pos = 1;
    if (!read_digits(text, pos, 6, value)) return std::nullopt;
    if (text[0] == '-') {
      if (value == 0) return std::nullopt;
      year = -value;
    } else {
      year = value;
    }
  } else {
    if (!read_digits(text, pos, 4, value)) return std::nullopt;
    year = value;
  }

  int month = 1;
  int day = 1;
  if (at(text, pos, '-')) {
    ++pos;
    if (!read_digits(text, pos, 2, month)) return std::nullopt;
    if (at(text, pos, '-')) {
      ++pos;
      if (!read_digits(text, pos, 2, day)) return std::nullopt;
    }
  }
  if (month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
  const std::int64_t days = days_from_civil(year, month, day);
  if (pos == text.size()) return days * kMsPerDay;

  if (!at(text, pos, 'T') && !at(text, pos, 't')) return std::nullopt;
  ++pos;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millis = 0;
  if (!read_digits(text, pos, 2, hour)) return std::nullopt;
  if (!at(text, pos, ':')) return std::nullopt;
  ++pos;
  if (!read_digits(text, pos, 2, minute)) return std::nullopt;
  if (at(text, pos, ':')) {
    ++pos;
    if (!read_digits(text, pos, 2, second)) return std::nullopt;
    if (at(text, pos, '.')) {
      ++pos;
      if (pos >= text.size() || !is_digit(text[pos])) return std::nullopt;
      int counted = 0;
      while (pos < text.size() && is_digit(text[pos])) {
        if (counted < 3) {
          millis = millis * 10 + (text[pos] - '0');
          ++counted;
        }
        ++pos;
      }
      // Scales a short fraction to milliseconds: ".5" gives 5, then 50, then 500.
      for (; counted < 3; ++counted) millis *= 10;
    }
  }
  if (minute > 59 || second > 59) return std::nullopt;
  // Hour 24 needs no case of its own later: 24 * kMsPerHour added to the day is already the next
  // midnight.
  if (hour > 24 || (hour == 24 && (minute != 0 || second != 0 || millis != 0))) {
    return std::nullopt;
  }

  int offset_minutes = 0;
  if (at(text, pos, 'Z') || at(text, pos, 'z')) {
    ++pos;
  } else if (at(text, pos, '+') || at(text, pos, '-')) {
    const bool ahead = text[pos] == '+';
    ++pos;
    int zone_hours = 0;
    int zone_minutes = 0;
    if (!read_digits(text, pos, 2, zone_hours)) return std::nullopt;
    if (at(text, pos, ':')) ++pos;
    if (!read_digits(text, pos, 2, zone_minutes)) return std::nullopt;
    if (zone_hours > 23 || zone_minutes > 59) return std::nullopt;
    offset_minutes = zone_hours * 60 + zone_minutes;
    if (!ahead) offset_minutes = -offset_minutes;
  } else {
    return std::nullopt;
  }
  if (pos != text.size()) return std::nullopt;

  // A zone ahead of UTC is subtracted: "10:30+02:00" gives 30 - 120 = -90 minutes on top of 10
  // hours, which is 08:30 UTC. The result may fall on the neighbouring day without further care.
  // Six-digit years keep the sum far inside 64 bits.
  return days * kMsPerDay + hour * kMsPerHour + (minute - offset_minutes) * kMsPerMinute +
         second * std::int64_t{1000} + millis;
}

std::string js_string(const nlohmann::ordered_json& value) {
  std::string out;
  if (!value.is_array()) {
    append_scalar(out, value);
    return out;
  }
  // Elements of nested arrays join into the same list, so one walk with an explicit stack
  // gives the flattened text; outside input cannot exhaust the call stack this way.
  struct Frame {
    const nlohmann::ordered_json* array;
    std::size_t next;
  };
  std::vector<Frame> stack{{&value, 0}};
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next == top.array->size()) {
      stack.pop_back();
      continue;
    }
    // Advanced before a nested array is pushed, so that the walk resumes behind that array once
    // its frame is popped.
    const std::size_t index = top.next++;
    // The comma depends on the index within the innermost array, as the outer one has already
    // written its own: [1,[2,3]] gives "1", then "," for the nested array, then "2" and ",3". Null
    // and empty arrays add no text but keep their commas, so [1,null,2] gives "1,,2".
    if (index > 0) out.push_back(',');
    const auto& element = (*top.array)[index];
    if (element.is_array()) {
      stack.push_back({&element, 0});  // `top` is not used after this point
    } else {
      append_scalar(out, element);
    }
  }
  return out;
}

}  // namespace vl
