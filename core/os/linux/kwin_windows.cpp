// KWin keeps its windows to itself, but runs scripts that it is given over D-Bus
// (org.kde.KWin /Scripting: loadScript(path, name), start(), unloadScript(name)). Each request
// writes a small script that lists the windows (or activates one) and answers with callDBus
// to an object of our own connection; Plasma 5.27 names the calls workspace.clientList() and
// workspace.activeClient, Plasma 6 workspace.windowList() and workspace.activeWindow, and the
// script takes whichever exists. Window ids are KWin's internal ids ("{uuid}"). The outputs
// come from workspace.screens (Plasma 6: outputs with names) or workspace.numScreens (5.27:
// numbers), each with its client area for maximised windows (the output less the panels),
// and the pointer from workspace.cursorPos.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <random>

#include "core/os/linux/dbus.h"
#include "core/os/linux/window_systems.h"
#include "core/shared/env.h"
#include "core/shared/text_checks.h"

namespace vl::os {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

// Bounds each D-Bus call on its own and then the wait for the answer, so a request whose load,
// start, wait and unload all use up the limit takes about 12 seconds.
constexpr auto kKWinCallLimit = 3s;
constexpr const char* kKWin = "org.kde.KWin";
// answer_call() writes this path and interface into the script, and run() compares incoming calls
// with the same two constants; a change has to reach both sides.
constexpr const char* kAnswerPath = "/app/vorlane/KWin";
constexpr const char* kAnswerInterface = "app.vorlane.KWin";

// Both names of the window list and of the active window, whichever this KWin has.
constexpr std::string_view kPrelude = R"js(  var ws = workspace;
  var list = typeof ws.windowList === "function" ? ws.windowList() : ws.clientList();
  var modern = ws.activeWindow !== undefined;
  var active = modern ? ws.activeWindow : ws.activeClient;
)js";

// The payload goes in bare, as a JavaScript expression that the script evaluates, while the other
// values become quoted literals without escaping. The expression must yield a string, because
// run() accepts an answer only if its second argument is one.
std::string answer_call(const std::string& service, const std::string& token, std::string_view payload) {
  return fmt::format(R"js(  callDBus("{}", "{}", "{}", "Answer", "{}", {});)js", service, kAnswerPath, kAnswerInterface,
                     token, payload);
}

// Doubled braces are fmt's escape for single ones in the script. A window without a stackingOrder
// loses its "stack" key in JSON.stringify, which list() reads as -1.
std::string list_script(const std::string& service, const std::string& token) {
  return fmt::format(R"js((function () {{
{}  var out = [];
  for (var i = 0; i < list.length; i++) {{
    var w = list[i];
    if (!w || !(w.normalWindow || w.dialog)) continue;
    out.push({{id: String(w.internalId), pid: w.pid, title: String(w.caption), cls: String(w.resourceClass),
              active: w === active, stack: w.stackingOrder}});
  }}
{}
}})();
)js",
                     kPrelude, answer_call(service, token, "JSON.stringify(out)"));
}

// The id is pasted into a quoted literal unescaped, so the caller must have passed it through
// is_kwin_id(). The answer "true" means that a listed window matched and was assigned as the
// active one; an id that matches none leaves done false.
std::string activate_script(const std::string& service, const std::string& token, const WindowId& id) {
  return fmt::format(R"js((function () {{
{}  var done = false;
  for (var i = 0; i < list.length; i++) {{
    if (String(list[i].internalId) !== "{}") continue;
    if (modern) ws.activeWindow = list[i]; else ws.activeClient = list[i];
    done = true;
    break;
  }}
{}
}})();
)js",
                     kPrelude, id, answer_call(service, token, "done ? \"true\" : \"false\""));
}

// Does without kPrelude, since it needs no windows. With workspace.screens the active output is
// found by comparing objects and stays -1 when none matches; in the other branch activeScreen is
// already a number. A missing rectangle or pointer is sent as null.
std::string outputs_script(const std::string& service, const std::string& token) {
  return fmt::format(R"js((function () {{
  var ws = workspace;
  var rect = function (r) {{ return r ? {{x: r.x, y: r.y, width: r.width, height: r.height}} : null; }};
  var desktop = ws.currentDesktop;
  var out = [];
  var active = -1;
  if (ws.screens !== undefined) {{
    for (var i = 0; i < ws.screens.length; i++) {{
      var o = ws.screens[i];
      out.push({{name: String(o.name), frame: rect(o.geometry), free: rect(ws.clientArea(KWin.MaximizeArea, o, desktop))}});
      if (o === ws.activeScreen) active = i;
    }}
  }} else {{
    for (var n = 0; n < ws.numScreens; n++) {{
      out.push({{name: "", frame: rect(ws.clientArea(KWin.ScreenArea, n, desktop)),
                free: rect(ws.clientArea(KWin.MaximizeArea, n, desktop))}});
    }}
    active = ws.activeScreen;
  }}
  var c = ws.cursorPos;
  var answer = {{outputs: out, active: active, pointer: c ? {{x: c.x, y: c.y}} : null}};
{}
}})();
)js",
                     answer_call(service, token, "JSON.stringify(answer)"));
}

