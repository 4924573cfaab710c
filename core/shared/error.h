// Failure values shared by the core library.
//
// Operations that can fail return std::expected<T, Error>. An Error carries a kind that
// callers may branch on, a message for people (already translated where the caller shows
// it), and an optional detail (for example the path or the OS error text). Nothing in the
// core throws across a module boundary.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <utility>

namespace vl {

enum class ErrorKind {
  Io,           // a file or folder operation failed
  Invalid,      // the input was refused (bad id, bad text, out of range)
  NotFound,     // the thing asked for does not exist
  Parse,        // a file or answer could not be read as what it should hold
  Unavailable,  // the facility does not exist on this machine
  Timeout,      // a child process or request ran past its limit
  Network,      // a server could not be reached
  Login,        // no login session, or no access token
  Rejected,     // a server answered with an error
  Cancelled,    // stopped by a stop flag
  Internal,     // a broken assumption inside the program
};

struct Error {
  ErrorKind kind = ErrorKind::Internal;
  std::string message;
  std::string detail;
  int code = 0;  // errno for Io, HTTP status for Rejected, exit status for a child; else 0

  std::string to_string() const;
};

// std::expected<T, Error> that the compiler insists on being read: a call whose failure is
// dropped without a look fails to build. Where ignoring it is right, say so with (void).
// The base's monadic functions return the base type, which converts back; a function given
// to and_then or or_else must itself return std::expected (a Result does not count as one).
template <typename T>
class [[nodiscard]] Result : public std::expected<T, Error> {
 public:
  using std::expected<T, Error>::expected;
  Result(std::expected<T, Error> base) : std::expected<T, Error>(std::move(base)) {}
};
using Status = Result<void>;

inline std::unexpected<Error> fail(ErrorKind kind, std::string message, std::string detail = {},
                                   int code = 0) {
  return std::unexpected(Error{kind, std::move(message), std::move(detail), code});
}

// An Io error for `path` from an errno value: message "<what> <path>: <strerror>".
Error io_error(std::string_view what, std::string_view path, int err);
inline std::unexpected<Error> fail_io(std::string_view what, std::string_view path, int err) {
  return std::unexpected(io_error(what, path, err));
}

}  // namespace vl
