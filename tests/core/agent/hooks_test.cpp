// test-label: hooks
#include "core/agent/hooks.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/os/child.h"
#include "core/shared/fs.h"
#include "core/shared/i18n.h"
#include "tests/support/temp_dir.h"

namespace vl {
namespace {

// Checks how the vl hooks get into the settings files of Claude Code, Codex and Gemini CLI, are
// recognised there and come out again. build_hook_entries makes the entries for a vl path and
// merge_hook_entries places them beside the user's; remove_agent_hooks, pin_vl_path and
// complete_vl_hooks do the same kind of work on files. HooksTest keeps the three agents' files in
// one temporary home and fixes the language, since the notes are translated. Files are compared
// parsed where layout does not matter and byte for byte where they must stay untouched or their
// layout counts.
Json parse(std::string_view text) {
  auto v = parse_json(text);
  EXPECT_TRUE(v.has_value()) << text;
  return v ? *v : Json();
}

// Looks at the first hook of each group, so a test with several hooks in one group has to check
// the others itself.
std::vector<std::string> first_commands(const Json& hooks, std::string_view event) {
  std::vector<std::string> out;
  for (const auto& g : hooks.at(std::string(event))) out.push_back(g["hooks"][0]["command"].get<std::string>());
  return out;
}

// stat follows links, so for a link this is the mode of its target. The mask drops the file type
// and leaves the permission bits.
mode_t mode_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 0777;
}

// What /bin/sh makes of `word`: the one argument it passes on.
std::string shell_reads(const std::string& word) {
  // The word is pasted into the script unescaped, as the shell meets it in a hook command. If it
  // fell apart into several arguments, printf would repeat its format and join them without the
  // blanks, so the comparison with the path would fail.
  std::vector<std::string> argv = {"/bin/sh", "-c", "printf '%s' " + word};
  auto r = os::run_process(argv);
  EXPECT_TRUE(r && r->success()) << word;
  return r ? r->out : std::string();
}

class HooksTest : public ::testing::Test {
 protected:
  void SetUp() override { set_current_lang(Lang::En); }
  // The language is global, so it is set back for tests that run later in the same process.
  void TearDown() override { set_current_lang(Lang::Ko); }
  // The second value is the Codex folder itself; the first and third are the folders that hold
  // .claude and .gemini.
  AgentHomes homes() const {
    return {home.path(), join_path(home.path(), ".codex"), home.path()};
  }
  test::TempDir home;
};

TEST_F(HooksTest, BuildsTheEventsOfEachAgent) {
  // Returns the names in stored order, so the comparisons below also fix the order in which events
  // are written.
  auto event_names = [](const Json& entries) {
    std::vector<std::string> keys;
    for (const auto& [k, v] : entries.items()) keys.push_back(k);
    return keys;
  };
  auto gemini = build_hook_entries(HookAgent::Gemini, "/opt/tools/vl");
  ASSERT_TRUE(gemini);
  EXPECT_EQ(event_names(*gemini), (std::vector<std::string>{"SessionStart", "BeforeAgent", "AfterTool", "AfterAgent",
                                                            "SessionEnd", "BeforeTool", "Notification"}));
  EXPECT_EQ(first_commands(*gemini, "BeforeTool"), std::vector<std::string>{"/opt/tools/vl live tool --source gemini"});
  EXPECT_EQ(first_commands(*gemini, "Notification"), std::vector<std::string>{"/opt/tools/vl live ask --source gemini"});
  // The end of a session is the event that carries --ingest, and it comes after --source.
  EXPECT_EQ(first_commands(*gemini, "SessionEnd"), std::vector<std::string>{"/opt/tools/vl live end --source gemini --ingest"});
  EXPECT_EQ(stringify((*gemini)["BeforeAgent"][0]),
            R"({"hooks":[{"type":"command","command":"/opt/tools/vl live running --source gemini"}]})");

  auto claude = build_hook_entries(HookAgent::Claude, "vl");
  ASSERT_TRUE(claude);
  // Claude's commands carry no --source; that absence is what tells them from the other two
  // agents' commands.
  EXPECT_EQ(first_commands(*claude, "UserPromptSubmit"), std::vector<std::string>{"vl live running"});
  EXPECT_EQ(first_commands(*claude, "SessionEnd"), std::vector<std::string>{"vl live end --ingest"});
  EXPECT_EQ(event_names(*claude), (std::vector<std::string>{"SessionStart", "UserPromptSubmit", "PostToolUse", "Stop",
                                                            "SessionEnd", "PreToolUse", "PermissionRequest",
                                                            "Notification"}));
  EXPECT_EQ(first_commands(*claude, "PreToolUse"), std::vector<std::string>{"vl live tool"});
  EXPECT_EQ(first_commands(*claude, "PermissionRequest"), std::vector<std::string>{"vl live ask"});
  EXPECT_EQ(first_commands(*claude, "Notification"), std::vector<std::string>{"vl live ask"});
  // Ties building to recognising: a command that is built but not recognised could later be
  // neither replaced nor removed.
  for (const auto& [event, groups] : claude->items())
    EXPECT_TRUE(is_vl_hook_command(first_commands(*claude, event)[0])) << event;

  auto codex = build_hook_entries(HookAgent::Codex, "/p q/vl");
  ASSERT_TRUE(codex);
  // The path contains a blank, so it is quoted inside the command, while the arguments stay
  // outside the quotes.
  EXPECT_EQ(first_commands(*codex, "SessionStart"), std::vector<std::string>{"\"/p q/vl\" live start --source codex"});
  EXPECT_EQ(first_commands(*codex, "SessionEnd"), std::vector<std::string>{"\"/p q/vl\" live end --source codex --ingest"});
}

// Codex lists a hook by its "statusMessage" and waits "timeout" seconds for it (600 unless
// told): our entries name themselves and allow 10 s (SessionEnd: 3 s, Codex's most). An installation from before, with the
// same commands, is completed by the next connect; keys a user added to ours stay.
TEST_F(HooksTest, CodexEntriesHaveANameAndAShortTimeLimit) {
  const Json built = *build_hook_entries(HookAgent::Codex, "/opt/vl");
  EXPECT_EQ(stringify(built["Stop"]),
            R"([{"hooks":[{"type":"command","command":"/opt/vl live waiting --source codex",)"
            R"("statusMessage":"Vorlane: turn done","timeout":10}]}])");
  std::vector<std::string> names;
  for (const auto& [event, groups] : built.items())
    names.push_back(groups[0]["hooks"][0]["statusMessage"].get<std::string>());
  EXPECT_EQ(names, (std::vector<std::string>{"Vorlane: session start", "Vorlane: new turn", "Vorlane: tool done",
                                             "Vorlane: turn done", "Vorlane: session end",
                                             "Vorlane: approval asked"}));
  // Codex's approval question is a question to the user.
  EXPECT_EQ(built["PermissionRequest"][0]["hooks"][0]["command"], "/opt/vl live ask --source codex");
  // Codex cuts a SessionEnd hook's limit to 3 s, with a warning on every start.
  EXPECT_EQ(built["SessionEnd"][0]["hooks"][0]["timeout"], 3);

  // Rebuilds an installation without the two newer keys: in each event a group of the user's comes
  // first and then ours, with the same command as now.
  Json old = Json::object();
  for (const auto& [event, groups] : built.items()) {
    Json hook = groups[0]["hooks"][0];
    hook.erase("statusMessage");
    hook.erase("timeout");
    old[event] = Json::array({parse(R"({"hooks": [{"type": "command", "command": "my-own"}]})"),
                              Json{{"hooks", Json::array({hook})}}});
  }
  HookMerge completed = merge_hook_entries(old, built);
  // Six events with two changes each make 12, although the command itself did not change.
  EXPECT_EQ(completed.changes, 12u);  // per event: the old entry out, the new one in
  for (const auto& [event, groups] : built.items()) {
    ASSERT_EQ(completed.hooks[event].size(), 2u) << event;
    // The user's group keeps its place and content, and our completed one follows it.
    EXPECT_EQ(completed.hooks[event][0], old[event][0]) << event;
    EXPECT_EQ(completed.hooks[event][1], groups[0]) << event;
  }
  // Merging must settle: a second pass over its own result finds nothing to change.
  EXPECT_EQ(merge_hook_entries(completed.hooks, built).changes, 0u);

  Json customised = completed.hooks;
  // An extra key on our hook must not count as a difference, or each connect would throw the
  // user's addition away.
  customised["Stop"][1]["hooks"][0]["async"] = true;
  EXPECT_EQ(merge_hook_entries(customised, built).changes, 0u);

  // Claude Code's and Gemini CLI's entries stay as they were.
  EXPECT_EQ(stringify((*build_hook_entries(HookAgent::Claude, "vl"))["Stop"][0]),
            R"({"hooks":[{"type":"command","command":"vl live waiting"}]})");
}

// Three forms are used. Harmless characters, including letters outside ASCII, stay bare; a path
// whose one oddity is blanks gets double quotes; anything the shell would interpret goes into
// single quotes, with an apostrophe written as '\''. A dollar sign therefore rules out double
// quotes, where it would still expand.
TEST_F(HooksTest, QuotesPathsSoThatTheShellReadsThemBack) {
  struct Case {
    std::string path;
    std::string word;
  } cases[] = {
      {"/usr/local/bin/vl", "/usr/local/bin/vl"},
      {"/Users/me/.vorlane/bin/vl", "/Users/me/.vorlane/bin/vl"},
      {"/opt/a+b:c@d%e,f=g-h_i/vl", "/opt/a+b:c@d%e,f=g-h_i/vl"},
      {"/home/한글/vl", "/home/한글/vl"},
      {"/Users/me/My Tools/vl", "\"/Users/me/My Tools/vl\""},
      {"/it's/vl", "'/it'\\''s/vl'"},
      {"/a\"b/vl", "'/a\"b/vl'"},
      {"/x$(touch /tmp/pwn)`id`/vl", "'/x$(touch /tmp/pwn)`id`/vl'"},
      {"/a\\b;c&d|e/vl", "'/a\\b;c&d|e/vl'"},
      {"/sp ace$HOME/vl", "'/sp ace$HOME/vl'"},
  };
  for (const auto& c : cases) {
    auto q = quote_if_spaced(c.path);
    ASSERT_TRUE(q) << c.path;
    EXPECT_EQ(*q, c.word) << c.path;
    // The expected words are also run through a real shell, so a mistake in the table itself would
    // show.
    EXPECT_EQ(shell_reads(*q), c.path) << *q;
  }
  // Control characters and bytes that are not UTF-8 are refused instead of quoted, and building
  // entries with such a path fails as well.
  for (std::string bad : {std::string("/a\nb/vl"), std::string("/a\tb/vl"), std::string("/a\x7f/vl"),
                          std::string("/a\xff/vl")}) {
    auto q = quote_if_spaced(bad);
    ASSERT_FALSE(q);
    EXPECT_EQ(q.error().kind, ErrorKind::Invalid);
    EXPECT_FALSE(build_hook_entries(HookAgent::Claude, bad));
  }
}

// The first word is replaced by a bare "vl" when its last path component is vl or vl.exe, whatever
// the quoting, and blanks around the command are trimmed. A different program, such as vlx, or vl
// as a mere argument of echo leaves the command as it was.
TEST_F(HooksTest, NormalisesEveryFormOfAPathToVl) {
  struct Case {
    std::string command;
    std::string normal;
  } cases[] = {
      {"  vl live start ", "vl live start"},
      {"\"/path with blank/vl\" live start", "vl live start"},
      {"/usr/local/bin/vl live tick", "vl live tick"},
      {"'/opt/vl' live waiting", "vl live waiting"},
      {"'/it'\\''s here/vl' live end --ingest", "vl live end --ingest"},
      {"C:\\tools\\vl.exe live running", "vl live running"},
      {"/usr/bin/vlx live start", "/usr/bin/vlx live start"},
      {"echo /x/vl live", "echo /x/vl live"},
      {"/x/vl", "vl"},
  };
  for (const auto& c : cases) EXPECT_EQ(normalize_vl_command(c.command), c.normal) << c.command;

  // The result is the length of the vl word at the start, quotes and suffix included: 2 for vl, 6
  // for vl.exe, 4 for the quoted form. A leading blank prevents a match, so the command has to be
  // trimmed beforehand.
  EXPECT_EQ(match_vl_command("vl live tick"), 2u);
  EXPECT_EQ(match_vl_command("vl.exe live waiting"), 6u);
  EXPECT_EQ(match_vl_command("\"vl\" live"), 4u);
  EXPECT_EQ(match_vl_command("vl"), 2u);
  EXPECT_FALSE(match_vl_command("vlx live"));
  EXPECT_FALSE(match_vl_command(" vl live"));

}

// A command is ours if nothing but a vl word, "live", a known verb and the arguments we write make
// it up. Extra blanks and tabs are allowed. --ingest is accepted after end alone and behind
// --source, and a --source naming claude is not a form we write. Anything appended, even a
// comment, makes the command the user's.
TEST_F(HooksTest, OnlyTheFormsWeWriteAreOurs) {
  struct Case {
    std::string command;
    bool ours;
  } cases[] = {
      {"vl live start", true},
      {" vl live running ", true},
      {"'/it'\\''s/vl' live start", true},
      {"\"/My Tools/vl\" live tick --source codex", true},
      {"/x/vl live end --source gemini --ingest", true},
      {"/x/vl live end", true},
      {"C:\\tools\\vl.exe live waiting", true},
      {"/x/vl\tlive  waiting", true},
      {"/x/vl ingest", false},
      {"/x/vl live", false},
      {"/x/vl live start --ingest", false},
      {"/x/vl live end --ingest --source codex", false},
      {"/x/vl live start --source claude", false},
      {"/x/vl live start && say hi", false},
      {"/x/vl live start # mine", false},
      {"echo /x/vl live start", false},
      {"sh -c '/x/vl live start'", false},
      {"echo vl live start", false},
      {"vl mcp", false},
      {"vl lively", false},
      {"myvl live start", false},
      {"/usr/bin/vlx live start", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_vl_hook_command(c.command), c.ours) << c.command;
  for (HookAgent agent : {HookAgent::Claude, HookAgent::Codex, HookAgent::Gemini}) {
    // A blank and an apostrophe in one path make the recogniser read the most involved quoting
    // that building produces.
    const Json built = *build_hook_entries(agent, "/p q/it's/vl");
    for (const auto& [event, groups] : built.items())
      EXPECT_TRUE(is_vl_hook_command(groups[0]["hooks"][0]["command"].get<std::string>())) << event;
  }
}

TEST_F(HooksTest, MergeKeepsTheUsersHooksAndCountsChanges) {
  auto built = *build_hook_entries(HookAgent::Claude, "/new/vl");
  HookMerge first = merge_hook_entries(Json::object(), built);
  // Claude has eight events, each added to an empty object.
  EXPECT_EQ(first.changes, 8u);
  EXPECT_EQ(stringify(first.hooks), stringify(built));
  EXPECT_EQ(merge_hook_entries(first.hooks, built).changes, 0u);

  Json current = parse(R"({
    "Notification": [{"hooks": [{"type": "command", "command": "notify-send hi"}]}],
    "UserPromptSubmit": [
      {"hooks": [{"type": "command", "command": "my-logger"}]},
      {"hooks": [{"type": "command", "command": "/old/vl live running"}]}],
    "SessionStart": [{"hooks": [{"type": "command", "command": "/old/vl live start"}]}],
    "SessionEnd": [{"hooks": []}, {"hooks": [{"type": "command", "command": "/new/vl live end --ingest"}]}]
  })");
  // The merge must leave its argument alone and work on a copy; this snapshot shows it.
  const Json before = current;
  HookMerge m = merge_hook_entries(current, built);
  EXPECT_EQ(current, before);
  EXPECT_TRUE(m.understood);
  // Start and running: one removal and one addition each; tick, Stop, the tool about to run
  // and the permission request: added; End: kept; ours after the user's notification hook.
  EXPECT_EQ(m.changes, 9u);
  std::vector<std::string> keys;
  for (const auto& [k, v] : m.hooks.items()) keys.push_back(k);
  // Events the user already had keep their position, and new ones are appended in the order they
  // are built.
  EXPECT_EQ(keys, (std::vector<std::string>{"Notification", "UserPromptSubmit", "SessionStart", "SessionEnd",
                                            "PostToolUse", "Stop", "PreToolUse", "PermissionRequest"}));
  EXPECT_EQ(first_commands(m.hooks, "UserPromptSubmit"),
            (std::vector<std::string>{"my-logger", "/new/vl live running"}));
  EXPECT_EQ(first_commands(m.hooks, "SessionStart"), std::vector<std::string>{"/new/vl live start"});
  // The empty group is the user's and stays, although it does nothing.
  EXPECT_EQ(m.hooks["SessionEnd"].size(), 2u);
  EXPECT_EQ(m.hooks["Notification"][0], before["Notification"][0]);
  EXPECT_EQ(first_commands(m.hooks, "Notification"), (std::vector<std::string>{"notify-send hi", "/new/vl live ask"}));

  // Another path again: two changes per event, one vl group per event.
  auto moved = merge_hook_entries(first.hooks, *build_hook_entries(HookAgent::Claude, "/other/vl"));
  // Eight events, one removal and one addition each.
  EXPECT_EQ(moved.changes, 16u);
  EXPECT_EQ(first_commands(moved.hooks, "Stop"), std::vector<std::string>{"/other/vl live waiting"});
}

// What becomes of the user's Stop groups when the hooks are connected with "/new/vl" and
// when they are removed again: our hooks go, every hook of the user's stays in its group.
TEST_F(HooksTest, OnlyOurHooksLeaveAGroup) {
  // The group as it is built for Stop; the merged texts below end with it unless our command was
  // already present.
  const std::string ours = R"({"hooks":[{"type":"command","command":"/new/vl live waiting"}]})";
  struct Case {
    const char* name;
    std::string stop;        // the Stop groups before
    std::string merged;      // after the merge, compact
    // Old hooks of ours count as one removal however many there are, plus one for the addition.
    // The case with three of them in one group therefore has 2, and the one already in place 0.
    unsigned stop_changes;   // the merge's changes for Stop
    std::string removed;     // after the removal, compact; empty: the event is gone
  } cases[] = {
      {"an old vl hook in front of the user's",
       R"([{"hooks":[{"command":"/old/vl live waiting"},{"command":"say done"}]}])",
       R"([{"hooks":[{"command":"say done"}]},)" + ours + "]", 2,
       R"([{"hooks":[{"command":"say done"}]}])"},
      {"the user's hook in front of an old bare one, with a matcher",
       R"([{"matcher":"*","hooks":[{"command":"say done"},{"command":"vl live waiting"}]}])",
       R"([{"matcher":"*","hooks":[{"command":"say done"}]},)" + ours + "]", 2,
       R"([{"matcher":"*","hooks":[{"command":"say done"}]}])"},
      {"commands that only mention vl live are the user's",
       R"([{"hooks":[{"command":"echo /x/vl live waiting"},{"command":"/x/vl live waiting; say done"},)"
       R"({"command":"cd /x && vl live waiting"},{"command":"/x/vl live waiting --source claude"},)"
       R"({"command":"vl live tick --ingest"},{"command":"/x/vl tasks list"}]}])",
       R"([{"hooks":[{"command":"echo /x/vl live waiting"},{"command":"/x/vl live waiting; say done"},)"
       R"({"command":"cd /x && vl live waiting"},{"command":"/x/vl live waiting --source claude"},)"
       R"({"command":"vl live tick --ingest"},{"command":"/x/vl tasks list"}]},)" + ours + "]",
       1,
       R"([{"hooks":[{"command":"echo /x/vl live waiting"},{"command":"/x/vl live waiting; say done"},)"
       R"({"command":"cd /x && vl live waiting"},{"command":"/x/vl live waiting --source claude"},)"
       R"({"command":"vl live tick --ingest"},{"command":"/x/vl tasks list"}]}])"},
      {"our forms under any quoting and for other agents",
       R"([{"hooks":[{"command":"\"/a b/vl\" live waiting"},{"command":"'/it'\\''s/vl'  live waiting --source codex"},)"
       R"({"command":"vl.exe live end --source gemini --ingest"}]},{"hooks":[],"x":1},"odd"])",
       R"([{"hooks":[],"x":1},"odd",)" + ours + "]", 2, R"([{"hooks":[],"x":1},"odd"])"},
      {"already there inside the user's group",
       R"([{"hooks":[{"command":"say done"},{"type":"command","command":"/new/vl live waiting"}]}])",
       R"([{"hooks":[{"command":"say done"},{"type":"command","command":"/new/vl live waiting"}]}])", 0,
       R"([{"hooks":[{"command":"say done"}]}])"},
      {"nothing but ours", R"([{"hooks":[{"command":"/old/vl live waiting"}]}])", "[" + ours + "]", 2, ""},
  };
  auto built = *build_hook_entries(HookAgent::Claude, "/new/vl");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Json current = Json::object();
    // An empty event that we do not build: neither the merge nor the removal may tidy it away.
    current["SubagentStop"] = Json::array();
    current["Stop"] = parse(c.stop);
    HookMerge m = merge_hook_entries(current, built);
    EXPECT_EQ(stringify(m.hooks["Stop"]), c.merged);
    EXPECT_EQ(m.changes, 7u + c.stop_changes) << "the seven other events are added";

    Json file = Json::object();
    // The removal runs on the groups as they were before the merge, so old paths and foreign forms
    // are tested there too.
    file["hooks"] = current;
    const std::string path = home.write(".claude/settings.json", stringify(file));
    (void)remove_file(home.at(".codex/hooks.json"));
    auto changes = remove_agent_hooks(homes());
    Json after = parse(*try_read_file(path));
    EXPECT_EQ(after["hooks"]["SubagentStop"], Json::array()) << "the user's empty event stays";
    // An event that becomes empty through our removal is dropped, in contrast to the one that was
    // empty before.
    if (c.removed.empty()) {
      EXPECT_FALSE(after["hooks"].contains("Stop"));
    } else {
      EXPECT_EQ(stringify(after["hooks"]["Stop"]), c.removed);
    }
    // The texts in the table are compact, so equal strings mean that nothing was removed. In that
    // case the file must not be written or reported.
    EXPECT_EQ(changes.empty(), c.removed == c.stop) << "written only when something of ours was there";
  }
}

