// Project links: what a project's git remote and package.json say (the repository's web
// address and the homepage), the icon kind of a link by its host, and the links editor's
// contents.
//
// The repository facts need a child process (git) and a file read, so they are found on a
// worker thread (lookups.h) and kept per folder for 15 s; the board reads only the cached
// values (ProjectRemote in AppState::remote_cache). read_project_remote is the blocking
// look-up itself and belongs on that worker; everything else here is quick and pure, except
// detect_project_links, which writes the links editor's root properties (user-interface
// thread).
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/base/state.h"
#include "app/bridge/rows.h"
#include "core/local/repo.h"
#include "core/local/scan.h"

namespace vl::app {

class BoardWindowHandle;

// A cached entry is reused while it is younger than this.
inline constexpr std::chrono::seconds kRemoteCacheAge{15};

// "GitHub", "GitLab", "Bitbucket" for their kinds, "Git" for any other.
std::string_view provider_name(std::string_view kind);

// The repository of a remote address (scp, then ssh, then web form): `kind` "github",
// "gitlab" or "bitbucket" and `repo_url` "https://<host>/<owner>/<repo>" when the host is
// that service's public host and the path has the owner/repository form; both empty
// otherwise. `homepage` and `found_at` are left empty.
ProjectRemote parse_git_remote(std::string_view remote);

// The usable `homepage` of a package.json text: a string member, trimmed, beginning with
// "http://" or "https://", without white space inside, longer than 8 bytes and a web link
// (is_web_link), so that only a real address is offered to the browser.
std::optional<std::string> package_homepage(std::string_view package_json);

// Runs `git remote get-url origin` in `folder` (5-s limit, stoppable) and reads the folder's
// package.json. A missing git, a failing run, no remote or no package.json give empty
// fields. Blocks: worker threads only. `found_at` is left to the caller.
ProjectRemote read_project_remote(const std::string& folder, std::stop_token stop = {});

// What read_project_remote's answer for `folder` depends on, as file states: the folder's
// package.json, the `.git` entry of the folder and of each folder above it (git looks upwards),
// the first repository's config, and the user's and system's git configs. The same text means
// the same answer, so the look-up can skip git. None where it cannot tell (the repository is
// named by a `.git` file, as in a worktree or submodule): then git must run.
std::optional<std::string> project_remote_fingerprint(const std::string& folder);

// The cached facts of `folder`; empty fields when nothing is cached yet.
ProjectRemote resolve_project_remote(const std::unordered_map<std::string, ProjectRemote>& remote_cache,
                                     const std::string& folder);

// True when `host` equals `domain` or ends with "." followed by it (byte comparison).
bool host_matches_domain(std::string_view host, std::string_view domain);

// The icon kind of a link address: the first row of the host table whose domain the host
// matches ("appstore", "googleplay", ..., "github"), else "link" (also for an address that
// does not parse).
std::string link_kind(std::string_view url);

// One chip per link, in order, with its position as `index`.
std::vector<LinkChip> classify_link(const std::vector<ProjectLink>& links);

// A project is a mobile app when its folder holds a folder "ios" or "android", a file
// "pubspec.yaml", or an "app.json" that mentions "expo" (with the quotes).
bool is_mobile_project(const std::string& folder);

// The links editor's suggestions for a project: the GitHub pages of its repository (or
// GitHub's front page) and the thirteen common services, mobile ones first for a mobile app,
// last otherwise; every chip with index -1.
std::vector<LinkChip> common_link_chips(const ProjectRemote& remote, bool mobile);

// Opens the links editor on `project_key`: finds the project in a fresh scan (registered
// first, then the discovered folders; nothing happens when neither knows it), asks the
// look-up worker for its repository facts and fills links_project_name, auto_links,
// project_links, common_links and, last, links_project. User-interface thread; takes the
// state itself, so the caller must not hold a borrow.
void detect_project_links(const BoardWindowHandle& window, const AppStateHandle& state,
                          const std::string& project_key);
// The same in `scan` (a shared scan of the store) instead of a fresh one.
void detect_project_links(const BoardWindowHandle& window, const AppStateHandle& state,
                          const std::string& project_key, const std::shared_ptr<const LocalScan>& scan);

}  // namespace vl::app
