// Opening a card's links: the repository page, the homepage, one of the project's own links
// or a local test page, in a browser (the link opener reuses a tab that already shows it).
//
// Only web addresses are ever opened: a link whose address is not http or https does
// nothing, and a test page only on a loopback host (this machine's own development
// servers). The opener gets the address as one argument, never through a shell.
//
// User-interface thread, except open_link_job's opener, which runs on its own thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/board/models/rows.h"
#include "app/runtime/callbacks.h"
#include "app/runtime/placeholders.h"
#include "core/local/repo.h"

namespace vl::app {

// What the link opener is handed: the project folder, the tab patterns in the order they
// are tried ("=" and an address: equal to it or to it followed by "/"; "^" and a text:
// beginning with it), the address, the data folder, the opening's label ("test", "link",
// "repo" or "home") and whether it is the repository link of a project hosted on GitHub.
struct LinkOpenJob {
  std::string folder;
  std::vector<std::string> tab_patterns;
  std::string address;
  std::string data_home;
  std::string label;
  bool repository = false;
  bool github = false;

  bool operator==(const LinkOpenJob&) const = default;
};

// What a card's project offers to open: its own links (none when the store does not know
// the project), its repository facts and its test pages.
struct ProjectLinkSources {
  const std::vector<ProjectLink>* links = nullptr;
  ProjectRemote remote;
  const std::vector<TestPage>* test_pages = nullptr;
};

// The opening of `target` for `project`: "repo", "home", "link:" and the position of one of
// the project's own links (decimal digits, optionally after one "+"), or "test:" and a test
// page's address (the project's first page when no page has that address). None when the
// target names nothing that can be opened.
std::optional<LinkOpenJob> plan_link_open(std::string_view target, const std::string& project,
                                          const ProjectLinkSources& sources, const std::string& data_home);

// The `link_open` handler: counts the opening, checks that `index` is the card of `project`,
// plans the opening, hides the board unless it is pinned and starts the link opener.
void open_card_link(const HandlerContext& context, const std::string& target, int index, const std::string& project);

}  // namespace vl::app
