/*
 * Picks the one banner the board shows and answers its buttons. compose_banner has choose_banner
 * rank the candidates in AppState, writes the texts to the window and stores the winner's key in
 * banner_key. on_banner_action reads that key instead of choosing again, so a press acts on the
 * banner composed last even if the state has changed since. What it records there (a put-off key,
 * a snoozed or closed id) is what choose_banner tests on its next run. State borrows end before a
 * file is written, a link opened or the board rebuilt.
 */
#include "app/board/banner.h"

#include <fmt/format.h>

#include <algorithm>
#include <thread>

#include "app/base/continuation.h"
#include "app/base/notices.h"
#include "app/base/ui_thread.h"
#include "app/base/version.h"
#include "app/board/board_usage.h"
#include "app/board/refresh.h"
#include "app/shell/desktop.h"
#include "app/shell/notices.h"
#include "app/shell/update_results.h"
#include "app/shell/usage.h"
#include "app/shell/vendor.h"
#include "app/ui/globals/action_words.h"
#include "core/shared/i18n.h"
#include "core/shared/text.h"

namespace vl::app {

namespace words = vl::ui::words;

namespace {

// An empty key means no banner. An empty label marks a button not on offer, as for a notice
// without a link.
struct BannerTexts {
  std::string key;
  std::string title;
  std::string body;
  std::string primary;
  std::string secondary;
  std::string never;
  bool busy = false;
};

BannerTexts choose_banner(const AppState& app, const std::string& today) {
  BannerTexts out;
  if (app.installing_update) {
    out.key = "updating";
    out.title = *app.installing_update;
    out.busy = true;
    return out;
  }
  if (const auto& offer = app.available_update) {
    // The stored key joins version and day: putting off 2.1 today silences neither 2.2 nor 2.1 on
    // the next UTC day. A forced offer ignores the key, and an offer put off gives the notices
    // below their turn.
    const bool later = !offer->forced && app.update_later_key == offer->version + "@" + today;
    if (!later) {
      out.key = "update";
      out.title = localize(fmt::format("Vorlane {} 이(가) 나왔습니다 — 업데이트하시겠습니까?", offer->version),
                           fmt::format("Vorlane {} is available — update now?", offer->version));
      out.body = offer->forced
                     ? localize("이 버전은 더 이상 쓸 수 없습니다. 업데이트를 누르면 새 버전을 받는 페이지가 열립니다.",
                                "This version can no longer be used. Update opens the download page of the new version.")
                     : localize("누르면 새 버전을 받는 페이지가 열립니다. 기록과 설정은 그대로입니다.",
                                "Update opens the download page. Your history and settings stay.");
      out.primary = localize("업데이트", "Update");
      if (!offer->forced) out.secondary = localize("나중에", "Later");
      return out;
    }
  }
  // snoozed_today counts only for the day in notice_day. Once the UTC day turns, its old ids are
  // ignored here but stay in the list until on_banner_action records the next snooze.
  const bool same_day = app.notice_day == today;
  for (const Notice* notice :
       filter_applicable_notices(app.feed_notices, built_in_vendor().audience, today, kAppVersion)) {
    if (list_contains(app.closed_notices, notice->id)) continue;
    if (same_day && list_contains(app.snoozed_today, notice->id)) continue;
    const std::string_view lang = current_lang_code();
    // A notice with no title the user can read would be an empty banner that holds back
    // every later notice; it waits until the feed gives it one.
    std::string title = pick_notice_text(notice->title, lang);
    if (title.empty()) continue;
    out.key = "notice:" + notice->id;
    out.title = std::move(title);
    out.body = pick_notice_text(notice->body, lang);
    if (notice->url) out.primary = localize("자세히", "Learn more");
    out.secondary = localize("닫기", "Close");
    out.never = localize("다시 보지 않기", "Don't show again");
    return out;
  }
  return out;
}

// The key names the kind of banner and the button, not the notice's id. "never" on an update
// counts as later, just as it is handled; "updating" or no banner gives banner.other.
std::string banner_usage_key(std::string_view banner, std::string_view action) {
  if (banner.starts_with("notice:")) {
    if (action == words::banner_primary) return "banner.notice.open";
    if (action == words::banner_secondary) return "banner.notice.close";
    return "banner.notice.never";
  }
  if (banner == "update") return action == words::banner_primary ? "banner.update.open" : "banner.update.later";
  return "banner.other";
}

}  // namespace

void compose_banner(const BoardWindowHandle& window_handle, const AppStateHandle& state, std::int64_t now_ms) {
  VL_ASSERT_UI_THREAD();
  BannerTexts banner;
  {
    auto app = state->borrow();
    banner = choose_banner(*app, utc_day(now_ms));
  }
  state->borrow_mut()->banner_key = banner.key;
  BoardWindowHandle window = window_handle;
  // All six properties are written each time, so when nothing was chosen the empty texts and false
  // wipe what the previous banner left.
  window.set_banner_title(banner.title);
  window.set_banner_body(banner.body);
  window.set_banner_primary_label(banner.primary);
  window.set_banner_secondary_label(banner.secondary);
  window.set_banner_never_label(banner.never);
  window.set_banner_busy(banner.busy);
}

void on_banner_action(const HandlerContext& context, const std::string& action, std::int64_t now_ms) {
  if (std::this_thread::get_id() != context.ui_thread || !context.window.alive()) return;
  // The banner's buttons send only these words; anything else must not close a notice.
  if (action != words::banner_primary && action != words::banner_secondary && action != words::banner_never) return;
  const std::string banner = context.state->borrow()->banner_key;
  count_usage_later(context.data_home, UsageEvent::feature(banner_usage_key(banner, action)));
  const std::string today = utc_day(now_ms);
  if (banner == "update") {
    if (action == words::banner_primary) {
      (void)post_to_ui([] { start_update_install(); });
    } else {
      auto app = context.state->borrow_mut();
      // If the offer has vanished since, the key is just "@" and the day, which matches no offer
      // that has a version.
      const std::string version = app->available_update ? app->available_update->version : std::string();
      app->update_later_key = version + "@" + today;
    }
  } else if (banner.starts_with("notice:")) {
    const std::string id = banner.substr(7);
    if (action == words::banner_secondary) {
      snooze_notice(context.data_home, id, today);
      auto app = context.state->borrow_mut();
      // Moving notice_day on without emptying the list would make yesterday's ids count as snoozed
      // today.
      if (app->notice_day != today) {
        app->notice_day = today;
        app->snoozed_today.clear();
      }
      if (!list_contains(app->snoozed_today, id)) app->snoozed_today.push_back(id);
    } else {  // "primary" or "never": closed for good
      if (action == words::banner_primary) {
        // The link is copied inside the borrow and opened after it ends. A notice that has left
        // the feed opens nothing but is still closed below.
        std::optional<std::string> url;
        {
          auto app = context.state->borrow();
          for (const Notice& notice : app->feed_notices) {
            if (notice.id == id) url = notice.url;
          }
        }
        if (url) open_target(*url);
      }
      mark_notice(context.data_home, "closed", id);
      // choose_banner reads closed_notices from the state, so without this entry the rebuild below
      // could pick the same notice again.
      auto app = context.state->borrow_mut();
      if (!list_contains(app->closed_notices, id)) app->closed_notices.push_back(id);
    }
  }
  (void)refresh_board(context.window, context.state);
}

}  // namespace vl::app
