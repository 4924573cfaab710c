/*
 * Carries an update from a check's result to the download page. apply_update_check stores the
 * offer in both the shell and the application state, install_update reads the shell's copy and
 * starts a job, and the job's outcome comes back through run_install_script. The optional text
 * installing_update is both the busy banner and the guard against a second start: it is set before
 * the job begins and cleared when its failure is handled.
 */
#include "app/shell/update_results.h"

#include <fmt/format.h>

#include "app/base/continuation.h"
#include "app/base/jobs.h"
#include "app/base/ui_thread.h"
#include "app/base/version.h"
#include "app/shell/board_calls.h"
#include "app/shell/desktop.h"
#include "app/shell/desktop_entry.h"
#include "app/shell/vendor.h"
#include "core/shared/i18n.h"

namespace vl::app {

namespace {

void refresh_if_alive(const UiContext& context) {
  if (context.root_window.alive()) (void)refresh_board(context.root_window, context.app_state);
}

}  // namespace

void apply_update_check(const UpdateCheckResult& result) {
  auto context = ui_context();
  if (!context || !context->app_state || !context->shell_state) return;
  // Comes before the comparison below, so a notification goes out even when the offer equals the
  // stored one.
  if (const auto& notify = result.notify) {
    post_notification(
        "Vorlane",
        notify->forced
            ? localize(fmt::format("이 버전은 더 이상 서버와 맞지 않습니다. {} 로 업데이트해 주세요.", notify->version),
                       fmt::format("This version no longer works with the server. Please get {}.", notify->version))
            : localize(fmt::format("Vorlane {} 업데이트가 나왔습니다 — 상황판에서 [업데이트] 를 누르면 받아서 바꿔 끼웁니다.",
                                   notify->version),
                       fmt::format("Vorlane {} is out — press Update on the quick board to install it.",
                                   notify->version)));
  }
  LogPath log;
  {
    auto shell = context->shell_state->borrow();
    // An unchanged offer ends here, with no log line, label change or rebuild. The enclosing block
    // ends this borrow before borrow_mut takes the same state below.
    if (shell->available_update == result.offer) return;
    log = shell->log_path;
  }
  if (result.offer) append_app_log(log, fmt::format("새 판 {} (지금 {})", result.offer->version, kAppVersion));
  // An empty offer gets an empty label and, below, clears both stored copies.
  if (context->root_window.alive()) {
    BoardWindowHandle(context->root_window)
        .set_update_label(result.offer ? localize(fmt::format("업데이트 {}", result.offer->version),
                                                  fmt::format("Get {}", result.offer->version))
                                       : std::string());
  }
  context->shell_state->borrow_mut()->available_update = result.offer;
  context->app_state->borrow_mut()->available_update = result.offer;
  refresh_if_alive(*context);
  rebuild_status_menu(*context);
}

void start_update_install() {
  if (auto context = ui_context(); context && context->app_state) install_update(*context);
}

void install_update(const UiContext& context) {
  VL_ASSERT_UI_THREAD();
  std::optional<UpdateOffer> offer = context.shell_state->borrow()->available_update;
  if (!offer || context.app_state->borrow()->installing_update) return;
  // The offer carries no url when the manifest had none or is_trusted_update_url refused it; the
  // vendor's download page then takes its place.
  const std::string page = offer->url.value_or(resolve_vendor_url(built_in_vendor()) + "/download");
  auto layout = installed_layout();
  if (!layout) {
    open_target(page);
    return;
  }
  context.app_state->borrow_mut()->installing_update =
      localize(fmt::format("Vorlane {} 받는 페이지를 여는 중…", offer->version),
               fmt::format("Opening the download page of Vorlane {}…", offer->version));
  refresh_if_alive(context);
  // Filled by position, so the order must follow InstallResult's members: version, bundle, page,
  // error, log. The lambda keeps its own copy, because this function can return before the job
  // ends.
  InstallResult job{offer->version, layout->app, page, std::nullopt, context.shell_state->borrow()->log_path};
  (void)one_shot_jobs().start("update-install",
                              [job](std::stop_token) mutable { download_and_swap_update(std::move(job)); });
}

void download_and_swap_update(InstallResult job) {
  // The swap needs a disk image, a copy tool and the vendor's code signature checked by the
  // system; none of them exists here, and nothing unverified may replace the program.
  job.error = "이 시스템에서는 서명된 앱을 바꿔 끼울 수 없다 — 손으로 설치해야 한다";
  (void)post_to_ui([job = std::move(job)]() mutable { run_install_script(std::move(job)); });
}

void run_install_script(InstallResult result) {
  auto context = ui_context();
  if (!context || !context->app_state) return;
  if (!result.error) {
    // Only a verified swap reports success, and no swap is built on this system.
    append_app_log(result.log, fmt::format("업데이트: {} 로 바꿔 끼웠다 — 다시 켠다", result.version));
    return;
  }
  append_app_log(result.log, fmt::format("업데이트 실패: {} — 받는 곳을 연다", *result.error));
  // Cleared before the redraw at the end, so the banner goes away and install_update can start
  // again.
  context->app_state->borrow_mut()->installing_update.reset();
  post_notification("Vorlane", localize("여기서는 Vorlane 가 스스로 업데이트하지 못합니다 — 열린 페이지에서 새 버전을 받으세요.",
                                        "Vorlane can't update itself here — get the new version from the page that opens."));
  open_target(result.page);
  refresh_if_alive(*context);
}

}  // namespace vl::app
