#include "app/board/handlers.h"

#include <fmt/format.h>

#include <cerrno>

#include <algorithm>
#include <array>
#include <string_view>
#include <thread>

#include "app/base/continuation.h"
#include "app/base/jobs.h"
#include "app/board/banner.h"
#include "app/board/board_actions.h"
#include "app/board/board_usage.h"
#include "app/board/cards.h"
#include "app/board/dock.h"
#include "app/board/folders.h"
#include "app/board/history_actions.h"
#include "app/board/history_view.h"
#include "app/board/hotkey_actions.h"
#include "app/board/link_actions.h"
#include "app/board/links.h"
#include "app/board/refresh.h"
#include "app/board/server_actions.h"
#include "app/board/settings_actions.h"
#include "app/board/window_actions.h"
#include "app/shell/usage.h"
#include "app/shell/usage_keys.h"
#include "app/ui/globals/action_words.h"
#include "core/local/board_order.h"
#include "core/local/registry.h"
#include "core/shared/env.h"
#include "core/shared/fs.h"
#include "core/shared/i18n.h"
#include "core/shared/js.h"
#include "core/shared/text.h"

namespace vl::app {

namespace words = vl::ui::words;

bool can_act(const HandlerContext& context) {
  return std::this_thread::get_id() == context.ui_thread && context.window.alive();
}

std::string failure_text(const Error& error) {
  // A full disk is said in the user's words, not as the system's text about a temporary file.
  if (error.kind == ErrorKind::Io && (error.code == ENOSPC || error.code == EDQUOT)) {
    return localize("바꾸지 못했습니다: 디스크가 가득 찼습니다", "Could not save the change: the disk is full");
  }
  return localize(fmt::format("바꾸지 못했습니다: {}", error.message),
                  fmt::format("Could not save the change: {}", error.message));
}

namespace {

// Where the session of the card of `folder` works now, when the folder moved with it.
std::optional<MovedFolder> moved_folder(const HandlerContext& context, const std::string& folder) {
  auto state = context.state->borrow();
  auto it = state->moved_folders.find(folder);
  if (it == state->moved_folders.end()) return std::nullopt;
  return it->second;
}

// The folder of card `index` of the last rebuild; none outside it.
std::optional<std::string> card_folder(const HandlerContext& context, int index) {
  auto state = context.state->borrow();
  if (index < 0 || static_cast<std::size_t>(index) >= state->card_keys.size()) return std::nullopt;
  return state->card_keys[static_cast<std::size_t>(index)];
}

}  // namespace

void count_feature_use(const HandlerContext& context, const std::string& key) {
  count_usage_later(context.data_home, UsageEvent::feature(key));
}

void refresh_handler_board(const HandlerContext& context) { (void)refresh_board(context.window, context.state); }

void count_usage(const HandlerContext& context, const std::string& key) { count_feature_use(context, key); }

void show_toast(const HandlerContext& context, const std::string& text) {
  context.state->borrow_mut()->toast_until = std::chrono::steady_clock::now() + kToastTime;
  BoardWindowHandle window(context.window);
  window.set_toast_failed(false);
  window.set_toast(text);
}

void show_failure_toast(const HandlerContext& context, const std::string& text) {
  show_toast(context, text);
  BoardWindowHandle(context.window).set_toast_failed(true);
}

void BoardActionHandlers::on_card_open(const HandlerContext& context, int index) {
  count_feature_use(context, "card.open");
  auto folder = card_folder(context, index);
  if (!folder) return;
  // A folder deleted or renamed leaves nothing to open but a session's window, if one runs;
  // one that moved with its session opens that session's window where it is filed now.
  if (can_act(context) && !is_directory(*folder)) {
    if (auto moved = moved_folder(context, *folder)) {
      switch_to_session(context, moved->session_root, moved->session_id, switch_deps_);
      return;
    }
    ProjectCardModel* cards = BoardWindowHandle(context.window).get_cards();
    const auto at = static_cast<std::size_t>(index);
    if (cards == nullptr || at >= cards->rows().size() || !cards->rows()[at].has_session) {
      show_toast(context, folder_not_found_text());
      return;
    }
  }
  switch_to_session(context, *folder, std::nullopt, switch_deps_);
}

void BoardActionHandlers::on_card_session(const HandlerContext& context, int index, const std::string& session) {
  count_feature_use(context, "card.session");
  auto folder = card_folder(context, index);
  if (!folder) return;
  if (auto moved = moved_folder(context, *folder); moved && moved->session_id == session) {
    switch_to_session(context, moved->session_root, session, switch_deps_);
    return;
  }
  switch_to_session(context, *folder, session, switch_deps_);
}

void BoardActionHandlers::on_suggest_open(const HandlerContext& context, const std::string& folder) {
  count_feature_use(context, "suggest.open");
  switch_to_session(context, folder, std::nullopt, switch_deps_);
}

void BoardActionHandlers::on_extra_open(const HandlerContext& context, const std::string& folder,
                                        const std::string& session) {
  count_feature_use(context, "extra.open");
  // Only a project the extras list shows.
  const LiveSessionRowModel* extras = can_act(context) ? BoardWindowHandle(context.window).get_extra_rows() : nullptr;
  if (extras == nullptr ||
      std::none_of(extras->rows().begin(), extras->rows().end(),
                   [&](const LiveSessionRow& row) { return row.project_path == folder; })) {
    return;
  }
  switch_to_session(context, folder, session.empty() ? std::nullopt : std::optional<std::string>(session),
                    switch_deps_);
}

namespace {

// Moves the card of `folder` to place `to` among the cards as they stand, and the state's card
// keys with it; false, with nothing changed, when the cards do not hold it.
bool move_card_in_place(const HandlerContext& context, const std::string& folder, std::size_t to) {
  BoardWindowHandle window = context.window;
  ProjectCardModel* model = window.get_cards();
  if (model == nullptr) return false;
  std::vector<ProjectCard> cards = model->rows();
  std::vector<std::string> keys = context.state->borrow()->card_keys;
  if (cards.size() != keys.size() || to >= keys.size()) return false;
  const auto at = std::find(keys.begin(), keys.end(), folder);
  if (at == keys.end()) return false;
  const auto from = static_cast<std::size_t>(at - keys.begin());
  if (cards[from].folder != folder) return false;
  const auto slide = [from, to](auto& list) {
    auto item = std::move(list[from]);
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(from));
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(to), std::move(item));
  };
  slide(cards);
  slide(keys);
  context.state->borrow_mut()->card_keys = std::move(keys);
  window.set_cards(std::move(cards));
  return true;
}

}  // namespace

