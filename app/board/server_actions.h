// The settings' team-server address: checking that an address is a team server, connecting
// to it (store it, leave server-less mode, start the browser login), and the web's request to
// connect a local folder to a team project.
//
// An address is trimmed and parsed with the core's URL parser; "https://" is put in front
// when it names no scheme. Only https is accepted, plain http only for a loopback host, and
// never with a user name or password in it; the result is the origin (scheme, host, a port
// that is not the default). A refused address gets a hint and reaches no network. The check
// asks "<address>/api/health" (no token, redirects only within the address's own origin,
// 10 s at most) and counts "ok": true as reachable.
//
// Each check or connect is numbered; a result that arrives after a newer one was started is
// dropped, so an old answer never overwrites a newer one. The status line shows our own
// texts only (the address included is the normalised one).
//
// The handlers and continuations run on the user-interface thread; check_server_health and
// lookup_team_project on a job thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "app/bridge/callbacks.h"

namespace vl::app {

inline constexpr std::chrono::seconds kServerCheckLimit{10};
// The longest host name of a server address, in bytes (the DNS limit).
inline constexpr std::size_t kMaxHostNameBytes = 253;

enum class AddressRefusal {
  Invalid,         // empty, not a URL, not http(s), no host or one over kMaxHostNameBytes
  NeedsHttps,      // plain http to a host that is not this machine
  HasCredentials,  // a user name or password in the address
};

// The canonical base address of a team server, or why the text is refused: "https://" in
// front of a text without a scheme, scheme and host in lower case, a default port dropped,
// the path kept without its trailing slashes, the query and fragment dropped.
std::expected<std::string, AddressRefusal> normalize_server_address(std::string_view text);

// The hint shown for a refused address.
std::string address_refusal_hint(AddressRefusal refusal);


// Whether `address` answers its health address with {"ok": true} within `limit`. Any
// thread; blocks. `stop` aborts the request.
bool check_server_health(const std::string& address, std::chrono::milliseconds limit = kServerCheckLimit,
                         std::stop_token stop = {});

// The settings' line while this computer is logged in to the server at `address`.
std::string logged_in_text(const std::string& address);

// The browser login finished (posted by its job): the settings say that this computer is
// logged in, in place of the connect step's "log in in your browser", and no longer offer
// Connect for that server. User-interface thread; nothing without a window.
void apply_server_logged_in();

// The settings' check and connect buttons.
void server_check(const HandlerContext& context, const std::string& address);
void server_connect(const HandlerContext& context, const std::string& address);

// The posted continuations, for the request numbered `request`.
void show_server_check_result(const std::string& address, bool reachable, std::uint64_t request);
void apply_server_connect_result(const std::string& address, bool reachable, std::uint64_t request);

// A folder chooser for the connect request (tests put theirs in the board caches,
// BoardCaches::project_folder_chooser).
using ProjectFolderChooser = std::function<std::optional<std::string>(std::string_view title, std::string_view prompt)>;
// What runs for the folder the user picked (tests put theirs in the board caches,
// BoardCaches::folder_connect_starter; the default starts connect_folder_to_project on a
// one-shot job).
using FolderConnectStarter = std::function<void(std::string data_home, std::string folder, std::string name,
                                                std::string project_id, std::string workspace_id)>;

// Asks the user for the local folder of a team project (panel_open set meanwhile) and
// connects only the folder picked; a cancel does nothing.
void choose_folder_for_project(const std::string& name, const std::string& project_id,
                               const std::string& workspace_id);

// Job body of a connect request from the web: asks the team server for the project's name
// and workspace, then posts choose_folder_for_project. A failure is logged and notified.
void lookup_team_project(const std::string& data_home, const std::string& project_id, std::stop_token stop);

}  // namespace vl::app
