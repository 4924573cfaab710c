// The user-interface thread's side of updates: taking a check's result (notification, the
// stored offer, the board's update button, the banner), starting the installation of the
// offer, and taking the installer's outcome.
//
// Swapping the running application for a downloaded, code-signed copy needs the desktop's
// disk-image, copy and signature tools, which this system does not have: the installer
// thread reports that as its failure, so an accepted offer ends on the download page (the
// user installs the new version by hand). Everything before that (the offer, the busy
// banner while the installer runs, "Later", forced offers) works as on any desktop.
//
// User-interface thread only, except download_and_swap_update (its own thread).
#pragma once

#include <optional>
#include <string>

#include "app/base/log.h"
#include "app/base/state.h"
#include "app/shell/update_check.h"

namespace vl::app {

// What the "update-install" thread hands back.
struct InstallResult {
  std::string version;
  std::string bundle;  // the installed program that was to be replaced
  std::string page;    // the download page
  std::optional<std::string> error;
  LogPath log;
};

// A check's result: the notification once per version, then, when the offer differs from
// the stored one, a log line, the update button's label, both stored offers and a rebuild
// of the board and the status menu.
void apply_update_check(const UpdateCheckResult& result);

// The banner's and the board's update button: install_update with the current context.
void start_update_install();

// Installs the stored offer: nothing without one or while an installation runs; the download
// page in the browser when the program is not an installed application; otherwise the busy
// banner and the "update-install" thread.
void install_update(const UiContext& context);

// Body of the "update-install" thread: posts the job's outcome to run_install_script.
void download_and_swap_update(InstallResult job);

// The installer's outcome. A failure is logged, ends the busy banner, is notified and opens
// the download page.
void run_install_script(InstallResult result);

}  // namespace vl::app
