/*
 * Fetches a signed list of notices on a background loop and hands each accepted list to the
 * user-interface thread, which stores it in the application state and raises notifications. What
 * was already announced or put off is kept in notices.json, and each change there reads the whole
 * object, edits one key and writes it all back. The assertions on the user-interface thread keep
 * two such changes from overlapping and losing one another's edits.
 */
#include "app/shell/notices.h"

#include <fmt/format.h>

#include <algorithm>

#include "app/base/continuation.h"
#include "app/base/flags.h"
#include "app/base/jobs.h"
#include "app/base/settings.h"
#include "app/base/state.h"
#include "app/base/ui_thread.h"
#include "app/base/version.h"
#include "app/shell/board_calls.h"
#include "app/shell/desktop.h"
#include "core/shared/env.h"
#include "core/shared/fs.h"
#include "core/shared/js.h"

namespace vl::app {

namespace {

using namespace std::chrono_literals;

// Replaces the whole file, so `state` must be the complete object with the keys the caller did not
// touch.
void write_notices_state(const std::string& data_home, const Json& state) {
  (void)write_file_atomic(join_path(data_home, "notices.json"), state.dump(2) + "\n");
}

// Waits `duration` of steady time in one sleep that only a stop ends early: a quit ends the
// event loop, whose shutdown stops this thread. False when a stop or the quit flag ended it.
bool wait_or_quit(std::stop_token stop, std::chrono::seconds duration) {
  // The flag is tested before sleeping so that a quit already under way does not start a long
  // wait.
  if (QUIT_REQUESTED.load() || !sleep_for_or_stop(stop, duration)) return false;
  // Tested again because a quit or stop may have arrived during the sleep, and true lets the
  // caller start another fetch.
  return !QUIT_REQUESTED.load() && !stop.stop_requested();
}

}  // namespace

Json read_notices_state(const std::string& data_home) {
  auto text = try_read_file(join_path(data_home, "notices.json"));
  if (!text) return Json::object();
  auto parsed = parse_json(*text, DuplicateKeys::LastWins);
  // Valid JSON of another kind, such as an array, also becomes an empty object, so callers can
  // look up and assign keys without checking the type.
  return parsed && parsed->is_object() ? *parsed : Json::object();
}

std::vector<std::string> read_notice_ids(const std::string& data_home, std::string_view key) {
  std::vector<std::string> ids;
  Json state = read_notices_state(data_home);
  if (const Json* list = json_array(json_find(state, key))) {
    for (const Json& item : *list) {
      // Items that are not text are skipped one by one: ["a", 3, "b"] gives a and b.
      if (item.is_string()) ids.push_back(item.get<std::string>());
    }
  }
  return ids;
}

void mark_notice(const std::string& data_home, std::string_view key, const std::string& id) {
  VL_ASSERT_UI_THREAD();
  Json state = read_notices_state(data_home);
  std::vector<std::string> ids = read_notice_ids(data_home, key);
  // An id already present keeps its place, so marking it again does not make it newer.
  if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
  // New ids are appended, so the oldest stand in front: with 201 ids exactly the first is erased.
  // The size test is needed because a shorter list would put the iterator before its beginning.
  if (ids.size() > kNoticeIdLimit) ids.erase(ids.begin(), ids.end() - kNoticeIdLimit);
  state[std::string(key)] = ids;
  write_notices_state(data_home, state);
}

void snooze_notice(const std::string& data_home, const std::string& id, const std::string& today) {
  VL_ASSERT_UI_THREAD();
  Json state = read_notices_state(data_home);
  Json snoozed = Json::object();
  if (const Json* old = json_find(state, "snoozed"); old && old->is_object()) {
    for (const auto& [key, value] : old->items()) {
      // The type test must come first, since get_ref throws on a value that is not a string. With
      // a put off on day 1 and b on day 2, putting off c on day 2 leaves b and c.
      if (value.is_string() && value.get_ref<const std::string&>() == today) snoozed[key] = value;
    }
  }
  snoozed[id] = today;
  state["snoozed"] = std::move(snoozed);
  write_notices_state(data_home, state);
}

std::string notices_feed_address(const VendorSettings& vendor) {
  // The override changes only where the feed is read from; fetch_notices still checks the
  // signature with the vendor's key.
  return env_nonempty_text("VORLANE_NOTICES_FEED").value_or(vendor.base_url + "/api/notices");
}

std::string notices_signed_message(std::string_view body) {
  // The body is appended byte for byte, so a re-serialized copy with other spacing would no longer
  // match its signature.
  return "vorlane-notices-v1\n" + std::string(body);
}

std::optional<std::vector<Notice>> fetch_notices(const VendorSettings& vendor, const std::string& address,
                                                 std::stop_token stop) {
  auto reply = vendor_get_json(address, std::move(stop));
  if (!reply || !reply->is_object()) return std::nullopt;
  auto body = json_opt_text(*reply, "body");
  auto signature = json_opt_text(*reply, "signature");
  if (!body || !signature) return std::nullopt;
  // The signature is checked on the raw text before that text is parsed as JSON, so unsigned
  // content never reaches collect_notices.
  if (!verify_feed_signature(vendor, notices_signed_message(*body), *signature)) return std::nullopt;
  auto list = parse_json(*body, DuplicateKeys::LastWins);
  if (!list || !list->is_array()) return std::nullopt;
  return collect_notices(*list, vendor.base_url);
}

void run_notices_loop(const std::string& data_home, std::stop_token stop) {
  if (!wait_or_quit(stop, 15s)) return;
  do {
    // Settings are loaded again each round, so switching updateCheck takes effect at the next
    // round without a restart. A failed fetch posts nothing, which leaves the earlier notices in
    // place.
    if (load_app_settings(data_home).updateCheck) {
      const VendorSettings& vendor = built_in_vendor();
      if (auto notices = fetch_notices(vendor, notices_feed_address(vendor), stop)) {
        (void)post_to_ui([list = std::move(*notices)]() mutable {
          // The time is taken when the task runs on the user-interface thread, not when the fetch
          // ended.
          handle_notices_result(std::move(list), static_cast<std::int64_t>(now_ms()));
        });
      }
    }
  } while (wait_or_quit(stop, 21'600s));
}

void handle_notices_result(std::vector<Notice> notices, std::int64_t now_ms) {
  auto context = ui_context();
  // The task can run when there is no interface state to update; the result is then dropped.
  if (!context || !context->app_state) return;
  std::string data_home;
  std::vector<std::string> closed;
  {
    // The mutable borrow ends with this block, before the menu and board functions receive the
    // same context; the copies taken here serve the rest of the method.
    auto app = context->app_state->borrow_mut();
    app->feed_notices = std::move(notices);
    data_home = app->data_home;
    closed = app->closed_notices;
  }
  rebuild_status_menu(*context);
  const std::string today = utc_day(now_ms);
  const std::vector<std::string> notified = read_notice_ids(data_home, "notified");
  // A local copy, because the loop works with pointers to notices: it must outlive the loop, and
  // no borrow is held while notifications are posted.
  std::vector<Notice> current = context->app_state->borrow()->feed_notices;
  const std::string_view lang = current_lang_code();
  for (const Notice* notice : filter_applicable_notices(current, built_in_vendor().audience, today, kAppVersion)) {
    if (!notice->important) continue;
    if (std::find(notified.begin(), notified.end(), notice->id) != notified.end()) continue;
    if (std::find(closed.begin(), closed.end(), notice->id) != closed.end()) continue;
    // As on the board, a notice without a title the user can read is not shown (nor marked).
    const std::string title = pick_notice_text(notice->title, lang);
    if (title.empty()) continue;
    post_notification("Vorlane", fmt::format("{} — {}", title, pick_notice_text(notice->body, lang)));
    // Recorded after posting, so an exit between the two steps repeats the notice later instead of
    // losing it.
    mark_notice(data_home, "notified", notice->id);
  }
  // Runs even when nothing was announced, since the stored list has changed; the window may be
  // gone by now.
  if (context->root_window.alive()) (void)refresh_board(context->root_window, context->app_state);
}

}  // namespace vl::app
