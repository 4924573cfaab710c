// test-label: app
// test-links: vl-app
// The application's reader of agent.lock, and what depends on it: stopping the agent worker
// deletes agent.lock only when the file is a valid lock naming this process.
#include <gtest/gtest.h>

#include <unistd.h>

#include <optional>
#include <string>

#include "app/base/jobs.h"
#include "core/shared/fs.h"
#include "tests/support/temp_dir.h"

namespace vl::app {
namespace {

TEST(AgentLockReader, NamesThePidOfAValidLockOnly) {
  const long long own = ::getpid();
  const std::string me = std::to_string(own);
  struct Case {
    const char* name;
    std::optional<std::string> text;  // none: no file
    std::optional<long long> pid;
    bool removed_at_stop;
  };
  const Case cases[] = {
      {"this process, desktop", R"({"pid":)" + me + R"(,"kind":"desktop","at":"2024-05-01T10:00:00.000Z"})", own, true},
      {"this process, cli", R"({"pid":)" + me + R"(,"kind":"cli"})", own, true},
      {"another process", R"({"pid":4242,"kind":"cli"})", 4242, false},
      {"an unknown kind", R"({"pid":)" + me + R"(,"kind":"other"})", std::nullopt, false},
      {"no JSON", me, std::nullopt, false},
      {"no file", std::nullopt, std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir data;
    const std::string path = data.at("agent.lock");
    if (c.text) (void)data.write("agent.lock", *c.text);
    EXPECT_EQ(read_agent_lock(data.path()), c.pid);

    std::optional<WorkerHandle> worker(std::in_place);
    worker->data_home = data.path();
    stop_agent_worker(worker, read_agent_lock);
    EXPECT_FALSE(worker.has_value());
    EXPECT_EQ(path_exists(path), c.text.has_value() && !c.removed_at_stop);
  }
}

}  // namespace
}  // namespace vl::app
