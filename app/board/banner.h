// The board's one banner: choosing it (an update being installed, an update on offer, or
// the first notice that applies and that the user neither closed nor put off today) and the
// answer to its three buttons.
//
// User-interface thread only; neither holds a state borrow while it calls another service.
#pragma once

#include <cstdint>
#include <string>

#include "app/base/state.h"
#include "app/bridge/callbacks.h"

namespace vl::app {

// Chooses the banner for `now_ms` (wall-clock milliseconds), writes the six banner
// properties of the window and AppState::banner_key ("updating", "update", "notice:<id>" or
// "" for none).
void compose_banner(const BoardWindowHandle& window, const AppStateHandle& state, std::int64_t now_ms);

// banner_action with "primary", "secondary" or "never" (any other word does nothing): counts
// the button ("banner.notice.open", ...), then acts on the banner that banner_key names. A
// notice: "primary" opens its link and closes it for good, "secondary" puts it off until the
// next UTC day, "never" closes it for good (notices.json and AppState both). The update
// offer: "primary" posts the installation, the others put the offer off for today. The busy
// "updating" banner: nothing. Then the board is rebuilt.
// `now_ms` is the wall clock (tests pass their own day).
void on_banner_action(const HandlerContext& context, const std::string& action, std::int64_t now_ms);

}  // namespace vl::app