void BoardActionHandlers::on_card_move(const HandlerContext& context, int from, int to) {
  count_feature_use(context, "card.move");
  if (!can_act(context)) return;
  auto moved = card_folder(context, from);
  if (!moved) return;

  // The order of the projects as the board last read them: the cards being moved are those.
  std::shared_ptr<const LocalScan> shared = last_shared_scan(context.data_home, home_folder());
  if (!shared) shared = shared_project_scan(context.data_home);
  const std::vector<LocalRepo>& board_repos = shared->board_repos;
  std::vector<std::string> full;
  std::vector<std::string> movable;
  for (const LocalRepo& repo : board_repos) {
    full.push_back(repo.root);
    if (!repo.is_off_board()) movable.push_back(repo.root);
  }
  const std::vector<std::string> movable_before = movable;
  if (auto it = std::find(movable.begin(), movable.end(), *moved); it != movable.end()) {
    movable.erase(it);
    const auto place = static_cast<std::size_t>(std::clamp(to, 0, static_cast<int>(movable.size())));
    movable.insert(movable.begin() + static_cast<std::ptrdiff_t>(place), *moved);
  }
  std::vector<std::string> order;
  std::size_t next = 0;
  for (std::size_t i = 0; i < board_repos.size(); ++i) {
    if (board_repos[i].is_off_board() || next >= movable.size()) {
      order.push_back(full[i]);
    } else {
      order.push_back(movable[next++]);
    }
  }
  // The cards stand as the board last read them, and the moved one stays among them: it is
  // moved where it stands at once, and the board is rebuilt from a scan of the new order made
  // on a job (a scan of a large registry here would hold the thread for a frame or more).
  const std::vector<std::string> keys_before = context.state->borrow()->card_keys;
  const std::size_t moved_to =
      movable.empty() ? 0 : static_cast<std::size_t>(std::clamp(to, 0, static_cast<int>(movable.size()) - 1));
  const bool in_place = can_post_to_ui() && keys_before.size() <= movable.size() && moved_to < keys_before.size() &&
                        std::equal(keys_before.begin(), keys_before.end(), movable_before.begin());
  // Not held through the refresh: the scan of the new order takes over this one's lists
  // instead of copying the whole registry's.
  shared.reset();
  // The board reads the new order at once; the file, whose write waits for the disk, is
  // written on a job. A failed write gives the order up: the board goes back to the file's.
  const std::uint64_t ticket = set_pending_board_order(context.data_home, order);
  if (in_place && move_card_in_place(context, *moved, moved_to)) {
    refresh_board_from_job_scan(context.window, context.state);
  } else {
    refresh_handler_board(context);
  }

  std::vector<std::string> keys = context.state->borrow()->card_keys;
  auto row = std::find(keys.begin(), keys.end(), *moved);
  BoardWindowHandle(context.window).set_selected_card(row == keys.end() ? 0 : static_cast<int>(row - keys.begin()));
  start_job([context, ticket](std::stop_token) {
    Status written = write_pending_board_order(context.data_home, ticket);
    if (written) return;
    (void)post_to_ui([context, error = written.error()] {
      if (!can_act(context)) return;
      refresh_handler_board(context);
      show_toast(context, failure_text(error));
    });
  });
}