// KWin's ids are braced UUIDs; nothing else may go into a script.
bool is_kwin_id(std::string_view id) {
  // Checks characters and length, not the UUID's layout: 36 characters and two braces make 38,
  // within the 40 allowed. What matters is that no quote, backslash or line break passes, so the
  // id cannot end the literal it is pasted into.
  return !id.empty() && id.size() <= 40 && std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == '{' || c == '}' ||
           c == '-';
  });
}

// Two 32-bit values, each padded to eight hex digits (0x2a becomes "0000002a"), so the result has
// 16 plain characters that fit a file name, a script name and a JavaScript literal alike.
std::string random_token() {
  std::random_device rd;
  return fmt::format("{:08x}{:08x}", rd(), rd());
}

// Each request opens its own connection and loads its own script through run(). The object keeps
// only where to connect and where to write, so nothing carries over from one request to the next.
class KWinWindowSystem final : public WindowSystem {
 public:
  KWinWindowSystem(std::string bus, std::string script_dir) : bus_(std::move(bus)), dir_(std::move(script_dir)) {}

  Result<std::vector<SystemWindow>> windows() override {
    auto listed = list();
    if (!listed) return std::unexpected(listed.error());
    std::vector<SystemWindow> out;
    for (auto& [w, active] : *listed) out.push_back(std::move(w));
    return out;
  }

  // An empty optional is a success: no listed window is active. That includes an active window
  // which the script skips because it is neither a normal window nor a dialog.
  Result<std::optional<SystemWindow>> active() override {
    auto listed = list();
    if (!listed) return std::unexpected(listed.error());
    for (auto& [w, active] : *listed)
      if (active) return std::optional<SystemWindow>(std::move(w));
    return std::optional<SystemWindow>();
  }

  Status activate(const WindowId& id) override {
    // Refused before a connection is opened or a file written.
    if (!is_kwin_id(id)) return fail(ErrorKind::NotFound, "not a window of KWin", id);
    // Adapts the three-argument maker to the two arguments that run() passes. Capturing the id by
    // reference is enough, since run() calls the maker before it returns.
    auto answer = run([&](const std::string& service, const std::string& token) {
      return activate_script(service, token, id);
    });
    if (!answer) return std::unexpected(answer.error());
    // The script sends the word as a string, not as a JavaScript boolean, which run() would not
    // accept as an answer.
    if (*answer == "true") return {};
    return fail(ErrorKind::NotFound, "KWin has no such window", id);
  }

  Result<DesktopOutputs> outputs() override {
    auto answer = run(outputs_script);
    if (!answer) return std::unexpected(answer.error());
    return desktop_outputs_from_json(*answer);
  }

 private:
  // The windows, top of the stack first, each with whether it is the active one.
  Result<std::vector<std::pair<SystemWindow, bool>>> list() {
    auto answer = run(list_script);
    if (!answer) return std::unexpected(answer.error());
    // With exceptions off, malformed text gives a discarded value, which is no array either, so
    // the next check covers both cases.
    Json j = Json::parse(*answer, nullptr, false);
    if (!j.is_array()) return fail(ErrorKind::Parse, "KWin's window list is not a list");
    struct Row {
      SystemWindow w;
      bool active;
      std::int64_t stack;
    };
    std::vector<Row> rows;
    for (const auto& e : j) {
      if (!e.is_object()) continue;
      auto text = [&](const char* key) {
        auto it = e.find(key);
        return it != e.end() && it->is_string() ? it->get<std::string>() : std::string();
      };
      // Until the entry says otherwise it is not active and has stack -1, which sorts it below
      // windows with an order of 0 or more.
      Row r{{}, false, -1};
      r.w.id = text("id");
      // Applies the same test as activate(), so each id that is handed out can be handed back.
      if (!is_kwin_id(r.w.id)) continue;
      if (auto pid = e.find("pid"); pid != e.end() && pid->is_number_integer()) {
        auto v = pid->get<std::int64_t>();
        // A process id outside 1 to UINT32_MAX leaves the field at its default; the window is
        // still listed.
        if (v > 0 && v <= UINT32_MAX) r.w.pid = static_cast<std::uint32_t>(v);
      }
      r.w.title = shown_name_text(text("title"), kWindowTitleUnits);
      r.w.app_class = shown_name_text(text("cls"), kWindowClassUnits);
      if (auto a = e.find("active"); a != e.end() && a->is_boolean()) r.active = a->get<bool>();
      if (auto s = e.find("stack"); s != e.end() && s->is_number_integer()) r.stack = s->get<std::int64_t>();
      rows.push_back(std::move(r));
    }
    // Highest order first, with ties left in the script's order: stacks 2, -1, 5, -1 come out as
    // 5, 2 and then the two -1 rows as they were.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.stack > b.stack; });
    std::vector<std::pair<SystemWindow, bool>> out;
    for (auto& r : rows) out.emplace_back(std::move(r.w), r.active);
    return out;
  }

