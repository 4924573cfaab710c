#include "app/board/handlers.h"

#include <fmt/format.h>

#include <algorithm>
#include <thread>

#include "app/board/folders.h"
#include "app/board/links.h"
#include "app/board/pending_services.h"
#include "app/board/refresh.h"
#include "app/board/server_actions.h"
#include "core/local/registry.h"
#include "core/shared/i18n.h"
#include "core/shared/text.h"

namespace vl::app {

namespace {

// The user-interface thread and a live window: what every handler that changes something
// needs.
bool can_act(const HandlerContext& context) {
  return std::this_thread::get_id() == context.ui_thread && context.window.alive();
}

void count(const HandlerContext& context, const std::string& key) {
  (void)record_usage_event(context.data_home, UsageEvent::feature(key));
}

// The folder of card `index` of the last rebuild; none outside it.
std::optional<std::string> card_folder(const HandlerContext& context, int index) {
  auto state = context.state->borrow();
  if (index < 0 || static_cast<std::size_t>(index) >= state->card_keys.size()) return std::nullopt;
  return state->card_keys[static_cast<std::size_t>(index)];
}

std::string failure_text(const Error& error) {
  return localize(fmt::format("바꾸지 못했습니다: {}", error.message),
                  fmt::format("Could not save the change: {}", error.message));
}

void refresh(const HandlerContext& context) { (void)refresh_board(context.window, context.state); }

}  // namespace

void show_toast(const HandlerContext& context, const std::string& text) {
  context.state->borrow_mut()->toast_until = std::chrono::steady_clock::now() + kToastTime;
  BoardWindowHandle(context.window).set_toast(text);
}

void BoardActionHandlers::on_card_open(const HandlerContext& context, int index) {
  count(context, "card.open");
  if (auto folder = card_folder(context, index)) switch_to_session(context, *folder, std::nullopt, switch_deps_);
}

void BoardActionHandlers::on_card_session(const HandlerContext& context, int index, const std::string& session) {
  count(context, "card.session");
  if (auto folder = card_folder(context, index)) switch_to_session(context, *folder, session, switch_deps_);
}

void BoardActionHandlers::on_suggest_open(const HandlerContext& context, const std::string& folder) {
  count(context, "suggest.open");
  switch_to_session(context, folder, std::nullopt, switch_deps_);
}

void BoardActionHandlers::on_extra_open(const HandlerContext& context, const std::string& folder,
                                        const std::string& session) {
  count(context, "extra.open");
  switch_to_session(context, folder, session.empty() ? std::nullopt : std::optional<std::string>(session),
                    switch_deps_);
}

void BoardActionHandlers::on_card_move(const HandlerContext& context, int from, int to) {
  count(context, "card.move");
  if (!can_act(context)) return;
  auto moved = card_folder(context, from);
  if (!moved) return;

  LocalScan scan = scan_project_folders(context.data_home);
  std::vector<std::string> full;
  std::vector<std::string> movable;
  for (const LocalRepo& repo : scan.board_repos) {
    full.push_back(repo.root);
    if (!repo.is_off_board()) movable.push_back(repo.root);
  }
  if (auto it = std::find(movable.begin(), movable.end(), *moved); it != movable.end()) {
    movable.erase(it);
    const auto place = static_cast<std::size_t>(std::clamp(to, 0, static_cast<int>(movable.size())));
    movable.insert(movable.begin() + static_cast<std::ptrdiff_t>(place), *moved);
  }
  std::vector<std::string> order;
  std::size_t next = 0;
  for (std::size_t i = 0; i < scan.board_repos.size(); ++i) {
    if (scan.board_repos[i].is_off_board() || next >= movable.size()) {
      order.push_back(full[i]);
    } else {
      order.push_back(movable[next++]);
    }
  }
  Status written = write_board_order(order, context.data_home);
  refresh(context);

  std::vector<std::string> keys = context.state->borrow()->card_keys;
  auto row = std::find(keys.begin(), keys.end(), *moved);
  BoardWindowHandle(context.window).set_selected_card(row == keys.end() ? 0 : static_cast<int>(row - keys.begin()));
  if (!written) show_toast(context, failure_text(written.error()));
}

void BoardActionHandlers::on_card_action(const HandlerContext& context, int index, const std::string& action) {
  count(context, usage_event_key("card", action));
  if (!can_act(context)) return;
  auto folder = card_folder(context, index);
  if (!folder) return;
  BoardWindowHandle window = context.window;
  if (action == "hide") {
    std::string name;
    if (ProjectCardModel* cards = window.get_cards(); cards != nullptr && static_cast<std::size_t>(index) < cards->rows().size()) {
      name = cards->rows()[static_cast<std::size_t>(index)].name;
    }
    Status hidden = set_repo_off_board(*folder, true, context.data_home);
    refresh(context);
    show_toast(context, hidden ? localize(fmt::format("{} 프로젝트를 숨겼습니다 — 설정 › 프로젝트에서 다시 표시할 수 있습니다", name),
                                          fmt::format("Hid the project {} — show it again in Settings › Projects", name))
                               : failure_text(hidden.error()));
    return;
  }
  if (action == "links") {
    window.set_link_url_input("");
    window.set_link_name_input("");
    window.set_link_error("");
    detect_project_links(window, context.state, *folder);
    return;
  }
  // Every other word opens the work history: the menu's "record" and "timeline" the history
  // itself, "rename" and "remove" with their field or confirmation open.
  open_history_view(window, context.state, *folder, action);
}

void BoardActionHandlers::on_card_pin(const HandlerContext& context, int index) {
  count(context, "card.pin");
  if (!can_act(context)) return;
  auto folder = card_folder(context, index);
  if (!folder) return;
  RepoUpdate added = register_repo(*folder, context.data_home, "user");
  refresh(context);
  show_toast(context, added.ok() ? localize(fmt::format("{} 을(를) 넣었습니다", added.record.name),
                                            fmt::format("Added {}", added.record.name))
                                 : failure_text(*added.error));
}

void BoardActionHandlers::on_card_renamed(const HandlerContext& context, int index, const std::string& name) {
  count(context, "card.renamed");
  if (!can_act(context)) return;
  auto folder = card_folder(context, index);
  if (!folder) return;
  RepoUpdate renamed = rename_repo(*folder, name, context.data_home);
  refresh(context);
  show_toast(context, renamed.ok() ? localize("이름을 바꿨습니다", "Renamed") : failure_text(*renamed.error));
}

void BoardActionHandlers::on_remove_confirm(const HandlerContext& context, const std::string& name,
                                            bool stop_recording) {
  if (!can_act(context)) return;
  std::optional<std::string> root = context.state->borrow()->selected_root;
  if (!root) return;
  BoardWindowHandle window = context.window;
  const std::string shown = window.get_history_folder();
  if (unicode_trim(name) != shown) {
    show_toast(context, localize("이름이 다릅니다", "The name doesn't match"));
    return;
  }
  Status removed = forget_repo(*root, stop_recording, context.data_home);
  context.state->borrow_mut()->selected_root.reset();
  window.set_removing(false);
  window.set_view("board");
  refresh(context);
  show_toast(context, removed ? localize(fmt::format("{} 프로젝트를 제거했습니다", shown),
                                         fmt::format("Removed the project {}", shown))
                              : failure_text(removed.error()));
}

void BoardActionHandlers::on_arrange(const HandlerContext& context) {
  count(context, "arrange");
  if (can_act(context)) refresh(context);
}

void BoardActionHandlers::on_board_back(const HandlerContext& context) {
  if (!can_act(context)) return;
  context.state->borrow_mut()->selected_root.reset();
  BoardWindowHandle(context.window).set_view("board");
  refresh(context);
}

void BoardActionHandlers::on_refresh_board(const HandlerContext& context) {
  if (can_act(context)) refresh(context);
}

void BoardActionHandlers::on_server_check(const HandlerContext& context, const std::string& address) { server_check(context, address); }
void BoardActionHandlers::on_server_connect(const HandlerContext& context, const std::string& address) { server_connect(context, address); }

}  // namespace vl::app
