/*
 * Builds what the Codex watcher tests run on: recorded sessions loaded from JSON fixtures, shell
 * scripts that shadow system tools, and a harness that ties a temporary home to a watcher state.
 * The harness constructor fixes the environment first and then fills the state. After that a test
 * writes or appends rollout lines, moves the harness's clock and runs a pass. Sessions and history
 * are read back from the data home on disk, not from the watcher's state.
 */
#include "tests/support/codex_tree.h"

#include <sys/stat.h>

#include <cstdlib>
#include <ctime>

#include <gtest/gtest.h>

#include "core/local/store.h"
#include "tests/support/store_fixture.h"

namespace vl::test {

CodexRecording load_codex_recording(std::string_view name, const std::string& project) {
  auto text = try_read_file(std::string(VL_SOURCE_DIR) + "/tests/core/local/codex_fixtures/" + std::string(name));
  EXPECT_TRUE(text) << name;
  std::string body = text.value_or("{}");
  // The path goes into the raw JSON text before parsing, so it must hold no character that JSON
  // escapes. The search resumes after the inserted path, so a replacement is never scanned again;
  // 9 is the placeholder's length.
  for (std::size_t at = body.find("@PROJECT@"); at != std::string::npos; at = body.find("@PROJECT@", at + project.size()))
    body.replace(at, 9, project);
  const Json doc = Json::parse(body);
  CodexRecording out;
  for (const Json& hook : doc.at("hooks"))
    out.hooks.push_back({hook.at("event").get<std::string>(), parse_js_date(hook.at("at").get<std::string>()).value_or(0),
                         hook.at("rollout_lines").get<std::size_t>(), hook.at("payload")});
  for (const Json& line : doc.at("rollout")) out.rollout.push_back(line.dump());
  return out;
}

FakeTools::FakeTools(std::string folder) : folder_(std::move(folder)) {
  EXPECT_TRUE(ensure_dir(folder_).has_value()) << folder_;
  const char* path = std::getenv("PATH");
  // The old PATH stays behind the folder, so tools without a script, and those a script's body
  // calls, are still found.
  env_.set("PATH", path ? folder_ + ":" + path : folder_);
}

void FakeTools::script(std::string_view name, std::string_view body) const {
  const std::string path = join_path(folder_, name);
  const std::string calls = path + ".calls";
  // "$*" joins the arguments with spaces, so the log doesn't show where one ended. The script's
  // exit status is that of the last command in `body`.
  const std::string text = fmt::format("#!/bin/sh\necho \"$*\" >> '{}'\n{}\n", calls, body);
  ASSERT_TRUE(write_file_atomic(path, text, 0700).has_value()) << path;
}

std::vector<std::string> FakeTools::calls(std::string_view name) const {
  std::vector<std::string> out;
  auto text = try_read_file(join_path(folder_, name) + ".calls");
  // No log means the tool has not run, while a call without arguments is logged as an empty line
  // and returned as an empty string.
  if (!text) return out;
  std::size_t start = 0;
  while (start < text->size()) {
    const std::size_t nl = text->find('\n', start);
    const std::size_t end = nl == std::string::npos ? text->size() : nl;
    out.push_back(text->substr(start, end - start));
    start = end + 1;
  }
  return out;
}

CodexWatchHarness::CodexWatchHarness()
    : home(tmp.at("home")),
      data_home(tmp.at("home/.vorlane")),
      project(tmp.at("work/app")),
      tree(tmp.at("home/.codex")) {
  env.set("HOME", home);
  // POSIX counts offsets westward, so -9 lies nine hours east of UTC.
  env.set("TZ", "XYZ-9");
  ::tzset();
  EXPECT_TRUE(ensure_dir(join_path(project, ".git")).has_value());
  tmp.write("work/app/.git/HEAD", "ref: refs/heads/main\n");
  state.sessions_dir = tree.sessions_dir();
  state.data_home = data_home;
  state.home = home;
  // Reads `now` through `this` at each call, so the harness must stay at one address.
  state.clock = [this] { return now; };
  state.desktop_start_source = [] { return std::optional<DesktopAppStart>(); };
}

void CodexWatchHarness::register_project(bool ignored) const {
  put_repo(data_home, project, "2024-01-01T00:00:00.000Z", "2024-01-01T00:00:00.000Z", true, ignored);
}

std::optional<LocalSession> CodexWatchHarness::session(std::string_view id) const {
  return load_session(data_home, id);
}

std::vector<TimelineEntry> CodexWatchHarness::history() const {
  std::vector<TimelineEntry> out;
  auto text = try_read_file(timeline_file_path(data_home, project));
  if (!text) return out;
  TimelineReader reader{.text = *text, .position = 0, .since = std::nullopt};
  while (auto entry = next_timeline_entry(reader)) out.push_back(std::move(*entry));
  return out;
}

std::string CodexWatchHarness::write_today(std::string_view id, const std::vector<std::string>& lines) const {
  const std::time_t seconds = static_cast<std::time_t>(now / 1000);
  std::tm local{};
  ::localtime_r(&seconds, &local);
  // tm_year counts from 1900 and tm_mon from 0: at kStart they are 124 and 2, giving 2024/03.
  return tree.write_rollout(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, id, lines, now);
}

void CodexWatchHarness::append_now(const std::string& path, const std::vector<std::string>& lines) const {
  CodexTree::append(path, lines, now);
}

}  // namespace vl::test
