/*
 * Decides at start-up how much of the user's machine to touch, then does it. prepare_machine()
 * takes one of three ways: the test variant writes only within its data folder, a program without
 * an installed layout changes nothing, and an installed one goes through set_up_machine(). There
 * the `vl` link comes first, because the shell's PATH line, the agents' entries and the hooks all
 * rely on the folder or path it lives in. Without that link the rest is skipped; after it, a
 * failing step does not stop the next. The login item is settled last.
 */
#include "app/runtime/machine_setup.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "app/shell/desktop.h"
#include "app/shell/gnome_extension.h"
#include "core/agent/hooks.h"
#include "core/agent/shell_path.h"
#include "core/server/config.h"
#include "core/shared/env.h"
#include "core/shared/fs.h"
#include "core/shared/i18n.h"
#include "core/shared/js.h"
#include "core/shared/text.h"

namespace vl::app {

namespace {

// Empty parts are dropped, so "/a//b/" and "/a/b" both give {"a", "b"}. The parts are views into
// `path`, whose text must outlive them.
std::vector<std::string_view> components(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t pos = 0;
  while (pos <= path.size()) {
    std::size_t slash = path.find('/', pos);
    std::string_view part = path.substr(pos, slash == std::string_view::npos ? std::string_view::npos : slash - pos);
    if (!part.empty()) parts.push_back(part);
    if (slash == std::string_view::npos) break;
    pos = slash + 1;
  }
  return parts;
}

std::optional<std::string> read_link(const std::string& path) {
  std::string buffer(4096, '\0');
  ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
  // readlink() cuts a long target without an error and adds no terminator. A result that fills all
  // 4096 bytes may therefore be cut and counts as unreadable, as does a path that is missing or
  // not a link.
  if (n < 0 || static_cast<std::size_t>(n) >= buffer.size()) return std::nullopt;
  buffer.resize(static_cast<std::size_t>(n));
  return buffer;
}

Status make_symlink(const std::string& target, const std::string& link) {
  if (::symlink(target.c_str(), link.c_str()) != 0) return fail_io("cannot link", link, errno);
  return {};
}

void test_variant_setup(const std::string& data_home, const LogPath& log) {
  append_app_log(log, "검사판 — 집을 따로 쓰고 이 컴퓨터의 설정(vl 경로·PATH·로그인 항목)은 건드리지 않는다");
  const std::string key = join_path(data_home, "quick-board.key");
  // Written only when the name is not there yet, so a shortcut already stored is kept on later
  // starts.
  if (!link_status(key)) (void)write_file_atomic(key, std::string(kTestVariantShortcut));
}

// The marker file is checked first and written at the end whatever happened between: the item was
// already on, was registered just now, or failed to register. A failed registration is thus logged
// once and not tried again on the next start.
void turn_on_start_at_login(const std::string& data_home, const LogPath& log, const InstalledLayout& layout) {
  const std::string decided = join_path(data_home, "login-item.decided");
  if (link_status(decided)) return;
  if (login_item_status(layout, autostart_entry_path()) == LoginItemStatus::Off) {
    if (register_login_item(layout)) {
      // Window switches tapped on a phone reach this computer only through a team server.
      const std::optional<CoreConfig> config = read_config(data_home);
      const bool team = config && config_session(*config);
      post_notification("Vorlane",
                        team ? localize("로그인할 때 Vorlane 를 켜 둡니다 — 폰에서 누른 창 전환은 이 앱이 합니다. 메뉴에서 끌 수 있습니다.",
                                        "Vorlane will start at login — this app carries out the window switches you tap "
                                        "on your phone. You can turn this off in the menu.")
                             : localize("로그인할 때 Vorlane 를 켜 둡니다 — 에이전트 세션을 놓치지 않습니다. 메뉴에서 끌 수 있습니다.",
                                        "Vorlane will start at login, so no agent session goes unseen. You can turn "
                                        "this off in the menu."));
    } else {
      append_app_log(log, "로그인할 때 켜기를 못 했다");
    }
  }
  // Taken once per data folder, even when the user turns it off in the menu later.
  (void)write_file_atomic(decided, now_iso() + "\n");
}

}  // namespace

std::string login_shell() {
  std::string shell = env_or_empty("SHELL");
  if (!shell.empty()) return shell;
  passwd entry{};
  passwd* found = nullptr;
  std::vector<char> buffer(16384);
  // getpwuid_r() also returns 0 when the user has no entry, which only a null `found` tells. The
  // strings of `entry` lie in `buffer`, so the shell is copied into the returned string before the
  // buffer goes away.
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_shell != nullptr && found->pw_shell[0] != '\0') {
    return found->pw_shell;
  }
  return "/bin/sh";
}