// One event of ours with an unexpected shape stops the whole merge: even Notification, which could
// have taken our hook, stays as it was. The caller has to check understood, since 0 changes alone
// would look like a finished installation.
TEST_F(HooksTest, MergeLeavesAnEventOfAnotherKindAlone) {
  auto built = *build_hook_entries(HookAgent::Claude, "/new/vl");
  Json current = parse(R"({"Stop": {"not": "an array"}, "Notification": [{"hooks": []}]})");
  HookMerge m = merge_hook_entries(current, built);
  EXPECT_FALSE(m.understood);
  EXPECT_EQ(m.changes, 0u);
  EXPECT_EQ(m.hooks, current);
  // Events we do not build may hold anything.
  EXPECT_TRUE(merge_hook_entries(parse(R"({"Odd": 3})"), built).understood);
}

TEST_F(HooksTest, InstalledTestAcceptsAnyPathToVl) {
  for (std::string vl : {"vl", "/Users/me/My Tools/vl", "/home/u/it's $x/vl"}) {
    Json hooks = *build_hook_entries(HookAgent::Claude, vl);
    EXPECT_TRUE(has_vl_hooks(hooks)) << vl;
    // One missing event is enough for the installation to count as incomplete.
    Json missing = hooks;
    missing.erase("Stop");
    EXPECT_FALSE(has_vl_hooks(missing)) << vl;
  }
  EXPECT_FALSE(has_vl_hooks(Json::object()));
  EXPECT_FALSE(has_vl_hooks(*build_hook_entries(HookAgent::Codex, "vl")));  // --source codex is not Claude's

  // A missing settings file and one that cannot be parsed both give a plain false, not an error.
  EXPECT_FALSE(claude_hooks_installed(home.path()));
  home.write(".claude/settings.json", "{ not json");
  EXPECT_FALSE(claude_hooks_installed(home.path()));
  Json file = Json::object();
  file["hooks"] = *build_hook_entries(HookAgent::Claude, "/x/vl");
  home.write(".claude/settings.json", stringify_pretty(file));
  EXPECT_TRUE(claude_hooks_installed(home.path()));
}

