// A session bus of the test's own: dbus-daemon on a socket in a temporary folder, stopped when
// the value goes. Programs the test starts reach it through `env_prefix()`, which puts its
// address into their environment in front of the command (env(1) replaces the variable, where
// an added copy would lose to the one the test process inherited).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/support/xvfb.h"

namespace vl::test {

class PrivateSessionBus {
 public:
  PrivateSessionBus();
  // False, with `why` saying so, when dbus-daemon is missing or does not start.
  bool ok() const { return why.empty(); }
  const std::string& address() const { return address_; }
  // {"env", "DBUS_SESSION_BUS_ADDRESS=<address>"}, to put in front of a program's arguments.
  std::vector<std::string> env_prefix() const;
  std::string why;

 private:
  TempDir folder_;
  std::string address_;
  std::unique_ptr<Background> daemon_;
};

}  // namespace vl::test
