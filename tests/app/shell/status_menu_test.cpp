// test-label: app
// test-links: vl-app
// The status menu model as a table of shell states: which items appear in which order with
// which texts and commands, and how the identifiers are numbered; and the text helpers the
// rows use.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/status_menu.h"
#include "core/server/config.h"
#include "core/shared/i18n.h"
#include "core/shared/js.h"
#include "core/shared/text.h"
#include "tests/support/env_guard.h"
#include "tests/support/temp_dir.h"

namespace vl::app {
namespace {

using Kind = MenuCommand::Kind;

// The fixed clock for the tests here: it goes in as `now_ms`, and the ages of sessions and
// projects are subtracted from it. Expected texts such as "3h ago" therefore don't depend on when
// the test runs.
constexpr std::int64_t kMenuNow = 1'770'000'000'000;  // 2026-02-02

// One line per item: "[m3] text" for a command, "[m4 x] text" for a checked one, "- text"
// for an information line, "---" for a separator, "> text" for a submenu with its entries
// indented.
void render(const std::vector<MenuEntry>& entries, std::vector<std::string>& out, const std::string& indent = "") {
  for (const MenuEntry& e : entries) {
    switch (e.type) {
      case MenuEntry::Type::Separator:
        out.push_back(indent + "---");
        break;
      case MenuEntry::Type::Info:
        out.push_back(indent + "- " + e.text);
        break;
      case MenuEntry::Type::Submenu:
        out.push_back(indent + "> " + e.text);
        // Entries of a submenu go through the same function with two more spaces of indent, so
        // expected lines inside the shortcut submenu must start with those spaces.
        render(e.children, out, indent + "  ");
        break;
      default:
        // An entry without an identifier is printed as "off", which is how a greyed row such as
        // "[off] Start at login (once installed as an app)" shows up in the tables. It uses up no
        // number, so the next command continues the count.
        out.push_back(indent + "[" + (e.id.empty() ? "off" : e.id) + (e.checked ? " x" : "") + "] " + e.text);
    }
  }
}
// Renders the rows alone. What a row does when chosen sits in `menu.commands`, which the tests
// compare separately.
std::vector<std::string> render(const StatusMenu& menu) {
  std::vector<std::string> out;
  render(menu.items, out);
  return out;
}

// The tool is fixed, so rows built from these sessions read "Codex". Without a task the row ends
// after the status; with "deploy" it gets the tail " — deploy".
LocalSession session(std::string id, std::string root, std::string status, std::string seen,
                     std::optional<std::string> task = {}) {
  LocalSession s;
  s.id = std::move(id);
  s.tool = "codex";
  s.root = std::move(root);
  s.status = std::move(status);
  s.last_seen_at = std::move(seen);
  s.task = std::move(task);
  return s;
}
// `seen` is passed on as text and not checked, which lets a test hand in a time that can't be
// parsed.
LocalRepo repo(std::string root, std::string name, std::string seen) {
  LocalRepo r;
  r.root = std::move(root);
  r.name = std::move(name);
  r.last_seen_at = std::move(seen);
  return r;
}

class StatusMenuTest : public ::testing::Test {
 protected:
  // The expected texts are English, and the current language is set through a free function and
  // outlives a test. It is therefore set before each test and put back to Korean afterwards.
  void SetUp() override { set_current_lang(Lang::En); }
  void TearDown() override { set_current_lang(Lang::Ko); }

