// A small D-Bus client over libdbus, loaded at run time (a machine without it reports the
// bus Unavailable): method calls with basic arguments and a time limit, incoming method
// calls on our own connection (for peers that answer by calling us back), and owning a
// name (for stand-ins of desktop services in tests).
//
// Each DBusLink is its own private connection; use one from one thread at a time. Texts
// sent must be valid UTF-8 (a call with other text fails with Invalid before it is sent).
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/shared/error.h"

namespace vl::os {

// A basic argument: string, object path, 32-bit unsigned or signed integer, boolean.
struct DBusPath {
  std::string path;
  bool operator==(const DBusPath&) const = default;
};
using DBusArg = std::variant<std::string, DBusPath, std::uint32_t, std::int32_t, bool>;
using DBusArgs = std::vector<DBusArg>;

// A method call that reached our connection.
struct DBusIncoming {
  std::string sender, path, interface, member;
  DBusArgs args;  // the basic arguments, in order; others are left out
  std::shared_ptr<void> message;  // to answer it
};

class DBusLink {
 public:
  // `address`: a D-Bus address ("unix:path=…"); empty takes DBUS_SESSION_BUS_ADDRESS.
  // Unavailable when libdbus is missing, no address is known, or the bus refuses us.
  static Result<DBusLink> open(const std::string& address);

  DBusLink(DBusLink&&) noexcept;
  DBusLink& operator=(DBusLink&&) noexcept;
  ~DBusLink();

  // Our unique name on the bus (":1.42").
  std::string unique_name() const;
  // Whether a connection owns `name`.
  bool name_has_owner(const std::string& name);
  // Takes `name` (for a stand-in service). Rejected when another connection owns it.
  Status request_name(const std::string& name);

  // Calls a method and waits for its answer. Rejected with the peer's error name as detail
  // (org.freedesktop.DBus.Error.ServiceUnknown when nobody owns the service), Timeout past
  // `limit`.
  Result<DBusArgs> call(const std::string& service, const std::string& path, const std::string& interface,
                        const std::string& method, const DBusArgs& args, std::chrono::milliseconds limit);
  // Sends a method call without waiting for an answer.
  Status send_call(const std::string& service, const std::string& path, const std::string& interface,
                   const std::string& method, const DBusArgs& args);

  // The next method call addressed to us; none when `limit` passes first. Signals and other
  // messages on the way are dropped.
  std::optional<DBusIncoming> next_call(std::chrono::milliseconds limit);
  Status reply(const DBusIncoming& call, const DBusArgs& args);
  Status reply_error(const DBusIncoming& call, const std::string& name, const std::string& text);

 private:
  struct Impl;
  explicit DBusLink(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace vl::os
