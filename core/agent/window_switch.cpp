/*
 * Brings the window of a session or folder to the front by trying routes from the most specific to
 * the most general. Switch::run chooses the route from the request's tool, origin and session id,
 * the Platform carries it out, and the outcome records how far the result was confirmed. Some
 * routes fall through when they fail and others end the switch, so the order of the blocks is part
 * of the behaviour. The helpers activate_and_check and open_and_check wait for the program to come
 * forward before they claim any reach beyond Unverified.
 */
#include "core/agent/window_switch.h"

#include "core/agent/agents.h"
#include "core/os/app_control.h"

namespace vl {
namespace {

SwitchOutcome failed(std::string code, std::optional<std::string> error = std::nullopt) {
  SwitchOutcome out;
  out.code = std::move(code);
  out.error = std::move(error);
  return out;
}

// The unsupported case has its own code and drops the message. For other failures the message is
// passed on, as an empty string when the platform gave none.
SwitchOutcome from_failure(const ActionResult& result) {
  std::string error = result.error.value_or("");
  if (error == os::kNotSupportedOS) return failed("err.notSupportedOS");
  return failed("err.openFail", std::move(error));
}

// Holds references to the request and the platform, so both must outlive the object; it is built
// for a single run.
class Switch {
 public:
  Switch(const SwitchRequest& request, Platform& platform) : req_(request), p_(platform) {}

  SwitchOutcome run() {
    // A folder is required even for routes that work by session id, since success reports it as
    // the path.
    if (!req_.folder) return failed("err.noRepo");
    const std::string& folder = *req_.folder;
    const auto editor_folder = p_.editor_for_folder(folder);

    // This mode returns in both cases, so sessions, terminals and agent programs are never tried.
    if (req_.editor_only) {
      if (editor_folder) return open_and_check(std::nullopt, *editor_folder);
      return failed("err.notOpen");
    }

    std::optional<std::string> origin = req_.origin;
    // The lookup fills a gap only: an origin in the request wins, and without both a tool and a
    // session id the platform is not asked.
    if (!origin && req_.tool && req_.session_id) origin = p_.session_origin(*req_.session_id);
    const auto is_origin = [&](std::string_view o) { return origin && *origin == o; };
    const auto is_tool = [&](Agent agent) { return req_.tool && is_agent_tool(*req_.tool, agent); };

    if (is_tool(Agent::Cursor) || is_origin("cursor"))
      return open_and_check("Cursor", editor_folder.value_or(folder));

    // An origin of "chatgpt_app" is enough by itself; otherwise the tool must be Codex and the
    // platform must report the thread active.
    if (req_.session_id &&
        (is_origin("chatgpt_app") || (is_tool(Agent::Codex) && p_.codex_thread_active(*req_.session_id)))) {
      // If the thread cannot be opened, nothing is returned and the search goes on with the routes
      // below.
      if (p_.open_codex_thread("ChatGPT", *req_.session_id)) {
        SwitchOutcome out = success(std::nullopt, "thread", "ChatGPT");
        out.reach = p_.wait_frontmost("ChatGPT") ? SwitchReach::App : SwitchReach::Unverified;
        return out;
      }
    }

    // Once entered, this block always returns. Sessions from "vscode_ext" and requests without a
    // tool skip it and reach the editor routes below.
    if (req_.tool && !is_origin("vscode_ext")) {
      // A session of unknown origin is searched for as if it ran in a terminal.
      const bool in_terminal = !origin || *origin == "cli";
      std::optional<std::string_view> sid;
      if (req_.session_id) sid = *req_.session_id;
      auto host = p_.find_session_host(sid, *req_.tool, folder, in_terminal);
      // The agent's own process leads to its own window, also where one program shows the
      // windows of several sessions; the program's name is the road when no window is found.
      // A terminal whose tabs can be scripted selects the exact tab instead.
      const bool scripted_tab = host && host->tty && host->app && (*host->app == "iTerm" || *host->app == "Terminal");
      // Set when the desktop cannot bring any window forward, so that a switch that finds
      // nothing else says so instead of "no window is open".
      bool windows_unsupported = false;
      // An ambiguous host is left out because its pid may belong to another session; it is handled
      // below by activating the program.
      if (host && host->pid && !host->ambiguous && !scripted_tab) {
        WindowFocus window = p_.focus_host_window(*host->pid, folder, sid);
        windows_unsupported = window.kind == WindowFocus::Kind::Unsupported;
        // Failed ends the switch with its message, while Unsupported and the remaining kinds go on
        // to the program's name.
        if (window.kind == WindowFocus::Kind::Failed) return failed("err.openFail", window.message);
        if (window.kind == WindowFocus::Kind::Focused) {
          SwitchOutcome out = success(window.ms, "focus", window.app ? window.app : host->app);
          // The claim is weakened step by step: not in front gives Unverified, in front without
          // only_window gives App, and only a sole window can give Folder or Exact. An editor
          // window stops at Folder.
          if (!window.in_front)
            out.reach = SwitchReach::Unverified;
          else if (!window.only_window)
            out.reach = SwitchReach::App;
          else
            out.reach = window.editor ? SwitchReach::Folder : SwitchReach::Exact;
          return out;
        }
      }
      if (host && host->app) {
        const std::string& app = *host->app;
        if (host->ambiguous) return activate_and_check(app, SwitchNote::Ambiguous);
        if (host->tty && (app == "iTerm" || app == "Terminal")) {
          TabFocus tab = p_.focus_terminal_tab(app, *host->tty);
          switch (tab.kind) {
            case TabFocus::Kind::Focused: {
              // The integer division drops the remainder, so a count of 1,999,999 is reported as
              // 1.
              SwitchOutcome out =
                  success(static_cast<std::uint64_t>(tab.elapsed.count() / 1'000'000), "tab", app);
              out.reach = SwitchReach::Exact;
              return out;
            }
            // The tab could not be selected, but the program is still brought forward, and the
            // note tells the caller why the result is less exact.
            case TabFocus::Kind::NeedsPermission:
              return activate_and_check(app, SwitchNote::NeedsPermission);
            default:
              return activate_and_check(app, std::nullopt);
          }
        }
        return activate_and_check(app, std::nullopt);
      }
      // Without a named host, the program is derived from the origin first and then from the tool.
      // Only the second carries the Guessed note, and a window already open on the folder comes
      // last.
      if (auto app = p_.origin_host_app(origin)) return activate_and_check(*app, std::nullopt);
      if (auto app = p_.agent_host_app(*req_.tool)) return activate_and_check(*app, SwitchNote::Guessed);
      if (editor_folder) return open_and_check(std::nullopt, *editor_folder);
      return failed(windows_unsupported ? "err.notSupportedOS" : "err.notOpen");
    }

    // agent_tool counts only when no tool is given. If it leads to no program, the folder routes
    // below still apply.
    if (!req_.tool && req_.agent_tool)
      if (auto app = p_.agent_host_app(*req_.agent_tool)) return activate_and_check(*app, std::nullopt);

    if (!editor_folder) {
      if (is_origin("vscode_ext"))
        if (auto app = p_.running_editor_app()) return activate_and_check(*app, std::nullopt);
      // A folder without any window is opened rather than refused: in an editor when one is
      // set up or installed, else with the desktop's opener (the file manager).
      return open_and_check(std::nullopt, folder);
    }

    SwitchOutcome result = open_and_check(std::nullopt, *editor_folder);
    const bool agent_tool_with_link =
        req_.tool && (is_agent_tool(*req_.tool, Agent::Codex) || is_agent_tool(*req_.tool, Agent::Claude));
    // The link is sent only after the folder's window was confirmed in front, which is what reach
    // Folder stands for here. If the link fails, the successful folder switch stands with its
    // earlier `how`.
    if (is_origin("vscode_ext") && agent_tool_with_link && result.ok && result.app &&
        result.reach == SwitchReach::Folder && req_.session_id) {
      if (p_.open_editor_extension_link(*result.app, *req_.tool, *req_.session_id)) result.how = "session";
    }
    return result;
  }