  // The starting point that tests change field by field: a team server, logged out, no hooks, and
  // no scan read yet (`local` is null). The wanted shortcut equals the registered one, so the menu
  // treats it as working; a test that changes one usually has to change the other.
  StatusMenuInputs base() const {
    StatusMenuInputs in;
    in.shortcut = "Control+Shift+Space";
    in.registered_hotkey = "Control+Shift+Space";
    in.login_item = LoginItemStatus::Off;
    in.web_url = "https://team.example.com";
    in.now_ms = kMenuNow;
    return in;
  }
};

// Six rows take an identifier, {0} to {5}; the submenu's title and the separator take none. A
// block starting at m3 thus ends at m8 and the row after it must be m9. The texts hold for the
// shortcut set in `base()`; tests with another shortcut compare single lines instead.
const std::vector<std::string> kBoardPart = {
    "[m{0}] Show quick board  Ctrl+Shift+Space",
    "> Quick board shortcut",
    "  [m{1} x] Ctrl+Shift+Space",
    "  [m{2}] Ctrl+Alt+W",
    "  [m{3}] Alt+Space",
    "  [m{4}] Off",
    "  ---",
    "  [m{5}] Choose your own…",
};

// kBoardPart with its identifiers starting at `first`.
std::vector<std::string> board_part(int first) {
  std::vector<std::string> out;
  for (const std::string& line : kBoardPart) {
    // The pattern is read at run time, so it needs `fmt::runtime`. Every line gets all six
    // numbers; fmt ignores arguments a line has no placeholder for, so lines without one come out
    // unchanged.
    out.push_back(fmt::format(fmt::runtime(line), first, first + 1, first + 2, first + 3, first + 4, first + 5));
  }
  return out;
}

// Puts fixed rows and a numbered `board_part` block into one flat list. It doesn't renumber
// anything: the identifiers after the block must be written to follow on from it.
std::vector<std::string> join(std::vector<std::vector<std::string>> parts) {
  std::vector<std::string> out;
  for (auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

TEST_F(StatusMenuTest, WholeMenuForEachShellState) {
  struct Case {
    std::string name;
    std::function<void(StatusMenuInputs&)> setup;
    std::vector<std::string> menu;
  };
  // Each `setup` changes only what its state needs on top of `base()`. The expected menus are
  // complete, so an additional row anywhere fails the case, and a new command row shifts the
  // identifiers of all rows below it.
  const std::vector<Case> cases = {
      {"server-less, hooks in place, nothing recorded",
       [](StatusMenuInputs& in) {
         // An empty scan means the store was read and holds nothing, which gives "No AI sessions
         // recorded yet". A null scan, as in the third case, gives "Loading…" instead.
         in.serverless = true;
         in.claude_hooks_installed = true;
         in.local = std::make_shared<LocalScan>();
       },
       join({{"- No AI sessions recorded yet", "---"}, board_part(1),
             {"[m7] Pin the board (keep it on screen)", "[m8 x] Use without a server (this computer only)",
              "[m9] Disconnect from Claude Code and Codex…", "---", "[m10] Start at login", "[m11] Show log",
              "[m12] Copy usage report (for the pilot)", "---", "- Vorlane 1.0.6", "[m13] Quit"}})},
      {"server-less, agents not connected, pinned with a saved place, login item unknown",
       [](StatusMenuInputs& in) {
         // The hooks are left uninstalled here, so a "Connect…" row comes first as m1, the board
         // block starts at m2, and the "Disconnect" row is absent. The login row has no identifier
         // because its state is unknown, so the count goes from m10 straight to m11.
         in.serverless = true;
         in.pinned = true;
         in.has_saved_position = true;
         in.login_item = LoginItemStatus::Unknown;
         in.local = std::make_shared<LocalScan>();
       },
       join({{"- ○ Not connected to Claude Code or Codex yet", "[m1] Connect…", "---", "- No AI sessions recorded yet",
              "---"},
             board_part(2),
             {"[m8 x] Pin the board (keep it on screen)", "[m9] Move the board back to the center",
              "[m10 x] Use without a server (this computer only)", "---", "[off] Start at login (once installed as an app)",
              "[m11] Show log", "[m12] Copy usage report (for the pilot)", "---", "- Vorlane 1.0.6", "[m13] Quit"}})},
      {"server-less, the store's first scan not read yet",
       [](StatusMenuInputs& in) {
         // `local` stays null. Apart from the loading line the menu equals that of the first case,
         // numbers included, since information lines take no identifier.
         in.serverless = true;
         in.claude_hooks_installed = true;
       },
       join({{"- Loading…", "---"}, board_part(1),
             {"[m7] Pin the board (keep it on screen)", "[m8 x] Use without a server (this computer only)",
              "[m9] Disconnect from Claude Code and Codex…", "---", "[m10] Start at login", "[m11] Show log",
              "[m12] Copy usage report (for the pilot)", "---", "- Vorlane 1.0.6", "[m13] Quit"}})},
      {"team server, logged out",
       [](StatusMenuInputs& in) { in.local = std::make_shared<LocalScan>(); },
       join({{"[m1] Log in…", "---", "- No AI sessions recorded yet", "---", "[m2] Open dashboard"}, board_part(3),
             {"[m9] Pin the board (keep it on screen)", "[m10] Use without a server (this computer only)", "---",
              "[m11] Start at login", "[m12] Watch Cursor", "[m13] Show log", "[m14] Copy usage report (for the pilot)",
              "---", "- Vorlane 1.0.6 · agent off", "[m15] Quit"}})},
      {"team server, logged in, poll failed, update required with notes, agents connected",
       [](StatusMenuInputs& in) {
         // The offer adds two commands at the top, so the dashboard becomes m3 and the board block
         // runs from m4 to m9. The poll error is a line of its own and doesn't replace the
         // activity part, which still says "Loading…" because no scan is set. With the agent
         // threads running, the version line loses its "agent off".
         in.logged_in = true;
         in.poll_error = "Could not reach the server";
         in.update_offer = UpdateOffer{"1.1.0", std::nullopt, "https://example.com/notes", true};
         in.worker_runs_agent_threads = true;
       },
       join({{"[m1] Update to 1.1.0 required…", "[m2] What changed…", "---", "- Could not reach the server", "---",
              "- Loading…", "---", "[m3] Open dashboard"},
             board_part(4),
             {"[m10] Pin the board (keep it on screen)", "[m11] Use without a server (this computer only)",
              "[m12] Log out", "---", "[m13] Start at login", "[m14] Watch Cursor", "[m15] Show log",
              "[m16] Copy usage report (for the pilot)", "---", "- Vorlane 1.0.6", "[m17] Quit"}})},
  };
  for (const Case& c : cases) {
    // Every case starts from a fresh `base()`, so no field set by one case reaches the next.
    StatusMenuInputs in = base();
    c.setup(in);
    EXPECT_EQ(render(build_status_menu(in)), c.menu) << c.name;
  }
}

TEST_F(StatusMenuTest, IdentifiersFollowTheItemsAndCommandsCarryTheirPayload) {
  StatusMenuInputs in = base();
  in.logged_in = true;
  // An empty dashboard and an empty scan add no command rows, which is what lets the checks below
  // address the commands by a fixed position.
  in.team_data = Json::object();
  in.local = std::make_shared<LocalScan>();
  StatusMenu menu = build_status_menu(in);
  // The identifier is the position in `commands` plus one, without gaps: the command at index 0 is
  // m1.
  for (std::size_t i = 0; i < menu.commands.size(); ++i) EXPECT_EQ(menu.commands[i].first, fmt::format("m{}", i + 1));
  // The address in the inputs has no slash at its end, while the command for the dashboard carries
  // one.
  EXPECT_EQ(menu.commands[0].second, (MenuCommand{Kind::OpenWebPage, "https://team.example.com/", {}}));
  EXPECT_EQ(menu.commands[1].second, (MenuCommand{Kind::ShowBoard, {}, {}}));
  EXPECT_EQ(menu.commands[2].second, (MenuCommand{Kind::SetShortcut, "Control+Shift+Space", {}}));
  // Index 5 is the "Off" row, after the dashboard, the board and the three preset shortcuts.
  // Turning the shortcut off is the same command as choosing one, with an empty text as its
  // payload.
  EXPECT_EQ(menu.commands[5].second, (MenuCommand{Kind::SetShortcut, "", {}}));
  EXPECT_EQ(menu.commands.back().second.kind, Kind::Quit);
}

// With a team server the menu lists what the board shows (this machine's store), whatever the
// team's dashboard holds, and offers the board once beside the dashboard.
TEST_F(StatusMenuTest, WithATeamServerTheMenuListsWhatTheBoardShows) {
  // "shop" gets a session below and so moves from the projects to the live rows. "docs" has none
  // and stays a project; its age of 60 seconds still counts as "just now".
  LocalScan local;
  local.board_repos.push_back(repo("/w/shop", "shop", format_iso_ms(kMenuNow - 3 * 3'600'000)));
  local.board_repos.push_back(repo("/w/docs", "docs", format_iso_ms(kMenuNow - 60'000)));
  local.sessions.push_back(session("s1", "/w/shop", "running", format_iso_ms(kMenuNow - 1000), "deploy"));
  const std::shared_ptr<const LocalScan> scan = std::make_shared<const LocalScan>(std::move(local));
  // An empty dashboard, and one whose projects and sessions are none of the board's.
  Json other = Json{{"live_sessions", Json::array({Json{{"project_id", "p9"}, {"tool", "codex"}, {"status", "running"}}})},
                    {"projects", Json::array({Json{{"id", "p9"}, {"name", "Elsewhere"}, {"status", "active"}}})},
                    {"workspace", Json{{"name", "Acme"}}}};
  // The same scan is paired with both dashboards, and the first eight lines must be equal. Of the
  // second dashboard only the workspace name "Acme" shows, in the version line.
  for (const Json& team : {Json::object(), other}) {
    StatusMenuInputs in = base();
    in.logged_in = true;
    in.team_data = team;
    in.local = scan;
    const StatusMenu menu = build_status_menu(in);
    const auto lines = render(menu);
    // Stops the test here if the menu is too short, since the range of eight lines below would run
    // past the end.
    ASSERT_GE(lines.size(), 8u);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 8),
              (std::vector<std::string>{"- Live now", "[m1] shop · Codex · working — deploy", "---", "- Projects",
                                        "[m2] docs · just now", "---", "[m3] Open dashboard",
                                        "[m4] Show quick board  Ctrl+Shift+Space"}))
        << team.dump();
    // The command carries the project's root and the session's id, so choosing the row can lead to
    // that session and not just to its project.
    EXPECT_EQ(menu.commands[0].second, (MenuCommand{Kind::OpenLocalProject, "/w/shop", "s1"}));
    const auto shows = std::count_if(menu.commands.begin(), menu.commands.end(), [](const auto& c) {
      return c.second.kind == Kind::ShowBoard || c.second.kind == Kind::OpenWebPage;
    });
    EXPECT_EQ(shows, 2) << "the dashboard and the board, once each";
    // The version line is the last but one, with Quit after it. Counting from the end keeps this
    // check independent of how many rows come before.
    EXPECT_EQ(lines[lines.size() - 2], team.empty() ? "- Vorlane 1.0.6 · agent off" : "- Vorlane 1.0.6 · Acme · agent off");
  }
}

TEST_F(StatusMenuTest, LocalActivityWithZeroOneAndThirtySessions) {
  for (int count : {0, 1, 30}) {
    StatusMenuInputs in = base();
    in.serverless = true;
    in.claude_hooks_installed = true;
    // The waiting line is asked for only in the run without sessions, where it takes the top of
    // the menu.
    in.first_session_wait = count == 0;
    LocalScan local;
    local.board_repos.push_back(repo("/w/shop", "shop", format_iso_ms(kMenuNow - 3 * 3'600'000)));
    // This time can't be parsed, so the row keeps its separator and has an empty age: "new · ",
    // with the space at the end.
    local.suggestions.push_back(repo("/w/new", "new", "not a time"));
    for (int i = 0; i < count; ++i) {
      // Each session is one second older than the one before, so newest first is also the order of
      // creation. Session 0 belongs to "shop" and has a task; the others have roots without a
      // project and are shown by path. Odd numbers are waiting, even ones running.
      local.sessions.push_back(session(fmt::format("s{}", i), i == 0 ? "/w/shop" : fmt::format("/w/x{}", i),
                                          i % 2 ? "waiting" : "running", format_iso_ms(kMenuNow - 1000 * i),
                                          i == 0 ? std::optional<std::string>("deploy") : std::nullopt));
    }
    in.local = std::make_shared<const LocalScan>(std::move(local));
    StatusMenu menu = build_status_menu(in);
    auto lines = render(menu);
    if (count == 0) {
      EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 6),
                (std::vector<std::string>{"- ○ Waiting for the first session — restart any open Claude Code", "---",
                                          "- Projects", "[m1] shop · 3h ago", "[m2] new · ", "---"}));
      // Without sessions there is no live part, so the line positions checked below don't apply.
      continue;
    }
    EXPECT_EQ(lines[0], "- Live now");
    EXPECT_EQ(lines[1], "[m1] shop · Codex · working — deploy");
    EXPECT_EQ(menu.commands[0].second, (MenuCommand{Kind::OpenLocalProject, "/w/shop", "s0"}));
    EXPECT_EQ(lines[static_cast<std::size_t>(count) + 1], "---") << count;
    // The project with a session is not listed again; the other one is.
    EXPECT_EQ(lines[static_cast<std::size_t>(count) + 2], "- Projects");
    EXPECT_EQ(lines[static_cast<std::size_t>(count) + 3], fmt::format("[m{}] new · ", count + 1));
    if (count == 30) {
      // The last session, number 29, is odd and therefore waiting. Finding it as m30 shows that
      // the list isn't cut at thirty.
      EXPECT_EQ(lines[30], "[m30] /w/x29 · Codex · waiting");
    }
  }
}

// A change of the sessions or projects replaces only the activity rows of the menu built
// before; the result is the menu a whole rebuild would give, identifiers and commands alike,
// also when rows come or go (the identifiers after them move) and from the loading line.
TEST_F(StatusMenuTest, ReplacingTheActivityGivesTheMenuARebuildGives) {
  // Session 0 runs in "shop" and any further one in "new". One session leaves "new" to be listed
  // as a project; two leave no project to list.
  const auto scan_of = [](int sessions, const std::string& name) {
    LocalScan local;
    local.board_repos.push_back(repo("/w/shop", name, format_iso_ms(kMenuNow - 3 * 3'600'000)));
    local.suggestions.push_back(repo("/w/new", "new", format_iso_ms(kMenuNow - 60'000)));
    for (int i = 0; i < sessions; ++i)
      local.sessions.push_back(session(fmt::format("s{}", i), i == 0 ? "/w/shop" : "/w/new", "running",
                                       format_iso_ms(kMenuNow - 1000 * i), fmt::format("task {}", i)));
    return std::make_shared<const LocalScan>(std::move(local));
  };
  // The steps go from loading to no sessions, to one, to two, then to a new project name with the
  // same number of rows, back to one session, and back to loading. Rows thus appear, change in
  // place and disappear.
  const std::vector<std::shared_ptr<const LocalScan>> scans = {nullptr,          scan_of(0, "shop"), scan_of(1, "shop"),
                                                               scan_of(2, "shop"), scan_of(2, "Shop v2"), scan_of(1, "shop"),
                                                               nullptr};
  for (const bool serverless : {true, false}) {
    StatusMenuInputs in = base();
    in.serverless = serverless;
    in.claude_hooks_installed = true;
    in.logged_in = !serverless;
    in.local = scans.front();
    StatusMenu menu = build_status_menu(in);
    for (std::size_t i = 1; i < scans.size(); ++i) {
      in.local = scans[i];
      // `menu` is built once and then carried from step to step, while `rebuilt` is made anew each
      // time. An error left behind by one replacement would therefore also show in later steps.
      ASSERT_TRUE(replace_menu_activity(menu, build_menu_activity(scans[i].get(), in.now_ms)));
      const StatusMenu rebuilt = build_status_menu(in);
      // The rendered lines come first because they are readable when they differ. The comparison
      // of the items after it also covers what rendering leaves out.
      EXPECT_EQ(render(menu), render(rebuilt)) << "step " << i << (serverless ? " server-less" : "");
      EXPECT_EQ(menu.items, rebuilt.items);
      EXPECT_EQ(menu.commands, rebuilt.commands) << "step " << i;
      // These two must match as well, because the same menu goes into the next step's replacement,
      // which has to find the old activity rows.
      EXPECT_EQ(menu.activity_at, rebuilt.activity_at);
      EXPECT_EQ(menu.activity_size, rebuilt.activity_size);
    }
  }
  // A menu that was never built has no activity to replace, and the call reports this by returning
  // false.
  StatusMenu none;
  EXPECT_FALSE(replace_menu_activity(none, build_menu_activity(nullptr, kMenuNow)));
}

// A session is named by the first project with its root, on the board before the suggested
// ones, however many suggestions come after it; a root without a project is shown as it is.
TEST_F(StatusMenuTest, SessionsAreNamedByTheirProjectAmongThousands) {
  LocalScan local;
  local.board_repos.push_back(repo("/w/board", "Board name", format_iso_ms(kMenuNow)));
  for (int i = 0; i < 5000; ++i)
    local.suggestions.push_back(repo(fmt::format("/w/s{}", i), fmt::format("suggested {}", i), format_iso_ms(kMenuNow)));
  // The same root as the project on the board, under another name and at the very end. If a later
  // entry could win, the first session would read "Later name".
  local.suggestions.push_back(repo("/w/board", "Later name", format_iso_ms(kMenuNow)));
  local.sessions.push_back(session("a", "/w/board", "running", format_iso_ms(kMenuNow - 1)));
  local.sessions.push_back(session("b", "/w/s4999", "waiting", format_iso_ms(kMenuNow - 2)));
  local.sessions.push_back(session("c", "/w/gone", "running", format_iso_ms(kMenuNow - 3)));
  // Identifies this state of the project lists for the name cache used below. A scan whose lists
  // differ must carry another number.
  local.projects_id = 5;
  const auto live_rows = [](const MenuActivity& activity) {
    std::vector<std::string> lines;
    render(activity.items, lines);
    // Heading, three sessions and separator make five lines. The `min` keeps the range valid if
    // fewer come out.
    return std::vector<std::string>(lines.begin(), lines.begin() + std::min<std::size_t>(lines.size(), 5));
  };
  const std::vector<std::string> expected = {"- Live now", "[m1] Board name · Codex · working",
                                             "[m2] suggested 4999 · Codex · waiting", "[m3] /w/gone · Codex · working",
                                             "---"};
  EXPECT_EQ(live_rows(build_menu_activity(&local, kMenuNow)), expected);

  // With the names kept between runs: the same lists name them alike; a scan patched from
  // them names a changed record anew; other lists are looked through again.
  MenuNameCache names;
  EXPECT_EQ(live_rows(build_menu_activity(&local, kMenuNow, &names)), expected);
  // The cache holds one name for each root that a session uses, not for all the thousands of
  // projects. The root "/w/gone" is counted too, although no project has it.
  EXPECT_EQ(names.by_root.size(), 3u);
  EXPECT_EQ(live_rows(build_menu_activity(&local, kMenuNow, &names)), expected);
  LocalScan patched = local;
  // Index 4999 is the record of "/w/s4999", because the loop above numbers from 0. The three
  // fields set next say that list 6 is list 5 with this one root changed, so the cache filled from
  // list 5 can be carried over.
  patched.suggestions.edit()[4999].name = "renamed";
  patched.projects_id = 6;
  patched.projects_base = 5;
  patched.projects_changed = {"/w/s4999"};
  std::vector<std::string> renamed = expected;
  renamed[2] = "[m2] renamed · Codex · waiting";
  EXPECT_EQ(live_rows(build_menu_activity(&patched, kMenuNow, &names)), renamed);
  LocalScan other = patched;
  other.board_repos.edit()[0].name = "Board again";
  other.projects_id = 9;
  // List 9 names no base that the cache knows, as it stands at list 6. The changed board name must
  // be picked up although no changed root is given. "renamed" stays, since this scan is a copy of
  // the patched one.
  other.projects_base = 0;
  other.projects_changed.clear();
  renamed[1] = "[m1] Board again · Codex · working";
  EXPECT_EQ(live_rows(build_menu_activity(&other, kMenuNow, &names)), renamed);
}

TEST_F(StatusMenuTest, ShortcutSubmenuForOwnTakenAndOffShortcuts) {
  StatusMenuInputs in = base();
  in.shortcut = "Command+Shift+K";
  in.registered_hotkey = "Command+Shift+K";
  auto lines = render(build_status_menu(in));
  EXPECT_EQ(lines[5], "[m3] Show quick board  Super+Shift+K");
  EXPECT_EQ(lines[10], "  [m7 x] Super+Shift+K");
  EXPECT_EQ(lines[11], "  [m8] Off");

  // A shortcut is still wanted but none is registered. The board row then drops its key hint and
  // the submenu's title says that the shortcut is taken.
  in.registered_hotkey.reset();
  lines = render(build_status_menu(in));
  EXPECT_EQ(lines[5], "[m3] Show quick board");
  EXPECT_EQ(lines[6], "> Quick board shortcut (Super+Shift+K is taken)");

  // Nothing holds it, but the desktop lets no program have a key: the reason comes first.
  in.shortcut_problem = "Global shortcuts are unavailable on this desktop";
  lines = render(build_status_menu(in));
  EXPECT_EQ(lines[6], "> Quick board shortcut");
  EXPECT_EQ(lines[7], "  - Global shortcuts are unavailable on this desktop");
  EXPECT_EQ(lines[9], "  [m4] Ctrl+Shift+Space");
  in.shortcut_problem.reset();

  in.shortcut.reset();
  lines = render(build_status_menu(in));
  EXPECT_EQ(lines[10], "  [m7 x] Off");
  EXPECT_EQ(lines[7], "  [m4] Ctrl+Shift+Space");
}

TEST_F(StatusMenuTest, StatusLineNamesAnotherAgentAndCursorItems) {
  StatusMenuInputs in = base();
  in.logged_in = true;
  in.team_data = Json::object();
  // A running agent of another process is named with its pid in the place where "agent off" would
  // stand.
  in.foreign_agent_pid = 4242;
  in.cursor_watch_on = true;
  in.cursor_permission_item = true;
  in.old_agent_autostart = true;
  auto lines = render(build_status_menu(in));
  EXPECT_EQ(lines[lines.size() - 2], "- Vorlane 1.0.6 · agent: vl agent (pid 4242)");
  const auto at = std::find(lines.begin(), lines.end(), "[m11] Start at login");
  // Must end the test when the row is missing: the range below steps four past `at`, which isn't
  // allowed from the end of the list.
  ASSERT_NE(at, lines.end()) << ::testing::PrintToString(lines);
  EXPECT_EQ(std::vector<std::string>(at + 1, at + 4),
            (std::vector<std::string>{"[m12 x] Watch Cursor", "[m13] Open Cursor permission…",
                                      "[m14] Turn off vl agent autostart (overlaps this app)"}));
}

TEST_F(StatusMenuTest, TextHelpers) {
  EXPECT_EQ(append_detail_line("row", "   "), "row");
  // The detail may take 40 characters with the ellipsis, so 39 letters are left of the 50. The
  // second line of the detail is dropped.
  EXPECT_EQ(append_detail_line("row", std::string(50, 'a') + "\nnext"), "row — " + std::string(39, 'a') + "…");
  EXPECT_EQ(append_detail_line("row", "Fix the cart\nand more"), "row — Fix the cart");
  // Ages are rounded and then move to the next unit: 90 s is 1.5 minutes and becomes 2m, 59.5
  // minutes round to 60 and become 1h, and 47 h 40 min round to 48 and become 2d. A time slightly
  // in the future counts as "just now".
  const struct {
    std::int64_t ago;
    std::string text;
  } ages[] = {{89'000, "just now"}, {-5'000, "just now"}, {90'000, "2m ago"}, {3'570'000, "1h ago"},
              {47 * 3'600'000 + 40 * 60'000, "2d ago"}};
  for (const auto& a : ages) EXPECT_EQ(format_menu_age(format_iso_ms(kMenuNow - a.ago), kMenuNow), a.text) << a.ago;
  EXPECT_EQ(format_menu_age("yesterday-ish", kMenuNow), "");
}

// A line that is too long ends in "…", never in the middle of a word or a number when a
// space leaves room for a cut there, and never on a dangling bracket or separator.
TEST_F(StatusMenuTest, LongLinesAreElidedWithAnEllipsis) {
  // `units` counts UTF-16 units and includes the ellipsis. An emoji takes two, so with 7 units
  // three of them (6) and "…" (1) fit, and none is split. The path has no space to cut at and is
  // cut hard after 19 units. A text of exactly 40 units stays whole, and a limit of 1 leaves just
  // the ellipsis.
  const struct {
    std::string text;
    std::size_t units;
    std::string elided;
  } cases[] = {
      {"Fix the cart", 40, "Fix the cart"},
      {std::string(40, 'a'), 40, std::string(40, 'a')},
      {"Summe korrigieren (1 234,56 € statt 1 234,00 €)", 24, "Summe korrigieren…"},
      {"Make the tests pass: RUN[checkout] and RUN[cart] in CI", 24, "Make the tests pass…"},
      {"/home/ana/projects/customer-onboarding-analytics", 20, "/home/ana/projects/…"},
      {"카트의 합계를 쿠폰과 함께 바로잡기", 10, "카트의 합계를…"},
      {"🙂🙂🙂🙂🙂🙂", 7, "🙂🙂🙂…"},
      {"word", 1, "…"},
  };
  for (const auto& c : cases) {
    const std::string out = elide_menu_text(c.text, c.units);
    EXPECT_EQ(out, c.elided) << c.text;
    EXPECT_LE(utf16_length(out), c.units) << c.text;
  }
}

TEST_F(StatusMenuTest, WebAddressComesFromConfigThenEnvironmentThenLocalServer) {
  test::TempDir home;
  test::EnvGuard env;
  // The variable may be set on the machine that runs the test, which would hide the fallback to
  // the local server.
  env.unset("VORLANE_WEB_URL");
  EXPECT_EQ(resolve_web_url(home.path()), "http://localhost:3000");
  env.set("VORLANE_WEB_URL", "https://env.example.com//");
  EXPECT_EQ(resolve_web_url(home.path()), "https://env.example.com");
  // The variable is still set here, so this shows that the config file wins over it. Slashes at
  // the end are removed from either source, two of them in the variable's case.
  ASSERT_TRUE(write_config(Json{{"webUrl", "https://team.example.com/"}}, home.path()));
  EXPECT_EQ(resolve_web_url(home.path()), "https://team.example.com");
}

}  // namespace
}  // namespace vl::app
