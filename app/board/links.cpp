/*
 * Works out which links a project has and fills the links editor with them. The git remote
 * "origin" and the homepage in package.json become a ProjectRemote, and a fingerprint of the files
 * behind it shows whether they have changed. Link addresses are sorted into kinds by host, and a
 * fixed table supplies suggestions. detect_project_links joins these: it finds the project in the
 * scan, refreshes its remote in the shared cache, and then hands the lists to the window.
 */
#include "app/board/links.h"

#include <fmt/format.h>

#include <array>
#include <optional>
#include <string>

#include "app/base/ui_thread.h"
#include "app/board/folders.h"
#include "app/board/lookups.h"
#include "app/bridge/board_window_handle.h"
#include "core/server/git.h"
#include "core/shared/env.h"
#include "core/shared/fs.h"
#include "core/shared/i18n.h"
#include "core/shared/json.h"
#include "core/shared/regex.h"
#include "core/shared/text.h"
#include "core/shared/url.h"

namespace vl::app {

namespace {

// The three forms of a remote address, tried in this order; capture 1 is the host,
// capture 2 the repository path.
const Pattern kScpRemote{R"(^git@([^:]+):(.+?)(?:\.git)?/?$)"};
const Pattern kSshRemote{R"(^(?:ssh://)?git@([^/:]+)(?::\d+)?/(.+?)(?:\.git)?/?$)"};
// A user part before "@" is matched outside the captures, so it does not reach the address built
// from them.
const Pattern kWebRemote{R"(^https?://(?:[^@/]+@)?([^/]+)/(.+?)(?:\.git)?/?$)"};
// An owner/repository path.
const Pattern kRepoPath{"^[" VL_RE_UNICODE_WORD_SET ".-]+/[" VL_RE_UNICODE_WORD_SET "./-]+$"};

constexpr std::chrono::milliseconds kGitRemoteLimit{5'000};
// A project's package.json or app.json is a few kilobytes; a larger one is no manifest to read.
constexpr std::size_t kMaxManifestBytes = std::size_t{1} << 20;

// Compared with the whole host name, unlike the domains in HostRow, which also cover their
// subdomains.
struct PublicHost {
  std::string_view host;
  std::string_view kind;
};
constexpr std::array<PublicHost, 3> kPublicGitHosts = {{
    {"github.com", "github"},
    {"gitlab.com", "gitlab"},
    {"bitbucket.org", "bitbucket"},
}};

struct HostRow {
  std::string_view kind;
  std::array<std::string_view, 4> domains;  // empty entries unused
};
// Google services are listed by their full host names, because a plain google.com entry would
// match Play, Firebase and Cloud consoles alike.
constexpr std::array<HostRow, 14> kHostTable = {{
    {"appstore", {"appstoreconnect.apple.com", "apps.apple.com", "testflight.apple.com", ""}},
    {"googleplay", {"play.google.com", "", "", ""}},
    {"expo", {"expo.dev", "", "", ""}},
    {"vercel", {"vercel.com", "vercel.app", "", ""}},
    {"supabase", {"supabase.com", "supabase.co", "", ""}},
    {"firebase", {"console.firebase.google.com", "firebase.google.com", "web.app", "firebaseapp.com"}},
    {"googlecloud", {"console.cloud.google.com", "run.app", "appspot.com", ""}},
    {"aws", {"aws.amazon.com", "amazonaws.com", "awsapps.com", ""}},
    {"cloudflare", {"cloudflare.com", "pages.dev", "workers.dev", ""}},
    {"sentry", {"sentry.io", "", "", ""}},
    {"figma", {"figma.com", "", "", ""}},
    {"notion", {"notion.so", "notion.site", "", ""}},
    {"linear", {"linear.app", "", "", ""}},
    {"github", {"github.com", "", "", ""}},
}};

struct CommonLink {
  std::string_view kind;
  std::string_view label;
  std::string_view url;
};
// The first three are the mobile services.
constexpr std::array<CommonLink, 13> kCommonLinks = {{
    {"appstore", "App Store Connect", "https://appstoreconnect.apple.com"},
    {"googleplay", "Play Console", "https://play.google.com/console"},
    {"expo", "Expo", "https://expo.dev"},
    {"vercel", "Vercel", "https://vercel.com/dashboard"},
    {"supabase", "Supabase", "https://supabase.com/dashboard"},
    {"firebase", "Firebase", "https://console.firebase.google.com"},
    {"googlecloud", "Google Cloud", "https://console.cloud.google.com"},
    {"aws", "AWS", "https://console.aws.amazon.com"},
    {"cloudflare", "Cloudflare", "https://dash.cloudflare.com"},
    {"sentry", "Sentry", "https://sentry.io"},
    {"figma", "Figma", "https://www.figma.com"},
    {"notion", "Notion", "https://www.notion.so"},
    {"linear", "Linear", "https://linear.app"},
}};
// Splits kCommonLinks for common_link_chips. A mobile service added to the table must go among the
// first entries and raise this number.
constexpr std::size_t kMobileCommonLinks = 3;
constexpr std::string_view kGitHubFrontPage = "https://github.com";

// The index −1 marks a chip that has no stored link behind it; classify_link gives real positions
// from 0.
LinkChip suggestion(std::string_view kind, std::string_view label, std::string url) {
  return LinkChip{std::string(kind), std::string(label), std::move(url), -1};
}

bool has(const std::vector<std::string>& list, std::string_view item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

}  // namespace

std::string_view provider_name(std::string_view kind) {
  if (kind == "github") return "GitHub";
  if (kind == "gitlab") return "GitLab";
  if (kind == "bitbucket") return "Bitbucket";
  return "Git";
}

// Fills in kind and repo_url together or leaves both empty; the homepage is not touched here. A
// host outside kPublicGitHosts gives an empty result, so such a project has no repository link.
ProjectRemote parse_git_remote(std::string_view remote) {
  ProjectRemote result;
  std::string host;
  std::string path;
  const re2::StringPiece text(remote.data(), remote.size());
  if (!RE2::PartialMatch(text, kScpRemote, &host, &path) && !RE2::PartialMatch(text, kSshRemote, &host, &path) &&
      !RE2::PartialMatch(text, kWebRemote, &host, &path)) {
    return result;
  }
  host = to_lower_ascii(host);
  for (const PublicHost& known : kPublicGitHosts) {
    if (host != known.host) continue;
    // At least an owner and a name are needed, so "repo" alone is refused. Further slashes are
    // accepted, which lets nested GitLab groups such as group/sub/repo through.
    if (!RE2::PartialMatch(path, kRepoPath)) return result;
    result.kind = std::string(known.kind);
    result.repo_url = "https://" + host + "/" + path;
    return result;
  }
  return result;
}

// Gives the trimmed homepage, or none when the text is not a JSON object or the value is not a
// usable web address.
std::optional<std::string> package_homepage(std::string_view package_json) {
  auto parsed = parse_json(package_json, DuplicateKeys::LastWins);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  auto homepage = json_opt_text(*parsed, "homepage");
  if (!homepage) return std::nullopt;
  std::string_view trimmed = unicode_trim(*homepage);
  if (!trimmed.starts_with("http://") && !trimmed.starts_with("https://")) return std::nullopt;
  if (contains_unicode_space(trimmed) || trimmed.size() <= 8 || !is_web_link(trimmed)) return std::nullopt;
  return std::string(trimmed);
}

// The two sources are independent: when git fails or there is no origin, the homepage is still
// read.
ProjectRemote read_project_remote(const std::string& folder, std::stop_token stop) {
  ProjectRemote remote;
  const std::array<std::string, 3> arguments = {"remote", "get-url", "origin"};
  GitRun run = run_git_checked(folder, arguments, stop, kGitRemoteLimit);
  if (run.status == GitRun::Status::Ok) {
    std::string_view url = unicode_trim(run.out);
    // Replaces the whole record, so this has to come before the homepage is filled in.
    if (!url.empty()) remote = parse_git_remote(url);
  }
  if (auto text = try_read_file_limited(join_path(folder, "package.json"), kMaxManifestBytes)) {
    if (auto homepage = package_homepage(*text)) remote.homepage = *homepage;
  }
  return remote;
}

// Builds a text from the stamps of the files that can affect read_project_remote, one line per
// file; comparing two such texts shows whether a new read is needed. None means that no
// fingerprint can be given.
std::optional<std::string> project_remote_fingerprint(const std::string& folder) {
  std::string print;
  const auto add = [&print](const std::string& path) {
    auto status = file_status(path);
    if (!status) {
      // A missing file gets a line too, so creating it later changes the text.
      print += "-\n";
      return;
    }
    const FileStamp stamp = file_stamp_of(*status);
    print += fmt::format("{}:{}:{}:{}:{}:{}\n", static_cast<int>(status->kind), stamp.device, stamp.inode, stamp.size,
                         stamp.mtime_ns, stamp.ctime_ns);
  };
  add(join_path(folder, "package.json"));
  bool repository_found = false;
  // Climbs to the nearest ancestor holding .git, as git itself does. For /work/app/ui it looks in
  // that folder, then /work/app, /work and /. The misses are recorded as well, so a repository
  // created closer to the folder is noticed.
  for (std::string dir = folder; !dir.empty() && !repository_found;) {
    const std::string dot_git = join_path(dir, ".git");
    auto status = file_status(dot_git);
    add(dot_git);
    if (status) {
      // In a linked worktree or a submodule .git is a file pointing elsewhere, and the config that
      // matters is not beside it.
      if (status->kind != FileKind::Directory) return std::nullopt;
      add(join_path(dot_git, "config"));
      repository_found = true;
    }
    // The parent of "/" is computed below as "/" again, so without this the loop would not end.
    if (dir == "/") break;
    const std::size_t slash = dir.find_last_of('/');
    dir = slash == std::string::npos ? std::string() : slash == 0 ? std::string("/") : dir.substr(0, slash);
  }
  // The user's and the system's git settings count too, since a url.insteadOf rule there changes
  // what "git remote get-url" prints.
  const std::string home = home_folder();
  if (!home.empty()) add(join_path(home, ".gitconfig"));
  const std::string xdg = env_or_empty("XDG_CONFIG_HOME");
  add(xdg.empty() ? join_path(home, ".config/git/config") : join_path(xdg, "git/config"));
  add("/etc/gitconfig");
  return print;
}

// Returns a copy, so the result stays valid after the borrow of the cache ends. An unknown folder
// gives an empty record.
ProjectRemote resolve_project_remote(const std::unordered_map<std::string, ProjectRemote>& remote_cache,
                                     const std::string& folder) {
  auto it = remote_cache.find(folder);
  return it == remote_cache.end() ? ProjectRemote{} : it->second;
}

bool host_matches_domain(std::string_view host, std::string_view domain) {
  if (host == domain) return true;
  // The character before the domain must be a dot: "app.expo.dev" matches "expo.dev", but
  // "myexpo.dev" does not. The size test comes first and keeps the index from going below zero.
  // Both texts are expected in lower case.
  return host.size() > domain.size() && host.ends_with(domain) && host[host.size() - domain.size() - 1] == '.';
}

// The first matching row decides. An address that cannot be parsed, or whose host is not in the
// table, is a plain "link".
std::string link_kind(std::string_view url) {
  auto parsed = parse_url(url);
  const std::string host = parsed ? to_lower_ascii(parsed->hostname()) : std::string();
  if (!host.empty()) {
    for (const HostRow& row : kHostTable) {
      for (std::string_view domain : row.domains) {
        if (!domain.empty() && host_matches_domain(host, domain)) return std::string(row.kind);
      }
    }
  }
  return "link";
}

// Keeps the stored order, because each chip's index is the link's position in that list.
std::vector<LinkChip> classify_link(const std::vector<ProjectLink>& links) {
  std::vector<LinkChip> chips;
  chips.reserve(links.size());
  for (std::size_t i = 0; i < links.size(); ++i) {
    chips.push_back(LinkChip{link_kind(links[i].url), links[i].name, links[i].url, static_cast<int>(i)});
  }
  return chips;
}

bool is_mobile_project(const std::string& folder) {
  if (is_directory(join_path(folder, "ios")) || is_directory(join_path(folder, "android"))) return true;
  if (path_exists(join_path(folder, "pubspec.yaml"))) return true;
  auto app_json = try_read_file_limited(join_path(folder, "app.json"), kMaxManifestBytes);
  // A plain text search, not a parse: the quoted word "expo" anywhere in app.json is enough. An
  // unreadable file counts as not mobile.
  return app_json && app_json->find("\"expo\"") != std::string::npos;
}

// Mobile projects get the mobile services first, then GitHub, then the rest; others get GitHub,
// the rest, and the mobile services last. Both orders hold the same chips: 16 with a GitHub
// repository (13 common and 3 of its pages), otherwise 14.
std::vector<LinkChip> common_link_chips(const ProjectRemote& remote, bool mobile) {
  std::vector<LinkChip> github;
  if (remote.kind == "github" && !remote.repo_url.empty()) {
    std::string base = remote.repo_url;
    while (base.ends_with('/')) base.pop_back();
    github.push_back(suggestion("github", "Issues", base + "/issues"));
    github.push_back(suggestion("github", "Pull requests", base + "/pulls"));
    github.push_back(suggestion("github", "Actions", base + "/actions"));
  } else {
    github.push_back(suggestion("github", "GitHub", std::string(kGitHubFrontPage)));
  }
  std::vector<LinkChip> chips;
  auto add_common = [&](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
      chips.push_back(suggestion(kCommonLinks[i].kind, kCommonLinks[i].label, std::string(kCommonLinks[i].url)));
    }
  };
  if (mobile) add_common(0, kMobileCommonLinks);
  chips.insert(chips.end(), github.begin(), github.end());
  add_common(kMobileCommonLinks, kCommonLinks.size());
  if (!mobile) add_common(0, kMobileCommonLinks);
  return chips;
}

void detect_project_links(const BoardWindowHandle& window, const AppStateHandle& state,
                          const std::string& project_key) {
  // The borrow ends with this statement; the overload called next borrows the same state mutably.
  const std::string data_home = state->borrow()->data_home;
  detect_project_links(window, state, project_key, shared_project_scan(data_home));
}

// Must run on the user-interface thread. An unknown project returns before the window is touched,
// so the editor keeps what it showed.
void detect_project_links(const BoardWindowHandle& window_handle, const AppStateHandle& state,
                          const std::string& project_key, const std::shared_ptr<const LocalScan>& scan) {
  VL_ASSERT_UI_THREAD();
  // The shared scan, without a discovered folder the look-ups found gone: nothing is looked
  // at on disk here but the project's own few marker files.
  BoardLookups& lookups = board_lookups();
  const LocalRepo* project = nullptr;
  for (const LocalRepo& repo : scan->board_repos) {
    if (repo.root == project_key) {
      project = &repo;
      break;
    }
  }
  // Only suggestions are dropped when their folder is gone; a project on the board is still
  // accepted.
  if (project == nullptr && !lookups.missing_folders()->contains(project_key)) {
    for (const LocalRepo& repo : scan->suggestions) {
      if (repo.root == project_key) {
        project = &repo;
        break;
      }
    }
  }
  if (project == nullptr) return;

  lookups.refresh({project_key}, std::chrono::steady_clock::now());
  ProjectRemote remote;
  {
    auto app = state->borrow_mut();
    // Without a fresh result the earlier cache entry stays and is used. Writing to the shared
    // cache also lets later openings from the card see the new remote.
    if (auto fresh = lookups.remote(project_key)) app->remote_cache[project_key] = *fresh;
    remote = resolve_project_remote(app->remote_cache, project_key);
  }

  BoardWindowHandle window = window_handle;
  window.set_links_project_name(project->name);
  std::vector<AutoLink> auto_links;
  if (!remote.repo_url.empty()) {
    // A hidden link is still listed, with its flag set, so the editor can offer to show it again.
    auto_links.push_back(AutoLink{"repo", std::string(provider_name(remote.kind)), remote.repo_url,
                                  remote.kind == "github" ? "github" : "git", has(project->hide_auto, "repo")});
  }
  if (!remote.homepage.empty()) {
    auto_links.push_back(AutoLink{"home", localize("홈페이지", "Homepage"), remote.homepage, "home",
                                  has(project->hide_auto, "home")});
  }
  window.set_auto_links(std::move(auto_links));
  window.set_project_links(classify_link(project->links));
  window.set_common_links(common_link_chips(remote, is_mobile_project(project_key)));
  // Set after the lists, so they already belong to this project when the window learns its key.
  window.set_links_project(project_key);
}

}  // namespace vl::app
