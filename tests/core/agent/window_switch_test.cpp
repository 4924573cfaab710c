// test-label: platform
#include "core/agent/window_switch.h"

#include <gtest/gtest.h>

#include <functional>

#include "tests/support/fake_platform.h"

namespace vl {
namespace {

using R = SwitchReach;
using N = SwitchNote;

// Runs focus_session_window against a scripted FakePlatform and checks both the outcome and the
// order of the platform calls. Each row pairs a request with a setup that puts windows, hosts and
// answers into the fake. The logged calls show the path of a decision: the folder's editor window
// is looked up first, then the session's host, the origin's application, a running agent's host
// and at last the folder itself, with tool and origin able to shorten the way. An Expect field
// left out stands for an empty field in the outcome, not for an unchecked one.
struct Expect {
  bool ok = true;
  std::optional<std::string> how{};
  std::optional<std::string> app{};
  std::optional<R> reach{};
  std::optional<N> note = std::nullopt;
  std::optional<std::string> code = std::nullopt;
  std::optional<std::string> error = std::nullopt;
  std::optional<std::uint64_t> ms = std::nullopt;
};

struct Case {
  const char* name;
  // Held by value, so the shared requests built at the top of the test are copied into their rows
  // and no row can change another's.
  SwitchRequest request;
  std::function<void(FakePlatform&)> setup;
  Expect expect;
  std::vector<std::string> calls;  // the platform calls in order; empty: not checked
};

// An origin or session left out stays unset, which the call log shows as "-", for example
// find_session_host(-, gemini, /p, true). The folder is "/p" unless a test resets it.
SwitchRequest req(std::optional<std::string> tool, std::optional<std::string> origin = std::nullopt,
                  std::optional<std::string> session = std::nullopt) {
  SwitchRequest r;
  r.folder = "/p";
  r.tool = std::move(tool);
  r.origin = std::move(origin);
  r.session_id = std::move(session);
  return r;
}

// Leaves the fake at its defaults: no editor window, no host and no application in front. Default
// answers also carry fixed times that the rows rely on, 7 ms for opening a folder and 5 ms for
// activating an application.
void none(FakePlatform&) {}

// The 9 ms differ from the fake's 7 for a folder and 5 for an activation, so a 9 in the outcome
// proves that the time came from the window focus.
WindowFocus focused(std::string app, bool only, bool editor, bool in_front) {
  WindowFocus w;
  w.kind = WindowFocus::Kind::Focused;
  w.app = std::move(app);
  w.only_window = only;
  w.editor = editor;
  w.in_front = in_front;
  w.ms = 9;
  return w;
}

TEST(WindowSwitch, Decisions) {
  // Tool, origin and session are all filled in, so the missing folder alone can explain the
  // failure.
  SwitchRequest no_folder = req("codex", "cli", "s1");
  no_folder.folder.reset();
  SwitchRequest editor_only = req("codex");
  editor_only.editor_only = true;
  // No session tool but an agent tool: the request for a folder where just the kind of agent is
  // known.
  SwitchRequest agent_only = req(std::nullopt);
  agent_only.agent_tool = "codex";

  const Case cases[] = {
      {"no folder fails before any platform call", no_folder, none, {.ok = false, .code = "err.noRepo"}, {}},
      {"editor only without a window",
       editor_only,
       none,
       {.ok = false, .code = "err.notOpen"},
       {"editor_for_folder(/p)"}},
      {"editor only opens the window's folder",
       editor_only,
       [](FakePlatform& p) {
         // The window's folder differs from the requested /p on purpose: the open has to go to
         // /parent, the folder the window really shows.
         p.editor_folder = "/parent";
         // Naming the application here lets wait_frontmost confirm it. Without this line the same
         // open would be reported as Unverified instead of Folder.
         p.frontmost_apps = {"Visual Studio Code"};
       },
       {.how = "app", .app = "Visual Studio Code", .reach = R::Folder, .ms = 7},
       {"editor_for_folder(/p)", "open_folder(/parent)", "wait_frontmost(Visual Studio Code)"}},
      {"cursor tool opens the matching window's folder in Cursor even with a terminal host",
       req("cursor", "cli", "s1"),
       [](FakePlatform& p) {
         p.editor_folder = "/parent";
         // A usable terminal tab is offered as bait. The expected calls hold no find_session_host,
         // so the Cursor tool settles the matter before hosts are looked at.
         p.session_host = HostMatch{"iTerm", "ttys003", false, false, std::nullopt};
         p.folder_opens = {ActionResult::success("app", 3, "Cursor")};
         p.frontmost_apps = {"Cursor"};
       },
       {.how = "app", .app = "Cursor", .reach = R::Folder, .ms = 3},
       {"editor_for_folder(/p)", "open_folder_with(Cursor, /parent)", "wait_frontmost(Cursor)"}},
      {"cursor origin without a window opens the requested folder",
       req("gemini", "cursor"),
       [](FakePlatform& p) { p.folder_opens = {ActionResult::success("app", 3, "Cursor")}; },
       {.how = "app", .app = "Cursor", .reach = R::Unverified, .ms = 3},
       {"editor_for_folder(/p)", "open_folder_with(Cursor, /p)", "wait_frontmost(Cursor)"}},
      {"chatgpt origin opens the thread",
       req("codex", "chatgpt_app", "0198"),
       [](FakePlatform& p) { p.frontmost_apps = {"ChatGPT"}; },
       {.how = "thread", .app = "ChatGPT", .reach = R::App},
       {"editor_for_folder(/p)", "open_codex_thread(ChatGPT, 0198)", "wait_frontmost(ChatGPT)"}},
      {"chatgpt origin without a session goes on to the host lookup",
       req("codex", "chatgpt_app"),
       [](FakePlatform& p) {
         // Without a session id there is no thread to open, so the search moves on to hosts. The
         // last argument of find_session_host is false for this origin, while the rows with the
         // cli origin or none expect true.
         p.origin_hosts = {{"chatgpt_app", "ChatGPT"}};
       },
       {.how = "focus", .app = "ChatGPT", .reach = R::Unverified, .ms = 5},
       {"editor_for_folder(/p)", "find_session_host(-, codex, /p, false)", "origin_host_app(chatgpt_app)",
        "activate_app(ChatGPT)", "wait_frontmost(ChatGPT)"}},
      {"a failed thread open falls through to the host",
       req("codex", "chatgpt_app", "0198"),
       [](FakePlatform& p) {
         // The thread open is refused, and the outcome must then show the host alone: "focus" with
         // Ghostty, and no trace of the failed attempt in code or error.
         p.codex_thread_opens = false;
         p.session_host = HostMatch{"Ghostty", std::nullopt, false, false, std::nullopt};
       },
       {.how = "focus", .app = "Ghostty", .reach = R::Unverified, .ms = 5},
       {}},
      {"codex thread active in the app, origin learnt from the session",
       req("codex", std::nullopt, "0198"),
       [](FakePlatform& p) { p.thread_active = true; },
       {.how = "thread", .app = "ChatGPT", .reach = R::Unverified},
       {"editor_for_folder(/p)", "session_origin(0198)", "codex_thread_active(0198)",
        "open_codex_thread(ChatGPT, 0198)", "wait_frontmost(ChatGPT)"}},
      {"codex thread not active: the terminal tab",
       req("codex", std::nullopt, "0198"),
       [](FakePlatform& p) {
         // iTerm together with a tty is what allows a single tab to be selected, and with it the
         // reach Exact.
         p.session_host = HostMatch{"iTerm", "ttys003", false, false, std::nullopt};
         // 42,900 microseconds become 42 ms: the time is cut off, not rounded to 43. The selected
         // tab counts as confirmed by itself, so no wait_frontmost follows.
         p.tab_focus = TabFocus{TabFocus::Kind::Focused, std::chrono::microseconds(42'900), {}};
       },
       {.how = "tab", .app = "iTerm", .reach = R::Exact, .ms = 42},
       {"editor_for_folder(/p)", "session_origin(0198)", "codex_thread_active(0198)",
        "find_session_host(0198, codex, /p, true)", "focus_terminal_tab(iTerm, ttys003)"}},
      {"tab selection refused: the terminal is brought forward",
       req("codex", "cli", "s1"),
       [](FakePlatform& p) {
         p.session_host = HostMatch{"Terminal", "ttys003", false, false, std::nullopt};
         // A refused permission does not end the switch. The terminal is activated as a whole, the
         // reach drops from Exact to App, and the note tells the user why the tab was not picked.
         p.tab_focus = TabFocus{TabFocus::Kind::NeedsPermission, {}, {}};
         p.frontmost_apps = {"Terminal"};
       },
       {.how = "focus", .app = "Terminal", .reach = R::App, .note = N::NeedsPermission, .ms = 5},
       {}},
      {"tab not found: activation without a note",
       req("codex", "cli", "s1"),
       [](FakePlatform& p) {
         p.session_host = HostMatch{"Terminal", "ttys003", false, false, std::nullopt};
         // Unlike a missing permission, a plain failure leaves no note, and its message "x" must
         // not turn up in the outcome's error.
         p.tab_focus = TabFocus{TabFocus::Kind::Failed, {}, "x"};
       },
       {.how = "focus", .app = "Terminal", .reach = R::Unverified, .ms = 5},
       {}},
      {"a tty in another terminal is only activated",
       req("codex", "cli", "s1"),
       [](FakePlatform& p) {
         // A tty alone is not enough for a tab: the expected calls go straight to activate_app,
         // with no focus_terminal_tab for this terminal.
         p.session_host = HostMatch{"GNOME Terminal", "pts/3", false, false, std::nullopt};
         p.frontmost_apps = {"GNOME Terminal"};
       },
       {.how = "focus", .app = "GNOME Terminal", .reach = R::App, .ms = 5},
       {"editor_for_folder(/p)", "codex_thread_active(s1)", "find_session_host(s1, codex, /p, true)",
        "activate_app(GNOME Terminal)", "wait_frontmost(GNOME Terminal)"}},
      {"an ambiguous host is activated with its note even with a tty",
       req("codex", "cli", "s1"),
       [](FakePlatform& p) {
         // With the match ambiguous, the tty may belong to another session, so selecting its tab
         // could show the wrong one. The application is activated instead and the note says so.
         p.session_host = HostMatch{"iTerm", "ttys003", true, true, std::nullopt};
       },
       {.how = "focus", .app = "iTerm", .reach = R::Unverified, .note = N::Ambiguous, .ms = 5},
       {"editor_for_folder(/p)", "codex_thread_active(s1)", "find_session_host(s1, codex, /p, true)",
        "activate_app(iTerm)", "wait_frontmost(iTerm)"}},
      {"no host: the origin's application",
       req("claude_code", "claude_desktop", "s1"),
       [](FakePlatform& p) {
         // With no session host found, the origin still names an application to bring forward. No
         // Guessed note is expected, as the origin belongs to this session.
         p.origin_hosts = {{"claude_desktop", "Claude"}};
       },
       {.how = "focus", .app = "Claude", .reach = R::Unverified, .ms = 5},
       {}},
      {"no host: any running agent's host, guessed",
       req("gemini"),
       [](FakePlatform& p) {
         // This host is found by the agent's name and not by the session, so it may belong to
         // another one; the Guessed note says that. The calls show it is asked for only after the
         // session's host and the origin's application gave nothing.
         p.agent_hosts = {{"gemini", "kitty"}};
       },
       {.how = "focus", .app = "kitty", .reach = R::Unverified, .note = N::Guessed, .ms = 5},
       {"editor_for_folder(/p)", "find_session_host(-, gemini, /p, true)", "origin_host_app(-)",
        "agent_host_app(gemini)", "activate_app(kitty)", "wait_frontmost(kitty)"}},
      {"no host at all: the editor window",
       req("gemini"),
       [](FakePlatform& p) {
         p.editor_folder = "/p";
         // The "front" answer takes 0 ms, and the outcome must carry that 0 and not an empty time.
         // It also gives the reach App even with the editor confirmed in front, where an "app"
         // answer gives Folder.
         p.folder_opens = {ActionResult::success("front", 0, "Visual Studio Code")};
         p.frontmost_apps = {"Visual Studio Code"};
       },
       {.how = "front", .app = "Visual Studio Code", .reach = R::App, .ms = 0},
       {}},
      {"nothing to bring forward", req("gemini"), none, {.ok = false, .code = "err.notOpen"}, {}},
      {"agent tool's host when no session tool",
       agent_only,
       [](FakePlatform& p) {
         // The same kind of lookup as the guessed row, but the request itself asked for the
         // agent's host. So neither find_session_host nor origin_host_app is called, and there is
         // no Guessed note.
         p.agent_hosts = {{"codex", "Warp"}};
       },
       {.how = "focus", .app = "Warp", .reach = R::Unverified, .ms = 5},
       {"editor_for_folder(/p)", "agent_host_app(codex)", "activate_app(Warp)", "wait_frontmost(Warp)"}},
      {"vscode extension without a window: the running editor",
       req("claude_vscode", "vscode_ext", "ab"),
       [](FakePlatform& p) { p.running_editor = "Cursor"; },
       {.how = "focus", .app = "Cursor", .reach = R::Unverified, .ms = 5},
       {"editor_for_folder(/p)", "running_editor_app()", "activate_app(Cursor)", "wait_frontmost(Cursor)"}},
      {"vscode extension with a window opens the session link",
       req("claude_vscode", "vscode_ext", "ab"),
       [](FakePlatform& p) {
         // The session link comes last, after the folder is open and the editor confirmed in
         // front. The outcome then says "session" but keeps the 7 ms and the Folder reach of the
         // open.
         p.editor_folder = "/p";
         p.frontmost_apps = {"Visual Studio Code"};
       },
       {.how = "session", .app = "Visual Studio Code", .reach = R::Folder, .ms = 7},
       {"editor_for_folder(/p)", "open_folder(/p)", "wait_frontmost(Visual Studio Code)",
        "open_editor_extension_link(Visual Studio Code, claude_vscode, ab)"}},
      {"vscode extension with gemini never opens the link",
       req("gemini", "vscode_ext", "ab"),
       [](FakePlatform& p) {
         // Same window, origin and session as the row before; only the tool differs. A session of
         // gemini has no link to open in the extension, so the switch ends with the folder.
         p.editor_folder = "/p";
         p.frontmost_apps = {"Visual Studio Code"};
       },
       {.how = "app", .app = "Visual Studio Code", .reach = R::Folder, .ms = 7},
       {"editor_for_folder(/p)", "open_folder(/p)", "wait_frontmost(Visual Studio Code)"}},
      {"an editor not in front leaves the link alone",
       req("codex", "vscode_ext", "ab"),
       [](FakePlatform& p) { p.editor_folder = "/p"; },
       {.how = "app", .app = "Visual Studio Code", .reach = R::Unverified, .ms = 7},
       {"editor_for_folder(/p)", "codex_thread_active(ab)", "open_folder(/p)",
        "wait_frontmost(Visual Studio Code)"}},
      {"an open by the tool or the default opener is unverified",
       req(std::nullopt),
       [](FakePlatform& p) {
         p.editor_folder = "/p";
         // The answer names no application, so there is nothing to wait for: wait_frontmost is
         // missing from the calls and the reach stays Unverified.
         p.folder_opens = {ActionResult::success("cli", 9, std::nullopt)};
       },
       {.how = "cli", .app = std::nullopt, .reach = R::Unverified, .ms = 9},
       {"editor_for_folder(/p)", "open_folder(/p)"}},
      {"a failed open carries its text",
       req(std::nullopt),
       [](FakePlatform& p) {
         p.editor_folder = "/p";
         // The opener's text has to reach the outcome unchanged, next to the general code
         // err.openFail.
         p.folder_opens = {ActionResult::failure("앱을 찾지 못했다: Cursor")};
       },
       {.ok = false, .code = "err.openFail", .error = "앱을 찾지 못했다: Cursor"},
       {}},
      {"a folder without any window opens with the editor or the file manager",
       req(std::nullopt),
       [](FakePlatform& p) { p.folder_opens = {ActionResult::success("finder", 4, std::nullopt)}; },
       {.how = "finder", .app = std::nullopt, .reach = R::Unverified, .ms = 4},
       {"editor_for_folder(/p)", "open_folder(/p)"}},
      {"a folder whose file manager fails too says so",
       req(std::nullopt),
       [](FakePlatform& p) { p.folder_opens = {ActionResult::failure("neither xdg-open nor gio is installed")}; },
       {.ok = false, .code = "err.openFail", .error = "neither xdg-open nor gio is installed"},
       {"editor_for_folder(/p)", "open_folder(/p)"}},
      {"an action this system does not offer",
       req("gemini"),
       [](FakePlatform& p) {
         p.agent_hosts = {{"gemini", "kitty"}};
         // This message is a code word and not a text for people: it turns into err.notSupportedOS
         // and leaves error empty, where other failure messages are passed on under err.openFail.
         p.activations = {{"kitty", ActionResult::failure("notSupportedOS")}};
       },
       {.ok = false, .code = "err.notSupportedOS"},
       {}},
      {"the agent's own window: the one window of its terminal",
       req("claude", "cli", "s1"),
       [](FakePlatform& p) {
         // The last value, 4242, is the process handed to focus_host_window. Having it puts the
         // window search ahead of any activation by name.
         p.session_host = HostMatch{"XTerm", "pts/3", false, false, 4242};
         // The sole window of a terminal, seen in front, is the session's own and gives Exact. The
         // result already says whether it came forward, so no wait_frontmost is expected.
         p.host_window = focused("XTerm", true, false, true);
       },
       {.how = "focus", .app = "XTerm", .reach = R::Exact, .ms = 9},
       {"editor_for_folder(/p)", "find_session_host(s1, claude, /p, true)", "focus_host_window(4242, /p, s1)"}},
      {"the agent's own window: the one window of an editor",
       req("claude", "cli", "s1"),
       [](FakePlatform& p) {
         // The match names no application, so the name in the outcome has to come from the focused
         // window.
         p.session_host = HostMatch{std::nullopt, "pts/3", false, false, 4242};
         // The flags match the XTerm row except for editor being true, which lowers the reach from
         // Exact to Folder: an editor window shows the folder, not one particular terminal in it.
         p.host_window = focused("Visual Studio Code", true, true, true);
       },
       {.how = "focus", .app = "Visual Studio Code", .reach = R::Folder, .ms = 9},
       {}},
      {"one of several windows of a terminal server",
       req("claude", "cli", "s1"),
       [](FakePlatform& p) {
         p.session_host = HostMatch{"GNOME Terminal", "pts/3", false, false, 4242};
         // The window is in front but is one of several, so only the application is certain and
         // the reach is App.
         p.host_window = focused("GNOME Terminal", false, false, true);
       },
       {.how = "focus", .app = "GNOME Terminal", .reach = R::App, .ms = 9},
       {}},
      {"a window that did not come forward in time",
       req("claude", "cli", "s1"),
       [](FakePlatform& p) {
         p.session_host = HostMatch{"XTerm", "pts/3", false, false, 4242};
         // Being the only window does not help when it is not in front: Unverified wins over
         // Exact.
         p.host_window = focused("XTerm", true, false, false);
       },
       {.how = "focus", .app = "XTerm", .reach = R::Unverified, .ms = 9},
       {}},
      {"a window manager that refuses the activation",
       req("claude", "cli", "s1"),
       [](FakePlatform& p) {
         p.session_host = HostMatch{"XTerm", "pts/3", false, false, 4242};
         // Failed ends the switch with the window's message, even though the match names XTerm and
         // activating it would succeed in the fake. That differs from a window that was just not
         // found, where the name is tried next.
         p.host_window.kind = WindowFocus::Kind::Failed;
         p.host_window.message = "refused";
       },
       {.ok = false, .code = "err.openFail", .error = "refused"},
       {}},
      {"no window on the agent's chain: the application by its name",
       req("claude", "cli", "s1"),
       [](FakePlatform& p) {
         // The fake's default window answer means that none was found. The host's name is still
         // known, so the switch falls back to activating it and reports the activation's 5 ms.
         p.session_host = HostMatch{"XTerm", "pts/3", false, false, 4242};
         p.frontmost_apps = {"XTerm"};
       },
       {.how = "focus", .app = "XTerm", .reach = R::App, .ms = 5},
       {"editor_for_folder(/p)", "find_session_host(s1, claude, /p, true)", "focus_host_window(4242, /p, s1)",
        "activate_app(XTerm)", "wait_frontmost(XTerm)"}},
      {"a process without a host application and without a window goes on as without a host",
       req("claude", "cli", "s1"),
       [](FakePlatform& p) {
         // With neither a name nor a window, the match is of no use. The search goes on through
         // the origin and the agent's host and ends at the folder's editor window.
         p.session_host = HostMatch{std::nullopt, "pts/3", false, false, 4242};
         p.editor_folder = "/p";
       },
       {.how = "app", .app = "Visual Studio Code", .reach = R::Unverified, .ms = 7},
       {"editor_for_folder(/p)", "find_session_host(s1, claude, /p, true)", "focus_host_window(4242, /p, s1)",
        "origin_host_app(cli)", "agent_host_app(claude)", "open_folder(/p)", "wait_frontmost(Visual Studio Code)"}},
      {"a desktop that brings no window forward, with nothing else to open, says so",
       req("claude", "cli", "s1"),
       [](FakePlatform& p) {
         p.session_host = HostMatch{std::nullopt, "pts/3", false, false, 4242};
         // Unsupported is remembered while the other ways are tried. As none of them leads
         // anywhere, it replaces the usual err.notOpen with err.notSupportedOS.
         p.host_window.kind = WindowFocus::Kind::Unsupported;
       },
       {.ok = false, .code = "err.notSupportedOS"},
       {"editor_for_folder(/p)", "find_session_host(s1, claude, /p, true)", "focus_host_window(4242, /p, s1)",
        "origin_host_app(cli)", "agent_host_app(claude)"}},
      {"... but still opens the folder's editor window",
       req("claude", "cli", "s1"),
       [](FakePlatform& p) {
         p.session_host = HostMatch{std::nullopt, "pts/3", false, false, 4242};
         p.host_window.kind = WindowFocus::Kind::Unsupported;
         // Only this line differs from the setup before it. An editor window to open makes the
         // switch a success, and the unsupported window focus is then not mentioned.
         p.editor_folder = "/p";
       },
       {.how = "app", .app = "Visual Studio Code", .reach = R::Unverified, .ms = 7},
       {}},
      {"an ambiguous host is not looked for by its process",
       req("codex", "cli"),
       [](FakePlatform& p) { p.session_host = HostMatch{"XTerm", std::nullopt, true, true, 4242}; },
       {.how = "focus", .app = "XTerm", .reach = R::Unverified, .note = N::Ambiguous, .ms = 5},
       {"editor_for_folder(/p)", "find_session_host(-, codex, /p, true)", "activate_app(XTerm)",
        "wait_frontmost(XTerm)"}},
  };

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new fake for each row keeps the call log and the scripted answers of one row out of the
    // next.
    FakePlatform p;
    c.setup(p);
    SwitchOutcome out = focus_session_window(c.request, p);
    const Expect& e = c.expect;
    EXPECT_EQ(out.ok, e.ok);
    EXPECT_EQ(out.code, e.code);
    EXPECT_EQ(out.error, e.error);
    if (e.ok) {
      EXPECT_EQ(out.how, e.how);
      EXPECT_EQ(out.app, e.app);
      EXPECT_EQ(out.reach, e.reach);
      EXPECT_EQ(out.note, e.note);
      EXPECT_EQ(out.ms, e.ms);
      // The path repeats the requested folder even when another one was opened: the rows with an
      // editor window on /parent still expect /p here.
      EXPECT_EQ(out.path, c.request.folder);
    } else {
      // A failure carries nothing but its code (and the text of a failed open).
      EXPECT_FALSE(out.ms || out.how || out.path || out.app || out.reach || out.note);
    }
    // An empty list normally means the calls are not checked. A request without a folder is the
    // exception, because there the empty list is itself the claim that the platform was not
    // touched.
    if (!c.calls.empty() || !c.request.folder) {
      EXPECT_EQ(p.calls, c.calls);
    }
  }
}

// Fixes the spelling and the capitals of the words. WorkerTest reads "exact" from a finished
// command, so a changed word here changes what the server is sent.
TEST(WindowSwitch, Words) {
  EXPECT_EQ(switch_reach_word(R::Exact), "exact");
  EXPECT_EQ(switch_reach_word(R::Folder), "folder");
  EXPECT_EQ(switch_reach_word(R::App), "app");
  EXPECT_EQ(switch_reach_word(R::Unverified), "unverified");
  EXPECT_EQ(switch_note_word(N::NeedsPermission), "needsPermission");
  EXPECT_EQ(switch_note_word(N::Ambiguous), "ambiguous");
  EXPECT_EQ(switch_note_word(N::Guessed), "guessed");
}

}  // namespace
}  // namespace vl