TEST_F(HooksTest, RemovalTakesOutOnlyOurHooks) {
  // Our hooks sit here in three positions: alone in an event, in a group of their own after the
  // user's, and behind the user's hook within one group. That gives the 3 in the note.
  const std::string claude = home.write(".claude/settings.json", R"({
  "model": "opus",
  "hooks": {
    "Stop": [{"hooks": [{"type": "command", "command": "vl live waiting"}]}],
    "PreToolUse": [],
    "Notification": [{"hooks": [{"type": "command", "command": "notify-send"}]},
                     {"hooks": [{"type": "command", "command": "\"/a b/vl\" live tick"}]}],
    "PostToolUse": [{"hooks": [{"type": "command", "command": "lint"}, {"type": "command", "command": "vl live tick"}]}],
    "Odd": {"x": 1}
  },
  "env": {"A": 1}
})");
  ::chmod(claude.c_str(), 0640);
  home.write(".codex/hooks.json", R"({"hooks": {"SessionStart": [{"hooks": [{"type": "command",
      "command": "vl live start --source codex"}]}]}, "after": true})");
  // Valid JSON, but no object at the top level, so the file is skipped with a note and keeps its
  // bytes.
  home.write(".gemini/settings.json", "[1, 2]");

  auto changes = remove_agent_hooks(homes());
  ASSERT_EQ(changes.size(), 3u);
  EXPECT_EQ(changes[0], (SetupChange{claude, "3 hooks removed", SetupChangeKind::Update}));
  EXPECT_EQ(changes[1].path, home.at(".codex/hooks.json"));
  EXPECT_EQ(changes[1].note, "1 hooks removed");
  EXPECT_EQ(changes[2], (SetupChange{home.at(".gemini/settings.json"), "cannot read", SetupChangeKind::Skip}));

  // The exact text fixes the layout: two blanks per level, keys in their old order and a newline
  // at the end. Stop is gone because our hook was all it had, while PreToolUse was empty before
  // and stays.
  EXPECT_EQ(*try_read_file(claude), R"({
  "model": "opus",
  "hooks": {
    "PreToolUse": [],
    "Notification": [
      {
        "hooks": [
          {
            "type": "command",
            "command": "notify-send"
          }
        ]
      }
    ],
    "PostToolUse": [
      {
        "hooks": [
          {
            "type": "command",
            "command": "lint"
          }
        ]
      }
    ],
    "Odd": {
      "x": 1
    }
  },
  "env": {
    "A": 1
  }
}
)");
  // Neither the rewritten file nor its backup may end up with wider permissions than the user had
  // set.
  EXPECT_EQ(mode_of(claude), 0640u);
  EXPECT_EQ(mode_of(claude + ".bak"), 0640u);
  // With the last event gone, the "hooks" key goes too, and the user's other keys stay.
  EXPECT_EQ(stringify(parse(*try_read_file(home.at(".codex/hooks.json")))), R"({"after":true})");
  EXPECT_EQ(*try_read_file(home.at(".gemini/settings.json")), "[1, 2]");

  // Nothing left to remove: nothing written, nothing reported (the empty array stays).
  home.write(".codex/hooks.json", R"({"hooks": {"Stop": []}})");
  changes = remove_agent_hooks(homes());
  ASSERT_EQ(changes.size(), 1u);  // only the unreadable Gemini file
  EXPECT_EQ(*try_read_file(home.at(".codex/hooks.json")), R"({"hooks": {"Stop": []}})");

  // Hooks of a kind we do not know: left alone, and said so.
  home.write(".codex/hooks.json", R"({"hooks": "vl live start --source codex"})");
  changes = remove_agent_hooks(homes());
  ASSERT_EQ(changes.size(), 2u);
  // A string mentions our command but is not a list of hooks, so the file is reported and not
  // edited.
  EXPECT_EQ(changes[0], (SetupChange{home.at(".codex/hooks.json"), unknown_hooks_shape_note(), SetupChangeKind::Skip}));
  EXPECT_EQ(*try_read_file(home.at(".codex/hooks.json")), R"({"hooks": "vl live start --source codex"})");
}

