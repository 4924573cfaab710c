#include "app/board/history_actions.h"

#include <fmt/format.h>

#include "app/board/banner.h"
#include "app/board/board_usage.h"
#include "app/board/handlers.h"
#include "app/board/history_view.h"
#include "app/board/refresh.h"
#include "app/shell/usage.h"
#include "app/shell/usage_keys.h"
#include "core/local/registry.h"
#include "core/shared/i18n.h"
#include "core/shared/text.h"

namespace vl::app {

namespace {

// The folder whose history is shown, when the handler may act on it.
std::optional<std::string> shown_folder(const HandlerContext& context) {
  if (!can_act(context)) return std::nullopt;
  return context.state->borrow()->selected_root;
}

// Back on the board (the view's folder left the store): no folder is shown any more.
void forget_shown_if_left(const HandlerContext& context) {
  if (BoardWindowHandle(context.window).get_view() != "timeline") context.state->borrow_mut()->selected_root.reset();
}

}  // namespace

void history_renamed(const HandlerContext& context, const std::string& name) {
  count_feature_use(context, "history.renamed");
  auto folder = shown_folder(context);
  if (!folder) return;
  // The store makes the name as the card's rename does: white space collapsed, cut to 60
  // UTF-16 units, the folder's own name when nothing is left.
  RepoUpdate renamed = rename_repo(*folder, name, context.data_home);
  refresh_handler_board(context);
  show_toast(context, renamed.ok() ? localize("이름을 바꿨습니다", "Renamed") : failure_text(*renamed.error));
}

void history_add(const HandlerContext& context) {
  count_feature_use(context, "history.add");
  auto folder = shown_folder(context);
  if (!folder) return;
  RepoUpdate added = register_repo(*folder, context.data_home, "user");
  refresh_handler_board(context);
  const std::string name = BoardWindowHandle(context.window).get_history_folder();
  show_toast(context, added.ok() ? localize(fmt::format("{} 을(를) 넣었습니다", name), fmt::format("Added {}", name))
                                 : failure_text(*added.error));
}

void history_remove(const HandlerContext& context) {
  count_feature_use(context, "history.remove");
  auto folder = shown_folder(context);
  if (!folder) return;
  BoardWindowHandle window = context.window;
  const std::string state = window.get_history_state();
  const std::string name = window.get_history_folder();
  if (state == "ignored") {
    // The folder's record goes, so the view has nothing left to show and returns to the board.
    Status taken_back = unignore_folder(*folder, context.data_home);
    refresh_handler_board(context);
    forget_shown_if_left(context);
    show_toast(context, taken_back ? localize(fmt::format("{} — 다음에 AI 를 쓰면 다시 제안됩니다", name),
                                              fmt::format("{} — it will be suggested next time you use AI there", name))
                                   : failure_text(taken_back.error()));
    return;
  }
  if (state != "suggested") return;
  Status forgotten = forget_repo(*folder, true, context.data_home);
  context.state->borrow_mut()->selected_root.reset();
  window.set_view("board");
  refresh_handler_board(context);
  show_toast(context, forgotten ? localize(fmt::format("{} 은(는) 앞으로 기록하지 않습니다", name),
                                           fmt::format("{} won't be recorded", name))
                                : failure_text(forgotten.error()));
}

void history_open_tool(const HandlerContext& context, const SwitchDeps& deps) {
  count_feature_use(context, "history.open_tool");
  if (auto folder = shown_folder(context)) switch_to_session(context, *folder, std::nullopt, deps);
}

void remove_confirm(const HandlerContext& context, const std::string& name, bool stop_recording) {
  auto root = shown_folder(context);
  if (!root) return;
  BoardWindowHandle window = context.window;
  const std::string shown = window.get_history_folder();
  if (js_trim(name) != js_trim(shown)) {
    show_toast(context, localize("이름이 다릅니다", "The name doesn't match"));
    return;
  }
  Status removed = forget_repo(*root, stop_recording, context.data_home);
  context.state->borrow_mut()->selected_root.reset();
  window.set_removing(false);
  window.set_view("board");
  refresh_handler_board(context);
  show_toast(context, removed ? localize(fmt::format("{} 프로젝트를 제거했습니다", shown),
                                         fmt::format("Removed the project {}", shown))
                              : failure_text(removed.error()));
}

void board_back(const HandlerContext& context) {
  if (!can_act(context)) return;
  context.state->borrow_mut()->selected_root.reset();
  BoardWindowHandle window(context.window);
  window.finish_views_in_steps();
  window.set_view("board");
  // Shown at once with the last scan, as on opening the board; what changed meanwhile comes
  // with the job's answer.
  (void)refresh_board_from_last_scan(context.window, context.state);
}

void record_open(const HandlerContext& context, const std::string& folder) {
  if (can_act(context)) open_history_view(context.window, context.state, folder, "record");
}

}  // namespace vl::app
