#include "core/shared/error.h"

#include <cstring>

namespace vl {

std::string Error::to_string() const {
  if (detail.empty()) return message;
  if (message.empty()) return detail;
  return message + " (" + detail + ")";
}

Error io_error(std::string_view what, std::string_view path, int err) {
  Error e;
  e.kind = ErrorKind::Io;
  e.code = err;
  e.message = std::string(what) + " " + std::string(path) + ": " + std::strerror(err);
  e.detail = std::string(path);
  return e;
}

std::string_view error_kind_name(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::Io: return "io";
    case ErrorKind::Invalid: return "invalid";
    case ErrorKind::NotFound: return "not-found";
    case ErrorKind::Parse: return "parse";
    case ErrorKind::Unavailable: return "unavailable";
    case ErrorKind::Timeout: return "timeout";
    case ErrorKind::Network: return "network";
    case ErrorKind::Login: return "login";
    case ErrorKind::Rejected: return "rejected";
    case ErrorKind::Cancelled: return "cancelled";
    case ErrorKind::Internal: return "internal";
  }
  return "internal";
}

}  // namespace vl
