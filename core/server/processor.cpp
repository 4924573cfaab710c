/*
 * Takes one queue file from claim to outcome: it renames the file to a claim name, parses and
 * checks it, sends the record, then deletes the file or gives it its queue name back.
 * drop_unparsed ends the records that cannot be read, while holds_on decides which send failures
 * keep the record for a later try. The senders share a ReportedMove under its mutex, so that one
 * server move is not logged again for each held record. Failures are written through
 * append_error_log, which also moves a large log aside.
 */
#include "core/server/processor.h"

#include <unistd.h>

#include <fmt/format.h>

#include <cstdio>

#include "core/agent/agents.h"
#include "core/server/config.h"
#include "core/server/record_api.h"
#include "core/server/send.h"
#include "core/shared/fs.h"
#include "core/shared/js.h"
#include "core/shared/text.h"

namespace vl {
namespace {

// Applied after white space is collapsed, so long runs of blanks do not use up the message's
// share.
constexpr std::size_t kMessageUnits = 500;
constexpr std::size_t kDetailUnits = 1'500;

// Gives the time passed on with the record; append_error_log reads the system clock itself,
// whatever the context holds.
std::int64_t clock_ms(const ProcessorContext& context) {
  return context.now_ms ? context.now_ms() : static_cast<std::int64_t>(now_ms());
}

void delete_file(const std::string& path) { (void)remove_file(path); }

// The part of a path before its last "/" and the name after it.
std::pair<std::string, std::string> split_name(const std::string& path) {
  // The slash stays with the folder, so the two parts join back by plain concatenation:
  // "/q/a.json" gives "/q/" and "a.json".
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {std::string(), path};
  return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

// Without a usable job there is no project id to log and no one to notify, so the context is "-"
// and the file just goes.
ProcessOutcome drop_unparsed(const ProcessorContext& context, const std::string& claimed, std::string_view message) {
  append_error_log(context.data_home, "_send:parse", std::nullopt, message, "");
  delete_file(claimed);
  return ProcessOutcome::Finished;
}

// Tells whether a failed record is kept for another try. With a Login error a "tasks" record is
// held but a "git" record is dropped; a Network error holds either, and an error that is not of
// kind Api holds none.
bool holds_on(const std::string& kind, const SendError& error) {
  if (error.kind != SendError::Kind::Api) return false;
  if (error.api.kind == ApiErrorKind::Network) return true;
  const bool login_holds = kind == "tasks" || kind == "activity" || kind == "complete";
  return login_holds && error.api.kind == ApiErrorKind::Login;
}

// One errors.log line for a record held because the server moved, or because its address is
// plain http to another machine, unless that was already reported since the last delivery.
void report_move(const ProcessorContext& context, const Job& job, const SendError& error) {
  if (error.kind != SendError::Kind::Api) return;
  // The prefix keeps the two cases distinct even when they name the same address.
  std::string reported;
  if (error.api.moved_to) reported = "moved " + *error.api.moved_to;
  else if (error.api.refused_plain_http) reported = "plain http " + *error.api.refused_plain_http;
  else return;
  if (context.reported_move) {
    // Comparing and storing under one lock lets just one of several senders that meet the same
    // move at once write the line. The lock ends before the file is touched.
    std::lock_guard lock(context.reported_move->mutex);
    if (context.reported_move->origin == reported) return;
    context.reported_move->origin = reported;
  }
  append_error_log(context.data_home, "_send:" + job.kind, job.projectId, send_error_text(error), "");
}

// After a delivery, a later move to the same address is news again and gets its own line.
void forget_move(const ProcessorContext& context) {
  if (!context.reported_move) return;
  std::lock_guard lock(context.reported_move->mutex);
  context.reported_move->origin.reset();
}

// The queue id of a record: its queue name without ".json".
std::string queue_id(const std::string& queue_path) {
  std::string name = split_name(queue_path).second;
  if (name.ends_with(".json")) name.resize(name.size() - 5);
  return name;
}

}  // namespace

bool is_accepted_kind(std::string_view kind) {
  return kind == "git" || kind == "live" || kind == "tasks" || kind == "capture" || kind == "activity" ||
         kind == "complete" || kind == "ingest";
}

bool is_accepted_source(std::string_view source) {
  return agent_of_queue_source(source) != nullptr;
}

std::string collapse_whitespace(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool in_space = false;
  // Only valid characters can count as white space; malformed bytes are copied unchanged and end a
  // run. "a \t\n b" becomes "a b", and a leading run still leaves one blank.
  for (std::size_t pos = 0; pos < text.size();) {
    const Utf8Char c = decode_utf8(text, pos);
    if (c.valid && is_js_space(c.cp)) {
      if (!in_space) out.push_back(' ');
      in_space = true;
    } else {
      out.append(text.substr(pos, c.length));
      in_space = false;
    }
    pos += c.length;
  }
  return out;
}

void append_error_log(const std::string& data_home, std::string_view kind, const std::optional<std::string>& context,
                      std::string_view message, std::string_view detail) {
  ensure_data_dirs(data_home);
  std::string detail_line;
  for (char c : detail) {
    if (c == '\n') {
      detail_line += " | ";
    } else {
      detail_line.push_back(c);
    }
  }
  const std::string line =
      fmt::format("{}\t{}\t{}\t{}\t{}\n", format_iso_ms(static_cast<std::int64_t>(now_ms())), kind,
                  context ? collapse_whitespace(*context) : std::string("-"),
                  truncate_utf16(collapse_whitespace(message), kMessageUnits), truncate_utf16(detail_line, kDetailUnits));
  const std::string path = join_path(data_home, "errors.log");
  // The size is checked before the append, so the log can pass the limit by its last line. The
  // rename replaces an earlier errors.log.1, so one old log is kept.
  if (auto status = file_status(path); status && status->size > kErrorLogRotateBytes)
    (void)std::rename(path.c_str(), join_path(data_home, "errors.log.1").c_str());
  (void)append_file(path, line);
}

ProcessOutcome process_job_file(const ProcessorContext& context, const std::string& path, std::stop_token stop) {
  const std::int64_t now = clock_ms(context);

  // Claim the file, so that no other sender works on it.
  const auto [folder, name] = split_name(path);
  std::string claimed = path;
  std::string queue_path = path;
  // A name that already carries a claim is worked on as it is: for "a.json.working-42" the claimed
  // path stays and the queue path becomes "a.json".
  if (auto claim = parse_claim(name)) {
    queue_path = folder + claim->base;
  } else {
    claimed = claim_name(path, static_cast<std::int32_t>(::getpid()));
    // Of several processes renaming the same file only one succeeds. The others find the name gone
    // and leave the record to the winner.
    if (std::rename(path.c_str(), claimed.c_str()) != 0) return ProcessOutcome::Finished;
  }

  auto text = read_file(claimed);
  if (!text) return drop_unparsed(context, claimed, text.error().message);
  if (!is_valid_utf8(*text)) return drop_unparsed(context, claimed, "stream did not contain valid UTF-8");
  auto job = parse_queued_record(*text);
  if (!job) return drop_unparsed(context, claimed, job.error().text());
  if (!is_accepted_kind(job->kind) || !is_accepted_source(job->source))
    return drop_unparsed(context, claimed, fmt::format("kind={} source={}", job->kind, job->source));
  // An accepted kind, but its records are deleted without being sent or logged.
  if (job->kind == "ingest") {
    delete_file(claimed);
    return ProcessOutcome::Finished;
  }

  ApiOptions options;
  options.stop = stop;
  // The lambda brings a failure to open the API and a failure to send into one result, so both go
  // through the same hold or drop decision below.
  SendResult sent = [&]() -> SendResult {
    // The id comes from the queue path, not the claimed one, so it stays the same when another
    // process retries the record under a different pid.
    auto api = open_record_api(context.data_home, options, queue_id(queue_path));
    if (!api) return std::unexpected(SendError::from_api(api.error()));
    SendContext send_context{context.data_home, context.host_name, now, stop};
    return send_record(send_context, **api, *job);
  }();
  if (sent) {
    delete_file(claimed);
    forget_move(context);
    return ProcessOutcome::Sent;
  }

  if (holds_on(job->kind, sent.error())) {
    report_move(context, *job, sent.error());
    // A claimed file that cannot get its queue name back stays claimed by this process; the
    // relay of the next start gives it back, so the record is late but not lost.
    if (std::rename(claimed.c_str(), queue_path.c_str()) != 0)
      (void)std::rename(claimed.c_str(), queue_path.c_str());
    return ProcessOutcome::Held;
  }
  // The failure is final here. The file is deleted last, so an interruption before that leaves the
  // claimed record on disk.
  const std::string error_text = send_error_text(sent.error());
  append_error_log(context.data_home, "_send:" + job->kind, job->projectId, error_text, "");
  if (job->notify)
    append_record_notice(context.data_home, *job->notify, record_summary(*job) + ": " + error_text);
  delete_file(claimed);
  return ProcessOutcome::Finished;
}

}  // namespace vl
