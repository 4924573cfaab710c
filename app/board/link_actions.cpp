#include "app/board/link_actions.h"

#include <algorithm>
#include <charconv>
#include <fmt/format.h>

#include "app/base/jobs.h"
#include "app/base/state.h"
#include "app/base/ui_thread.h"
#include "app/board/board_caches.h"
#include "app/board/board_usage.h"
#include "app/board/board_window.h"
#include "app/board/folders.h"
#include "app/board/handlers.h"
#include "app/board/links.h"
#include "app/board/refresh.h"
#include "app/bridge/board_window_handle.h"
#include "app/shell/desktop.h"
#include "app/shell/link_jobs.h"
#include "app/shell/usage.h"
#include "app/shell/usage_keys.h"
#include "core/local/registry.h"
#include "core/local/scan.h"
#include "core/local/store.h"
#include "core/os/app_control.h"
#include "core/server/http.h"
#include "core/shared/env.h"
#include "core/shared/i18n.h"
#include "core/shared/text.h"
#include "core/shared/url.h"

namespace vl::app {

namespace {

void start_link_open(const HandlerContext& context, LinkOpenJob job) {
  VL_ASSERT_UI_THREAD();
  if (const LinkOpenStarter& starter = board_caches(context.state).link_open_starter) return starter(std::move(job));
  // The board goes once the browser took the address; a failed open leaves it with a toast.
  std::function<void()> hide;
  if (auto context = ui_context(); context && context->root_window.alive())
    hide = hide_board_once_opened(context->root_window, context->app_state);
  start_job([job = std::move(job), hide](std::stop_token) {
    LinkOpenDeps deps = system_link_open_deps();
    deps.open = [hide](const std::string& address) { open_target(address, hide); };
    (void)open_pr_in_browser(job, deps);
  });
}

// The editing actions act on the project whose editor is open, from the user-interface
// thread of a live window.
bool editing(const HandlerContext& context, const std::string& project) {
  return can_act(context) && !project.empty() && BoardWindowHandle(context.window).get_links_project() == project;
}

// A change the disk did not take: said on the editor's error line, where the eye is, and in
// the board's toast, which is still there once the editor is closed.
void say_not_saved(const HandlerContext& context, const Error& error) {
  const std::string text = failure_text(error);
  BoardWindowHandle(context.window).set_link_error(text);
  show_toast(context, text);
}

// The editor's lists and the board after a change.
void rebuild(const HandlerContext& context, const std::string& project) {
  detect_project_links(context.window, context.state, project);
  (void)refresh_board(context.window, context.state);
}

// The position of "+12" or "12"; none for anything else, or past the 64-bit range.
std::optional<std::uint64_t> link_position(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Whether the trimmed `address` holds white space (any Unicode space).
bool has_inner_space(std::string_view address) {
  for (std::size_t pos = 0; pos < address.size();) {
    const Utf8Char ch = decode_utf8(address, pos);
    if (ch.valid && is_unicode_space(ch.cp)) return true;
    pos += ch.length;
  }
  return false;
}

LinkOpenJob prefix_job(std::string address, std::string label) {
  LinkOpenJob job;
  job.patterns = {"^" + address};
  job.address = std::move(address);
  job.label = std::move(label);
  return job;
}

}  // namespace

std::string link_display_name(std::string_view name, std::string_view address) {
  const std::string_view trimmed = unicode_trim(name);
  if (!trimmed.empty()) return os::truncate_chars(trimmed, kLinkNameChars);
  auto url = parse_url(address);
  std::string_view host = url ? std::string_view(url->hostname()) : std::string_view();
  while (host.starts_with("www.") && host.size() > 4) host.remove_prefix(4);
  return std::string(host);
}

// A test page opens only from this machine's own servers: a loopback host, or a name under
// "localhost", which resolves to this machine.
bool is_local_test_page(const std::string& address) {
  if (!is_web_link(address)) return false;
  if (is_loopback_url(address)) return true;
  auto url = parse_url(address);
  return url && std::string_view(url->hostname()).ends_with(".localhost");
}

std::optional<LinkOpenJob> plan_link_open(std::string_view target, const LinkSources& sources) {
  std::optional<LinkOpenJob> job;
  if (target.starts_with("link:")) {
    const std::string_view rest = target.substr(5);
    const ProjectLink* link = nullptr;
    if (auto position = link_position(rest)) {
      if (*position < sources.links.size()) link = &sources.links[static_cast<std::size_t>(*position)];
    } else {
      // A chip without a stored position names its link by the address.
      auto it = std::find_if(sources.links.begin(), sources.links.end(),
                             [rest](const ProjectLink& l) { return !rest.empty() && l.url == rest; });
      if (it != sources.links.end()) link = &*it;
    }
    if (link == nullptr || !is_web_link(link->url)) return std::nullopt;
    job = prefix_job(link->url, "link");
  } else if (target.starts_with("test:")) {
    if (sources.test_pages.empty()) return std::nullopt;
    const std::string_view wanted = target.substr(5);
    auto it = std::find_if(sources.test_pages.begin(), sources.test_pages.end(),
                           [wanted](const TestPage& page) { return page.url == wanted; });
    const TestPage& page = it == sources.test_pages.end() ? sources.test_pages.front() : *it;
    if (!is_local_test_page(page.url)) return std::nullopt;
    job = LinkOpenJob{};
    job->address = page.url;
    job->label = "test";
    job->patterns = {"=" + page.url};
    auto url = parse_url(page.url);
    if (auto port = url ? url->port_or_default() : std::nullopt) {
      for (std::string_view host : {"localhost", "127.0.0.1", "[::1]"}) {
        job->patterns.push_back(fmt::format("^http://{}:{}/", host, *port));
      }
    }
  } else if (target == "repo" || target == "home") {
    const std::string& address = target == "repo" ? sources.remote.repo_url : sources.remote.homepage;
    if (address.empty() || !is_web_link(address)) return std::nullopt;
    job = prefix_job(address, std::string(target));
    job->repository = target == "repo";
  } else {
    return std::nullopt;
  }
  job->github = sources.remote.kind == "github";
  return job;
}

void open_links_editor(const HandlerContext& context, const std::string& folder) {
  BoardWindowHandle window = context.window;
  window.set_link_url_input("");
  window.set_link_name_input("");
  window.set_link_error("");
  // The editor opens on what the board shows, the store's last scan: a scan of the store here
  // may have to rebuild the whole registry's lists, a frame or more of this thread on a large
  // one. Before any scan, the store is scanned.
  std::shared_ptr<const LocalScan> shown = last_shared_scan(context.data_home, home_folder());
  if (!shown) shown = shared_project_scan(context.data_home);
  detect_project_links(window, context.state, folder, shown);
}

void link_add(const HandlerContext& context, const std::string& project, const std::string& name,
              const std::string& url) {
  count_usage(context, "link.add");
  if (!editing(context, project)) return;
  BoardWindowHandle window = context.window;
  const std::string address(unicode_trim(url));
  if (!is_web_link(address)) {
    // "https://exa mple .com" does start with https://: name the fault it has.
    window.set_link_error(has_inner_space(address)
                              ? localize("주소에는 공백을 넣을 수 없습니다", "An address can't contain spaces")
                              : localize("http:// 나 https:// 로 시작하는 주소를 넣어 주세요",
                                         "Enter an address that starts with http:// or https://"));
    return;
  }
  const ProjectLink link{link_display_name(name, address), address};
  std::optional<RepoUpdate> added =
      upsert_repo_if(context.data_home, project, [&link](LocalRepo& record) { return add_project_link(link, record); });
  if (!added) {
    window.set_link_error(localize("이미 붙인 주소입니다", "That address is already linked"));
    return;
  }
  if (!added->ok()) {
    say_not_saved(context, *added->error);
    return;
  }
  window.set_link_name_input("");
  window.set_link_url_input("");
  window.set_link_error("");
  rebuild(context, project);
}

void link_remove(const HandlerContext& context, const std::string& project, int index) {
  count_usage(context, "link.remove");
  if (!editing(context, project)) return;
  // A negative position counts as the first link, as the editor's rows start at 0.
  const std::size_t at = index < 0 ? 0 : static_cast<std::size_t>(index);
  std::optional<RepoUpdate> removed = upsert_repo_if(context.data_home, project, [at](LocalRepo& record) {
    if (at >= record.links.size()) return false;
    record.links.erase(record.links.begin() + static_cast<std::ptrdiff_t>(at));
    return true;
  });
  rebuild(context, project);
  if (removed && removed->error) say_not_saved(context, *removed->error);
}

void link_hide_auto(const HandlerContext& context, const std::string& project, const std::string& kind) {
  if (!editing(context, project)) return;
  std::optional<Error> failed;
  if (kind == "repo" || kind == "home") {
    failed = upsert_repo(context.data_home, project, [&kind](LocalRepo& record) {
      const bool hidden = std::find(record.hide_auto.begin(), record.hide_auto.end(), kind) != record.hide_auto.end();
      set_auto_link_hidden(kind, !hidden, record);
    }).error;
  }
  rebuild(context, project);
  if (failed) say_not_saved(context, *failed);
}

void link_open(const HandlerContext& context, const std::string& target, const std::string& project) {
  count_usage_later(context.data_home, UsageEvent::link());
  count_usage(context, usage_event_key("link", target));
  if (!can_act(context)) return;
  ProjectRemote remote;
  std::vector<TestPage> test_pages;
  {
    auto state = context.state->borrow();
    if (std::find(state->card_keys.begin(), state->card_keys.end(), project) == state->card_keys.end()) return;
    remote = resolve_project_remote(state->remote_cache, project);
    if (auto it = state->test_pages_by_folder.find(project); it != state->test_pages_by_folder.end()) {
      test_pages = it->second;
    }
  }
  std::vector<ProjectLink> links;
  if (target.starts_with("link:")) {
    if (auto record = load_repo(repo_file_path(context.data_home, project))) links = std::move(record->links);
  }
  std::optional<LinkOpenJob> job = plan_link_open(target, LinkSources{links, remote, test_pages});
  if (!job) return;
  job->folder = project;
  job->data_home = context.data_home;
  start_link_open(context, std::move(*job));
}

}  // namespace vl::app
