// test-label: e2e
// The main road from a hook to the board: the built application runs headless in a
// temporary home whose store has one project registered; SIGUSR1 shows the board; the built
// `vl` records a real prompt in that folder; within a second the application's cards (its
// VORLANE_DEBUG trace of the cards model) show the folder running with the prompt's first
// line as its task.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "core/local/store.h"
#include "core/shared/fs.h"
#include "core/shared/js.h"
#include "core/shared/json.h"
#include "core/shared/paths.h"
#include "tests/support/e2e_process.h"
#include "tests/support/temp_dir.h"
#include "tests/vl/piped_child.h"

namespace vl {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::string kApp = VL_BINARY_DIR "/app/vorlane";
const std::string kVl = VL_BINARY_DIR "/vl/vl";
constexpr std::string_view kCardsTrace = "판 카드: ";

// The cards of the last trace line, or none before the first one.
std::optional<Json> last_cards(const std::string& err) {
  std::size_t at = err.rfind(kCardsTrace);
  if (at == std::string::npos) return std::nullopt;
  std::size_t start = at + kCardsTrace.size();
  std::size_t end = err.find('\n', start);
  auto parsed = parse_json(err.substr(start, end == std::string::npos ? std::string::npos : end - start));
  if (!parsed || !parsed->is_array()) return std::nullopt;
  return *parsed;
}

// Whether process `pid` has a handler for `signal` (its SigCgt mask in /proc).
bool catches_signal(pid_t pid, int signal) {
  std::string status = test::text_of("/proc/" + std::to_string(pid) + "/status");
  std::size_t at = status.find("SigCgt:");
  if (at == std::string::npos) return false;
  unsigned long long mask = std::strtoull(status.c_str() + at + 7, nullptr, 16);
  return (mask >> (signal - 1)) & 1ULL;
}

TEST(BoardEndToEnd, APromptShowsOnTheOpenBoardWithinASecond) {
  ASSERT_TRUE(path_exists(kApp)) << "build the vorlane target first: " << kApp;
  ASSERT_TRUE(path_exists(kVl)) << "build the vl target first: " << kVl;
  test::TempDir root;
  test::TempDir runtime;
  ASSERT_EQ(::chmod(runtime.path().c_str(), 0700), 0);
  const std::string home = resolve_real_path(root.at("home"));
  const std::string project = resolve_real_path(root.at("home/work/shop"));
  ASSERT_TRUE(ensure_dir(project));
  const std::string data = join_path(home, ".vorlane");
  const std::string errors = root.at("stderr.txt");

  // The store has the folder registered.
  ASSERT_TRUE(ensure_dir(local_repos_dir(data)));
  Json record = Json::object();
  record["root"] = project;
  record["name"] = "shop";
  record["firstSeenAt"] = now_iso();
  record["lastSeenAt"] = now_iso();
  record["registered"] = true;
  record["via"] = "user";
  ASSERT_TRUE(write_store_file(repo_file_path(data, project), stringify(record) + "\n"));

  const char* path = std::getenv("PATH");
  const std::vector<std::string> base = {"HOME=" + home, "PATH=" + std::string(path ? path : "/usr/bin:/bin"),
                                         "LANG=C.UTF-8"};
  std::vector<std::string> app_env = test::child_environment({"HOME=" + home, "XDG_RUNTIME_DIR=" + runtime.path(),
                                                        "QT_QPA_PLATFORM=offscreen", "VORLANE_DEBUG=1",
                                                        "VORLANE_LANG=en", "VORLANE_CONNECT_ANSWER=later", "LANG=C.UTF-8"});
  test::Child app({kApp}, app_env, errors);
  ASSERT_GT(app.pid(), 0);
  ASSERT_TRUE(test::wait_until([&] { return test::text_of(join_path(data, "app.lock")) == std::to_string(app.pid()); }, 20s))
      << "the application did not take its lock; standard error:\n" << test::text_of(errors);

  // Show the board (as a second launch would) and wait for its first cards. Before the
  // application installs its handler, SIGUSR1 would end it.
  ASSERT_TRUE(test::wait_until([&] { return catches_signal(app.pid(), SIGUSR1); }, 20s)) << test::text_of(errors);
  ASSERT_EQ(::kill(app.pid(), SIGUSR1), 0);
  ASSERT_TRUE(test::wait_until([&] { return last_cards(test::text_of(errors)).has_value(); }, 10s))
      << "no cards after SIGUSR1; standard error:\n" << test::text_of(errors);
  Json before = *last_cards(test::text_of(errors));
  ASSERT_EQ(before.size(), 1u) << before.dump();
  EXPECT_EQ(before[0]["folder"], project);
  EXPECT_EQ(before[0]["status"], "idle");

  const std::string payload = R"({"session_id":"7c1e9f20-4b3a-4d5e-8f6a-1b2c3d4e5f60",)"
                              R"("transcript_path":")" + home + R"(/.claude/projects/-work-shop/7c1e9f20.jsonl",)"
                              R"("cwd":")" + project + R"(","permission_mode":"default",)"
                              R"("hook_event_name":"UserPromptSubmit",)"
                              R"("prompt":"<ide_opened_file>The user opened the file src/cart.ts in the IDE.</ide_opened_file>\nFix the rounding of the cart total\nand add a test"})";
  test::PipedRun hook = test::run_piped({kVl, "live", "running"}, base, payload, project);
  ASSERT_TRUE(hook.started);
  ASSERT_EQ(hook.exit_code, 0) << hook.err;
  const auto recorded = Clock::now();

  std::optional<Json> cards;
  bool shown = test::wait_until(
      [&] {
        cards = last_cards(test::text_of(errors));
        return cards && cards->size() == 1 && (*cards)[0]["status"] == "running";
      },
      1s);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - recorded);
  ASSERT_TRUE(shown) << "after " << took.count() << " ms the cards are " << (cards ? cards->dump() : "none")
                     << "; standard error:\n" << test::text_of(errors);
  EXPECT_EQ((*cards)[0]["folder"], project);
  EXPECT_EQ((*cards)[0]["task"], "Fix the rounding of the cart total");
  EXPECT_EQ((*cards)[0]["agent"], "Claude");
  EXPECT_EQ((*cards)[0]["sessions"], 1);
}

}  // namespace
}  // namespace vl
