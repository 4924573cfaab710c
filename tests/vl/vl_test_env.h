// A temporary world for running `vl` in-process: a home folder ($HOME is pointed at it while
// the object lives), a data folder, a work folder for projects, a fake process table in which
// `vl` (pid 300) runs under a shell (200) started by the agent (100) in a terminal (50), and a
// clock that the test moves.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "core/local/session.h"
#include "core/os/fake/fake_os.h"
#include "core/shared/fs.h"
#include "core/shared/json.h"
#include "tests/support/store_fixture.h"
#include "tests/support/temp_dir.h"
#include "vl/cli.h"

namespace vl::test {

class VlWorld {
 public:
  VlWorld() {
    const char* home = std::getenv("HOME");
    saved_home_ = home ? std::optional<std::string>(home) : std::nullopt;
    (void)ensure_dir(home_dir());
    (void)ensure_dir(work_dir());
    ::setenv("HOME", home_dir().c_str(), 1);
    processes.add(50, 1, "/usr/libexec/gnome-terminal-server");
    processes.add(100, 50, "claude", "pts/3");
    processes.add(200, 100, "/bin/sh", "pts/3");
    processes.add(300, 200, "/usr/local/bin/vl", "pts/3");
  }
  ~VlWorld() {
    if (saved_home_) {
      ::setenv("HOME", saved_home_->c_str(), 1);
    } else {
      ::unsetenv("HOME");
    }
  }
  VlWorld(const VlWorld&) = delete;
  VlWorld& operator=(const VlWorld&) = delete;

  std::string home_dir() const { return root.at("home"); }
  std::string data_home() const { return root.at("home/.vorlane"); }
  std::string work_dir() const { return root.at("work"); }
  std::string project(std::string_view name) const { return join_path(work_dir(), name); }
  // A project folder made and registered, whose work history takes the hook turns.
  std::string registered_project(std::string_view name) const {
    std::string root = project(name);
    (void)ensure_dir(root);
    test::put_repo(data_home(), root, "2024-01-01T00:00:00.000Z", "2024-01-01T00:00:00.000Z", true);
    return root;
  }

  struct Run {
    int code = 0;
    std::string out;
    std::string err;
  };
  Run vl(std::vector<std::string> args, std::string input = {}, bool truncated = false) {
    cli::CliEnv env;
    env.data_home = data_home();
    env.cwd = cwd.empty() ? work_dir() : cwd;
    env.now_ms = now_ms;
    env.processes = &processes;
    env.self_pid = 300;
    env.all_processes = &processes;
    env.read_input = [input, truncated] { return cli::HookInput{input, truncated, std::nullopt}; };
    env.follow_approval = follow_approval;
    env.follow_cancel = follow_cancel;
    env.follow_turn = follow_turn;
    cli::CliOutput output;
    Run r;
    r.code = cli::run_cli(args, env, output);
    r.out = std::move(output.out);
    r.err = std::move(output.err);
    return r;
  }
  // `vl live <step>` with a payload object.
  Run live(std::vector<std::string> args, const Json& payload) {
    args.insert(args.begin(), "live");
    return vl(std::move(args), stringify(payload));
  }
  std::optional<LocalSession> session(std::string_view id) const { return load_session(data_home(), id); }
  // The queued records, in queue order.
  std::vector<Json> jobs() const {
    std::vector<Json> out;
    for (const auto& name : list_file_names(join_path(data_home(), "jobs")))
      if (name.ends_with(".json"))
        if (auto j = read_json_object_file(join_path(join_path(data_home(), "jobs"), name))) out.push_back(*j);
    return out;
  }
  // config.json with a login, so that records are queued.
  void log_in() const {
    (void)ensure_dir(data_home());
    (void)write_file_atomic(join_path(data_home(), "config.json"),
                            R"({"apiUrl": "https://team.example", "session": {"access_token": "a", "refresh_token": "r"}})");
  }

  TempDir root;
  os::FakeProcesses processes;
  std::string cwd;
  std::int64_t now_ms = 1'700'000'000'000;
  std::function<void(const cli::ApprovalWatch&)> follow_approval;  // none: no watch
  std::function<void(const cli::CancelWatch&)> follow_cancel;      // none: no watch
  std::function<void(const cli::TurnWatch&)> follow_turn;          // none: no watch

 private:
  std::optional<std::string> saved_home_;
};

}  // namespace vl::test
