// test-label: server
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/agent/cursor_history.h"
#include "core/local/store.h"
#include "core/shared/fs.h"
#include "core/shared/json.h"
#include "tests/support/env_guard.h"
#include "tests/support/temp_dir.h"

namespace vl {
namespace {

using test::TempDir;

// Runs CursorWatcher through whole cycles against real SQLite files in a temporary folder, while
// clocks, log and record interface belong to the fixture. A test creates storage folders with
// add_storage, fills them through StateDb, builds a watcher from context() and calls run_cycle;
// the outcome is read from posts and lines. The context's callbacks read the fixture's members at
// call time, so changing now, mono or posts.fail between two cycles takes effect in the next one.
// The two tests at the end call the composer parser and the folder lookups directly.
constexpr std::int64_t kT = 1'700'000'000'000;

// A Cursor state database in WAL mode. The connection stays open and never checkpoints, so
// every change after the first stays in the write-ahead log, as while Cursor runs.
class StateDb {
 public:
  // The auto-checkpoint setting belongs to this connection and is not stored in the file, so the
  // log keeps growing just as long as db_ is the connection that writes.
  explicit StateDb(const std::string& path) {
    EXPECT_EQ(sqlite3_open(path.c_str(), &db_), SQLITE_OK);
    exec("PRAGMA journal_mode=WAL");
    exec("PRAGMA wal_autocheckpoint=0");
    // The conflict clause lets set_composers use a plain INSERT again and again: a second row with
    // the same key replaces the first instead of failing.
    exec("CREATE TABLE ItemTable (key TEXT UNIQUE ON CONFLICT REPLACE, value BLOB)");
  }
  // Closing the last connection makes SQLite fold the log into the main file and delete it. Tests
  // that rely on the log therefore keep the StateDb alive for as long as the watcher.
  ~StateDb() { sqlite3_close(db_); }

