// ULID identifiers: 26 characters of Crockford's base 32 ("0123456789ABCDEFGHJKMNPQRSTVWXYZ")
// that sort in the order of their creation time. Characters 1-10 hold the millisecond time
// (5 bits each, most significant first; bits above bit 49 are not written), characters
// 11-26 the low 5 bits of 16 random bytes.
//
// Nothing here fails: when the system's entropy source refuses, the random bytes come from
// a seed made of a buffer address, the time and the process id.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace vl {

inline constexpr std::string_view kUlidAlphabet = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
inline constexpr std::size_t kUlidLength = 26;

using UlidRandom = std::array<std::uint8_t, 16>;

// A ULID for `ms` (a negative time counts as 0) with fresh random characters. No state;
// any thread.
std::string ulid_for_time(std::int64_t ms);

// The ULID for `ms` with the given random bytes (only their low 5 bits are used).
std::string ulid_from_parts(std::int64_t ms, const UlidRandom& random);

// Sixteen bytes from the system's entropy source, for a ULID of time `ms`.
UlidRandom ulid_random_bytes(std::int64_t ms);

// A ULID for the current time that is greater than every ULID new_ulid returned earlier in
// this process, also when several are made within one millisecond or the clock stepped
// back. Any thread; the process-wide generator is behind one lock.
std::string new_ulid();

// The generator behind new_ulid. While the clock has not moved past the time of the last
// ULID it returned (the same millisecond, or a clock set back), the next ULID is the last
// one plus one; otherwise it is a fresh ULID for the clock's time. The increment carries
// from the random characters into the time characters, so the sequence never goes down.
// Thread-safe: one lock is held from reading the state to storing the new one, so two
// threads never get the same ULID.
class UlidGenerator {
 public:
  using Clock = std::function<std::int64_t()>;
  using Random = std::function<UlidRandom(std::int64_t ms)>;

  // The realtime clock (now_ms) and the system's entropy source.
  UlidGenerator();
  // Injected clock and random source, for tests.
  UlidGenerator(Clock clock, Random random);

  std::string next();

 private:
  Clock clock_;
  Random random_;
  std::mutex mutex_;
  bool has_last_ = false;     // guarded by mutex_
  std::int64_t last_ms_ = 0;  // guarded by mutex_: the time the last ULID's characters hold
  std::string last_;          // guarded by mutex_
};

}  // namespace vl
