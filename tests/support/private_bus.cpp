/*
 * Starts a dbus-daemon for one test and waits until it takes connections. The constructor picks a
 * socket path in the temporary folder, writes a configuration that listens there, launches the
 * daemon and polls the socket. A failure on the way is left as text in why, which ok() reads.
 */
#include "tests/support/private_bus.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace vl::test {
namespace {

bool socket_accepts(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // The copy stops one byte short of the zeroed array, so the path stays null-terminated.
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return ok;
}

}  // namespace

PrivateSessionBus::PrivateSessionBus() {
  if (!on_path("dbus-daemon")) {
    why = "dbus-daemon is not installed";
    return;
  }
  const std::string socket = folder_.at("bus");
  address_ = "unix:path=" + socket;
  // The bus of its own configuration: the system's session configuration would also start
  // the real services installed here (kglobalaccel) on a call to their names.
  const std::string config = folder_.write(
      "session.conf",
      "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
      " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
      "<busconfig><type>session</type><listen>" + address_ + "</listen><auth>EXTERNAL</auth>"
      "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
      "<allow own=\"*\"/></policy></busconfig>\n");
  // With --nofork the daemon stays in the process started here, which the running() check below
  // relies on.
  daemon_ = std::make_unique<Background>(
      std::vector<std::string>{"dbus-daemon", "--config-file=" + config, "--nofork", "--nopidfile"},
      std::vector<std::string>{});
  // A real connection is tried because the socket file can exist before the daemon listens on it;
  // a failed attempt only means another try, within 20 seconds.
  if (!eventually([&] { return socket_accepts(socket); }, std::chrono::seconds(20)) || !daemon_->running()) {
    why = "dbus-daemon did not start";
  }
}

std::vector<std::string> PrivateSessionBus::env_prefix() const {
  return {"env", "DBUS_SESSION_BUS_ADDRESS=" + address_};
}

}  // namespace vl::test
