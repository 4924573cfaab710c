/*
 * Shortens a thread name to the system's limit at a character boundary and gives it to the calling
 * thread.
 */
#include "core/shared/thread_name.h"

#include <pthread.h>

#include "core/shared/text.h"

namespace vl {

std::string system_thread_name(std::string_view name) {
  if (name.size() <= kSystemThreadNameMax) return std::string(name);
  std::size_t end = 0;
  while (end < name.size()) {
    std::size_t length = decode_utf8(name, end).length;
    if (end + length > kSystemThreadNameMax) break;
    end += length;
  }
  return std::string(name.substr(0, end));
}

void name_this_thread(std::string_view name) {
  // The owned string supplies the terminating zero, which a view need not have.
  const std::string kept = system_thread_name(name);
  (void)::pthread_setname_np(::pthread_self(), kept.c_str());
}

}  // namespace vl
