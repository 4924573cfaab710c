#include "core/shared/ids.h"

#include <sys/random.h>
#include <unistd.h>

#include <cerrno>

#include <bit>
#include <utility>

#include "core/shared/js.h"

namespace vl {
namespace {

constexpr std::size_t kTimeChars = 10;

int alphabet_value(char c) {
  const std::size_t pos = kUlidAlphabet.find(c);
  return pos == std::string_view::npos ? 0 : static_cast<int>(pos);
}

UlidGenerator& process_generator() {
  static UlidGenerator generator;
  return generator;
}

}  // namespace

UlidRandom ulid_random_bytes(std::int64_t ms) {
  UlidRandom bytes{};
  // The kernel's generator, read directly so that making an identifier loads no library.
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = getrandom(bytes.data() + got, bytes.size() - got, 0);
    if (n > 0) {
      got += static_cast<std::size_t>(n);
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  if (got == bytes.size()) return bytes;
  // Without entropy the identifier must still be made; it is then only unlikely, not
  // impossible, to repeat on another machine.
  const std::uint64_t seed = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&bytes)) ^
                             static_cast<std::uint64_t>(ms) ^
                             static_cast<std::uint64_t>(getpid());
  for (std::size_t k = 0; k < bytes.size(); ++k) {
    bytes[k] = static_cast<std::uint8_t>(std::rotl(seed, static_cast<int>(7 * k)) & 0xff);
  }
  return bytes;
}

std::string ulid_from_parts(std::int64_t ms, const UlidRandom& random) {
  const std::uint64_t t = ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
  std::string out(kUlidLength, '0');
  for (std::size_t i = 0; i < kTimeChars; ++i) {
    out[i] = kUlidAlphabet[(t >> (45 - 5 * i)) & 31];
  }
  for (std::size_t k = 0; k < random.size(); ++k) {
    out[kTimeChars + k] = kUlidAlphabet[random[k] & 31];
  }
  return out;
}

std::string ulid_for_time(std::int64_t ms) { return ulid_from_parts(ms, ulid_random_bytes(ms)); }

std::string new_ulid() { return process_generator().next(); }

UlidGenerator::UlidGenerator()
    : UlidGenerator([] { return static_cast<std::int64_t>(now_ms()); }, ulid_random_bytes) {}

UlidGenerator::UlidGenerator(Clock clock, Random random)
    : clock_(std::move(clock)), random_(std::move(random)) {}

std::string UlidGenerator::next() {
  // A time before the epoch is written as 0; comparing the clamped value keeps a fresh
  // ULID from landing below one made earlier at "0".
  std::int64_t now = clock_();
  if (now < 0) now = 0;

  std::lock_guard lock(mutex_);
  if (has_last_ && now <= last_ms_) {
    // Add one to the whole 26-character number. Running past sixteen "Z" random
    // characters carries into the time characters, which then hold the next millisecond.
    for (std::size_t i = kUlidLength; i-- > 0;) {
      const int value = alphabet_value(last_[i]);
      if (value < 31) {
        last_[i] = kUlidAlphabet[value + 1];
        break;
      }
      last_[i] = '0';
      if (i == kTimeChars) ++last_ms_;
    }
    return last_;
  }
  last_ = ulid_from_parts(now, random_(now));
  last_ms_ = now;
  has_last_ = true;
  return last_;
}

}  // namespace vl
