// The links editor's actions and the opening of a card's links: adding a link to a project,
// removing one, hiding or showing again an automatically found link, and opening a link,
// a local test page, the repository page or the homepage in the browser.
//
// The editing actions act only on the project whose editor is open (`links_project`); any
// other project text does nothing. A link added is trimmed and must be a web link
// (is_web_link, core/local/repo.h: an absolute http or https address of at most 2,048
// bytes without white space); its name is trimmed and cut to 40 characters, or, when
// empty, the address's host without its leading "www.". Both are stored as data in the
// project's record (every other field and unknown key kept), which is written only when
// something changed. A removal names the link by its stored position; a position outside
// the stored links (−1, the index of a row without a record, included) removes nothing.
// After a change the editor's lists and the board are rebuilt.
//
// An opening acts only for a project that has a card; its target is "link:<position>"
// ("+" allowed before the digits) or "link:<address>" of a stored link, "test:<address>" (a
// test page of the last browser-tab scan; the project's first page when the address is not
// among them), "repo" or "home" (the cached repository facts). Anything else, or a link
// that is not a web link, opens nothing. The board hides unless pinned, and the opener job
// (app/shell/link_jobs.h) runs on its own thread.
//
// Usage: "link.add", "link.remove"; an opening counts one opened link and the link's kind
// ("link.custom", "link.test", "link.repo", "link.home", "other"), also when nothing opens.
//
// User-interface thread (the counts on any).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/base/state.h"
#include "app/bridge/callbacks.h"
#include "app/bridge/rows.h"
#include "app/shell/link_jobs.h"
#include "core/local/repo.h"

namespace vl::app {

// The longest link name kept, in characters.
inline constexpr std::size_t kLinkNameChars = 40;

// The card menu's "links": empties the editor's fields and its error line and opens the
// editor on `folder` (detect_project_links).
void open_links_editor(const HandlerContext& context, const std::string& folder);

void link_add(const HandlerContext& context, const std::string& project, const std::string& name,
              const std::string& url);
void link_remove(const HandlerContext& context, const std::string& project, int index);
void link_hide_auto(const HandlerContext& context, const std::string& project, const std::string& kind);
void link_open(const HandlerContext& context, const std::string& target, const std::string& project);

// The name stored for a link whose address `address` is already accepted: see above.
std::string link_display_name(std::string_view name, std::string_view address);

// What a card's project offers to open.
struct LinkSources {
  const std::vector<ProjectLink>& links;
  const ProjectRemote& remote;
  const std::vector<TestPage>& test_pages;
};

// The opening `target` asks for (address, patterns, label and the two flags; folder and data
// folder left empty); none when it names nothing to open.
std::optional<LinkOpenJob> plan_link_open(std::string_view target, const LinkSources& sources);

// What starts the opener (tests put theirs in the board caches, BoardCaches::link_open_starter;
// the default starts open_pr_in_browser on a one-shot job).
using LinkOpenStarter = std::function<void(LinkOpenJob job)>;

}  // namespace vl::app
