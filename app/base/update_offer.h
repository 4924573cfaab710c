// An update that the update check offers (app/shell/update_check.h), as the state records
// keep it for the board, the banner and the status menu.
#pragma once

#include <optional>
#include <string>

namespace vl::app {

struct UpdateOffer {
  std::string version;
  std::optional<std::string> url;    // where the new version can be downloaded
  std::optional<std::string> notes;  // the release notes
  bool forced = false;               // the running version may no longer be used

  bool operator==(const UpdateOffer&) const = default;
};

}  // namespace vl::app