// symlink() does not replace an existing name, so the old one is removed first. The result of that
// removal is ignored: a missing link is the normal first case, and a name that could not be
// removed makes symlink() fail, which is the error returned. For a moment between the two steps
// there is no link.
Result<bool> ensure_symlink(const std::string& link, const std::string& target) {
  if (auto current = read_link(link); current && (*current == target || components(*current) == components(target))) {
    return false;
  }
  (void)remove_file(link);
  if (auto made = make_symlink(target, link); !made) return std::unexpected(made.error());
  return true;
}

void set_up_machine(const std::string& data_home, const LogPath& log, const InstalledLayout& layout,
                    const std::string& home, const std::string& shell) {
  const std::string bin = join_path(data_home, "bin");
  const std::string vl_link = join_path(bin, "vl");
  // Both early returns also skip the login item, whose marker stays unwritten, so a later start
  // that gets the link in place still settles it.
  if (auto made = ensure_dir(bin); !made) {
    append_app_log(log, "vl 실행 파일을 못 놓았다: " + made.error().to_string());
    return;
  }
  auto linked = ensure_symlink(vl_link, layout.vl);
  if (!linked) {
    append_app_log(log, "vl 실행 파일을 못 놓았다: " + linked.error().to_string());
    return;
  }
  // Both names in bin/ run the companion program. `vorlane` follows a new `vl` link, and is
  // also mended when it still points at the application, as earlier starts linked it.
  const std::string named_link = join_path(bin, "vorlane");
  // `*linked` is the value and not the success, which was checked above: true when the link was
  // just made, false when it already led to layout.vl.
  if (*linked || read_link(named_link) == layout.app) {
    (void)remove_file(named_link);
    (void)make_symlink(layout.vl, named_link);
  }

  ShellProfileResult profile = add_bin_to_shell_profile(bin, shell, home);
  std::string suffix = !profile.profile ? " · PATH 는 손대지 않음"
                       : profile.added  ? " · PATH 한 줄 넣음 → " + *profile.profile
                                        : " · PATH 이미 있음";
  append_app_log(log, "vl " + vl_link + suffix);

  // Only the home folder is replaced by the caller's; the other fields stay as agent_homes() gave
  // them.
  vl::AgentHomes homes = vl::agent_homes();
  homes.home = home;
  // Entries are given the path of the link and not layout.vl. When the installation moves,
  // ensure_symlink() points the link at the new place and the entries stay valid as they are.
  auto pinned = pin_vl_path(vl_link, homes);
  if (!pinned) {
    append_app_log(log, "vl 경로를 못 고쳤다: " + pinned.error().to_string());
  } else {
    for (const SetupChange& change : *pinned) {
      const char* what = change.kind == SetupChangeKind::Skip ? "vl 경로 못 고침 · " : "vl 경로 고침 · ";
      append_app_log(log, what + change.path + " — " + change.note.value_or(std::string()));
    }
  }

  // Hooks that a later version asks for join an installation made before it.
  if (auto completed = complete_vl_hooks(vl_link, homes)) {
    for (const SetupChange& change : *completed) {
      const char* what = change.kind == SetupChangeKind::Skip ? "훅 못 더함 · " : "훅 더함 · ";
      append_app_log(log, what + change.path + " — " + change.note.value_or(std::string()));
    }
  }

  // GNOME lets no other program raise a window or hold a key on Wayland: our Shell extension
  // does, once it is in place and turned on.
  put_gnome_extension_in_place(home, data_home, [&log](std::string_view line) { append_app_log(log, line); });

  turn_on_start_at_login(data_home, log, layout);
}

void prepare_machine(const std::string& data_home, const LogPath& log, bool test_variant) {
  // Tested before the layout is looked up, so a test variant leaves the machine's settings alone
  // even when it is installed.
  if (test_variant) return test_variant_setup(data_home, log);
  auto layout = installed_layout();
  if (!layout) {
    debug_log("설치된 앱이 아니다 — 이 컴퓨터의 설정은 건드리지 않는다");
    return;
  }
  set_up_machine(data_home, log, *layout, home_folder(), login_shell());
}

}  // namespace vl::app
