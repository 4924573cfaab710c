// The record processor that a relay calls for each queue file, and the error log.
//
// process_job_file claims the file against other processes (rename to
// "<name>.working-<pid>"), reads it as a Job, checks its kind and source, sends it and
// decides what becomes of the file:
//   delivered                       -> deleted, Sent
//   server unreachable              -> renamed back to its queue name, Held
//   unreadable, malformed, refused  -> deleted with one errors.log line, Finished
// A failure holds the record when it is Network, and also when it is Login for the kinds
// "tasks", "activity" and "complete". A record held because the server moved (it redirects
// to another address), or because its address is plain http:// to another machine (no token
// is sent there), writes one errors.log line, once per move or address: the context
// remembers what it reported until a record is delivered again. The record's requests carry its queue
// id (its file name without ".json") as their idempotency key (record_api.h). Both senders
// of every relay call it at once.
//
// errors.log (data folder): one line per failed record, five tab-separated fields (ISO
// time, what failed, the project id or "-", the message, the detail) and a line feed;
// moved aside to errors.log.1 once it is larger than 1 MiB. Appends never report failures.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "core/server/relay.h"

namespace vl {

inline constexpr std::uint64_t kErrorLogRotateBytes = 1'048'576;

// The server move (or refused plain-http address) last written to errors.log.
struct ReportedMove {
  std::mutex mutex;
  std::optional<std::string> origin;  // guarded by mutex; none since the last delivery
};

struct ProcessorContext {
  std::string data_home;
  std::string host_name;
  // The wall clock in ms since the epoch; the system clock when empty.
  std::function<std::int64_t()> now_ms;
  // Shared by the copies of one context (the senders of both relays of a worker).
  std::shared_ptr<ReportedMove> reported_move = std::make_shared<ReportedMove>();
};

// One queue file, as described above. `stop` aborts the request (or git child) in flight;
// the record is then held.
ProcessOutcome process_job_file(const ProcessorContext& context, const std::string& path,
                                std::stop_token stop = {});

// Appends one line to errors.log (making the data folder's working folders first). The
// message has its white-space runs collapsed and is cut to 500 UTF-16 code units; the
// detail has each line feed replaced by " | " and is cut to 1,500. The context (none
// writes "-") has its white-space runs collapsed too, so that no record's text can split
// the line. Never fails to its caller.
void append_error_log(const std::string& data_home, std::string_view kind,
                      const std::optional<std::string>& context, std::string_view message,
                      std::string_view detail);

// Replaces every maximal run of JavaScript white space with one blank; trims nothing.
std::string collapse_whitespace(std::string_view text);

// The accepted record kinds, and sources (the queue_source of an agent, core/agent/agents.h).
bool is_accepted_kind(std::string_view kind);
bool is_accepted_source(std::string_view source);

}  // namespace vl
