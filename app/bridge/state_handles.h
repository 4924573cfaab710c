// The handles of the application's state records, declared for the bridge: a handler's
// context carries the AppState handle through the bridge, which never looks inside it. The
// records and StateCell itself are the base's (app/base/state.h).
#pragma once

#include <memory>

namespace vl::app {

template <typename T>
class StateCell;

template <typename T>
using StateHandle = std::shared_ptr<StateCell<T>>;

struct AppState;
struct ShellState;
using AppStateHandle = StateHandle<AppState>;
using ShellStateHandle = StateHandle<ShellState>;

}  // namespace vl::app