 private:
  // Leaves `reach` unset, so callers must fill it in. The path is the folder from the request,
  // even when a different editor folder was opened.
  SwitchOutcome success(std::optional<std::uint64_t> ms, std::optional<std::string> how,
                        std::optional<std::string> app) const {
    SwitchOutcome out;
    out.ok = true;
    out.ms = ms;
    out.how = std::move(how);
    out.path = req_.folder;
    out.app = std::move(app);
    return out;
  }

  // The note is attached only after the activation succeeded; a failure returns without it.
  SwitchOutcome activate_and_check(const std::string& app, std::optional<SwitchNote> note) {
    ActionResult r = p_.activate_app(app);
    if (!r.done) return from_failure(r);
    SwitchOutcome out = success(r.ms, r.how, app);
    out.note = note;
    out.reach = p_.wait_frontmost(app) ? SwitchReach::App : SwitchReach::Unverified;
    return out;
  }

  SwitchOutcome open_and_check(std::optional<std::string> editor, const std::string& folder) {
    ActionResult r = editor ? p_.open_folder_with(*editor, folder) : p_.open_folder(folder);
    if (!r.done) return from_failure(r);
    SwitchOutcome out = success(r.ms, r.how, r.app);
    // Without a program name there is nothing to wait for, so the result stays Unverified. A `how`
    // of "front" claims the program only, not the folder.
    if (!r.app || !p_.wait_frontmost(*r.app))
      out.reach = SwitchReach::Unverified;
    else
      out.reach = r.how && *r.how == "front" ? SwitchReach::App : SwitchReach::Folder;
    return out;
  }

  const SwitchRequest& req_;
  Platform& p_;
};

}  // namespace

std::string_view switch_reach_word(SwitchReach reach) {
  switch (reach) {
    case SwitchReach::Exact:
      return "exact";
    case SwitchReach::Folder:
      return "folder";
    case SwitchReach::App:
      return "app";
    case SwitchReach::Unverified:
      return "unverified";
  }
  // Reached only by a value outside the enumerators. The switch has no default, so a compiler can
  // warn when a new one is not handled.
  return {};
}

std::string_view switch_note_word(SwitchNote note) {
  switch (note) {
    case SwitchNote::NeedsPermission:
      return "needsPermission";
    case SwitchNote::Ambiguous:
      return "ambiguous";
    case SwitchNote::Guessed:
      return "guessed";
  }
  return {};
}

// The temporary Switch lives until the end of this statement, so its references to the arguments
// stay valid throughout the run.
SwitchOutcome focus_session_window(const SwitchRequest& request, Platform& platform) {
  return Switch(request, platform).run();
}

}  // namespace vl
