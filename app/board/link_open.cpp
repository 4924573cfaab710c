/*
 * Turns a click on one of a card's links into at most one browser opening. open_card_link counts
 * the request, confirms the card, gathers the project's stored links, cached remote and test
 * pages, and passes them to plan_link_open. That function works only from its arguments and
 * returns a self-contained job or nothing. The board is hidden and the opener started only once a
 * job exists.
 */
#include "app/board/link_open.h"

#include <fmt/format.h>

#include <charconv>
#include <cstdint>

#include "app/board/folders.h"
#include "app/board/handlers.h"
#include "app/board/links.h"
#include "app/board/pending_services.h"
#include "app/runtime/board_window.h"
#include "core/server/http.h"
#include "core/shared/url.h"

namespace vl::app {

namespace {

// The position after "link:": one or more decimal digits, optionally after one "+".
std::optional<std::uint64_t> link_position(std::string_view text) {
  // One sign is dropped, so "+2" reads as 2, while "+" alone or "++2" gives none.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A number too large for 64 bits, such as 99999999999999999999, makes from_chars report an error
  // and gives none instead of wrapping to a valid position.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

LinkOpenJob job_for(const std::string& project, std::string address, std::vector<std::string> patterns,
                    const std::string& data_home, std::string label) {
  return LinkOpenJob{.folder = project,
                     .tab_patterns = std::move(patterns),
                     .address = std::move(address),
                     .data_home = data_home,
                     .label = std::move(label)};
}

// A test page opens only from this machine's own servers.
bool is_local_test_page(const std::string& address) { return is_web_link(address) && is_loopback_url(address); }

}  // namespace

std::optional<LinkOpenJob> plan_link_open(std::string_view target, const std::string& project,
                                          const ProjectLinkSources& sources, const std::string& data_home) {
  if (target == "repo" || target == "home") {
    const std::string& address = target == "repo" ? sources.remote.repo_url : sources.remote.homepage;
    if (address.empty() || !is_web_link(address)) return std::nullopt;
    LinkOpenJob job = job_for(project, address, {"^" + address}, data_home, std::string(target));
    job.repository = target == "repo";
    job.github = sources.remote.kind == "github";
    return job;
  }
  if (target.starts_with("link:")) {
    const std::optional<std::uint64_t> position = link_position(target.substr(5));
    // Positions count from 0: with two stored links, 0 and 1 are accepted and 2 gives none.
    if (!position || sources.links == nullptr || *position >= sources.links->size()) return std::nullopt;
    const std::string& address = (*sources.links)[static_cast<std::size_t>(*position)].url;
    if (!is_web_link(address)) return std::nullopt;
    LinkOpenJob job = job_for(project, address, {"^" + address}, data_home, "link");
    // Describes the project's remote, not the link's own address.
    job.github = sources.remote.kind == "github";
    return job;
  }
  if (target.starts_with("test:")) {
    if (sources.test_pages == nullptr || sources.test_pages->empty()) return std::nullopt;
    const std::string_view wanted = target.substr(5);
    const TestPage* page = &sources.test_pages->front();
    for (const TestPage& candidate : *sources.test_pages) {
      if (candidate.url == wanted) {
        page = &candidate;
        break;
      }
    }
    // Checked on the page finally chosen, so the fallback to the first page has to pass it too.
    if (!is_local_test_page(page->url)) return std::nullopt;
    const std::optional<Url> url = parse_url(page->url);
    const std::optional<std::uint16_t> port = url ? url->port_or_default() : std::nullopt;
    if (!port) return std::nullopt;
    // The page's own address comes first, so its tab is preferred to another tab of the same
    // server. The slash after the port keeps port 300 from matching 3000.
    std::vector<std::string> patterns = {"=" + page->url};
    for (const char* host : {"localhost", "127.0.0.1", "[::1]"}) {
      patterns.push_back(fmt::format("^http://{}:{}/", host, *port));
    }
    LinkOpenJob job = job_for(project, page->url, std::move(patterns), data_home, "test");
    job.github = sources.remote.kind == "github";
    return job;
  }
  return std::nullopt;
}

void open_card_link(const HandlerContext& context, const std::string& target, int index, const std::string& project) {
  (void)record_usage_event(context.data_home, UsageEvent::link());
  count_usage(context, usage_event_key("link", target));
  if (!can_act(context)) return;
  const std::optional<std::string> folder = card_folder_at(context, index);
  // The index alone could point at another card once the rows have changed, so the folder found
  // there must be the project that was named.
  if (!folder || *folder != project) return;

  const LocalScan scan = scan_project_folders(context.data_home);
  const LocalRepo* repo = nullptr;
  // Board projects are searched before suggestions and the first match is kept. The pointer refers
  // into scan, which has to outlive the planning below.
  for (const auto* list : {&scan.board_repos, &scan.suggestions}) {
    for (const LocalRepo& candidate : *list) {
      if (repo == nullptr && candidate.root == project) repo = &candidate;
    }
  }
  std::optional<LinkOpenJob> job;
  bool pinned = false;
  {
    // The sources point into the borrowed state, so planning happens inside this block. The job
    // holds its own strings, which lets the borrow end before hide_board is given the same state.
    auto state = context.state->borrow();
    pinned = state->is_pinned;
    const auto pages = state->test_pages_by_folder.find(project);
    ProjectLinkSources sources{
        .links = repo != nullptr ? &repo->links : nullptr,
        .remote = resolve_project_remote(state->remote_cache, project),
        .test_pages = pages != state->test_pages_by_folder.end() ? &pages->second : nullptr,
    };
    job = plan_link_open(target, project, sources, context.data_home);
  }
  if (!job) return;
  if (!pinned) hide_board(context.window, context.state);
  open_pr_in_browser(std::move(*job));
}

}  // namespace vl::app
