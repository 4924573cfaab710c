// Addresses of the "vorlane" scheme that the desktop hands to the application.
//
// The desktop starts `vorlane <address>` (the desktop entry handles x-scheme-handler/vorlane).
// The process that wins the single-instance lock queues the addresses of its own command
// line and listens on the local socket `app.sock` in the data folder (a stream socket, mode
// 0600, only the same user's processes accepted); a process that loses the lock sends its
// addresses there before it hands over, so that they are not lost. Either way they land in
// PENDING_URLS (app/base/flags.h), which the request timer handles.
//
// Wire form: the sender writes each address as one line ending in a line feed (at most 16
// addresses of at most 4,096 bytes, valid UTF-8 without control characters; anything else is
// dropped) and shuts down its side for writing; the listener answers "ok\n" once it has read
// up to that end and taken the addresses. A connection that has not ended its data within
// kPeerDeadline of being accepted, or that sends more than 16 × 4,097 bytes, is closed without
// the answer (its complete lines within the limits are still taken). At most eight connections are read at once; later ones wait in the socket's queue
// until one of them is done, so no accepted connection is closed unread. The listener lives
// on the user-interface thread (socket notifiers); a sender waits at most its time limit.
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
// How long the listener reads one connection.
inline constexpr std::chrono::milliseconds kPeerDeadline{1000};
// How long a launch that lost the lock tries to hand its addresses over.
inline constexpr std::chrono::milliseconds kHandOverWait{3000};

// <data home>/app.sock
std::string url_socket_path(const std::string& data_home);

// The arguments that are addresses of the "vorlane" scheme (the scheme's letters in any
// case) and pass the wire form's limits (above), in order, at most kMaxHandedUrls; the
// program name (the first argument) is skipped.
std::vector<std::string> scheme_urls_in(std::span<const std::string> arguments);

// scheme_urls_in of this process's command line (needs the application object; empty
// without one).
std::vector<std::string> command_line_urls();

// The addresses in what one connection sent: complete lines that pass the limits above.
std::vector<std::string> parse_handed_urls(std::string_view received);

// Sends `urls` to the instance listening on the data folder's socket, trying again while
// nothing listens yet (the running instance may still be starting). Succeeds only when the
// listener answered that it took them; fails when nothing listened, the connection broke, or
// no answer came before `limit` passed in all. Nothing to send succeeds at once. Any thread.
Status send_urls(const std::string& data_home, std::span<const std::string> urls, std::chrono::milliseconds limit);

// Listens on the data folder's socket and adds what arrives to PENDING_URLS. Replaces a
// stale socket file; keeps listening until the application object goes. User-interface
// thread; calling it again is cheap and listens anew only when the socket file is no longer
// this process's (another process replaced or removed it).
Status listen_for_urls(const std::string& data_home);

// Listens for handed-over addresses while this process holds the single-instance lock
// (app.lock names it); does nothing otherwise, so that a launch that loses the lock never
// takes the socket from the winner. Start-up calls it right after taking the lock and again
// once the event loop runs. User-interface thread only; elsewhere nothing.
void listen_for_handed_over_urls();

}  // namespace vl::app
