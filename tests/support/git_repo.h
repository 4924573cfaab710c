// A temporary git repository for tests: made under a TempDir with a branch "main", files
// written and committed through the real git program, removed with the folder.
//
//   GitRepo repo;
//   repo.write("a b/notes.txt", "one\ntwo\n");
//   std::string sha = repo.commit("Add notes");
//
// Every call fails the running test (and returns "") when git does not succeed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tests/support/temp_dir.h"

namespace vl::test {

class GitRepo {
 public:
  // `author_email` may be empty: the commits then carry an empty author email.
  explicit GitRepo(std::string author_email = "dev@example.com");

  const std::string& root() const { return dir_.path(); }
  // Writes a file below the root (folders made as needed).
  void write(std::string_view relative, std::string_view bytes) const;
  // Stages everything and commits; returns the new commit's full hash.
  std::string commit(std::string_view message) const;
  // Checks out the commit itself, leaving HEAD detached.
  void detach(std::string_view sha) const;
  // Runs git in the repository; its standard output.
  std::string git(const std::vector<std::string>& arguments) const;

 private:
  TempDir dir_;
  std::string email_;
};

}  // namespace vl::test