TEST_F(HooksTest, RemovalNotesFollowTheLanguage) {
  set_current_lang(Lang::Ko);
  home.write(".claude/settings.json", R"({"hooks": {"Stop": [{"hooks": [{"command": "vl live waiting"}]}]}})");
  home.write(".gemini/settings.json", "nope");
  auto changes = remove_agent_hooks(homes());
  ASSERT_EQ(changes.size(), 2u);
  // The note is made in the language set at the time of the call, which is why it can switch
  // within one test.
  EXPECT_EQ(changes[0].note, "훅 1개 뺌");
  EXPECT_EQ(changes[1].note, "읽을 수 없습니다");
  set_current_lang(Lang::De);
  // Written again because the removal above took the hook out, and without it there would be no
  // change to describe.
  home.write(".claude/settings.json", R"({"hooks": {"Stop": [{"hooks": [{"command": "vl live waiting"}]}]}})");
  EXPECT_EQ(remove_agent_hooks(homes())[0].note, "1 Hooks entfernt");
}

// Pinning replaces the vl word of our own hook commands when it is bare and keeps the arguments. A
// command that already has a path is left, as are those that are not live hooks, such as "vl mcp"
// or an echo.
TEST_F(HooksTest, PinningRewritesBareVlCommandsOnly) {
  const std::string claude = home.write(".claude/settings.json", R"({"hooks": {
    "PostToolUse": [{"hooks": [{"type": "command", "command": " vl live tick "}]}],
    "Stop": [{"hooks": [{"type": "command", "command": "vl.exe live waiting"}]}],
    "SessionStart": [{"hooks": [{"type": "command", "command": "/usr/local/bin/vl live start"}]}],
    "A": [{"hooks": [{"type": "command", "command": "vl mcp"}]}],
    "B": [{"hooks": [{"type": "command", "command": "echo vl live start"}]}],
    "C": [{"hooks": [{"type": "command", "command": "mine"}, {"type": "command", "command": "vl live end"}]}]
  }})");
  const std::string original = *try_read_file(claude);
  home.write(".codex/hooks.json", R"({"hooks": {"Stop": [{"hooks": [{"command": "/x/vl live waiting"}]}]}})");
  const std::string codex_before = *try_read_file(home.at(".codex/hooks.json"));

  auto changes = pin_vl_path("/h/.vorlane/bin/vl", homes());
  ASSERT_TRUE(changes);
  ASSERT_EQ(changes->size(), 2u);
  // The three are the blank-padded tick, the vl.exe form and the end that shares a group with the
  // user's hook.
  EXPECT_EQ((*changes)[0], (SetupChange{claude, "3 Claude Code hooks now use the full vl path", SetupChangeKind::Update}));
  // Codex's entry from before they had a name and a time limit gets both; its path stays.
  EXPECT_EQ((*changes)[1], (SetupChange{home.at(".codex/hooks.json"), "1 Codex hooks now have a name and a time limit",
                                        SetupChangeKind::Update}));
  Json after = parse(*try_read_file(claude));
  EXPECT_EQ(after["hooks"]["PostToolUse"][0]["hooks"][0]["command"], "/h/.vorlane/bin/vl live tick");
  EXPECT_EQ(after["hooks"]["Stop"][0]["hooks"][0]["command"], "/h/.vorlane/bin/vl live waiting");
  EXPECT_EQ(after["hooks"]["SessionStart"][0]["hooks"][0]["command"], "/usr/local/bin/vl live start");
  EXPECT_EQ(after["hooks"]["A"][0]["hooks"][0]["command"], "vl mcp");
  EXPECT_EQ(after["hooks"]["B"][0]["hooks"][0]["command"], "echo vl live start");
  // The missing --ingest is not added: pinning changes the path, not the arguments.
  EXPECT_EQ(after["hooks"]["C"][0]["hooks"][1]["command"], "/h/.vorlane/bin/vl live end");
  // The backup holds the bytes from before the rewrite, odd formatting included.
  EXPECT_EQ(*try_read_file(claude + ".bak"), original);
  EXPECT_EQ(stringify(parse(*try_read_file(home.at(".codex/hooks.json")))),
            R"({"hooks":{"Stop":[{"hooks":[{"command":"/x/vl live waiting","statusMessage":"Vorlane: turn done",)"
            R"("timeout":10}]}]}})");
  EXPECT_EQ(*try_read_file(home.at(".codex/hooks.json.bak")), codex_before);

  // A second start has nothing to do.
  changes = pin_vl_path("/h/.vorlane/bin/vl", homes());
  ASSERT_TRUE(changes);
  EXPECT_TRUE(changes->empty());

  // With a bare name or an empty string there is no path to pin, which counts as success with no
  // changes.
  EXPECT_TRUE(pin_vl_path("vl", homes())->empty());
  EXPECT_TRUE(pin_vl_path("", homes())->empty());
}

