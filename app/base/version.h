// The product's version as the application reports it.
#pragma once

#include <string_view>

namespace vl::app {

// The build's one version, the same that `vl --version`, the heartbeat and the HTTP user
// agent give.
inline constexpr std::string_view kAppVersion = VORLANE_VERSION;

}  // namespace vl::app
