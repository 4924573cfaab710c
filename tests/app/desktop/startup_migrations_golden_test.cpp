// test-label: app
// test-links: vl-app
// The registry migrations over one fixture data folder with the hard cases (nested and
// duplicate folders, folded records and their timelines, records already in their final form,
// unreadable and garbled files, a linked record, a board order naming folded records), with
// and without server-less mode. The whole data folder afterwards (every path, its kind, mode
// and content, times blanked) must match the stored expectation, which was taken from the
// migrations before they were made linear: how fast they run may change, what they leave on
// disk may not.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "app/runtime/migrations.h"
#include "app/shell/desktop_fake.h"
#include "core/local/registry.h"
#include "core/local/store.h"
#include "core/server/config.h"
#include "core/shared/file_batch.h"
#include "core/shared/fs.h"
#include "core/shared/i18n.h"
#include "tests/support/temp_dir.h"

namespace vl::app {
namespace {

struct FixtureRecord {
  const char* file;  // name in local/repos; empty: the record's own key
  const char* text;
  mode_t mode = 0600;
};

// Roots under /w are for registry-v2 (not registered), under /r for registry-v3.
const FixtureRecord kGoldenRecords[] = {
    // Nested folders: only the outermost is a top folder.
    {"", R"({"root":"/w/a","name":"a","firstSeenAt":"2024-01-01T00:00:00.000Z","lastSeenAt":"2024-02-01T00:00:00.000Z","added":true})" "\n"},
    {"", R"({"root":"/w/a/b","name":"b","firstSeenAt":"","lastSeenAt":"","hidden":false,"added":false})" "\n"},
    {"", R"({"root":"/w/a/b/c","name":"c","firstSeenAt":"","lastSeenAt":""})" "\n"},
    // A sibling whose name only starts alike, and a folder written with a trailing slash.
    {"", R"({"root":"/w/ab","name":"ab","firstSeenAt":"","lastSeenAt":"","added":true})" "\n"},
    {"", R"({"root":"/x/y/","name":"y","firstSeenAt":"","lastSeenAt":""})" "\n"},
    {"", R"({"root":"/x/y/z","name":"z","firstSeenAt":"","lastSeenAt":""})" "\n"},
    // A hidden folder is no top folder, so the folder inside it is one.
    {"", R"({"root":"/w/h","name":"h","firstSeenAt":"","lastSeenAt":"","hidden":true})" "\n"},
    {"", R"({"root":"/w/h/in","name":"in","firstSeenAt":"","lastSeenAt":"","hidden":false})" "\n"},
    // One folder in two files.
    {"", R"({"root":"/w/dup","name":"dup","firstSeenAt":"","lastSeenAt":"","added":true})" "\n"},
    {"zz-copy.json", R"({"root":"/w/dup","name":"dup copy","firstSeenAt":"","lastSeenAt":"","hidden":true})" "\n"},
    {"", R"({"root":"/w/dup/x","name":"x","firstSeenAt":"","lastSeenAt":""})" "\n"},
    // Left alone: registered false, ignored.
    {"", R"({"root":"/w/no","name":"no","firstSeenAt":"","lastSeenAt":"","registered":false,"hidden":true,"added":true})" "\n"},
    {"", R"({"root":"/w/ign","name":"ign","firstSeenAt":"","lastSeenAt":"","ignored":true,"added":true})" "\n"},
    // Nothing to change with a server, but in another form: spaces, an open mode, unknown keys.
    {"", "{ \"root\": \"/w/loose\", \"name\": \"loose\", \"firstSeenAt\": \"\", \"lastSeenAt\": \"\" }\n"},
    {"", R"({"root":"/w/open","name":"open","firstSeenAt":"","lastSeenAt":""})" "\n", 0644},
    {"", R"({"root":"/w/extra","name":"extra","firstSeenAt":"","lastSeenAt":"","added":true,"color":"red","n":[1,2]})" "\n"},
    // Already in its final form.
    {"", R"({"root":"/w/done","name":"done","firstSeenAt":"","lastSeenAt":""})" "\n"},
    // Not records: garbled, not UTF-8, no root, empty, a key twice, other names.
    {"bad.json", "{not json\n"},
    {"utf.json", "{\"root\":\"/w/\xff\xfe\",\"name\":\"u\"}\n"},
    {"noroot.json", R"({"name":"nameless","added":true})" "\n"},
    {"empty.json", ""},
    {"dupkey.json", R"({"root":"/w/dk","root":"/w/dk2","added":true})" "\n"},
    {"notes.txt", R"({"root":"/w/txt","name":"txt","added":true})" "\n"},
    {".json", R"({"root":"/w/dot","name":"dot","firstSeenAt":"","lastSeenAt":"","added":true})" "\n"},
    {"array.json", "[1,2]\n"},
    // Registered folders and their subfolders.
    {"", R"({"root":"/r/p","name":"p","firstSeenAt":"","lastSeenAt":"","registered":true})" "\n"},
    {"", R"({"root":"/r/p/a","name":"a","firstSeenAt":"","lastSeenAt":"","registered":true,"via":"auto"})" "\n"},
    {"", R"({"root":"/r/p/a/deep","name":"deep","firstSeenAt":"","lastSeenAt":"","registered":true,"hidden":true})" "\n"},
    {"zz-a-user.json", R"({"root":"/r/p/a","name":"a by hand","firstSeenAt":"","lastSeenAt":"","registered":true,"via":"user"})" "\n"},
    {"", R"({"root":"/r/p/user","name":"user","firstSeenAt":"","lastSeenAt":"","registered":true,"via":"user"})" "\n"},
    {"", R"({"root":"/r/p/srv","name":"srv","firstSeenAt":"","lastSeenAt":"","registered":true})" "\n"},
    {"", R"({"root":"/r/p/srvoff","name":"srvoff","firstSeenAt":"","lastSeenAt":"","registered":true})" "\n"},
    {"", R"({"root":"/r/p/gone","name":"gone","firstSeenAt":"","lastSeenAt":"","registered":true,"via":"server"})" "\n"},
    {"", R"({"root":"/r/q","name":"q","firstSeenAt":"","lastSeenAt":"","registered":true,"ignored":true})" "\n"},
    {"", R"({"root":"/r/q/sub","name":"sub","firstSeenAt":"","lastSeenAt":"","registered":true})" "\n"},
    {"", R"({"root":"/r/m","name":"m","firstSeenAt":"","lastSeenAt":"","registered":true,"via":"migrated"})" "\n"},
    {"", R"({"root":"/r/m/s","name":"s","firstSeenAt":"","lastSeenAt":"","registered":true,"added":true,"color":"blue"})" "\n"},
};

// The record in `name`, or in its own key's file.
std::string golden_record_path(const std::string& data, const FixtureRecord& record) {
  if (record.file[0] != '\0') return join_path(local_repos_dir(data), record.file);
  const std::string text = record.text;
  const std::size_t start = text.find("\"root\":\"") + 8;
  return repo_file_path(data, text.substr(start, text.find('"', start) - start));
}

void make_golden_fixture(const test::TempDir& dir, const std::string& data, bool serverless) {
  for (const FixtureRecord& record : kGoldenRecords) {
    ASSERT_TRUE(ensure_dir(local_repos_dir(data)));
    ASSERT_TRUE(write_file_atomic(golden_record_path(data, record), record.text, record.mode)) << record.text;
  }
  ASSERT_TRUE(ensure_dir(join_path(local_repos_dir(data), "dir.json")));
  // A record reached through a link from outside the folder, with nothing to change.
  (void)dir.write("elsewhere.json", R"({"root":"/w/linked","name":"linked","firstSeenAt":"","lastSeenAt":""})" "\n");
  ASSERT_EQ(::symlink("../../../elsewhere.json", join_path(local_repos_dir(data), "linked.json").c_str()), 0);
  (void)dir.write("data/server-projects.json", R"({"/r/p/srv": "team-1", "/r/p/srvoff": false})");
  (void)dir.write("data/local/order.json",
                  R"(["/r/p","/r/p/a/deep",7,"/r/p/a","/w/a","/r/p/a","/r/m/s","/r/q/sub","/nowhere"])" "\n");
  ASSERT_TRUE(ensure_dir(local_timeline_dir(data)));
  for (const auto& [root, lines] : std::vector<std::pair<std::string, std::string>>{
           {"/r/p", "{\"at\":\"p\"}\n"},
           {"/r/p/a", "{\"at\":\"a1\"}\n{\"at\":\"a2\"}\n"},
           {"/r/p/a/deep", "{\"at\":\"deep\"}"},
           {"/r/m/s", "{\"at\":\"s\"}\n"},
           {"/r/p/user", "{\"at\":\"user\"}\n"}}) {
    ASSERT_TRUE(write_file_atomic(timeline_file_path(data, root), lines, 0600));
  }
  if (serverless) {
    ASSERT_TRUE(write_serverless_flag(true, data));
  } else {
    (void)dir.write("data/local/server.chosen", "2025-01-01T00:00:00.000Z\n");
  }
}

// Every entry under `root`, sorted: its path, kind and mode, and a file's content, with the
// times the migrations stamp blanked.
std::string golden_tree_text(const std::string& root) {
  namespace fs = std::filesystem;
  std::vector<std::string> paths;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    paths.push_back(entry.path().lexically_relative(root).string());
  }
  std::sort(paths.begin(), paths.end());
  static const std::regex time(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)");
  std::string out;
  for (const std::string& path : paths) {
    const std::string full = join_path(root, path);
    struct stat st {};
    if (::lstat(full.c_str(), &st) != 0) continue;
    char mode[16];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    out += "== " + path;
    if (S_ISDIR(st.st_mode)) {
      out += " dir " + std::string(mode) + "\n";
    } else if (S_ISLNK(st.st_mode)) {
      out += " link -> " + fs::read_symlink(full).string() + "\n";
    } else {
      std::string text = try_read_file(full).value_or("<unreadable>");
      if (path.ends_with("/app.log") || path.find("/local/registry-v") != std::string::npos ||
          path.ends_with("/local/enabled")) {
        text = std::regex_replace(text, time, "<time>");
      }
      out += " file " + std::string(mode) + "\n" + text + (text.ends_with('\n') ? "" : "\n<no line feed>\n");
    }
  }
  return out;
}

std::string golden_expectation_path(std::string_view name) {
  return std::string(VL_SOURCE_DIR) + "/tests/app/desktop/migrations_golden/" + std::string(name);
}

class MigrationsGoldenTest : public ::testing::TestWithParam<bool> {
 protected:
  MigrationsGoldenTest() : scoped_(desktop_) { set_current_lang(Lang::En); }
  ~MigrationsGoldenTest() override { set_current_lang(Lang::Ko); }

