// Data folders for the board's tests: project records and session records written as the
// companion program leaves them, project folders made on disk, and a board window.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QQmlEngine>

#include <pwd.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "app/base/jobs.h"
#include "app/base/state.h"
#include "app/board/lookups.h"
#include "app/board/refresh.h"
#include "app/bridge/board_window_handle.h"
#include "core/local/scan.h"
#include "core/local/store.h"
#include "core/shared/fs.h"
#include "core/shared/i18n.h"
#include "core/shared/js.h"
#include "core/shared/json.h"
#include "tests/app/ui/quick_app.h"
#include "tests/support/temp_dir.h"

namespace vl::test {

struct SessionRecordSeed {
  std::string id;
  std::string root;
  std::string status = "running";
  std::int64_t seen_ago_ms = 0;  // last seen this long before `now`
  std::string tool = "claude_vscode";
  std::optional<std::string> task{};
  std::optional<std::string> origin = "cli";
  std::optional<std::string> activity{};
  std::optional<std::uint32_t> pid{};
};

struct ProjectRecordSeed {
  std::string root;
  bool registered = true;
  bool off_board = false;
  bool ignored = false;
  std::int64_t seen_ago_ms = 60'000;
  Json links = Json::array();
  std::vector<std::string> hide_auto{};
  std::optional<std::uint32_t> inner{};
};

// Where the fixtures' folders go: discovered folders inside a temporary folder are never
// suggested, so they live in the build folder, or in the account's home when the build
// folder itself lies in a temporary one.
inline std::string board_parent() {
  if (!is_temp_folder(VL_BINARY_DIR, "")) return VL_BINARY_DIR;
  const passwd* account = ::getpwuid(::getuid());
  if (account != nullptr && account->pw_dir != nullptr && !is_temp_folder(account->pw_dir, "")) return account->pw_dir;
  return {};
}

// A temporary home with a data folder and a place for project folders.
class BoardData {
 public:
  BoardData() : now_(static_cast<std::int64_t>(now_ms())) {
    data_home_ = dir_.at("data");
    (void)ensure_dir(local_repos_dir(data_home_));
    (void)ensure_dir(local_sessions_dir(data_home_));
  }
  const std::string& data_home() const { return data_home_; }
  std::int64_t now() const { return now_; }
  // A project folder path (made on disk) named `name`.
  std::string folder(std::string_view name) const {
    std::string path = dir_.at("work/" + std::string(name));
    (void)ensure_dir(path);
    return path;
  }
  std::string home() const { return dir_.path(); }

  void repo(const ProjectRecordSeed& spec) const {
    Json r = Json::object();
    r["root"] = spec.root;
    r["name"] = spec.root.substr(spec.root.rfind('/') + 1);
    r["firstSeenAt"] = format_iso_ms(now_ - spec.seen_ago_ms - 1000);
    r["lastSeenAt"] = format_iso_ms(now_ - spec.seen_ago_ms);
    if (spec.registered) {
      r["registered"] = true;
      r["via"] = "user";
    }
    if (spec.ignored) r["ignored"] = true;
    if (!spec.links.empty()) r["links"] = spec.links;
    if (!spec.hide_auto.empty()) r["hideAuto"] = spec.hide_auto;
    if (spec.off_board) r["offBoard"] = true;
    if (spec.inner) r["inner"] = *spec.inner;
    ASSERT_TRUE(write_store_file(repo_file_path(data_home_, spec.root), stringify(r) + "\n"));
  }

  void session(const SessionRecordSeed& spec) const {
    Json s = Json::object();
    s["id"] = spec.id;
    s["tool"] = spec.tool;
    s["origin"] = spec.origin ? Json(*spec.origin) : Json(nullptr);
    s["cwd"] = spec.root;
    s["root"] = spec.root;
    s["status"] = spec.status;
    s["task"] = spec.task ? Json(*spec.task) : Json(nullptr);
    s["activity"] = spec.activity ? Json(*spec.activity) : Json(nullptr);
    s["pid"] = spec.pid ? Json(*spec.pid) : Json(nullptr);
    s["transcript"] = nullptr;
    // Started a minute before it was last seen: a fresh waiting session would read as "open".
    s["startedAt"] = format_iso_ms(now_ - spec.seen_ago_ms - 60'000);
    s["lastSeenAt"] = format_iso_ms(now_ - spec.seen_ago_ms);
    ASSERT_TRUE(write_store_file(join_path(local_sessions_dir(data_home_), spec.id + ".json"), stringify(s) + "\n"));
  }

  void order(const std::vector<std::string>& roots) const {
    Json list = Json::array();
    for (const auto& root : roots) list.push_back(root);
    ASSERT_TRUE(write_store_file(board_order_path(data_home_), stringify(list) + "\n"));
  }

  app::AppStateHandle state() const {
    app::AppState initial;
    initial.data_home = data_home_;
    return app::make_state(std::move(initial));
  }

 private:
  TempDir dir_{board_parent()};
  std::string data_home_;
  std::int64_t now_;
};

// Look-ups that answer at once from fixed values, on the caller's thread.
struct FixedLookups {
  std::map<std::string, app::ProjectRemote> remotes;
  std::vector<OpenFolder> windows;
  int remote_calls = 0;
  std::unique_ptr<app::BoardLookups> lookups;

  FixedLookups() {
    lookups = std::make_unique<app::BoardLookups>(
        app::LookupFetchers{[this](const std::string& folder, std::stop_token) {
                              ++remote_calls;
                              auto it = remotes.find(folder);
                              return it == remotes.end() ? app::ProjectRemote{} : it->second;
                            },
                            [this] { return windows; }},
        [](std::function<void(std::stop_token)> job) { job(std::stop_token{}); }, [] {});
  }
};

// A board window in the offscreen application, in English.
// Runs the event loop (posted steps, timers, replies) until `done` holds; false after 30 s.
inline bool pump_until(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

class BoardWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    quick_app();
    set_current_lang(Lang::En);
    engine_ = std::make_unique<QQmlEngine>();
    auto created = app::BoardWindowHandle::create(*engine_);
    ASSERT_TRUE(created.has_value()) << created.error().to_string();
    window_ = *created;
  }
  void TearDown() override {
    window_.destroy();
    // Look-ups and actions run on one-shot job threads; join them before the process's
    // statics go away, so no job outlives the test.
    app::one_shot_jobs().stop_and_join();
  }

  app::RefreshEnv env(const BoardData& data) {
    app::RefreshEnv e;
    e.lookups = fixed_.lookups.get();
    const std::int64_t now = data.now();
    e.now_ms = [now] { return now; };
    e.is_alive = [](std::uint32_t) { return true; };
    std::string home = data.home();
    e.home = [home] { return home; };
    return e;
  }

  std::unique_ptr<QQmlEngine> engine_;
  app::BoardWindowHandle window_;
  FixedLookups fixed_;
};

}  // namespace vl::test