  // Loads one script, runs it and returns what it answered; the script is unloaded and its
  // file removed whatever happens.
  template <typename MakeScript>
  Result<std::string> run(MakeScript make_script) {
    // The connection comes first because the script must name it as the receiver of its answer,
    // and it has to stay open until that answer is in.
    auto link = DBusLink::open(bus_);
    if (!link) return std::unexpected(link.error());
    // Asked before the script is written, so a session without KWin costs no file.
    if (!link->name_has_owner(kKWin)) return fail(ErrorKind::Unavailable, "KWin does not answer on the session bus");
    const std::string token = random_token();
    const std::string name = "vorlane-" + token;
    // KWin is given only the path and reads the file itself, so the folder must be one that both
    // processes see.
    std::string dir = dir_.empty() ? env_or_empty("XDG_RUNTIME_DIR") : dir_;
    if (dir.empty()) dir = "/tmp";
    const std::string path = dir + "/" + name + ".js";
    const std::string script = make_script(link->unique_name(), token);
    {
      // O_EXCL makes an existing file or link of that name an error instead of writing through it,
      // and mode 0600 keeps the script to this user, which matters in a shared folder such as
      // /tmp.
      int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      if (fd < 0) return fail_io("cannot write the KWin script", path, errno);
      bool written = ::write(fd, script.data(), script.size()) == static_cast<ssize_t>(script.size());
      ::close(fd);
      // A short write counts as a failure, so KWin is not given half a script. The file is removed
      // here because Cleanup does not exist yet.
      if (!written) {
        ::unlink(path.c_str());
        return fail(ErrorKind::Io, "cannot write the KWin script", path);
      }
    }
    // Holds references, so it must be declared after link, path and name: locals are destroyed in
    // reverse order, and its destructor still uses all three.
    struct Cleanup {
      DBusLink& link;
      const std::string& path;
      const std::string& name;
      bool loaded = false;
      ~Cleanup() {
        if (loaded) (void)link.call(kKWin, "/Scripting", "org.kde.kwin.Scripting", "unloadScript", {name}, kKWinCallLimit);
        ::unlink(path.c_str());
      }
    } cleanup{*link, path, name};

    auto loaded = link->call(kKWin, "/Scripting", "org.kde.kwin.Scripting", "loadScript", {path, name}, kKWinCallLimit);
    if (!loaded) return std::unexpected(loaded.error());
    // An empty reply, a value of another type and a negative number all count as a script that was
    // not loaded.
    auto* id = loaded->empty() ? nullptr : std::get_if<std::int32_t>(&loaded->front());
    if (!id || *id < 0) return fail(ErrorKind::Io, "KWin did not load the script");
    // Set before start is called, so that a failed start still unloads the script.
    cleanup.loaded = true;
    if (auto started = link->call(kKWin, "/Scripting", "org.kde.kwin.Scripting", "start", {}, kKWinCallLimit); !started)
      return std::unexpected(started.error());

    // Fixed once, so that unrelated calls cannot prolong the wait: one that arrives after a second
    // leaves two. The steady clock ignores changes of the system time.
    const auto deadline = std::chrono::steady_clock::now() + kKWinCallLimit;
    for (;;) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      auto in = link->next_call(left);
      // An error here ends the wait just as an elapsed limit does, with the Timeout failure below.
      if (!in) break;
      // The order of the tests matters: the count is checked before the arguments are indexed, and
      // the type before the pointer is read. The token ties the call to the script of this run.
      const bool ours = in->path == kAnswerPath && in->interface == kAnswerInterface && in->member == "Answer" &&
                        in->args.size() == 2 && std::get_if<std::string>(&in->args[0]) &&
                        *std::get_if<std::string>(&in->args[0]) == token && std::get_if<std::string>(&in->args[1]);
      if (!ours) {
        (void)link->reply_error(*in, "org.freedesktop.DBus.Error.UnknownMethod", "not a call Vorlane answers");
        // The caller has had an error reply, so it need not wait for one; the loop goes on with
        // the time that is left.
        continue;
      }
      (void)link->reply(*in, {});
      return *std::get_if<std::string>(&in->args[1]);
    }
    return fail(ErrorKind::Timeout, "KWin did not run the script in time");
  }

  std::string bus_;
  // Where scripts are written; when empty, run() takes XDG_RUNTIME_DIR, and /tmp if that is empty
  // too.
  std::string dir_;
};

}  // namespace

// Connects to nothing yet: a bus that cannot be reached shows only at the first request.
std::shared_ptr<WindowSystem> make_kwin_window_system(std::string bus_address, std::string script_dir) {
  return std::make_shared<KWinWindowSystem>(std::move(bus_address), std::move(script_dir));
}

}  // namespace vl::os
