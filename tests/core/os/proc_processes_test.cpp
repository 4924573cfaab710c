// test-label: platform
#include "core/os/linux/proc_processes.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "core/agent/procs.h"

extern char** environ;

namespace vl::os {
namespace {

using namespace std::chrono_literals;

pid_t spawn_child(std::vector<std::string> argv) {
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  pid_t pid = -1;
  EXPECT_EQ(::posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ), 0);
  return pid;
}

const RawProcess* find(const std::vector<RawProcess>& list, std::int64_t pid) {
  for (const auto& p : list)
    if (p.pid == pid) return &p;
  return nullptr;
}

TEST(ProcProcesses, ListsThisProcessTreeWithParentsCommandsAndFolders) {
  auto source = make_proc_processes();
  pid_t child = spawn_child({"/bin/sleep", "30"});
  ASSERT_GT(child, 0);
  std::this_thread::sleep_for(50ms);  // let it exec

  auto list = source->list();
  const RawProcess* self = find(list, ::getpid());
  const RawProcess* kid = find(list, child);
  ASSERT_NE(self, nullptr);
  ASSERT_NE(kid, nullptr);
  EXPECT_EQ(self->ppid, ::getppid());
  EXPECT_EQ(kid->ppid, ::getpid());
  EXPECT_EQ(kid->argv0, "/bin/sleep");
  EXPECT_EQ(kid->short_name, "sleep");
  EXPECT_FALSE(kid->zombie);
  EXPECT_EQ(source->cwd(static_cast<std::uint32_t>(child)), std::filesystem::current_path().string());
  EXPECT_TRUE(source->exists(static_cast<std::uint32_t>(child)));

  // Through the process table: the child's first ancestor is this process.
  ProcessTable table = read_process_table(*source);
  ASSERT_TRUE(table.contains(child));
  EXPECT_EQ(table[child].command, "/bin/sleep");
  auto ancestors = process_ancestors(table, child);
  ASSERT_FALSE(ancestors.empty());
  EXPECT_EQ(ancestors.front().pid, ::getpid());

  ::kill(child, SIGKILL);
  // A dead child that is not yet reaped is a zombie, listed as "<defunct>".
  bool zombie = false;
  for (int i = 0; i < 100 && !zombie; ++i) {
    auto again = source->list();
    const RawProcess* p = find(again, child);
    zombie = p && p->zombie;
    if (!zombie) std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(zombie);
  EXPECT_EQ(read_process_table(*source)[child].command, "<defunct>");
  int status;
  ::waitpid(child, &status, 0);
  EXPECT_FALSE(source->exists(static_cast<std::uint32_t>(child)));
  EXPECT_EQ(source->cwd(static_cast<std::uint32_t>(child)), std::nullopt);
}

TEST(ProcProcesses, MissingProcessFileSystemGivesNothing) {
  auto source = make_proc_processes("/nonexistent-proc");
  EXPECT_TRUE(source->list().empty());
  EXPECT_EQ(source->cwd(1), std::nullopt);
  EXPECT_EQ(source->change_mark(), std::nullopt);
}

// The change mark is the root's link count, which the process file system keeps at one per
// process: here a folder of its own, where a process's entry comes and goes.
TEST(ProcProcesses, TheChangeMarkMovesWithTheEntriesOfTheRoot) {
  const std::filesystem::path root =
      std::filesystem::temp_directory_path() / ("vl-proc-mark-" + std::to_string(::getpid()));
  std::filesystem::create_directories(root / "1");
  auto source = make_proc_processes(root.string());
  const auto before = source->change_mark();
  ASSERT_TRUE(before);
  EXPECT_EQ(source->change_mark(), before);
  std::filesystem::create_directory(root / "42");
  const auto started = source->change_mark();
  EXPECT_NE(started, before);
  std::filesystem::remove(root / "42");
  EXPECT_EQ(source->change_mark(), before);
  std::filesystem::remove_all(root);
}

TEST(ProcProcesses, TerminalDeviceNames) {
  struct Case {
    long long dev;
    std::optional<std::string> name;
  };
  const Case cases[] = {
      {0, std::nullopt},
      {(136 << 8) | 3, "pts/3"},
      {(137 << 8) | 1, "pts/257"},
      {(136 << 8) | (0x1 << 20) | 5, "pts/261"},  // minor above 255 uses the high bits
      {(4 << 8) | 2, "tty2"},
      {(4 << 8) | 65, "ttyS1"},
      {(5 << 8) | 1, std::nullopt},  // the console device, not a terminal of a session
  };
  for (const auto& c : cases) EXPECT_EQ(tty_name_from_device(c.dev), c.name) << c.dev;
}

}  // namespace
}  // namespace vl::os
