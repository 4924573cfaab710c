// The usage counters: usage.json in the data folder counts, per local day, board openings,
// window switches and how they found their target, opened links, feature keys and the most
// projects, agents and host applications seen live at once. Nothing else is kept: no names,
// paths or prompts. send_usage_report uploads the finished days not yet reported while the
// user allows it (setting usageShare).
//
// Every operation reads the file afresh, changes it and writes it back atomically (0600)
// under one process-wide lock, so the user-interface thread, a window-switch job and the
// "update" thread never interleave. A missing or malformed file (wrong "v", "since" or
// "days") counts as a fresh log. Any thread.
#pragma once

#include <cstdint>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/shell/vendor.h"
#include "core/shared/error.h"
#include "core/shared/i18n.h"
#include "core/shared/json.h"

namespace vl::app {

// One thing that happened, to be counted.
struct UsageEvent {
  enum class Kind { Shown, Move, Link, Feature, Snapshot };
  using Counts = std::vector<std::pair<std::string, std::uint64_t>>;
  Kind kind = Kind::Feature;
  std::string key;          // Feature: the usage key; Move: the outcome word
  std::uint64_t count = 0;  // Shown: projects with a live session
  Counts tools;             // Snapshot: agent kind -> live sessions
  Counts surfaces;          // Snapshot: host-application kind -> live sessions

  static UsageEvent feature(std::string key) { return {Kind::Feature, std::move(key), 0, {}, {}}; }
  static UsageEvent move(std::string outcome) { return {Kind::Move, std::move(outcome), 0, {}, {}}; }
  static UsageEvent shown(std::uint64_t projects) { return {Kind::Shown, {}, projects, {}, {}}; }
  static UsageEvent link() { return {Kind::Link, {}, 0, {}, {}}; }
  static UsageEvent snapshot(Counts tools, Counts surfaces) {
    return {Kind::Snapshot, {}, 0, std::move(tools), std::move(surfaces)};
  }
};

// Adds the event to the day of `now_ms` (local date), drops days more than 90 days back and
// writes the file. Fails with the write's I/O error.
Status record_usage_event(const std::string& data_home, const UsageEvent& event, std::int64_t now_ms);
Status record_usage_event(const std::string& data_home, const UsageEvent& event);  // now

// The stored log when it is valid, else a fresh {"v": 1, "since": <now>, "days": {}}.
Json read_usage_since(const std::string& path, std::int64_t now_ms);

// One line of the usage summary (Korean for Korean, English for every other language).
std::string format_usage_report(Lang lang, std::uint64_t shown, std::uint64_t moves, const Json& reach,
                                std::uint64_t links, std::uint64_t projects);

// The place of a switch outcome in the summary: exact 0, folder 1, app 2, unverified 3,
// fail 4, anything else 5.
int outcome_rank(std::string_view outcome);

// What one upload needs besides the data folder.
struct UsageReportEnv {
  std::int64_t now_ms = 0;
  std::string os;    // the operating system's version text
  Lang lang = Lang::En;
  std::stop_token stop;
};

// One upload of the finished days after "sent" (the newest 31 at most) to the vendor's
// "/api/app/usage". The first cycle that sees a log only sets "sent" to yesterday. A failed
// upload keeps "sent", so the same days go again next cycle. The file is written only when
// something changed; its error is ignored.
void send_usage_report(const std::string& data_home, const VendorSettings& vendor, const UsageReportEnv& env);

// This system's version text for the report: VERSION_ID of /etc/os-release; empty when
// unknown.
std::string os_version_text();

}  // namespace vl::app
