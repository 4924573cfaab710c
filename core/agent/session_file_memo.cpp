/*
 * Keeps earlier reads in one mutex-guarded map from path to result, handed out only while the
 * file's stamp is unchanged. Take the stamp before reading the file: a change during the read then
 * makes the entry stale instead of passing old bytes off as current.
 */
#include "core/agent/session_file_memo.h"

#include <sys/stat.h>

#include <mutex>
#include <unordered_map>

namespace vl {
namespace {

constexpr std::size_t kMaxRemembered = 4 * kMaxScanProfiles;

struct Memo {
  std::mutex mutex;
  std::unordered_map<std::string, SessionFileRead> reads;  // guarded by mutex
};

Memo& memo() {
  static Memo m;
  return m;
}

}  // namespace

std::optional<SessionFileStamp> session_file_stamp(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  // Seconds and nanoseconds become one number: 2 s and 5 ns give 2000000005.
  return SessionFileStamp{st.st_dev, st.st_ino, st.st_size,
                          static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

std::optional<SessionFileRead> remembered_session_file(const std::string& path, const SessionFileStamp& stamp) {
  Memo& m = memo();
  std::lock_guard lock(m.mutex);
  auto it = m.reads.find(path);
  // A stale entry stays in the map until remember_session_file overwrites it or clears the map.
  if (it == m.reads.end() || it->second.stamp != stamp) return std::nullopt;
  return it->second;
}

void remember_session_file(const std::string& path, SessionFileRead read) {
  Memo& m = memo();
  std::lock_guard lock(m.mutex);
  // The check precedes the insert, so the map never exceeds the limit; at the limit, even
  // replacing a known path clears it.
  if (m.reads.size() >= kMaxRemembered) m.reads.clear();
  m.reads.insert_or_assign(path, std::move(read));
}

}  // namespace vl
