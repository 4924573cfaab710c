// test-label: store
#include "core/server/config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <thread>
#include <vector>

#include "tests/core/server/server_fixture.h"

namespace vl {
namespace {

using test::TempDataHome;

// Returns the permission bits, including setuid, setgid and sticky. A path that cannot be read
// gives 0, which fails any comparison with 0600 or 0700. Because stat follows links, a symlink
// reports the mode of its target.
mode_t mode_of(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

// Returns void because ASSERT_TRUE needs that. A failed write is recorded as a test failure but
// leaves only this helper, not the calling test.
void put(const TempDataHome& home, const std::string& text) {
  ASSERT_TRUE(write_file_atomic(home.file("config.json"), text));
}

TEST(ConfigFile, ReadsOnlyAJsonObject) {
  TempDataHome home;
  EXPECT_FALSE(read_config(home.path()));  // missing
  // Each text fails for its own reason: an array, a cut-off object, an empty file, a bare string,
  // and an object with a byte that is not UTF-8.
  for (const char* text : {"[1,2]", "{\"webUrl\":", "", "\"x\"", "{\"a\":\"\xff\"}"}) {
    put(home, text);
    EXPECT_FALSE(read_config(home.path())) << text;
  }
  ASSERT_EQ(::mkdir(home.file("other").c_str(), 0700), 0);
  EXPECT_FALSE(read_config(home.file("other/nothing")));
  put(home, R"({"b":1,"a":2})");
  // The keys are written as b, a on purpose: a container that sorts its keys would put "a" first.
  auto config = read_config(home.path());
  ASSERT_TRUE(config);
  EXPECT_EQ(config->begin().key(), "b");  // file order kept
}

TEST(ConfigFile, WebUrlLosesTrailingSlashes) {
  // All trailing slashes go, not just one, and a port before them survives. An empty or non-string
  // address counts as not set, so callers see one single kind of absence.
  struct Case {
    const char* json;
    std::optional<std::string> want;
  } cases[] = {
      {R"({"webUrl":"https://team.example/"})", "https://team.example"},
      {R"({"webUrl":"https://team.example:8443///"})", "https://team.example:8443"},
      {R"({"webUrl":"https://team.example"})", "https://team.example"},
      {R"({"webUrl":""})", std::nullopt},
      {R"({"webUrl":42})", std::nullopt},
      {R"({})", std::nullopt},
  };
  for (const auto& c : cases) {
    auto config = parse_json(c.json);
    ASSERT_TRUE(config);
    EXPECT_EQ(config_web_url(*config), c.want) << c.json;
  }
}

TEST(ConfigFile, SessionNeedsBothTokensAndReadsAnyNumberAsExpiry) {
  // Both tokens must be strings or there is no session at all, whereas a bad expiry costs only the
  // expiry. Fractions are cut toward zero: 1700000000.9 gives 1700000000 and -1.5 gives -1.
  // Numbers outside the long long range are clamped to its ends, so 1e30 and the unsigned
  // 18446744073709551615 both give LLONG_MAX. A number in quotes is not read as one.
  struct Case {
    const char* session;
    std::optional<LoginSession> want;
  } cases[] = {
      {R"({"access_token":"a","refresh_token":"r","expires_at":1700000000})",
       LoginSession{"a", "r", 1700000000}},
      {R"({"access_token":"a","refresh_token":"r","expires_at":1700000000.9})",
       LoginSession{"a", "r", 1700000000}},
      {R"({"access_token":"a","refresh_token":"r","expires_at":-1.5})", LoginSession{"a", "r", -1}},
      {R"({"access_token":"a","refresh_token":"r","expires_at":1e30})",
       LoginSession{"a", "r", LLONG_MAX}},
      {R"({"access_token":"a","refresh_token":"r","expires_at":-1e30})",
       LoginSession{"a", "r", LLONG_MIN}},
      {R"({"access_token":"a","refresh_token":"r","expires_at":18446744073709551615})",
       LoginSession{"a", "r", LLONG_MAX}},
      {R"({"access_token":"a","refresh_token":"r","expires_at":"1700000000"})",
       LoginSession{"a", "r", std::nullopt}},
      {R"({"access_token":"a","refresh_token":"r"})", LoginSession{"a", "r", std::nullopt}},
      {R"({"access_token":"a"})", std::nullopt},
      {R"({"access_token":1,"refresh_token":"r"})", std::nullopt},
      {R"("a.b.c")", std::nullopt},
  };
  for (const auto& c : cases) {
    auto config = parse_json(std::string(R"({"session":)") + c.session + "}");
    ASSERT_TRUE(config) << c.session;
    EXPECT_EQ(config_session(*config), c.want) << c.session;
  }
}

TEST(ConfigFile, SetSessionKeepsPlaceAndOmitsMissingExpiry) {
  auto config = parse_json(R"({"webUrl":"u","session":{"old":true},"machineId":"mac_1"})");
  ASSERT_TRUE(config);
  // The session object is replaced whole, so "old" disappears, but it keeps its place between
  // webUrl and machineId. A missing expiry leaves the member out instead of writing null.
  set_config_session(*config, LoginSession{"a", "r", std::nullopt});
  EXPECT_EQ(stringify(*config),
            R"({"webUrl":"u","session":{"access_token":"a","refresh_token":"r"},"machineId":"mac_1"})");
  set_config_session(*config, LoginSession{"a2", "r2", 99});
  EXPECT_EQ(stringify((*config)["session"]), R"({"access_token":"a2","refresh_token":"r2","expires_at":99})");
}

TEST(ConfigFile, WritesThePrettyFormAtomicallyWithMode0600) {
  TempDataHome home;
  const std::string data = home.file("nested/data");  // missing parents are created
  auto config = parse_json(
      R"({"webUrl":"https://t.example","unknownKey":{"list":[1,"two",{}],"empty":[]},"session":{"access_token":"a","refresh_token":"r","expires_at":5}})");
  ASSERT_TRUE(config);
  // With a mask of 0 the system takes no permission bits away, so the modes checked below must
  // come from write_config itself. The mask belongs to the whole process and is put back before
  // any ASSERT can leave the test.
  mode_t old_mask = ::umask(0);
  auto written = write_config(*config, data);
  ::umask(old_mask);
  ASSERT_TRUE(written) << written.error().message;
  // Pins the exact bytes: two spaces per level, empty containers on one line, no newline at the
  // end, and unknown members kept in their place.
  EXPECT_EQ(try_read_file(config_path(data)).value_or(""),
            "{\n"
            "  \"webUrl\": \"https://t.example\",\n"
            "  \"unknownKey\": {\n"
            "    \"list\": [\n"
            "      1,\n"
            "      \"two\",\n"
            "      {}\n"
            "    ],\n"
            "    \"empty\": []\n"
            "  },\n"
            "  \"session\": {\n"
            "    \"access_token\": \"a\",\n"
            "    \"refresh_token\": \"r\",\n"
            "    \"expires_at\": 5\n"
            "  }\n"
            "}");
  EXPECT_EQ(mode_of(config_path(data)), 0600u);
  EXPECT_EQ(mode_of(data), 0700u);

  // An existing file with a wider mode is replaced by a 0600 one, and no temporary is left.
  ASSERT_EQ(::chmod(config_path(data).c_str(), 0644), 0);
  ASSERT_TRUE(write_config(Json::object(), data));
  EXPECT_EQ(mode_of(config_path(data)), 0600u);
  EXPECT_EQ(try_read_file(config_path(data)).value_or(""), "{}");
  int entries = 0;
  // Only config.json may be in the folder; a leftover temporary file would make the count 2.
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(data)) ++entries;
  EXPECT_EQ(entries, 1);
}

TEST(ConfigFile, FailedWriteIsReportedAndKeepsTheOldFile) {
  TempDataHome home;
  put(home, R"({"keep":true})");
  // A data folder that is a file cannot hold config.json.
  ASSERT_TRUE(write_file_atomic(home.file("plain"), "x"));
  EXPECT_FALSE(write_config(Json::object(), home.file("plain")));
  // config.json itself being a folder cannot be replaced.
  ASSERT_EQ(::mkdir(home.file("d").c_str(), 0700), 0);
  ASSERT_EQ(::mkdir(home.file("d/config.json").c_str(), 0700), 0);
  EXPECT_FALSE(write_config(Json::object(), home.file("d")));
  EXPECT_EQ(try_read_file(home.file("config.json")).value_or(""), R"({"keep":true})");
}

// Eight threads add ten distinct keys each, so 80 new members plus machineId make 81. If two
// updates could read the same old file, the later write would drop the other's key and the count
// would fall short.
TEST(ConfigFile, UpdatesInOneProcessDoNotUndoEachOther) {
  TempDataHome home;
  put(home, R"({"machineId":"mac_1"})");
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    // The thread number is captured by value because the loop goes on changing t while the threads
    // run. Everything else is taken by reference, which holds because all threads are joined
    // before the locals go away.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 10; ++i) {
        // The callback edits the config that update_config hands it, and returning true asks for
        // it to be written. Reading, editing and writing have to be one step with respect to the
        // other threads.
        auto r = update_config(home.path(), [&](CoreConfig& c) {
          c["k" + std::to_string(t) + "_" + std::to_string(i)] = i;
          return true;
        });
        EXPECT_TRUE(r);
      }
    });
  }
  for (auto& t : threads) t.join();
  Json config = home.config();
  EXPECT_EQ(config.size(), 81u);
  EXPECT_EQ(config.begin().key(), "machineId");
  // A change that declines leaves the file alone.
  auto before = try_read_file(home.file("config.json"));
  // Declining is not an error: the call still reports success, and the edit made to the in-memory
  // config is thrown away.
  EXPECT_TRUE(update_config(home.path(), [](CoreConfig& c) {
    c["lost"] = true;
    return false;
  }));
  EXPECT_EQ(try_read_file(home.file("config.json")), before);
}

TEST(ConfigFile, ServerlessMarkerIsAnythingAtLocalEnabled) {
  TempDataHome home;
  EXPECT_FALSE(is_serverless_mode(home.path()));
  ASSERT_EQ(::mkdir(home.file("local").c_str(), 0700), 0);
  // The "local" folder alone does not switch the mode on; the name "enabled" must exist inside it.
  EXPECT_FALSE(is_serverless_mode(home.path()));
  // A check that follows links would report this one as absent, so the test demands that the name
  // itself is looked up.
  ASSERT_EQ(::symlink("/nonexistent/target", home.file("local/enabled").c_str()), 0);
  EXPECT_TRUE(is_serverless_mode(home.path()));  // even a dangling link
  // The name has to be freed before each next kind of entry can be created under it.
  ASSERT_EQ(::unlink(home.file("local/enabled").c_str()), 0);
  ASSERT_EQ(::mkdir(home.file("local/enabled").c_str(), 0700), 0);
  EXPECT_TRUE(is_serverless_mode(home.path()));
  ASSERT_EQ(::rmdir(home.file("local/enabled").c_str()), 0);
  ASSERT_TRUE(write_file_atomic(home.file("local/enabled"), ""));
  EXPECT_TRUE(is_serverless_mode(home.path()));
}

TEST(ConfigFile, EnsureDataDirsMakesEachFolderAndSkipsOccupiedNames) {
  TempDataHome home;
  const std::string data = home.file("data");
  ASSERT_EQ(::mkdir(data.c_str(), 0700), 0);
  // A plain file takes the name of one wanted folder. It must be left alone, and it must not keep
  // the other folders from being made.
  ASSERT_TRUE(write_file_atomic(data + "/jobs", "not a folder"));
  // A fixed mask makes the expected 0700 independent of the environment the tests run in.
  mode_t old_mask = ::umask(077);
  ensure_data_dirs(data);
  ::umask(old_mask);
  EXPECT_FALSE(is_directory(data + "/jobs"));
  // Nested names are checked as well as their parent "state", so creation has to cover both
  // levels.
  for (const char* f : {"state", "state/sessions", "state/repos", "state/heartbeat", "state/analyze", "backups"}) {
    EXPECT_TRUE(is_directory(data + "/" + f)) << f;
    EXPECT_EQ(mode_of(data + "/" + f), 0700u) << f;
  }
}

}  // namespace
}  // namespace vl
