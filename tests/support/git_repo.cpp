/*
 * Builds a repository for a test by running the real git program as a child process. The
 * constructor initialises it in the folder owned by the TempDir member, and commit and detach go
 * through the one git method, which reports a failed run to the test and hands back an empty
 * string.
 */
#include "tests/support/git_repo.h"

#include <gtest/gtest.h>

#include "core/os/child.h"
#include "core/shared/fs.h"
#include "core/shared/nodepath.h"

namespace vl::test {

GitRepo::GitRepo(std::string author_email) : email_(std::move(author_email)) {
  git({"-c", "init.defaultBranch=main", "init", "-q"});
}

std::string GitRepo::git(const std::vector<std::string>& arguments) const {
  // Identity and signing are passed on each command line, so commits need no user configuration
  // and a machine that signs commits by default does not sign these.
  std::vector<std::string> argv = {"git", "-C", root(), "-c", "user.name=Test", "-c", "user.email=" + email_,
                                   "-c", "commit.gpgsign=false"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  os::ChildOptions options;
  options.limit = std::chrono::seconds(30);
  auto run = os::run_process(argv, options);
  if (!run || !run->success()) {
    ADD_FAILURE() << "git " << (arguments.empty() ? "" : arguments.front()) << " failed: "
                  << (run ? run->err : run.error().message);
    return {};
  }
  return run->out;
}

void GitRepo::write(std::string_view relative, std::string_view bytes) const {
  const std::string path = join_path(root(), relative);
  ASSERT_TRUE(ensure_dir(dirname(path)));
  ASSERT_TRUE(write_file_atomic(path, bytes, 0644));
}

std::string GitRepo::commit(std::string_view message) const {
  git({"add", "-A"});
  // With --allow-empty, a commit with nothing staged still succeeds.
  git({"commit", "-q", "--allow-empty", "-m", std::string(message)});
  std::string sha = git({"rev-parse", "HEAD"});
  while (!sha.empty() && (sha.back() == '\n' || sha.back() == '\r')) sha.pop_back();
  return sha;
}

void GitRepo::detach(std::string_view sha) const { git({"checkout", "-q", "--detach", std::string(sha)}); }

}  // namespace vl::test