TEST_F(HooksTest, PinningWritesShellSpecialDataFoldersAsOneWord) {
  // Contains an apostrophe, a double quote, a variable, backticks, a semicolon, a tilde and a
  // pipe. Unquoted, the shell would run parts of the path as commands.
  const std::string path = "/home/u/it's \"$HOME\" `x`; rm -rf ~ | y/.vorlane/bin/vl";
  home.write(".gemini/settings.json", R"({"hooks": {"AfterTool": [{"hooks": [{"command": "vl live tick --source gemini"}]}]}})");
  auto changes = pin_vl_path(path, homes());
  ASSERT_TRUE(changes);
  ASSERT_EQ(changes->size(), 1u);
  Json after = parse(*try_read_file(home.at(".gemini/settings.json")));
  const std::string command = after["hooks"]["AfterTool"][0]["hooks"][0]["command"];
  const std::string word = *quote_if_spaced(path);
  EXPECT_EQ(command, word + " live tick --source gemini");
  // Goes through a real shell to show that the stored word comes back as the same path.
  EXPECT_EQ(shell_reads(word), path);
  EXPECT_EQ(normalize_vl_command(command), "vl live tick --source gemini");
  // Building with the same path is then already installed.
  Json built = *build_hook_entries(HookAgent::Gemini, path);
  // Gemini has seven events. The pinned AfterTool already matches, even without a "type" key,
  // which leaves 6 to add.
  EXPECT_EQ(merge_hook_entries(after["hooks"], built).changes, 6u);  // the six events not there yet

  // A path that cannot be quoted is an error, unlike the bare name, which gives an empty list.
  auto refused = pin_vl_path("/home/u/a\nb/vl", homes());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, ErrorKind::Invalid);
}

