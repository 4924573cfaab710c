// test-label: app
// test-links: vl-app
// The window switch from the board, on the fake platform: the job's outcome word, log line,
// notification and report; the message of every failure code in every language; the session
// chosen for a folder and the feedback while the board is pinned; and the outcome shown on
// the card (and as a toast in the folder's history).
#include <gtest/gtest.h>

#include "app/board/window_switch_job.h"
#include "app/shell/desktop_fake.h"
#include "core/shared/fs.h"
#include "tests/app/board/board_fixture.h"
#include "tests/support/fake_platform.h"
#include "tests/support/gnome_settings.h"

namespace vl::app {
namespace {

using test::BoardData;
using test::SessionRecordSeed;

TEST(ErrorCodeMessage, EveryCodeIsASentenceInEveryLanguage) {
  using R = os::WindowRoute;
  test::PrivateGnomeSettings gnome;  // GNOME's message reads the extension's settings: none set
  if (!gnome.ok()) GTEST_SKIP() << gnome.why;
  // `error` is the detail text an outcome may carry and `route` is how the desktop reaches its
  // windows. `english` is the exact sentence and is compared in English alone, so a reworded
  // message has to be changed here too.
  struct Case {
    std::optional<std::string> code, error;
    R route;
    std::string english;
  };
  // The first row carries the error "ignored" to prove that err.notOpen drops the detail, while
  // err.openFail appends it after a colon. An unknown code and a missing code both fall back to
  // the plain err.openFail sentence. For err.notSupportedOS the route decides: None and Sway give
  // the short sentence, Gnome adds how to turn the extension on.
  const Case cases[] = {
      {"err.notOpen", "ignored", R::X11, "No window is open. Open the folder in your editor first."},
      {"err.noRepo", std::nullopt, R::X11, "No folder on this computer. Run vl init there."},
      {"err.openFail", "앱을 찾지 못했다: XTerm", R::X11,
       "Couldn't bring the window to the front: 앱을 찾지 못했다: XTerm"},
      {"err.openFail", std::nullopt, R::X11, "Couldn't bring the window to the front"},
      {"err.notSupportedOS", std::nullopt, R::None, "Windows can't be brought to the front on this desktop"},
      {"err.notSupportedOS", std::nullopt, R::Sway, "Windows can't be brought to the front on this desktop"},
      {"err.notSupportedOS", std::nullopt, R::Gnome,
       "Windows can't be brought to the front on this desktop. To bring windows to the front and use the shortcut "
       "on GNOME, turn on Vorlane's GNOME Shell extension: run gnome-extensions enable vorlane@vorlane.app in a "
       "terminal — if it says the extension does not exist, log out and back in and run it again."},
      {"err.somethingNew", std::nullopt, R::X11, "Couldn't bring the window to the front"},
      {std::nullopt, std::nullopt, R::X11, "Couldn't bring the window to the front"},
  };
  for (Lang lang : {Lang::Ko, Lang::En, Lang::Ja, Lang::De, Lang::Fr}) {
    set_current_lang(lang);
    for (const auto& c : cases) {
      SwitchOutcome outcome;
      outcome.code = c.code;
      outcome.error = c.error;
      const std::string text = error_code_message(outcome, c.route);
      const std::string what = c.code.value_or("no code") + " in " + std::to_string(static_cast<int>(lang));
      // A key with no text would show up as its own name, so "err." in the result means that a
      // message is missing in this language.
      EXPECT_EQ(text.find("err."), std::string::npos) << what << ": " << text;
      EXPECT_FALSE(text.empty()) << what;
      if (lang == Lang::En) {
        EXPECT_EQ(text, c.english) << what;
      }
      // A language that lacks a sentence would repeat the English one. Korean and the rows with an
      // error text are left out of this comparison; they still have to be non-empty and free of
      // raw keys.
      if (lang != Lang::En && lang != Lang::Ko && !c.error) {
        EXPECT_NE(text, c.english) << what << ": translated, not the English fallback";
      }
      // The command is typed into a terminal as it stands, so a translation may change the words
      // around it but not the command.
      if (c.route == R::Gnome) {
        EXPECT_NE(text.find("gnome-extensions enable vorlane@vorlane.app"), std::string::npos);
      }
    }
  }
  // The loop ends on French, and tests further down compare English text, so English is put back.
  set_current_lang(Lang::En);
}

// The last three parameters share one type, so swapped arguments still compile: the order is tool,
// origin, session id.
SwitchRequest request(std::string folder, std::optional<std::string> tool, std::optional<std::string> origin,
                      std::optional<std::string> id) {
  SwitchRequest r;
  r.folder = std::move(folder);
  r.tool = std::move(tool);
  r.origin = std::move(origin);
  r.session_id = std::move(id);
  return r;
}

// `report` stays empty unless the job delivers one, so a test asserts it before reading through it
// where the delivery itself is in question.
struct JobRun {
  std::vector<std::string> notices;
  std::vector<std::string> follows;  // what was asked of the opened window's route, in order
  std::optional<SwitchReport> report;
  std::string log;
};

// Runs one job to its end on the calling thread, with every effect caught in the result. `setup`
// shapes the fake platform inside the factory, so it applies to whichever platform the job asks
// for. The callbacks hold `out` by reference and must not be called after this function returns.
JobRun run(const SwitchRequest& req, const std::function<void(FakePlatform&)>& setup) {
  test::TempDir dir;
  JobRun out;
  SwitchJobEnv env;
  env.platform = [&](const std::string&) {
    auto platform = std::make_unique<FakePlatform>();
    setup(*platform);
    return std::unique_ptr<Platform>(std::move(platform));
  };
  env.notify = [&](std::string_view title, std::string_view body) {
    out.notices.push_back(std::string(title) + ": " + std::string(body));
  };
  env.deliver = [&](SwitchReport report) { out.report = std::move(report); };
  // Following has two steps: "look" is noted when the job asks for the route, "forward" only if it
  // then calls the closure it got back. The closure copies `folder`, since the parameter is just a
  // reference, and the two words together show whether the job went through with it.
  env.follow_open = [&](const std::string& folder) -> std::function<void()> {
    out.follows.push_back("look " + folder);
    return [&out, folder] { out.follows.push_back("forward " + folder); };
  };
  run_window_switch(req, dir.path(), env);
  // A log that was never written reads as an empty string, so the searches in the tests fail with
  // a message instead of stopping here.
  out.log = try_read_file(dir.at("app.log")).value_or("");
  return out;
}

TEST(WindowSwitchJob, OutcomesWordsNotificationsAndReports) {
  set_current_lang(Lang::En);
  // A session whose host is found and whose tab takes the focus is the best outcome: reach Exact,
  // and no notification because the user sees the window.
  JobRun exact = run(request("/w/shop", "codex", "cli", "s1"), [](FakePlatform& p) {
    p.session_host = HostMatch{"iTerm", "ttys003", false, false, std::nullopt};
    p.tab_focus = TabFocus{TabFocus::Kind::Focused, std::chrono::milliseconds(42), {}};
  });
  ASSERT_TRUE(exact.report);
  EXPECT_TRUE(exact.report->ok);
  EXPECT_EQ(exact.report->reach, SwitchReach::Exact);
  EXPECT_EQ(exact.report->folder, "/w/shop");
  // The text searched for ends at the space before the elapsed time, which differs from run to
  // run.
  EXPECT_NE(exact.log.find(" 열기 /w/shop → Some(\"tab\") Some(Exact) "), std::string::npos) << exact.log;
  EXPECT_TRUE(exact.notices.empty());

  // With no session id, no host for the tool and no editor folder there is nothing to bring
  // forward, which is err.notOpen and not a failed open.
  JobRun not_open = run(request("/w/shop", "gemini", std::nullopt, std::nullopt), [](FakePlatform&) {});
  ASSERT_TRUE(not_open.report);
  EXPECT_FALSE(not_open.report->ok);
  EXPECT_EQ(not_open.report->code, "err.notOpen");
  EXPECT_TRUE(not_open.notices.empty());  // shown on the board only
  EXPECT_NE(not_open.log.find("→ None None "), std::string::npos) << not_open.log;

  // The request ends in a slash and the editor's folder does not, yet they count as the same
  // folder. The title takes the last name, "shop", while the body keeps the path as it was asked
  // for.
  JobRun failed = run(request("/w/shop/", std::nullopt, std::nullopt, std::nullopt), [](FakePlatform& p) {
    p.editor_folder = "/w/shop";
    p.folder_opens = {ActionResult::failure("could not start the editor")};
  });
  EXPECT_EQ(failed.report->code, "err.openFail");
  // The user reads what could not be opened, the log why.
  EXPECT_EQ(failed.notices, std::vector<std::string>{"shop: Could not open /w/shop/"});
  EXPECT_NE(failed.log.find("Could not open /w/shop/ (could not start the editor)"), std::string::npos) << failed.log;

  // The root folder has no last name to use as a title, so the program's name stands in.
  JobRun root = run(request("/", std::nullopt, std::nullopt, std::nullopt), [](FakePlatform& p) {
    p.editor_folder = "/";
    p.folder_opens = {ActionResult::failure("x")};
  });
  EXPECT_EQ(root.notices, std::vector<std::string>{"Vorlane: Could not open /"});

  // Here the failure comes from activating the tool's host application, not from opening a folder.
  // The notification still names the folder, and the reason goes to the log alone.
  JobRun app_failed = run(request("/w/shop", "gemini", std::nullopt, std::nullopt), [](FakePlatform& p) {
    p.agent_hosts = {{"gemini", "kitty"}};
    p.activations = {{"kitty", ActionResult::failure("kitty is gone")}};
  });
  EXPECT_EQ(app_failed.notices, std::vector<std::string>{"shop: Could not open /w/shop"});
  EXPECT_NE(app_failed.log.find("(kitty is gone)"), std::string::npos) << app_failed.log;
}

// An idle card's folder that the desktop's opener showed is brought forward as any opened
// folder (its window may be on another desktop); one an editor opened, or a session's
// window, is not looked for.
TEST(WindowSwitchJob, AFolderTheOpenerShowedIsBroughtForward) {
  // Builds a setup whose folder open succeeds by the given means. The inner lambda keeps only the
  // pointer, so `how` has to be a string literal or something else that outlives the run.
  const auto opened_by = [](const char* how) {
    return [how](FakePlatform& p) {
      p.editor_folder = "/w/shop";
      p.folder_opens = {ActionResult::success(how, 30, std::nullopt)};
    };
  };
  JobRun finder = run(request("/w/shop", std::nullopt, std::nullopt, std::nullopt), opened_by("finder"));
  EXPECT_TRUE(finder.report && finder.report->ok);
  EXPECT_EQ(finder.follows, (std::vector<std::string>{"look /w/shop", "forward /w/shop"}));

  JobRun editor = run(request("/w/shop", std::nullopt, std::nullopt, std::nullopt), opened_by("app"));
  EXPECT_EQ(editor.follows, std::vector<std::string>{"look /w/shop"});

  // A failed open still leaves "look" in the list, so asking for the route does not depend on the
  // open succeeding; only "forward" does.
  JobRun failed = run(request("/w/shop", std::nullopt, std::nullopt, std::nullopt), [](FakePlatform& p) {
    p.editor_folder = "/w/shop";
    p.folder_opens = {ActionResult::failure("no opener")};
  });
  EXPECT_EQ(failed.follows, std::vector<std::string>{"look /w/shop"});

  JobRun session = run(request("/w/shop", "codex", "cli", "s1"), [](FakePlatform& p) {
    p.session_host = HostMatch{"iTerm", "ttys003", false, false, std::nullopt};
    p.tab_focus = TabFocus{TabFocus::Kind::Focused, std::chrono::milliseconds(42), {}};
  });
  EXPECT_TRUE(session.follows.empty());
}

TEST(WindowSwitchJob, OutcomeWordsAndRequestsFromSessions) {
  SwitchOutcome outcome;
  // A fresh outcome is not ok and reads "fail". Setting ok without a reach gives "unverified", and
  // a reach then replaces that with its own word.
  EXPECT_EQ(switch_outcome_word(outcome), "fail");
  outcome.ok = true;
  EXPECT_EQ(switch_outcome_word(outcome), "unverified");
  outcome.reach = SwitchReach::App;
  EXPECT_EQ(switch_outcome_word(outcome), "app");

  LocalSession s;
  s.id = "abc";
  s.tool = "claude_vscode";
  // The key groups tools: the editor variant of claude counts as claude, a tool without a key of
  // its own counts as other, and no session at all counts as a folder move.
  EXPECT_EQ(move_usage_key(&s), "move.claude");
  s.tool = "cursor";
  EXPECT_EQ(move_usage_key(&s), "move.cursor");
  s.tool = "aider";
  EXPECT_EQ(move_usage_key(&s), "move.other");
  EXPECT_EQ(move_usage_key(nullptr), "move.folder");
  SwitchRequest with = make_switch_request("/p", &s);
  EXPECT_EQ(with.session_id, "abc");
  EXPECT_FALSE(with.origin);
  SwitchRequest without = make_switch_request("/p", nullptr);
  EXPECT_EQ(without.folder, "/p");
  EXPECT_FALSE(without.tool || without.session_id);
  // The quote, the backslash and the line break are escaped, so a value cannot break the log entry
  // into two lines. An absent reach is written None.
  SwitchOutcome quoted;
  quoted.how = "a\"b\\c\n";
  EXPECT_EQ(switch_log_line("/p", quoted, 7), "열기 /p → Some(\"a\\\"b\\\\c\\n\") None 7ms");
}

// Fixture for switches started from the board. Requests are collected instead of being run, in
// call order, so `spawned[n]` belongs to the nth switch that got through.
class SwitchFromBoard : public test::BoardWindowTest {
 protected:
  void SetUp() override {
    BoardWindowTest::SetUp();
    if (test::board_parent().empty()) GTEST_SKIP() << "no folder outside the temporary folders";
    state = data.state();
    deps.spawn = [this](SwitchRequest request, std::string) { spawned.push_back(std::move(request)); };
    // Every process id counts as alive, so the choice between sessions rests on the seeded status
    // and times and not on real processes.
    deps.is_alive = [](std::uint32_t) { return true; };
  }
  // Names the calling thread as the interface thread, which is what lets a switch from the test
  // body go ahead.
  HandlerContext context() { return HandlerContext{data.data_home(), state, std::this_thread::get_id(), window_}; }

