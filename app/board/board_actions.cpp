/*
 * Carries out the presses on the board's own controls and words the note about unreadable browser
 * tabs. The folder handlers write through the registry, rebuild the board and then show a toast
 * with the success text or the failure. open_dashboard and open_update go ahead even where can_act
 * refuses; the refusal then only keeps them from hiding the board. State borrows last for single
 * statements or short blocks, so that none is held across the folder chooser, a settings write or
 * a board rebuild.
 */
#include "app/board/board_actions.h"

#include <fmt/format.h>

#include <algorithm>

#include "app/base/continuation.h"
#include "app/base/flags.h"
#include "app/base/settings.h"
#include "app/base/ui_thread.h"
#include "app/board/banner.h"
#include "app/board/board_window.h"
#include "app/board/folder_lists.h"
#include "app/board/folders.h"
#include "app/board/handlers.h"
#include "app/board/refresh.h"
#include "app/board/settings_view.h"
#include "app/shell/desktop.h"
#include "app/shell/update_results.h"
#include "app/shell/usage.h"
#include "app/shell/usage_keys.h"
#include "app/ui/globals/action_words.h"
#include "core/local/registry.h"
#include "core/server/config.h"
#include "core/shared/i18n.h"
#include "core/shared/paths.h"

namespace vl::app {

namespace words = vl::ui::words;

namespace {

// The row of `folder` in `model`; none when the model does not list it.
std::optional<FolderRow> row_of(const FolderRowModel* model, const std::string& folder) {
  if (model == nullptr || folder.empty()) return std::nullopt;
  for (const FolderRow& row : model->rows()) {
    if (row.path == folder) return row;
  }
  return std::nullopt;
}

std::string added_text(const std::string& name) {
  return localize(fmt::format("{} 을(를) 넣었습니다", name), fmt::format("Added {}", name));
}

// Hides the board unless it is pinned (the steps after this run either way).
void hide_unless_pinned(const HandlerContext& context) {
  if (context.state->borrow()->is_pinned || !can_act(context)) return;
  hide_board(context.window, context.state);
}

// Hides the board unless pinned, once an open has succeeded.
std::function<void()> hide_once_opened(const HandlerContext& context) {
  // With an empty function the open itself still goes ahead, just with no hiding afterwards.
  if (!can_act(context)) return {};
  return hide_board_once_opened(context.window, context.state);
}

}  // namespace

void add_folder(const HandlerContext& context) {
  count_usage(context, "folder.add");
  if (!can_act(context)) return;
  // panel_open marks the time the chooser is up and is cleared before show_board runs. Each
  // borrow_mut is a temporary that ends with its statement, so the state is free while the user
  // chooses.
  context.state->borrow_mut()->panel_open = true;
  std::optional<std::string> chosen = choose_folder(localize("프로젝트 폴더 추가", "Add a project folder"),
                                                    localize("추가", "Add"));
  context.state->borrow_mut()->panel_open = false;
  show_board(context.window, context.state, true);
  if (!chosen || chosen->empty()) return;
  const std::string root = find_repo_root(*chosen).value_or(*chosen);
  RepoUpdate added = register_repo(root, context.data_home, "user");
  refresh_handler_board(context);
  show_toast(context, added.ok() ? added_text(added.record.name) : failure_text(*added.error));
}

void apply_compact(const HandlerContext& context) {
  count_usage(context, "board.compact");
  if (can_act(context)) apply_board_size(context.window, context.state);
}

void act_on_shelf_folder(const HandlerContext& context, const std::string& folder, const std::string& action) {
  count_usage(context, usage_event_key("shelf", action));
  if (!can_act(context)) return;
  BoardWindowHandle window = context.window;
  settle_folder_lists(window, context.state);  // the rows read below
  // Each action looks only in the lists that offer it, so "show" on a folder that is merely on the
  // shelf finds no row.
  std::optional<FolderRow> row;
  if (action == words::shelf_add || action == words::shelf_ignore) {
    row = row_of(window.get_new_folders(), folder);
    if (!row) row = row_of(window.get_slot_suggestions(), folder);
  } else if (action == words::shelf_show) {
    row = row_of(window.get_hidden_projects(), folder);
  } else if (action == words::shelf_unignore) {
    row = row_of(window.get_ignored_folders(), folder);
  }
  // An unknown action has found no row and ends here too, which is why the last branch below can
  // take what remains as "unignore".
  if (!row) return;

  std::string toast;
  Status written;
  if (action == words::shelf_ignore) {
    written = forget_repo(folder, true, context.data_home);
    toast = localize(fmt::format("{} 은(는) 앞으로 기록하지 않습니다", row->name),
                     fmt::format("{} won't be recorded", row->name));
  } else if (action == words::shelf_add) {
    RepoUpdate added = register_repo(folder, context.data_home, "user");
    // register_repo reports through its own result type, so its error is carried over; without
    // one, `written` keeps the success it started with.
    if (added.error) written = std::unexpected(*added.error);
    toast = added_text(row->name);
  } else if (action == words::shelf_show) {
    written = set_repo_off_board(folder, false, context.data_home);
    const std::shared_ptr<const LocalScan> shared = shared_project_scan(context.data_home);
    const LocalScan& scan = *shared;
    std::string name;
    // Counts the projects on the board ahead of this one; those kept off it take up no place. With
    // nine ahead the folder is the tenth and the toast says it is back; with ten ahead `before` is
    // 10 and the toast asks the user to move it up.
    std::size_t before = 0;
    bool found = false;
    for (const LocalRepo& repo : scan.board_repos) {
      if (repo.root == folder) {
        name = repo.name;
        found = true;
        break;
      }
      if (!repo.is_off_board()) ++before;
    }
    toast = found && before >= 10
                ? localize(fmt::format("{} 은(는) 11번째 이후라 상황판에 보이지 않습니다 — 순서 바꾸기에서 앞으로 옮겨 주세요", name),
                           fmt::format("{} is past the first ten, so it isn't on the board — move it up in Arrange", name))
                : localize(fmt::format("{} 프로젝트를 다시 표시합니다", name), fmt::format("{} is back on the board", name));
  } else {
    written = unignore_folder(folder, context.data_home);
    toast = localize(fmt::format("{} — 다음에 AI 를 쓰면 다시 제안됩니다", row->name),
                     fmt::format("{} — it will be suggested next time you use AI there", row->name));
  }
  // The board is rebuilt after a failed write as well. `toast` was worded before the outcome was
  // known and gives way to the failure's text.
  refresh_handler_board(context);
  show_toast(context, written ? toast : failure_text(written.error()));
}

void open_dashboard(const HandlerContext& context) {
  count_usage(context, "dashboard.open");
  std::string base(kDefaultWebUrl);
  if (auto config = read_config(context.data_home)) {
    if (auto web = config_web_url(*config)) base = *web;
  }
  open_target(base + "/", hide_once_opened(context));
}

void open_update(const HandlerContext& context) {
  count_usage(context, "update.open");
  hide_unless_pinned(context);
  (void)post_to_ui([] { start_update_install(); });
}

void show_browser_tabs_note(const BoardWindowHandle& window, const AppStateHandle& state) {
  VL_ASSERT_UI_THREAD();
  if (!state || !window.alive()) return;
  std::string names;
  // Two names give "A, B"; with none, the setter below gets an empty text, which replaces an
  // earlier note.
  for (const std::string& browser : state->borrow()->unread_browsers) names += (names.empty() ? "" : ", ") + browser;
  BoardWindowHandle(window).set_browser_tabs_note(
      names.empty() ? std::string()
                    : localize(fmt::format("{}의 열린 탭을 읽지 못해 거기 열린 테스트 페이지는 보이지 않습니다", names),
                               fmt::format("Can't read the open tabs of {}, so test pages open there don't show", names)));
}

void answer_browser_tabs(const HandlerContext& context, bool allow) {
  if (!can_act(context)) return;
  AppSettings settings;
  {
    auto state = context.state->borrow_mut();
    state->app_settings.browserTabs = allow;
    settings = state->app_settings;
  }
  Status saved = save_app_settings(settings, context.data_home);
  // The state already holds the new answer, so a failed save takes it back by reloading all
  // settings from the file. The right side of that assignment is evaluated first, so the file is
  // read before the state is borrowed.
  if (!saved) {
    // The question stays, as nothing was kept of the answer.
    context.state->borrow_mut()->app_settings = load_app_settings(context.data_home);
    show_toast(context, failure_text(saved.error()));
    return;
  }
  BoardWindowHandle window = context.window;
  // Reached only once the answer is stored: a failed save neither closes the question nor asks for
  // a scan.
  window.set_browser_tabs_prompt(false);
  if (allow) raise_board_flag(SCAN_TABS_NOW);
  refresh_settings_view(context.window, context.state);
}

}  // namespace vl::app
