/*
 * Takes a typed server address from the settings to a stored connection and a browser login, and
 * connects a local folder to a team project. Both buttons share one path: the text is normalised
 * on the user-interface thread, a job asks the server, and the posted answer updates the status
 * line or, for a connect, the config too. That answer carries only the address and its request
 * number, and finds the window again through the current context. The folder connection starts on
 * a job instead, which looks the project up; the user-interface thread then asks for the folder
 * and another job connects it.
 */
#include "app/board/server_actions.h"

#include <fmt/format.h>

#include <mutex>
#include <thread>

#include "app/base/continuation.h"
#include "app/base/log.h"
#include "app/base/ui_thread.h"
#include "app/board/banner.h"
#include "app/board/board_caches.h"
#include "app/board/menu_actions.h"
#include "app/board/settings_view.h"
#include "app/shell/connect.h"
#include "app/shell/desktop.h"
#include "app/shell/link_jobs.h"
#include "app/shell/usage.h"
#include "app/shell/usage_keys.h"
#include "core/server/api.h"
#include "core/server/config.h"
#include "core/server/http.h"
#include "core/shared/fs.h"
#include "core/shared/i18n.h"
#include "core/shared/json.h"
#include "core/shared/text.h"
#include "core/shared/url.h"

namespace vl::app {

namespace {

constexpr std::string_view kExampleAddress = "https://team.example.com";

// The number of the newest check or connect of the board that shows `state`.
std::uint64_t& latest_request(const AppStateHandle& state) {
  // The counter has no lock, so reading and raising it both stay on this thread. It is returned by
  // reference for begin_check to raise in place.
  VL_ASSERT_UI_THREAD();
  return board_caches(state).server_request;
}

// The request blocks, so it runs on a job, and `done` is called back on the user-interface thread.
// When the post is not taken the result is dropped and `done` never runs.
void run_check(std::string address, std::function<void(bool)> done) {
  start_job([address = std::move(address), done = std::move(done)](std::stop_token stop) {
    const bool reachable = check_server_health(address, kServerCheckLimit, stop);
    (void)post_to_ui([done, reachable] { done(reachable); });
  });
}

std::string reached_text(const std::string& address) {
  return localize(fmt::format("닿았습니다 — {}", address), fmt::format("Reached {}", address));
}
std::string unreachable_text(const std::string& address) {
  return localize(fmt::format("닿지 않습니다 — {} 의 주소나 서버를 확인하세요", address),
                  fmt::format("Can't reach {} — check the address or the server", address));
}

void set_status(BoardWindowHandle window, const std::string& text, bool problem) {
  window.set_server_status(text);
  window.set_server_checking(problem);
}

// The window of the current UiContext when it is alive and `request` is the newest one.
std::optional<UiContext> current_for(std::uint64_t request) {
  auto context = ui_context();
  // The number is compared with the counter of the state shown now, which needs a context first;
  // hence the order of the tests.
  if (!context || request != latest_request(context->app_state) || !context->root_window.alive()) return std::nullopt;
  return context;
}

// Shared start of both buttons: checks, normalises, shows "Checking…" and numbers the request.
std::optional<std::pair<std::string, std::uint64_t>> begin_check(const HandlerContext& context, const std::string& text) {
  // None tells the caller to start no job: either nothing can be shown here, or the text was
  // refused and its hint is already on the status line.
  if (std::this_thread::get_id() != context.ui_thread || !context.window.alive()) return std::nullopt;
  auto address = normalize_server_address(text);
  std::uint64_t& latest = latest_request(context.state);
  ++latest;  // an older result must not overwrite what is shown now
  // The counter is raised before this test, so a refused text also retires a check still running:
  // with request 4 under way, a bad address makes the newest 5, and the answer to 4 no longer
  // replaces the hint.
  if (!address) {
    set_status(context.window, address_refusal_hint(address.error()), true);
    return std::nullopt;
  }
  set_status(context.window, localize("확인하는 중…", "Checking…"), false);
  // The pair holds a copy of the number, not the reference, so the request keeps its own number
  // when a later click raises the counter.
  return std::pair{*address, latest};
}

}  // namespace

std::expected<std::string, AddressRefusal> normalize_server_address(std::string_view text) {
  const std::string_view trimmed = unicode_trim(text);
  if (trimmed.empty()) return std::unexpected(AddressRefusal::Invalid);
  const std::string full = trimmed.find("://") != std::string_view::npos ? std::string(trimmed)
                                                                          : "https://" + std::string(trimmed);
  auto url = parse_url(full);
  // A name of more than 253 bytes is no host name the resolver takes.
  if (!url || (url->scheme() != "http" && url->scheme() != "https") || !url->has_host() || url->hostname().empty() ||
      url->hostname().size() > kMaxHostNameBytes) {
    return std::unexpected(AddressRefusal::Invalid);
  }
  if (!url->username().empty() || !url->password().empty()) return std::unexpected(AddressRefusal::HasCredentials);
  const std::string origin = url->origin();
  if (url->scheme() == "http" && !is_loopback_url(origin)) return std::unexpected(AddressRefusal::NeedsHttps);
  // A team server may live under a path of its host (https://host/vorlane): the path is part
  // of its base address; the query, the fragment and trailing slashes are not.
  std::string base = origin + url->pathname();
  while (base.ends_with('/')) base.pop_back();
  // A bare host has the path "/", which the loop removes, so callers can append "/api/health"
  // without doubling the slash.
  return base;
}

std::string address_refusal_hint(AddressRefusal refusal) {
  switch (refusal) {
    case AddressRefusal::NeedsHttps:
      return plain_http_refusal_text();
    case AddressRefusal::HasCredentials:
      return localize("주소에 사용자 이름이나 비밀번호를 넣지 마세요 — 로그인은 브라우저에서 합니다",
                      "Leave the user name and password out of the address — you log in in the browser");
    case AddressRefusal::Invalid:
      // Leaves the switch for the general hint below, which also covers a value no case names.
      break;
  }
  return localize(fmt::format("주소를 확인하세요 — 예: {}", kExampleAddress),
                  fmt::format("Check the address — e.g. {}", kExampleAddress));
}

bool check_server_health(const std::string& address, std::chrono::milliseconds limit, std::stop_token stop) {
  // Callers may pass an address that was not normalised, so trailing slashes are removed again
  // here.
  std::string base = address;
  while (base.ends_with('/')) base.pop_back();
  HttpRequest request;
  request.url = base + "/api/health";
  request.time_limit = limit;
  request.redirects = RedirectPolicy::SameOrigin;
  request.stop = stop;
  const HttpOutcome outcome = http_exchange(request);
  // A timeout, an abort, a 404 and an empty answer all come out as the same false; the caller
  // cannot tell them apart.
  if (!outcome.completed || outcome.status < 200 || outcome.status > 299 || !outcome.body) return false;
  auto answer = parse_json(*outcome.body, DuplicateKeys::LastWins);
  // A success status alone is not enough: a web page answering 200 fails to parse, and a JSON
  // array or an object without "ok" is refused too.
  return answer && answer->is_object() && json_bool(*answer, "ok") == true;
}

void server_check(const HandlerContext& context, const std::string& text) {
  auto begun = begin_check(context, text);
  if (!begun) return;
  auto [address, request] = *begun;
  run_check(address, [address, request](bool reachable) { show_server_check_result(address, reachable, request); });
}

void server_connect(const HandlerContext& context, const std::string& text) {
  auto begun = begin_check(context, text);
  if (!begun) return;
  auto [address, request] = *begun;
  run_check(address, [address, request](bool reachable) { apply_server_connect_result(address, reachable, request); });
}

void show_server_check_result(const std::string& address, bool reachable, std::uint64_t request) {
  auto context = current_for(request);
  if (!context) return;
  set_status(context->root_window, reachable ? reached_text(address) : unreachable_text(address), !reachable);
}

void apply_server_connect_result(const std::string& address, bool reachable, std::uint64_t request) {
  auto context = current_for(request);
  if (!context) return;
  if (!reachable) return set_status(context->root_window, unreachable_text(address), true);
  // The borrow ends with this statement; the calls below take the state themselves and must not
  // meet one still held.
  const std::string data_home = context->app_state->borrow()->data_home;
  CoreConfig config = read_config(data_home).value_or(Json::object());
  // Both sides are compared as text, so connecting again to the stored address keeps the login,
  // while a config with no address yet counts as different.
  if (config_web_url(config) != address) config.erase("session");  // a login for another server is not kept
  config["webUrl"] = address;
  // The file is written before the mode changes, so a failed write leaves the mode as it was and
  // starts no login.
  if (auto written = write_config(config, data_home); !written) {
    return set_status(context->root_window,
                      localize("설정을 적지 못했습니다.", "Couldn't save the setting.") + " " + written.error().message, true);
  }
  append_app_log(resolve_app_log_path(data_home), fmt::format("서버 주소 {} 로 연결", url_without_credentials(address)));
  set_serverless_mode(context->shell_state, false);
  // With the window gone, the address stays stored and the mode changed, but no login is started.
  if (!context->root_window.alive()) return;
  set_status(context->root_window, localize("연결했습니다 — 브라우저에서 로그인하세요", "Connected — log in in your browser"), false);
  refresh_settings_view(context->root_window, context->app_state);
  run_menu_command(*context, MenuCommand{MenuCommand::Kind::LogIn, {}, {}});
}

std::string logged_in_text(const std::string& address) {
  return localize(fmt::format("{} 에 로그인했습니다", address), fmt::format("Logged in to {}", address));
}

void apply_server_logged_in() {
  auto context = ui_context();
  if (!context || !context->root_window.alive()) return;
  const std::string data_home = context->app_state->borrow()->data_home;
  const std::optional<CoreConfig> config = read_config(data_home);
  const std::string address = config ? url_without_credentials(config_web_url(*config).value_or("")) : "";
  set_status(context->root_window, logged_in_text(address), false);
  refresh_settings_view(context->root_window, context->app_state);
}

void choose_folder_for_project(const std::string& name, const std::string& project_id, const std::string& workspace_id) {
  auto context = ui_context();
  if (!context) return;
  const std::string data_home = context->app_state->borrow()->data_home;
  // Each borrow lasts one statement, so none is held while the chooser waits for the user.
  context->app_state->borrow_mut()->panel_open = true;
  const std::string prompt = localize(fmt::format("「{}」에 이을 폴더를 고르세요", name),
                                      fmt::format("Choose the folder to connect to \"{}\"", name));
  const std::string button = localize("잇기", "Connect");
  // The message is the chooser's title and "Connect" its accept button.
  VL_ASSERT_UI_THREAD();
  const ProjectFolderChooser chooser = board_caches(context->app_state).project_folder_chooser;
  std::optional<std::string> folder = chooser ? chooser(prompt, button) : app::choose_folder(prompt, button);
  // Cleared before the result is looked at, so a cancel does not leave the flag set.
  context->app_state->borrow_mut()->panel_open = false;
  // Only a folder the user picked, and one that is there, is connected.
  if (!folder || !is_directory(*folder)) return;
  if (const FolderConnectStarter starter = board_caches(context->app_state).folder_connect_starter)
    return starter(data_home, *folder, name, project_id, workspace_id);
  // The job outlives this call, so it captures copies of the strings rather than the reference
  // parameters.
  start_job([data_home, folder = *folder, name, project_id, workspace_id](std::stop_token) {
    connect_folder_to_project(data_home, folder, name, project_id, workspace_id);
  });
}

void lookup_team_project(const std::string& data_home, const std::string& project_id, std::stop_token stop) {
  const LogPath log = make_log_path(data_home);
  ApiOptions options;
  options.stop = stop;
  options.log = [log](std::string_view line) { append_app_log(log, line); };
  auto client = open_api_client(data_home, options);
  // The id is encoded as one path segment, so a "/" inside it cannot change which address is
  // asked. A client that did not open is turned into the same result type, leaving one failure
  // branch for both.
  auto answer = client ? api_get(*client, "projects/" + encode_path_segment(project_id))
                       : ApiResult<Json>(std::unexpected(client.error()));
  if (!answer) {
    append_app_log(log, fmt::format("프로젝트를 못 찾음 {}: {}", project_id, api_error_text(answer.error())));
    post_notification("Vorlane", localize("그 프로젝트를 찾지 못했습니다. 로그인했는지, 그 프로젝트의 멤버인지 확인하세요.",
                                          "Couldn't find that project. Check that you're logged in and a member of it."));
    return;
  }
  const std::string name = answer->is_object() ? json_opt_text(*answer, "name").value_or(project_id) : project_id;
  const std::optional<std::string> workspace = answer->is_object() ? json_opt_text(*answer, "workspace_id") : std::nullopt;
  if (!workspace) {
    append_app_log(log, fmt::format("프로젝트 {} 의 작업실을 모름", project_id));
    return;
  }
  (void)post_to_ui([name, project_id, workspace = *workspace] { choose_folder_for_project(name, project_id, workspace); });
}

}  // namespace vl::app