  // Takes the text of a JSON array and wraps it without parsing, so a test can also store
  // malformed entries. A failed ASSERT leaves just this function; the calling test goes on.
  void set_composers(const std::string& composers_json) {
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db_, "INSERT INTO ItemTable (key, value) VALUES ('composer.composerData', ?1)", -1,
                                 &statement, nullptr),
              SQLITE_OK);
    std::string value = R"({"allComposers":)" + composers_json + "}";
    // Binding keeps quotes in the JSON out of the SQL text, and SQLITE_TRANSIENT has SQLite take
    // its own copy of the bytes.
    sqlite3_bind_text(statement, 1, value.c_str(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
    EXPECT_EQ(sqlite3_step(statement), SQLITE_DONE);
    sqlite3_finalize(statement);
  }

 private:
  void exec(const char* sql) { EXPECT_EQ(sqlite3_exec(db_, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql; }
  sqlite3* db_ = nullptr;
};

// Without a name the key is left out entirely, which is the case where the log line shows the id
// instead of a title.
std::string composer(const std::string& id, std::int64_t updated, const char* name = nullptr) {
  Json c = {{"composerId", id}, {"lastUpdatedAt", updated}};
  if (name) c["name"] = name;
  return stringify(c);
}

// The record interface of the watcher: every post recorded; failures on demand.
struct Posts {
  struct Post {
    Json payload;
    // The end flag travels beside the payload, not inside it, so it is recorded separately.
    bool end;
  };
  std::vector<Post> sent;
  bool fail = false;
  // Counts refused posts too, whereas sent holds the accepted ones; the difference shows how often
  // the watcher retried.
  int attempts = 0;

  // Joins status and end flag into one word: "ended!" means the payload said ended and the flag
  // was set, so a test sees at once if the two disagree.
  std::vector<std::string> statuses() const {
    std::vector<std::string> out;
    for (const auto& p : sent) out.push_back(p.payload["status"].get<std::string>() + (p.end ? "!" : ""));
    return out;
  }
};

// Stands in for the server: post_live records or fails, and the other calls return empty
// successes. It refers to the fixture's Posts, so the record survives when the watcher opens a new
// interface.
class RecordingApi final : public RecordApi {
 public:
  explicit RecordingApi(Posts& posts) : posts_(posts) {}
  ApiResult<void> post_live(const Json& payload, bool end) override {
    // Counted before the failure check, otherwise refused posts would leave no trace.
    ++posts_.attempts;
    if (posts_.fail) return std::unexpected(ApiError::network("down"));
    posts_.sent.push_back({payload, end});
    return {};
  }
  ApiResult<Json> post_activity(const Json&) override { return Json(); }
  ApiResult<void> post_commit(const std::string&, const Json&, const std::optional<std::string>&) override { return {}; }
  ApiResult<Json> capture_tasks(const std::string&, const Json&, const std::string&,
                                const std::optional<std::string>&) override {
    return Json();
  }
  ApiResult<std::optional<Json>> complete_task(const std::string&) override { return std::nullopt; }
  ApiResult<std::vector<std::pair<std::string, std::string>>> list_tasks(const std::string&) override {
    return std::vector<std::pair<std::string, std::string>>{};
  }
  ApiResult<std::optional<std::string>> find_task_id(const std::string&, const std::string&) override {
    return std::nullopt;
  }

 private:
  Posts& posts_;
};

class CursorWatchTest : public ::testing::Test {
 protected:
  // The link file gives the folder the project id "p1", which then appears in the payloads and in
  // the log line for the workspace.
  CursorWatchTest() {
    project = tmp.at("proj");
    tmp.write("proj/.vorlane.json", R"({"workspace":"w","projects":[{"id":"p1","paths":["x"]}]})");
  }

  // A storage folder for `folder` with a workspace.json; returns its state.vscdb path.
  std::string add_storage(const std::string& name, const std::string& folder) {
    tmp.write("user/workspaceStorage/" + name + "/workspace.json", R"({"folder":"file://)" + folder + R"("})");
    return tmp.at("user/workspaceStorage/" + name + "/state.vscdb");
  }

  // The lambdas capture the fixture, so a watcher built from this context must not outlive the
  // test that made it.
  CursorWatchContext context() {
    CursorWatchContext c;
    c.user_dir = tmp.at("user");
    c.host_name = "box";
    c.private_parent = private_parent.path();
    c.log = [this](std::string_view line) { lines.emplace_back(line); };
    c.open_record_api = [this]() -> ApiResult<std::unique_ptr<RecordApi>> {
      return std::make_unique<RecordingApi>(posts);
    };
    c.now_ms = [this] { return now; };
    c.mono = [this] { return mono; };
    return c;
  }

  // Lets the file system's clock move on, so that the next write gets a later mtime.
  static void tick() { std::this_thread::sleep_for(std::chrono::milliseconds(20)); }

  TempDir tmp;
  TempDir private_parent;
  std::string project;
  std::vector<std::string> lines;
  Posts posts;
  // Wall time in milliseconds, compared with a composer's lastUpdatedAt to get its age.
  std::int64_t now = kT;
  // Paces the search for storage folders. It stands still unless a test moves it, so changing now
  // alone does not bring about a new scan.
  std::chrono::steady_clock::time_point mono{std::chrono::hours(1)};
};

TEST_F(CursorWatchTest, WalDatabaseGivesLiveRecords) {
  StateDb db(add_storage("ws1", project));
  db.set_composers("[" + composer("c1", kT - 1'000, "Fix login") + "]");
  // Without the log file the rest would prove nothing about reading changes that have not reached
  // the main database.
  ASSERT_TRUE(path_exists(tmp.at("user/workspaceStorage/ws1/state.vscdb-wal")));

  CursorWatcher watcher(context());
  watcher.run_cycle();
  ASSERT_EQ(posts.sent.size(), 1u);
  // Comparing the whole text also fixes the order of the keys and that unknown values are sent as
  // null, not left out.
  EXPECT_EQ(stringify(posts.sent[0].payload),
            R"({"session_id":"c1","project_id":"p1","tool":"cursor","origin":"cursor","status":"running",)"
            R"("machine":"box","current_task":"Fix login","current_tool":null,"current_task_id":null,)"
            R"("transcript_ref":null,"parent_session_id":null})");
  EXPECT_FALSE(posts.sent[0].end);
  EXPECT_EQ(lines, (std::vector<std::string>{"Cursor: p1 (" + project + ")", "Cursor running · Fix login"}));

  watcher.run_cycle();  // nothing changed
  EXPECT_EQ(posts.sent.size(), 1u);

  // A change that sits only in the write-ahead log is seen, and the newest composer wins.
  tick();
  db.set_composers("[" + composer("c1", kT - 1'000, "Fix login") + "," + composer("c2", kT - 10) + "]");
  // Just 5 ms after the first post: a change of composer is reported at once and does not wait for
  // the 30 s repeat interval.
  now = kT + 5;
  watcher.run_cycle();
  ASSERT_EQ(posts.sent.size(), 2u);
  EXPECT_EQ(posts.sent[1].payload["session_id"], "c2");
  EXPECT_EQ(posts.sent[1].payload["current_task"], nullptr);
  EXPECT_EQ(lines.back(), "Cursor running · c2");
}

// One watcher runs through all the steps, so their order matters and each list includes the
// earlier posts. The running post at age 1,000 is repeated at 31,001, when more than 30,000 ms
// have passed. Waiting starts at exactly 45,000 and the end at exactly 600,000; neither is
// repeated in the later steps.
TEST_F(CursorWatchTest, StatesFollowTheAgeOfTheLastActivity) {
  StateDb db(add_storage("ws1", project));
  db.set_composers("[" + composer("c1", kT, "T") + "]");
  CursorWatcher watcher(context());
  struct Step {
    std::int64_t age;
    std::vector<std::string> statuses;  // all posts so far
  } steps[] = {
      {1'000, {"running"}},
      {31'000, {"running"}},  // exactly 30 s after the last post: not again
      {31'001, {"running", "running"}},
      {44'999, {"running", "running"}},
      {45'000, {"running", "running", "waiting"}},
      {599'999, {"running", "running", "waiting"}},
      {600'000, {"running", "running", "waiting", "ended!"}},
      {700'000, {"running", "running", "waiting", "ended!"}},
  };
  for (const auto& step : steps) {
    now = kT + step.age;
    watcher.run_cycle();
    EXPECT_EQ(posts.statuses(), step.statuses) << "age " << step.age;
  }
}

TEST_F(CursorWatchTest, FailedPostsAreSentAgainEndsToo) {
  StateDb db(add_storage("ws1", project));
  db.set_composers("[" + composer("c1", kT, "T") + "]");
  CursorWatcher watcher(context());
  now = kT + 1'000;
  watcher.run_cycle();
  posts.fail = true;
  now = kT + 600'000;
  watcher.run_cycle();  // the end does not get through
  now += 2'000;
  watcher.run_cycle();
  // One accepted running post plus two refused ends.
  EXPECT_EQ(posts.attempts, 3);
  posts.fail = false;
  now += 2'000;
  watcher.run_cycle();
  // Once the end has been accepted, a further cycle must not send it again.
  now += 2'000;
  watcher.run_cycle();
  EXPECT_EQ(posts.statuses(), (std::vector<std::string>{"running", "ended!"}));

  // A running composer is retried every cycle while the server is away.
  tick();
  db.set_composers("[" + composer("c2", now, "U") + "]");
  posts.fail = true;
  watcher.run_cycle();
  watcher.run_cycle();
  posts.fail = false;
  watcher.run_cycle();
  EXPECT_EQ(posts.statuses(), (std::vector<std::string>{"running", "ended!", "running"}));
}

TEST_F(CursorWatchTest, ComposersNeverPostedProduceNothing) {
  StateDb db(add_storage("ws1", project));
  // The first composer is 700 s old, past the 600 s limit, and the second has no time and so
  // counts as infinitely old. The last two have no id or are no object at all.
  db.set_composers("[" + composer("old", kT - 700'000) + R"(,{"composerId":"timeless","name":"n"},{"name":"no id"},7])");
  CursorWatcher watcher(context());
  watcher.run_cycle();
  // An end belongs to a composer that was reported before, so ageing further must not produce one
  // here.
  now += 700'000;
  watcher.run_cycle();
  EXPECT_TRUE(posts.sent.empty());
}

TEST_F(CursorWatchTest, NewestComposerAcrossStorageFoldersOfOneWorkspace) {
  StateDb a(add_storage("a", project));
  // The trailing slash checks that both spellings count as the same workspace.
  StateDb b(add_storage("b", project + "/"));
  a.set_composers("[" + composer("older", kT - 5'000) + "]");
  b.set_composers("[" + composer("newer", kT - 1'000) + "]");
  CursorWatcher watcher(context());
  watcher.run_cycle();
  ASSERT_EQ(watcher.workspaces().size(), 2u);
  ASSERT_EQ(posts.sent.size(), 2u);  // each watched workspace reports the newest of both
  EXPECT_EQ(posts.sent[0].payload["session_id"], "newer");
  EXPECT_EQ(posts.sent[1].payload["session_id"], "newer");
}

TEST_F(CursorWatchTest, WorkspacesWithoutAUsableLinkFileAreNotWatched) {
  tmp.write("broken/.vorlane.json", "{not json");
  // The folder exists but has no link file; unlike the broken one it is passed over without a log
  // line, as is the entry without a "folder" key.
  ASSERT_TRUE(ensure_dir(tmp.at("unlinked")));
  add_storage("w1", tmp.at("broken"));
  add_storage("w2", tmp.at("unlinked"));
  tmp.write("user/workspaceStorage/w3/workspace.json", R"({"configuration":"file:///x.code-workspace"})");
  CursorWatcher watcher(context());
  watcher.run_cycle();
  EXPECT_TRUE(watcher.workspaces().empty());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].starts_with("Cursor: " + tmp.at("broken") + " — " + tmp.at("broken/.vorlane.json") + ": "))
      << lines[0];

  // Tried again at the next scan, after more than 30 s.
  tmp.write("broken/.vorlane.json", R"({"workspace":"w","projects":[{"id":"p2","paths":["."]}]})");
  // Exactly 30 s is still too early; the extra millisecond below triggers the scan.
  mono += std::chrono::seconds(30);
  watcher.run_cycle();
  EXPECT_TRUE(watcher.workspaces().empty());
  mono += std::chrono::milliseconds(1);
  watcher.run_cycle();
  ASSERT_EQ(watcher.workspaces().size(), 1u);
  EXPECT_EQ(watcher.workspaces()[0].project_id, "p2");
}

TEST_F(CursorWatchTest, PrivateCopiesArePrivateReplacedAndRemoved) {
  StateDb db(add_storage("ws1", project));
  db.set_composers("[" + composer("c1", kT) + "]");
  // Declared outside the block because the path is checked after the watcher is destroyed, which
  // is what removes the folder.
  std::string folder;
  {
    CursorWatcher watcher(context());
    watcher.run_cycle();
    ASSERT_TRUE(watcher.copies().folder());
    folder = *watcher.copies().folder();
    EXPECT_EQ(folder.rfind(private_parent.path() + "/vorlane-cursor-", 0), 0u) << folder;
    EXPECT_EQ(file_status(folder)->mode, 0700u);
    std::vector<std::string> copies = list_file_names(folder);
    ASSERT_EQ(copies.size(), 1u);
    const std::string first = folder + "/" + copies[0];
    EXPECT_EQ(file_status(first)->mode, 0700u);
    for (const std::string& name : list_file_names(first)) EXPECT_EQ(file_status(first + "/" + name)->mode, 0600u) << name;

    tick();
    db.set_composers("[" + composer("c1", kT + 1) + "]");
    watcher.run_cycle();
    copies = list_file_names(folder);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_NE(folder + "/" + copies[0], first);  // the old copy is gone
  }
  EXPECT_FALSE(path_exists(folder));
}

TEST_F(CursorWatchTest, UnreadableDatabaseIsReadAgainNextCycle) {
  const std::string path = add_storage("ws1", project);
  tmp.write("user/workspaceStorage/ws1/state.vscdb", "this is no database");
  CursorWatcher watcher(context());
  watcher.run_cycle();
  EXPECT_FALSE(watcher.workspaces().at(0).composer_id);

  // Replaced by a database whose file time is set back to the old one's: still read.
  auto before = file_status(path);
  ASSERT_TRUE(before);
  // Removed first so that SQLite creates a new file; it would refuse to open the text as a
  // database.
  ASSERT_TRUE(remove_file(path));
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    std::string sql = "CREATE TABLE ItemTable (key TEXT, value BLOB); INSERT INTO ItemTable VALUES "
                      "('composer.composerData', '{\"allComposers\":[" + composer("c1", kT, "N") + "]}')";
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  }
  // With equal file times the modification time cannot give the change away, so the failed read
  // itself must not be remembered as done. The times are set after closing, since SQLite's writes
  // would move them again.
  struct timespec times[2] = {{before->mtime_sec, before->mtime_nsec}, {before->mtime_sec, before->mtime_nsec}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  watcher.run_cycle();
  EXPECT_EQ(watcher.workspaces().at(0).composer_id, "c1");
  EXPECT_EQ(posts.statuses(), std::vector<std::string>{"running"});
}

// lastUpdatedAt wins over createdAt and loses its fraction, 7.9 becoming 7. A time of 1e300 is
// clamped to INT64_MAX, a missing one is 0, and a name that is no string counts as absent. The
// entry with a numeric id is dropped, leaving three of four.
TEST(CursorComposers, TimesAndNames) {
  auto composers = read_cursor_composers(Json::parse(
      R"({"allComposers":[{"composerId":"a","name":"n","createdAt":5,"lastUpdatedAt":7.9},)"
      R"({"composerId":"b","name":3,"createdAt":1e300},{"composerId":"c"},{"composerId":1}]})"));
  ASSERT_EQ(composers.size(), 3u);
  EXPECT_EQ(composers[0].name, "n");
  EXPECT_EQ(composers[0].time(), 7);
  EXPECT_EQ(composers[1].name, std::nullopt);
  EXPECT_EQ(composers[1].time(), INT64_MAX);
  EXPECT_EQ(composers[2].time(), 0);
  EXPECT_TRUE(read_cursor_composers(Json::parse(R"({"allComposers":{}})")).empty());
}

TEST(CursorPlaces, UserFolderAndFlag) {
  test::EnvGuard env;
  env.set("HOME", "/home/u");
  EXPECT_EQ(cursor_user_dir(), "/home/u/.config/Cursor/User");
  // Without HOME the result is a relative path, not an error.
  env.unset("HOME");
  EXPECT_EQ(cursor_user_dir(), ".config/Cursor/User");

  TempDir home;
  EXPECT_FALSE(is_cursor_watch_on(home.path()));
  ASSERT_TRUE(ensure_dir(home.at("cursor-watch.on")));  // any kind of file
  EXPECT_TRUE(is_cursor_watch_on(home.path()));
}

}  // namespace
}  // namespace vl
