/*
 * Builds this machine's service record and port source on first call and hands out the same shared
 * objects from then on.
 */
#include "core/os/services.h"

#include "core/os/linux/desktop.h"
#include "core/os/linux/proc_ports.h"
#include "core/os/linux/proc_processes.h"

namespace vl::os {

const Services& system_services() {
  static const Services services = [] {
    Services s;
    s.clock = system_clock();
    s.processes = make_proc_processes();
    // Needs s.processes to be set already, as app control is given the same process source.
    s.apps = make_linux_app_control(s.processes);
    s.scripts = make_linux_script_runner();
    s.opener = make_linux_opener();
    return s;
  }();
  return services;
}

std::shared_ptr<PortSource> system_ports() {
  static const std::shared_ptr<PortSource> ports = make_proc_ports();
  return ports;
}

}  // namespace vl::os