void BoardActionHandlers::on_card_action(const HandlerContext& context, int index, const std::string& action) {
  count_feature_use(context, usage_event_key("card", action));
  if (!can_act(context)) return;
  auto folder = card_folder(context, index);
  if (!folder) return;
  BoardWindowHandle window = context.window;
  if (action == words::card_hide) {
    std::string name;
    if (ProjectCardModel* cards = window.get_cards(); cards != nullptr && static_cast<std::size_t>(index) < cards->rows().size()) {
      name = cards->rows()[static_cast<std::size_t>(index)].name;
    }
    Status hidden = set_repo_off_board(*folder, true, context.data_home);
    refresh_handler_board(context);
    show_toast(context, hidden ? localize(fmt::format("{} 프로젝트를 숨겼습니다 — 설정 › 프로젝트에서 다시 표시할 수 있습니다", name),
                                          fmt::format("Hid the project {} — show it again in Settings › Projects", name))
                               : failure_text(hidden.error()));
    return;
  }
  if (action == words::card_links) return open_links_editor(context, *folder);
  // The other words of the menu open the work history: "record", "timeline" and "registered"
  // the history itself, "rename" and "remove" with their field or confirmation open. Any
  // other word does nothing.
  static constexpr std::array<std::string_view, 5> kHistoryWords = {
      words::card_record, words::card_timeline, words::card_registered, words::card_rename, words::card_remove};
  if (std::find(kHistoryWords.begin(), kHistoryWords.end(), action) == kHistoryWords.end()) return;
  open_history_view(window, context.state, *folder, action);
}

void BoardActionHandlers::on_card_pin(const HandlerContext& context, int index) {
  count_feature_use(context, "card.pin");
  if (!can_act(context)) return;
  auto folder = card_folder(context, index);
  if (!folder) return;
  RepoUpdate added = register_repo(*folder, context.data_home, "user");
  refresh_handler_board(context);
  show_toast(context, added.ok() ? localize(fmt::format("{} 을(를) 넣었습니다", added.record.name),
                                            fmt::format("Added {}", added.record.name))
                                 : failure_text(*added.error));
}

void BoardActionHandlers::on_card_renamed(const HandlerContext& context, int index, const std::string& name) {
  count_feature_use(context, "card.renamed");
  if (!can_act(context)) return;
  auto folder = card_folder(context, index);
  if (!folder) return;
  RepoUpdate renamed = rename_repo(*folder, name, context.data_home);
  refresh_handler_board(context);
  show_toast(context, renamed.ok() ? localize("이름을 바꿨습니다", "Renamed") : failure_text(*renamed.error));
}

void BoardActionHandlers::on_remove_confirm(const HandlerContext& context, const std::string& name,
                                            bool stop_recording) {
  remove_confirm(context, name, stop_recording);
}

void BoardActionHandlers::on_arrange(const HandlerContext& context) {
  count_feature_use(context, "arrange");
  if (can_act(context)) refresh_handler_board(context);
}

void BoardActionHandlers::on_board_back(const HandlerContext& context) { board_back(context); }

void BoardActionHandlers::on_record_open(const HandlerContext& context, const std::string& folder) {
  record_open(context, folder);
}

void BoardActionHandlers::on_history_open_tool(const HandlerContext& context) {
  history_open_tool(context, switch_deps_);
}

void BoardActionHandlers::on_history_add(const HandlerContext& context) { history_add(context); }

void BoardActionHandlers::on_history_remove(const HandlerContext& context) { history_remove(context); }

void BoardActionHandlers::on_history_renamed(const HandlerContext& context, const std::string& name) {
  history_renamed(context, name);
}

