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
std::string board_parent();

// A temporary home with a data folder and a place for project folders.
// The bodies of this header's classes are compiled once, in board_fixture.cpp: written here,
// each unit of the board's test programs compiled their JSON writing and look-up lambdas again.
class BoardData {
 public:
  BoardData();
  const std::string& data_home() const { return data_home_; }
  std::int64_t now() const { return now_; }
  // A project folder path (made on disk) named `name`.
  std::string folder(std::string_view name) const;
  std::string home() const { return dir_.path(); }

  void repo(const ProjectRecordSeed& spec) const;
  void session(const SessionRecordSeed& spec) const;
  void order(const std::vector<std::string>& roots) const;
  app::AppStateHandle state() const;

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

  FixedLookups();
  ~FixedLookups();
  FixedLookups(const FixedLookups&) = delete;
  FixedLookups& operator=(const FixedLookups&) = delete;
};

// Runs the event loop (posted steps, timers, replies) until `done` holds; false after 30 s.
bool pump_until(const std::function<bool()>& done);

// A board window in the offscreen application, in English.
class BoardWindowTest : public ::testing::Test {
 protected:
  BoardWindowTest();
  ~BoardWindowTest() override;
  void SetUp() override;
  void TearDown() override;

  app::RefreshEnv env(const BoardData& data);

  std::unique_ptr<QQmlEngine> engine_;
  app::BoardWindowHandle window_;
  FixedLookups fixed_;
};

// A board window over one fixture data folder, refreshed as the application refreshes it.
class RefreshTest : public BoardWindowTest {
 protected:
  void SetUp() override {
    BoardWindowTest::SetUp();
    if (board_parent().empty()) GTEST_SKIP() << "no folder outside the temporary folders";
    state = data.state();
  }
  std::size_t refresh() { return app::refresh_board(window_, state, env(data)); }

  BoardData data;
  app::AppStateHandle state;
};

}  // namespace vl::test