TEST_F(HooksTest, CompletingAnEarlierInstallationAddsOnlyTheMissingEvents) {
  // Claude Code as an earlier version connected it, pinned to another path, with the
  // user's own notification hook and settings; Gemini CLI connected likewise, with an event
  // of a kind we do not know; Codex with one hook of ours that the user wrote alone.
  const std::string claude = R"({
  "model": "opus",
  "hooks": {
    "SessionStart": [{"hooks": [{"type": "command", "command": "/old/vl live start"}]}],
    "UserPromptSubmit": [{"hooks": [{"type": "command", "command": "/old/vl live running"}]}],
    "PostToolUse": [{"hooks": [{"type": "command", "command": "/old/vl live tick"}]}],
    "Stop": [{"hooks": [{"type": "command", "command": "/old/vl live waiting"}]}],
    "SessionEnd": [{"hooks": [{"type": "command", "command": "/old/vl live end --ingest"}]}],
    "Notification": [{"matcher": "", "hooks": [{"type": "command", "command": "notify-send hi"}]}]
  }
})";
  home.write(".claude/settings.json", claude);
  Json gemini_before = Json::object();
  gemini_before["hooks"] = *build_hook_entries(HookAgent::Gemini, "/old/vl");
  gemini_before["hooks"].erase("Notification");
  // An object in place of an array makes merge_hook_entries give up on the whole set. Completion
  // passes over this one event and still adds the missing Notification.
  gemini_before["hooks"]["BeforeTool"] = parse(R"({"odd": 1})");
  home.write(".gemini/settings.json", stringify(gemini_before));
  // A single hook of ours is not taken for an installation, so the other Codex events are not
  // added and the file keeps its bytes.
  const std::string codex = R"({"hooks": {"Stop": [{"hooks": [{"type": "command", "command": "vl live waiting --source codex"}]}]}})";
  home.write(".codex/hooks.json", codex);

  auto changes = complete_vl_hooks("/d/bin/vl", homes());
  ASSERT_TRUE(changes);
  ASSERT_EQ(changes->size(), 2u);
  // The three are PreToolUse, PermissionRequest and ours beside the user's Notification hook.
  EXPECT_EQ((*changes)[0], (SetupChange{home.at(".claude/settings.json"), "3 Claude Code hooks added", SetupChangeKind::Update}));
  EXPECT_EQ((*changes)[1], (SetupChange{home.at(".gemini/settings.json"), "1 Gemini hooks added", SetupChangeKind::Update}));

  Json after = parse(*try_read_file(home.at(".claude/settings.json")));
  EXPECT_EQ(after["model"], "opus");
  // Hooks already present keep the path they were pinned to; the new path goes into the added
  // ones.
  EXPECT_EQ(first_commands(after["hooks"], "SessionStart"), std::vector<std::string>{"/old/vl live start"});
  EXPECT_EQ(first_commands(after["hooks"], "PreToolUse"), std::vector<std::string>{"/d/bin/vl live tool"});
  EXPECT_EQ(first_commands(after["hooks"], "PermissionRequest"), std::vector<std::string>{"/d/bin/vl live ask"});
  EXPECT_EQ(first_commands(after["hooks"], "Notification"),
            (std::vector<std::string>{"notify-send hi", "/d/bin/vl live ask"}));
  EXPECT_EQ(after["hooks"]["Notification"][0]["matcher"], "");
  // Old and new paths side by side still count as a full installation, because the path plays no
  // part in the test.
  EXPECT_TRUE(has_vl_hooks(after["hooks"]));
  EXPECT_EQ(*try_read_file(home.at(".claude/settings.json.bak")), claude);

  Json gemini = parse(*try_read_file(home.at(".gemini/settings.json")));
  EXPECT_EQ(gemini["hooks"]["BeforeTool"], parse(R"({"odd": 1})"));  // not ours to replace
  EXPECT_EQ(first_commands(gemini["hooks"], "Notification"),
            std::vector<std::string>{"/d/bin/vl live ask --source gemini"});
  EXPECT_EQ(*try_read_file(home.at(".codex/hooks.json")), codex);

  // Complete now: nothing more to do, nothing written.
  auto again = complete_vl_hooks("/d/bin/vl", homes());
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->empty());
  // With a bare name nothing is completed, just as nothing is pinned.
  EXPECT_TRUE(complete_vl_hooks("vl", homes())->empty());
}

