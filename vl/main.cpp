// vl: the companion program that the agents' hooks run (see vl/cli.h).
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/os/linux/proc_processes.h"
#include "core/shared/env.h"
#include "core/shared/fs.h"
#include "core/shared/i18n.h"
#include "core/shared/js.h"
#include "core/shared/nodepath.h"
#include "vl/agent_process.h"
#include "vl/cli.h"
#include "vl/live.h"
#include "vl/environment.h"

namespace {

void write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Deletes the old files that this run's replacements kept (keep_replaced_files) in a child
// of its own, so that the agent, which waits for this process and its output, does not wait
// for the disk. The standard streams are closed first: the child holds none of the pipes the
// agent reads to their end. A child that never runs leaves temporary files of a gone writer,
// which the store's sweeps delete.
//
// The child ends this process's memory too, and with it the kernel's flush contexts
// (holds_flush_contexts), whose freeing the agent would otherwise wait for at this process's
// exit: some 40 ms. A run that set them up gets its child even when it kept no old file, as
// the first hook of a session in a folder never seen before does, whose files are all new.
//
// The child shares this process's memory instead of copying it: copying the page tables of
// a fork is most of what starting the child costs here, and the child only needs the names.
// They live in a mapping of their own, with the child's stack, which nothing ever frees or
// unmaps, so that the child can still read them while and after this process exits. The
// child runs unlink and nothing else: no allocation, no lock, nothing that this process's
// exit could leave half done. (unlink's errno lands in this process's thread data, which
// nothing reads any more.) The sanitizers' runtimes cannot follow a process that shares
// memory without being a thread: their builds fork.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VL_DELETER_FORKS 1
#else
int delete_listed(void* names) {
  for (const char* name = static_cast<const char*>(names); *name != '\0'; name += std::strlen(name) + 1)
    (void)::unlink(name);
  return 0;
}
#endif

void delete_kept_files_detached() {
  const std::vector<std::string> kept = vl::take_replaced_files();
  if (kept.empty() && !vl::holds_flush_contexts()) return;
  ::close(STDIN_FILENO);
  ::close(STDOUT_FILENO);
  ::close(STDERR_FILENO);
  const auto delete_here = [&] {
    for (const std::string& path : kept) (void)::unlink(path.c_str());
  };
#ifdef VL_DELETER_FORKS
  const pid_t child = ::fork();
  if (child < 0) return delete_here();
  if (child > 0) return;
  delete_here();
  ::_exit(0);
#else
  constexpr std::size_t kStackBytes = 64 * 1024;
  std::size_t names_bytes = 1;  // the empty name that ends the list
  for (const std::string& path : kept) names_bytes += path.size() + 1;
  void* block = ::mmap(nullptr, kStackBytes + names_bytes, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (block == MAP_FAILED) return delete_here();
  char* names = static_cast<char*>(block) + kStackBytes;
  char* at = names;
  for (const std::string& path : kept) {
    std::memcpy(at, path.c_str(), path.size() + 1);
    at += path.size() + 1;
  }
  *at = '\0';
  // The stack grows down from the start of the names. SIGCHLD: an ordinary child as fork's.
  // It shares the open files, the folder and the signal handlers too: copying them costs
  // this process time, and leaves it more to take down at its exit, for a child that holds
  // copies of them anyway and only unlinks.
  if (::clone(delete_listed, names, CLONE_VM | CLONE_FILES | CLONE_FS | CLONE_SIGHAND | SIGCHLD, names) < 0)
    delete_here();
#endif
}

}  // namespace

int main(int argc, char** argv) {
  ::signal(SIGPIPE, SIG_IGN);  // an agent that stops reading must not kill a hook mid-write
  vl::keep_replaced_files(true);
  vl::set_current_lang(vl::cli::choose_language());
  std::vector<std::string> args(argv + 1, argv + argc);
  auto processes = vl::cli::make_ancestor_processes(static_cast<std::uint32_t>(::getpid()));
  vl::cli::CliEnv env;
  env.data_home = vl::choose_data_home();
  env.cwd = vl::absolute_path("");
  env.now_ms = static_cast<std::int64_t>(vl::now_ms());
  env.processes = processes.get();
  env.self_pid = static_cast<std::int32_t>(::getpid());
  auto all_processes = vl::os::make_proc_processes();
  env.all_processes = all_processes.get();
  env.read_input = [] { return vl::cli::read_hook_input(STDIN_FILENO); };
  // As long as the board's quiet rule waits for a running session.
  env.follow_approval = [](const vl::cli::ApprovalWatch& watch) {
    vl::cli::follow_approval_detached(watch, 30 * 60 * 1000);
  };
  // A turn longer than that is shown waiting by the board's quiet rule anyway.
  env.follow_cancel = [data_home = env.data_home](const vl::cli::CancelWatch& watch) {
    vl::cli::follow_cancel_detached(watch, 30 * 60 * 1000, [data_home](const vl::cli::CancelWatch& stopped) {
      vl::cli::LiveEnv live;
      live.data_home = data_home;
      live.now_ms = static_cast<std::int64_t>(vl::now_ms());
      vl::cli::end_stopped_gemini_turn(stopped, live);
    });
  };
  env.follow_turn = [](const vl::cli::TurnWatch& watch) { vl::cli::follow_turn_watch_detached(watch, 30 * 60 * 1000); };
  vl::cli::CliOutput output;
  int code = vl::cli::run_cli(args, env, output);
  write_all(STDOUT_FILENO, output.out);
  write_all(STDERR_FILENO, output.err);
  delete_kept_files_detached();
  return code;
}