  RecordingDesktop desktop_;
  ScopedDesktop scoped_;
};

TEST_P(MigrationsGoldenTest, LeaveTheDataFolderAsExpected) {
  const bool serverless = GetParam();
  test::TempDir dir;
  const std::string data = dir.at("data");
  make_golden_fixture(dir, data, serverless);
  if (HasFatalFailure()) return;
  const LogPath log = make_log_path(data);
  // What run_startup_migrations does after its notices.
  const bool was_serverless = is_serverless_mode(data);
  default_to_serverless(data, log, was_serverless);
  migrate_registry_v2(data, log, was_serverless);
  migrate_registry_v3(data, log);

  const std::string name = serverless ? "serverless.txt" : "server.txt";
  const std::string tree = golden_tree_text(dir.path());
  // VL_UPDATE_GOLDEN=1 stores what this build leaves, for a deliberate change of the result.
  if (const char* update = std::getenv("VL_UPDATE_GOLDEN"); update != nullptr && std::string_view(update) == "1") {
    ASSERT_TRUE(write_file_atomic(golden_expectation_path(name), tree, 0644));
  }
  EXPECT_EQ(tree, try_read_file(golden_expectation_path(name)).value_or("<missing>")) << "expectation " << name;
  // A second start changes nothing.
  migrate_registry_v2(data, log, was_serverless);
  migrate_registry_v3(data, log);
  EXPECT_EQ(golden_tree_text(dir.path()), tree);
}

// The start's own path (both migrations on one reading of the registry, the old files of the
// records deleted afterwards) leaves the same.
TEST_P(MigrationsGoldenTest, TheStartLeavesTheSameDataFolder) {
  test::TempDir dir;
  const std::string data = dir.at("data");
  make_golden_fixture(dir, data, GetParam());
  if (HasFatalFailure()) return;
  const std::vector<std::string> replaced = run_registry_migrations(data, make_log_path(data));
  EXPECT_FALSE(replaced.empty());
  remove_files(replaced);
  const std::string name = GetParam() ? "serverless.txt" : "server.txt";
  EXPECT_EQ(golden_tree_text(dir.path()), try_read_file(golden_expectation_path(name)).value_or("<missing>"));
}

// The tree without the log (a stopped start logs less, the next one its own lines) and
// without the temporary files a killed writer leaves (swept once they are old).
std::string golden_tree_without_log(const std::string& tree) {
  std::string out;
  bool keep = true;
  std::size_t at = 0;
  while (at < tree.size()) {
    std::size_t end = tree.find('\n', at);
    end = end == std::string::npos ? tree.size() : end + 1;
    const std::string_view line(tree.data() + at, end - at);
    if (line.starts_with("== ")) {
      const std::string_view path = line.substr(3, line.find(' ', 3) - 3);
      keep = path != "data/app.log" && !path.ends_with(".tmp");
    }
    if (keep) out += line;
    at = end;
  }
  return out;
}

std::atomic<int> golden_moves_left{0};

// The process ends where a kill or a power cut would end it: before a record's move.
void golden_die_before_move() {
  if (golden_moves_left.fetch_sub(1) <= 0) ::_exit(42);
}

// Starts on the fixture (`serverless`, or neither server-less nor a server chosen) that die
// before their n-th move of a file (a record, or a timeline folded or merged), for every n,
// each followed by a start that runs to its end: the data folder must end as `expected` (the
// log and temporary files aside), every timeline line in it once.
void expect_stopped_starts_finish(bool serverless, bool chosen, const std::string& expected) {
  for (int stop = 0; stop < 1000; ++stop) {
    test::TempDir dir;
    const std::string data = dir.at("data");
    make_golden_fixture(dir, data, serverless);
    if (::testing::Test::HasFatalFailure()) return;
    if (!chosen) {
      ASSERT_TRUE(remove_file(join_path(local_store_dir(data), "server.chosen")));
    }
    const LogPath log = make_log_path(data);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      golden_moves_left.store(stop);
      set_file_batch_move_hook(golden_die_before_move);
      run_registry_migrations(data, log);
      ::_exit(7);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && (WEXITSTATUS(status) == 42 || WEXITSTATUS(status) == 7)) << status;
    remove_files(run_registry_migrations(data, log));
    EXPECT_EQ(golden_tree_without_log(golden_tree_text(dir.path())), expected) << "stopped before move " << stop;
    if (WEXITSTATUS(status) == 7) return;  // the start ran to its end: every stop was tried
  }
  ADD_FAILURE() << "the migrations never ran to their end";
}

TEST_P(MigrationsGoldenTest, AStartStoppedPartWayIsFinishedByTheNext) {
  const bool serverless = GetParam();
  expect_stopped_starts_finish(
      serverless, true,
      golden_tree_without_log(try_read_file(golden_expectation_path(serverless ? "serverless.txt" : "server.txt"))
                                  .value_or("<missing>")));
}

// On a first start without any choice the start turns server-less mode on before it migrates;
// a start after a stopped one must still migrate as the mode was found at first.
TEST_F(MigrationsGoldenTest, AFirstStartStoppedPartWayIsFinishedAsFoundAtFirst) {
  test::TempDir dir;
  const std::string data = dir.at("data");
  make_golden_fixture(dir, data, false);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(remove_file(join_path(local_store_dir(data), "server.chosen")));
  remove_files(run_registry_migrations(data, make_log_path(data)));
  ASSERT_TRUE(is_serverless_mode(data));
  expect_stopped_starts_finish(false, false, golden_tree_without_log(golden_tree_text(dir.path())));
}

INSTANTIATE_TEST_SUITE_P(ServerlessOrNot, MigrationsGoldenTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Serverless" : "WithServer"; });

}  // namespace
}  // namespace vl::app