  BoardData data;
  AppStateHandle state;
  SwitchDeps deps;
  std::vector<SwitchRequest> spawned;
};

// The running session wins although it was seen 9 s ago and the waiting one 1 s ago, so status
// outranks recency. Naming "wait" overrides that, and the unknown id "gone" falls back to the
// automatic choice instead of failing.
TEST_F(SwitchFromBoard, ChoosesTheRunningSessionUnlessOneIsNamed) {
  const std::string shop = data.folder("shop");
  data.repo({.root = shop});
  data.session({.id = "wait", .root = shop, .status = "waiting", .seen_ago_ms = 1'000});
  data.session({.id = "run", .root = shop, .status = "running", .seen_ago_ms = 9'000, .tool = "claude_vscode"});
  switch_to_session(context(), shop, std::nullopt, deps);
  switch_to_session(context(), shop, "wait", deps);
  switch_to_session(context(), shop, "gone", deps);
  ASSERT_EQ(spawned.size(), 3u);
  EXPECT_EQ(spawned[0].session_id, "run");
  EXPECT_EQ(spawned[0].tool, "claude_vscode");
  EXPECT_EQ(spawned[0].origin, "cli");
  EXPECT_EQ(spawned[1].session_id, "wait");
  EXPECT_EQ(spawned[2].session_id, "run");
}

TEST_F(SwitchFromBoard, AnOpenSessionIsChosenWhenItIsTheOnlyOne) {
  const std::string shop = data.folder("shop");
  data.repo({.root = shop});
  data.session({.id = "fresh", .root = shop, .status = "open"});
  switch_to_session(context(), shop, std::nullopt, deps);
  ASSERT_EQ(spawned.size(), 1u);
  EXPECT_EQ(spawned[0].session_id, "fresh");
  // A folder without sessions still sends a request, just without a session id, so the job can try
  // the folder itself.
  switch_to_session(context(), data.folder("empty"), std::nullopt, deps);
  EXPECT_FALSE(spawned[1].session_id);
}

TEST_F(SwitchFromBoard, PinnedBoardShowsOpeningAndAnUnpinnedOneHides) {
  const std::string shop = data.folder("shop");
  data.repo({.root = shop});
  window_.show();
  state->borrow_mut()->is_pinned = true;
  switch_to_session(context(), shop, std::nullopt, deps);
  EXPECT_TRUE(window_.is_visible());
  ASSERT_TRUE(state->borrow()->switch_marks.contains(shop));
  EXPECT_EQ(state->borrow()->switch_marks.at(shop).message, "Opening…");
  EXPECT_FALSE(state->borrow()->switch_marks.at(shop).warning);
  // The card's row already has the text when the call returns; no later refresh is needed.
  EXPECT_EQ(window_.get_cards()->rows()[0].switch_message, "Opening…");

  state->borrow_mut()->is_pinned = false;
  // The mark from the pinned switch would still be there and make the check below fail, so it is
  // cleared first.
  state->borrow_mut()->switch_marks.clear();
  switch_to_session(context(), shop, std::nullopt, deps);
  EXPECT_FALSE(window_.is_visible());
  EXPECT_FALSE(state->borrow()->switch_marks.contains(shop));
  EXPECT_EQ(spawned.size(), 2u);

  // Off the user-interface thread nothing happens.
  HandlerContext elsewhere = context();
  // A default thread id belongs to no running thread, so it can never equal the current one.
  elsewhere.ui_thread = std::thread::id();
  switch_to_session(elsewhere, shop, std::nullopt, deps);
  EXPECT_EQ(spawned.size(), 2u);
}

TEST_F(SwitchFromBoard, ResultsShowOnTheCardForTheirTime) {
  const std::string shop = data.folder("shop");
  data.repo({.root = shop});
  // One fixed time is passed to every call, so the end of each mark can be compared exactly as
  // `now` plus its duration.
  const Instant now = std::chrono::steady_clock::now();
  struct Case {
    SwitchReport report;
    std::string text;
    bool warning;
    std::chrono::milliseconds shown;
  };
  // Success alone does not avoid the warning: reach App or Unverified is ok, yet it is shown as a
  // warning and for the long time, since the folder's own window is not confirmed. Reach Folder
  // gets the short, plain note. Without an application name the text says "the app".
  const std::vector<Case> cases = {
      {{shop, "Terminal", std::nullopt, true, SwitchReach::App}, "Brought Terminal forward", true, kSwitchNoteLong},
      {{shop, std::nullopt, std::nullopt, true, SwitchReach::Unverified}, "Brought the app forward", true, kSwitchNoteLong},
      {{shop, "Cursor", std::nullopt, true, SwitchReach::Folder}, "Switched", false, kSwitchNoteShort},
      {{shop, std::nullopt, "err.notOpen", false, std::nullopt}, "No window is open", true, kSwitchNoteLong},
      {{shop, std::nullopt, "err.openFail", false, std::nullopt}, "Could not open", true, kSwitchNoteLong},
  };
  for (const Case& c : cases) {
    show_switch_result(c.report, window_, state, now);
    // All cases use one folder, so each result replaces the mark before it. The reference points
    // into the state's map, so the marks must not change before the last check on it.
    const SwitchMark& mark = state->borrow()->switch_marks.at(shop);
    EXPECT_EQ(mark.message, c.text);
    EXPECT_EQ(mark.warning, c.warning);
    EXPECT_EQ(mark.until, now + c.shown);
    EXPECT_EQ(window_.get_cards()->rows()[0].switch_message, c.text);
    EXPECT_EQ(window_.get_toast(), "");
  }

  // With the folder's work history open the outcome is also the toast.
  state->borrow_mut()->selected_root = shop;
  // The selected folder and the timeline view together make its history the open page.
  window_.set_view("timeline");
  show_switch_result({shop, std::nullopt, "err.notOpen", false, std::nullopt}, window_, state,
                     std::chrono::steady_clock::now());
  EXPECT_EQ(window_.get_toast(), "No window is open");
  EXPECT_TRUE(state->borrow()->toast_until);
}

TEST_F(SwitchFromBoard, AFailureIsSeenWhereverTheBoardIs) {
  const std::string shop = data.folder("shop");
  data.repo({.root = shop});
  RecordingDesktop desktop;
  // Declared after `desktop`, so it is destroyed first and the recorder outlives its installation.
  ScopedDesktop installed(desktop);
  const SwitchReport not_open{shop, std::nullopt, "err.notOpen", false, std::nullopt};
  const SwitchReport open_failed{shop, std::nullopt, "err.openFail", false, std::nullopt};

  // The board hid for the click: the job notified of every failure but "no window".
  ASSERT_FALSE(window_.is_visible());
  show_switch_result(open_failed, window_, state, std::chrono::steady_clock::now());
  EXPECT_TRUE(desktop.notifications.empty());
  show_switch_result(not_open, window_, state, std::chrono::steady_clock::now());
  // The notification carries the full sentence, because there is no visible card to give it
  // context; the card itself uses the short "No window is open".
  EXPECT_EQ(desktop.notifications,
            (std::vector<RecordingDesktop::Notification>{
                {"shop", "No window is open. Open the folder in your editor first."}}));
  EXPECT_EQ(window_.get_toast(), "");

  // A board that shows (pinned) says it on the card alone: no toast in its header.
  window_.show();
  ASSERT_TRUE(test::pump_until([&] { return window_.is_visible(); }));
  for (const SwitchReport& failed : {not_open, open_failed}) {
    show_switch_result(failed, window_, state, std::chrono::steady_clock::now());
    EXPECT_EQ(window_.get_toast(), "");
    EXPECT_FALSE(state->borrow()->toast_until);
    EXPECT_EQ(window_.get_cards()->rows()[0].switch_message, failed.code == "err.notOpen" ? "No window is open" : "Could not open");
  }
  // Still the one notification from the hidden board: while the board shows, neither failure adds
  // another.
  EXPECT_EQ(desktop.notifications.size(), 1u);
}

}  // namespace
}  // namespace vl::app
