// Addresses of the "vorlane" scheme that the desktop hands to the application.
//
// The desktop starts `vorlane <address>` (the desktop entry handles x-scheme-handler/vorlane).
// When no instance runs, that process takes the address itself; when one runs, the new
// process passes the address to it through the local socket `app.sock` in the data folder
// (a stream socket, mode 0600, only the same user's processes accepted) before it hands
// over, so that the address is not lost. Either way the address lands in PENDING_URLS
// (app/runtime/flags.h), which the request timer handles.
//
// Wire form: each address as one line ending in a line feed; at most 16 addresses of at
// most 4,096 bytes per connection, valid UTF-8 without control characters. Anything else is
// dropped. The listener lives on the user-interface thread (socket notifiers); a sender
// waits at most its time limit.
#pragma once

#include <chrono>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/shared/error.h"

namespace vl::app {

inline constexpr std::size_t kMaxHandedUrls = 16;
inline constexpr std::size_t kMaxHandedUrlBytes = 4096;

// <data home>/app.sock
std::string url_socket_path(const std::string& data_home);

// The arguments that are addresses of the "vorlane" scheme (the scheme's letters in any
// case), in order; the program name (the first argument) is skipped.
std::vector<std::string> scheme_urls_in(std::span<const std::string> arguments);

// The addresses in what one connection sent: complete lines that pass the limits above.
std::vector<std::string> parse_handed_urls(std::string_view received);

// True when another process holds the single-instance lock of `data_home` (its flock).
// Not meaningful in the process that holds the lock itself.
bool lock_held_elsewhere(const std::string& data_home);

// Sends `urls` to the instance listening on the data folder's socket, trying again until
// `limit` has passed while nothing listens yet (the running instance may still be starting).
Status send_urls(const std::string& data_home, std::span<const std::string> urls, std::chrono::milliseconds limit);

// Listens on the data folder's socket and adds what arrives to PENDING_URLS. Replaces a
// stale socket file; keeps listening until the application object goes. User-interface
// thread; calling it again is cheap and listens anew only when the socket file is no longer
// this process's (another process replaced or removed it).
Status listen_for_urls(const std::string& data_home);

// The desktop's hand-over of addresses, at start-up (user-interface thread only; elsewhere
// nothing). The first call takes the addresses given on the command line: with another
// instance running it sends them there (the hand-over that follows shows that instance's
// board), otherwise it queues them for this one and starts listening. Later calls (one runs
// once the event loop does) make sure this process listens while it holds the lock.
void install_apple_event_handlers();

}  // namespace vl::app