// Asked for as the shelf opens: a record changed while it was closed may take a scan of the
// whole registry, which is no work for the thread that draws. The board is rebuilt at once
// from the last scan and again when a job has scanned the store.
void BoardActionHandlers::on_refresh_board(const HandlerContext& context) {
  if (can_act(context)) (void)refresh_board_from_last_scan(context.window, context.state);
}

void BoardActionHandlers::on_notes_toggle(const HandlerContext& context, bool open) { toggle_notes_panel(context, open); }
void BoardActionHandlers::on_notes_add(const HandlerContext& context, const std::string& text) { add_note(context, text); }
void BoardActionHandlers::on_notes_open(const HandlerContext& context, const std::string& id) { open_note(context, id); }
void BoardActionHandlers::on_note_edited(const HandlerContext& context, const std::string& id, const std::string& text) { edit_note(context, *note_save_, id, text); }
void BoardActionHandlers::on_note_close(const HandlerContext& context) { leave_note_editor(context); }
void BoardActionHandlers::on_notes_delete(const HandlerContext& context, const std::string& id) { delete_note(context, id); }
void BoardActionHandlers::on_folder_add(const HandlerContext& context) { add_folder(context); }
void BoardActionHandlers::on_board_compact(const HandlerContext& context) { apply_compact(context); }
void BoardActionHandlers::on_shelf_action(const HandlerContext& context, const std::string& folder,
                                          const std::string& action) { act_on_shelf_folder(context, folder, action); }
void BoardActionHandlers::on_dashboard_open(const HandlerContext& context) { open_dashboard(context); }
void BoardActionHandlers::on_update_open(const HandlerContext& context) { open_update(context); }
void BoardActionHandlers::on_browser_tabs_answer(const HandlerContext& context, bool allow) {
  answer_browser_tabs(context, allow);
}
void BoardActionHandlers::on_hide_app(const HandlerContext& context) { hide_app_window(context); }
void BoardActionHandlers::on_window_drag(const HandlerContext& context) { drag_window(context); }
void BoardActionHandlers::on_pin_toggle(const HandlerContext& context) { toggle_pin(context); }
void BoardActionHandlers::on_status_menu_open(const HandlerContext& context, int x, int y) {
  open_status_menu(context, x, y);
}
void BoardActionHandlers::on_banner_action(const HandlerContext& context, const std::string& action) {
  app::on_banner_action(context, action, static_cast<std::int64_t>(now_ms()));
}

void BoardActionHandlers::on_settings_open(const HandlerContext& context) { vl::app::on_settings_open(context); }

void BoardActionHandlers::on_setting_change(const HandlerContext& context, const std::string& key,
                                            const std::string& value) {
  vl::app::on_setting_change(context, key, value);
}

void BoardActionHandlers::on_legal_open(const HandlerContext& context, const std::string& doc,
                                        const std::string& scope) {
  vl::app::on_legal_open(context, doc, scope);
}

void BoardActionHandlers::on_data_folder_open(const HandlerContext& context) { vl::app::on_data_folder_open(context); }

void BoardActionHandlers::on_server_check(const HandlerContext& context, const std::string& address) { server_check(context, address); }
void BoardActionHandlers::on_server_connect(const HandlerContext& context, const std::string& address) { server_connect(context, address); }
void BoardActionHandlers::on_dock_open(const HandlerContext& context, int index) { vl::app::on_dock_open(context, index); }
void BoardActionHandlers::on_dock_add(const HandlerContext& context) { vl::app::on_dock_add(context); }
void BoardActionHandlers::on_dock_remove(const HandlerContext& context, int index) { vl::app::on_dock_remove(context, index); }

void BoardActionHandlers::on_link_add(const HandlerContext& context, const std::string& project, const std::string& name,
                                      const std::string& url) {
  link_add(context, project, name, url);
}

void BoardActionHandlers::on_link_remove(const HandlerContext& context, const std::string& project, int index) {
  link_remove(context, project, index);
}

void BoardActionHandlers::on_link_hide_auto(const HandlerContext& context, const std::string& project,
                                            const std::string& kind) {
  link_hide_auto(context, project, kind);
}

// The index names nothing: the target says which link.
void BoardActionHandlers::on_link_open(const HandlerContext& context, const std::string& target, int,
                                       const std::string& project) {
  link_open(context, target, project);
}
void BoardActionHandlers::on_shortcut_record_start(const HandlerContext& context) { shortcut_record_start(context); }
void BoardActionHandlers::on_shortcut_record_end(const HandlerContext& context) { shortcut_record_end(context); }
void BoardActionHandlers::on_shortcut_change(const HandlerContext& context, const std::string& key) { shortcut_change(context, key); }

}  // namespace vl::app
