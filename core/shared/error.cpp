/*
 * Builds the text of an Error for people, and Io errors from an errno value.
 */
#include "core/shared/error.h"

#include <cstring>

namespace vl {

std::string Error::to_string() const {
  if (detail.empty()) return message;
  if (message.empty()) return detail;
  return message + " (" + detail + ")";
}

// Takes errno as an argument, so later calls cannot overwrite it.
Error io_error(std::string_view what, std::string_view path, int err) {
  Error e;
  e.kind = ErrorKind::Io;
  e.code = err;
  e.message = std::string(what) + " " + std::string(path) + ": " + std::strerror(err);
  e.detail = std::string(path);
  return e;
}

}  // namespace vl