// The former server name is looked at when the current one is null. Just a command that starts
// with a bare vl is replaced, as a whole: arguments written into the command string are dropped,
// while a separate "args" list stays. Entries under other names are not ours, even if they run vl.
TEST_F(HooksTest, PinningToolServerEntries) {
  struct Case {
    const char* name;
    std::string text;
    std::string expected;  // the file afterwards, compact; empty: not written
  } cases[] = {
      {"current name", R"({"mcpServers": {"vorlane": {"command": "vl", "args": ["mcp"]}}, "x": 1})",
       R"({"mcpServers":{"vorlane":{"command":"/d/bin/vl","args":["mcp"]}},"x":1})"},
      {"arguments in the command", R"({"mcpServers": {"vorlane": {"command": " vl mcp --stdio"}}})",
       R"({"mcpServers":{"vorlane":{"command":"/d/bin/vl"}}})"},
      {"former name when the current is null",
       R"({"mcpServers": {"vorlane": null, "trevalon": {"command": "vl"}}})",
       R"({"mcpServers":{"vorlane":null,"trevalon":{"command":"/d/bin/vl"}}})"},
      {"current name false, former absent", R"({"mcpServers": {"vorlane": false}})", ""},
      {"already a path", R"({"mcpServers": {"vorlane": {"command": "/usr/bin/vl"}}})", ""},
      {"no entry", R"({"mcpServers": {"other": {"command": "vl"}}})", ""},
      {"servers not an object", R"({"mcpServers": []})", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Replaces the file of the previous case; its backup is deleted as well, so the one checked
    // below must come from this case.
    const std::string file = home.write(".claude.json", c.text);
    (void)remove_file(file + ".bak");
    auto changes = pin_vl_path("/d/bin/vl", homes());
    ASSERT_TRUE(changes);
    if (c.expected.empty()) {
      EXPECT_TRUE(changes->empty());
      // The raw text is compared, so rewriting the file with equal content would be noticed too.
      EXPECT_EQ(*try_read_file(file), c.text);
    } else {
      ASSERT_EQ(changes->size(), 1u);
      EXPECT_EQ((*changes)[0], (SetupChange{file, "Claude Code MCP now uses the full vl path", SetupChangeKind::Update}));
      EXPECT_EQ(stringify(parse(*try_read_file(file))), c.expected);
      EXPECT_EQ(*try_read_file(file + ".bak"), c.text);
    }
  }
  (void)remove_file(home.at(".claude.json"));
  home.write(".cursor/mcp.json", R"({"mcpServers": {"vorlane": {"command": "vl"}}})");
  auto changes = pin_vl_path("/d/bin/vl", homes());
  // With the other file gone, the single change must come from Cursor's own configuration.
  ASSERT_EQ(changes->size(), 1u);
  EXPECT_EQ((*changes)[0].note, "Cursor MCP now uses the full vl path");
}

TEST_F(HooksTest, WritingThroughASymbolicLinkKeepsTheLinkAndTheMode) {
  const std::string real = home.write("dotfiles/claude-settings.json", R"({"hooks": {}, "theme": "dark"})");
  ::chmod(real.c_str(), 0644);
  ASSERT_TRUE(ensure_dir(home.at(".claude")));
  const std::string link = home.at(".claude/settings.json");
  // The target is relative and resolved from the folder of the link, not from the working
  // directory, so the writer has to resolve it in the same way.
  ASSERT_EQ(::symlink("../dotfiles/claude-settings.json", link.c_str()), 0);

  Json object = read_json_file(link).object;
  object["hooks"] = *build_hook_entries(HookAgent::Claude, "vl");
  ASSERT_TRUE(write_json_with_backup(link, object));
  auto st = link_status(link);
  ASSERT_TRUE(st);
  // Renaming a new file over the link would replace it with a regular file and cut the user's
  // dotfiles off; the write has to reach the target instead.
  EXPECT_EQ(st->kind, FileKind::Symlink);
  EXPECT_EQ(parse(*try_read_file(real))["theme"], "dark");
  EXPECT_TRUE(claude_hooks_installed(home.path()));
  EXPECT_EQ(mode_of(real), 0644u);
  // The backup is placed beside the link, where the agent's file is expected, with the content and
  // mode of the target.
  EXPECT_EQ(*try_read_file(link + ".bak"), R"({"hooks": {}, "theme": "dark"})");
  EXPECT_EQ(mode_of(link + ".bak"), 0644u);

  // A dangling link: its target is created, the link stays.
  const std::string dangling = home.at(".cursor-link.json");
  ASSERT_EQ(::symlink("made-later.json", dangling.c_str()), 0);
  ASSERT_TRUE(write_json_with_backup(dangling, parse(R"({"a": []})")));
  EXPECT_EQ(link_status(dangling)->kind, FileKind::Symlink);
  EXPECT_EQ(*try_read_file(home.at("made-later.json")), "{\n  \"a\": []\n}\n");
  // There is no earlier mode to take over, so the new file is readable and writable by its owner
  // alone.
  EXPECT_EQ(mode_of(home.at("made-later.json")), 0600u);

  // A folder in the way: the copy fails and is returned.
  ASSERT_TRUE(ensure_dir(home.at("dir.json")));
  EXPECT_FALSE(write_json_with_backup(home.at("dir.json"), Json::object()));
}

// Rewriting is allowed if each number comes out exactly as the user wrote it. "1.0", "1e3", "-0"
// and "0.10" have a shorter or different usual form, and integers beyond 64 bits would lose
// digits: -9223372036854775808 still fits, one less does not. Digits inside a string do not count,
// as the last case shows.
TEST_F(HooksTest, AFileWhoseNumbersWouldChangeIsLeftAlone) {
  struct Case {
    std::string value;
    bool rewritten;
  } cases[] = {
      {"1.0", false},
      {"12345678901234567890123", false},
      {"1e3", false},
      {"1E+3", false},
      {"-0", false},
      {"0.10", false},
      {"-9223372036854775809", false},
      {"1.5", true},
      {"-3", true},
      {"0", true},
      {"18446744073709551615", true},
      {"-9223372036854775808", true},
      {"0.1", true},
      {"1.5e-7", true},
      {"1e+21", true},
      {"\"1.0 and \\\" 1e3\"", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    // The number stands next to a hook that has to go, so there is a reason to write the file in
    // each case and a skip can come from the number alone.
    const std::string text = R"({"hooks": {"Stop": [{"hooks": [{"command": "vl live waiting"}]}]}, "n": [)" + c.value + "]}";
    const std::string path = home.write(".claude/settings.json", text);
    (void)remove_file(path + ".bak");
    auto changes = remove_agent_hooks(homes());
    ASSERT_EQ(changes.size(), 1u);
    if (c.rewritten) {
      EXPECT_EQ(changes[0].kind, SetupChangeKind::Update);
      // Searches for the value in its place in the new layout, character for character, as parsing
      // would hide a changed spelling.
      EXPECT_NE(try_read_file(path)->find("[\n    " + c.value + "\n  ]"), std::string::npos) << *try_read_file(path);
    } else {
      EXPECT_EQ(changes[0], (SetupChange{path, "left as it is: rewriting it would change how a number is written",
                                         SetupChangeKind::Skip}));
      EXPECT_EQ(*try_read_file(path), text);
      // A refusal must come before the backup is made, or a stray copy would be left behind.
      EXPECT_FALSE(path_exists(path + ".bak"));
    }
  }
}

TEST_F(HooksTest, AReadOnlyFileIsLeftAlone) {
  const std::string text = R"({"hooks": {"Stop": [{"hooks": [{"command": "vl live waiting"}]}]}})";
  // None of these modes has a write bit. The bits decide, not an attempt to write, which could
  // succeed for a privileged user or by replacing the file through its folder.
  for (mode_t mode : {0444, 0400, 0555, 0044}) {
    SCOPED_TRACE(mode);
    const std::string path = home.write(".claude/settings.json", text);
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    auto pinned = pin_vl_path("/d/bin/vl", homes());
    ASSERT_TRUE(pinned);
    ASSERT_EQ(pinned->size(), 1u);
    EXPECT_EQ((*pinned)[0], (SetupChange{path, "left as it is: the file is read-only", SetupChangeKind::Skip}));
    EXPECT_EQ(remove_agent_hooks(homes())[0].kind, SetupChangeKind::Skip);
    EXPECT_EQ(*try_read_file(path), text);
    EXPECT_EQ(mode_of(path), mode);
    EXPECT_FALSE(path_exists(path + ".bak"));
    // Makes the file writable again so that the next round can store its text.
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
  }
  // Through a link, the target's bits count.
  const std::string real = home.write("dotfiles/settings.json", text);
  ASSERT_EQ(::chmod(real.c_str(), 0444), 0);
  (void)remove_file(home.at(".claude/settings.json"));
  ASSERT_EQ(::symlink(real.c_str(), home.at(".claude/settings.json").c_str()), 0);
  // The refusal sits in the writing function itself, so code that calls it directly is bound by it
  // as well.
  EXPECT_FALSE(write_json_with_backup(home.at(".claude/settings.json"), Json::object()));
  EXPECT_EQ(*try_read_file(real), text);
}

// A backup is made from a file the user last changed. While the file still holds what we wrote
// ourselves, later writes leave the backup alone; otherwise the second rewrite would overwrite the
// user's original with our own output.
TEST_F(HooksTest, TheBackupKeepsTheUsersFileAcrossOurOwnRewrites) {
  const std::string original = R"({"hooks": {"Stop": [{"hooks": [{"type": "command", "command": "vl live waiting"}]}]}})";
  const std::string path = home.write(".claude/settings.json", original);
  // Re-pointing at start, then connecting and disconnecting in the same run.
  ASSERT_EQ(pin_vl_path("/d/bin/vl", homes())->size(), 1u);
  Json object = read_json_file(path).object;
  // With the same path as the pinning, Stop is already right and the other events are added, so
  // the file really changes again before the removal.
  object["hooks"] = merge_hook_entries(object["hooks"], *build_hook_entries(HookAgent::Claude, "/d/bin/vl")).hooks;
  ASSERT_TRUE(write_json_with_backup(path, object));
  ASSERT_EQ(remove_agent_hooks(homes()).size(), 1u);
  EXPECT_EQ(*try_read_file(path + ".bak"), original);

  // The user (or the agent) changed the file since: that is what the next backup keeps.
  const std::string edited = R"({"model": "opus", "hooks": {"Stop": [{"hooks": [{"command": "vl live waiting"}]}]}})";
  // Content that differs from our last write marks the file as the user's again, and so the next
  // removal makes a fresh backup.
  home.write(".claude/settings.json", edited);
  ASSERT_EQ(remove_agent_hooks(homes()).size(), 1u);
  EXPECT_EQ(*try_read_file(path + ".bak"), edited);
}

// A missing file, a folder and text that is not UTF-8 are reported as Absent. Text that can be
// read but is not exactly one JSON object, such as an array or two values in a row, is Unreadable.
TEST_F(HooksTest, ReadingAgentFiles) {
  EXPECT_EQ(read_json_file(home.at("missing.json")).state, JsonFileState::Absent);
  ASSERT_TRUE(ensure_dir(home.at("folder.json")));
  EXPECT_EQ(read_json_file(home.at("folder.json")).state, JsonFileState::Absent);
  EXPECT_EQ(read_json_file(home.write("bad-utf8.json", "{\"a\": \"\xff\"}")).state, JsonFileState::Absent);
  EXPECT_EQ(read_json_file(home.write("array.json", "[]")).state, JsonFileState::Unreadable);
  EXPECT_EQ(read_json_file(home.write("trailing.json", "{} {}")).state, JsonFileState::Unreadable);
  JsonFile dup = read_json_file(home.write("dup.json", R"( {"a": 1, "b": 2, "a": 3} )"));
  ASSERT_EQ(dup.state, JsonFileState::Object);
  // Of a repeated key the last value counts, at the position of its first appearance; blanks
  // around the object are allowed.
  EXPECT_EQ(stringify(dup.object), R"({"a":3,"b":2})");
}

TEST_F(HooksTest, AgentHomesFromTheEnvironment) {
  // setenv may invalidate what getenv returned, so the texts are copied at once. Afterwards the
  // pointers serve just to tell an unset variable from an empty one.
  const char* saved[3] = {std::getenv("HOME"), std::getenv("CODEX_HOME"), std::getenv("GEMINI_CLI_HOME")};
  std::string keep[3];
  for (int i = 0; i < 3; ++i) keep[i] = saved[i] ? saved[i] : "";
  ::setenv("HOME", "/u/me", 1);
  ::setenv("CODEX_HOME", "", 1);
  ::unsetenv("GEMINI_CLI_HOME");
  // An empty CODEX_HOME is treated like an unset one and gives the default below HOME.
  EXPECT_EQ(agent_homes(), (AgentHomes{"/u/me", "/u/me/.codex", "/u/me"}));
  ::setenv("CODEX_HOME", "/c", 1);
  ::setenv("GEMINI_CLI_HOME", "/g", 1);
  EXPECT_EQ(agent_homes(), (AgentHomes{"/u/me", "/c", "/g"}));
  EXPECT_EQ(hook_file_path(HookAgent::Gemini, agent_homes()), "/g/.gemini/settings.json");
  ::setenv("HOME", "/u/\xff", 1);
  // A HOME that is not valid UTF-8 gives an empty string, not a damaged path.
  EXPECT_EQ(agent_homes().home, "");
  const char* names[3] = {"HOME", "CODEX_HOME", "GEMINI_CLI_HOME"};
  // Puts the process back as it was, removing variables that were unset before instead of leaving
  // them empty.
  for (int i = 0; i < 3; ++i) {
    if (saved[i]) {
      ::setenv(names[i], keep[i].c_str(), 1);
    } else {
      ::unsetenv(names[i]);
    }
  }
}

}  // namespace
}  // namespace vl
