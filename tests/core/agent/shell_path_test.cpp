// test-label: hooks
#include "core/agent/shell_path.h"

#include <sys/stat.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/os/child.h"
#include "core/shared/fs.h"
#include "tests/support/temp_dir.h"

namespace vl {
namespace {

// Checks the way from a shell's name to its startup file, to the quoted PATH line in that shell's
// syntax, and to the profile on disk. The first tests look at the name and the line alone, and one
// runs the line in a real shell. The others call add_bin_to_shell_profile on a temporary home and
// compare the file byte for byte, as the function has to leave a profile alone once it mentions
// the folder. A result tells added, already present, unsupported shell and failure apart by its
// profile, added and error fields.
mode_t path_mode_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 0777;
}

// The leading line feed leaves an empty line above the marker, so even a newly made profile starts
// with an empty line.
const std::string kBlock = "\n" + std::string(kShellPathMarker) + "\n";

TEST(ShellPathTest, ProfilesByShellName) {
  // An empty profile means the shell is not supported. Only the last path component counts: a bare
  // "sh" works, and so does "fish/" with its trailing slash.
  struct Case {
    const char* shell;
    std::optional<std::string> profile;
  } cases[] = {
      {"/bin/zsh", ".zshrc"},
      {"/bin/bash", ".bashrc"},
      {"/usr/bin/dash", ".profile"},
      {"sh", ".profile"},
      {"/bin/ksh", ".profile"},
      {"/usr/local/bin/fish/", ".config/fish/config.fish"},
      {"/bin/tcsh", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(shell_profile_name(c.shell), c.profile) << c.shell;
}

TEST(ShellPathTest, ExportLines) {
  struct Case {
    const char* dir;
    const char* shell;
    const char* line;
  } cases[] = {
      {"/Users/me/.vorlane/bin", "/bin/zsh", R"(export PATH="$HOME/.vorlane/bin:$PATH")"},
      {"/Users/me/.vorlane/bin", "/usr/bin/fish", R"(fish_add_path "$HOME/.vorlane/bin")"},
      {"/opt/vorlane/bin", "/bin/bash", R"(export PATH="/opt/vorlane/bin:$PATH")"},
      {"/Users/me2/bin", "/bin/bash", R"(export PATH="/Users/me2/bin:$PATH")"},
      {"/Users/me/My Data/bin", "/bin/zsh", R"(export PATH="$HOME/My Data/bin:$PATH")"},
      {"/Users/me/a$b/bin", "/bin/zsh", R"(export PATH='/Users/me/a$b/bin':"$PATH")"},
      {"/x/it's/bin", "/bin/sh", R"(export PATH='/x/it'\''s/bin':"$PATH")"},
      {"/x/it's\\/bin", "fish", R"(fish_add_path '/x/it\'s\\/bin')"},
  };
  for (const auto& c : cases) {
    auto line = path_export_line(c.dir, c.shell, "/Users/me");
    ASSERT_TRUE(line) << c.dir;
    EXPECT_EQ(*line, c.line) << c.dir;
  }
  // A line feed in the folder would split the profile line in two, so no line is returned.
  EXPECT_FALSE(path_export_line("/x/a\nb/bin", "/bin/zsh", "/Users/me"));
}

TEST(ShellPathTest, TheEscapedLineSetsExactlyTheFolder) {
  const std::string dir = "/tmp/we ird/$(id)`x`;|&\"'\\/.vorlane/bin";
  auto line = path_export_line(dir, "/bin/sh", "/home/nobody");
  ASSERT_TRUE(line);
  // Here printf with %s prints PATH without changing its backslashes or adding a line feed, as
  // echo may. Any part of the folder the shell expanded or split would break the prefix compared
  // below.
  std::vector<std::string> argv = {"/bin/sh", "-c", *line + "; printf '%s' \"$PATH\""};
  auto r = os::run_process(argv);
  ASSERT_TRUE(r && r->success());
  EXPECT_TRUE(r->out.starts_with(dir + ":")) << r->out;
}

TEST(ShellPathTest, AppendsTheBlockOnce) {
  test::TempDir home;
  const std::string bin = home.at(".vorlane/bin");
  auto first = add_bin_to_shell_profile(bin, "/bin/zsh", home.path());
  EXPECT_EQ(first.profile, home.at(".zshrc"));
  EXPECT_TRUE(first.added);
  EXPECT_EQ(*try_read_file(home.at(".zshrc")), kBlock + "export PATH=\"$HOME/.vorlane/bin:$PATH\"\n");
  EXPECT_EQ(path_mode_of(home.at(".zshrc")), 0600u);
  auto second = add_bin_to_shell_profile(bin, "/bin/zsh", home.path());
  // The profile is still named when nothing was added; that sets this case apart from an
  // unsupported shell, where it is empty.
  EXPECT_EQ(second.profile, home.at(".zshrc"));
  EXPECT_FALSE(second.added);
  EXPECT_FALSE(second.error);

  // A profile without a final line feed gets one first; fish's folder is made.
  home.write(".bashrc", "alias ll='ls -l'");
  EXPECT_TRUE(add_bin_to_shell_profile(bin, "/bin/bash", home.path()).added);
  EXPECT_EQ(*try_read_file(home.at(".bashrc")),
            "alias ll='ls -l'\n" + kBlock + "export PATH=\"$HOME/.vorlane/bin:$PATH\"\n");
  EXPECT_FALSE(path_exists(home.at(".bash_profile")));
  EXPECT_TRUE(add_bin_to_shell_profile(bin, "/usr/bin/fish", home.path()).added);
  EXPECT_EQ(*try_read_file(home.at(".config/fish/config.fish")), kBlock + "fish_add_path \"$HOME/.vorlane/bin\"\n");

  auto none = add_bin_to_shell_profile(bin, "/bin/tcsh", home.path());
  EXPECT_FALSE(none.profile);
  EXPECT_FALSE(none.added);
}

TEST(ShellPathTest, LeavesProfilesThatAlreadyMentionTheFolder) {
  test::TempDir home;
  const std::string bin = home.at(".vorlane/bin");
  const std::string former = home.at(".trevalon/bin");
  // Each text counts as a mention, even inside a comment, in the $HOME form, or under the former
  // folder name. The last one has no final line feed, so the comparison also shows that none is
  // added when the block is not.
  const std::string texts[] = {
      "# PATH=" + bin + ":$PATH\n",
      "# Trevalon: 앱이 넣은 줄. vl 를 터미널에서 쓰게 한다.\n",
      "export PATH=\"" + former + ":$PATH\"\n",
      "export PATH=\"$HOME/.trevalon/bin:$PATH\"\n",
      "export PATH=\"$HOME/.vorlane/bin:$PATH\"",
  };
  for (const auto& text : texts) {
    home.write(".profile", text);
    auto r = add_bin_to_shell_profile(bin, "/bin/sh", home.path());
    EXPECT_FALSE(r.added) << text;
    EXPECT_EQ(*try_read_file(home.at(".profile")), text);
  }
  // A data folder named only at its end is mapped to its former name too.
  home.write(".profile", "export PATH=\"/data/.trevalon:$PATH\"\n");
  EXPECT_FALSE(add_bin_to_shell_profile("/data/.vorlane", "/bin/sh", home.path()).added);
}

TEST(ShellPathTest, RefusedFolderAndUnwritableProfileAreReported) {
  test::TempDir home;
  auto refused = add_bin_to_shell_profile("/x/a\nb", "/bin/zsh", home.path());
  EXPECT_FALSE(refused.added);
  ASSERT_TRUE(refused.error);
  EXPECT_EQ(refused.error->kind, ErrorKind::Invalid);
  EXPECT_FALSE(path_exists(home.at(".zshrc")));

  ASSERT_TRUE(ensure_dir(home.at(".zshrc")));  // a folder where the profile should be
  auto failed = add_bin_to_shell_profile("/x/bin", "/bin/zsh", home.path());
  EXPECT_FALSE(failed.added);
  EXPECT_TRUE(failed.error);
}

}  // namespace
}  // namespace vl
