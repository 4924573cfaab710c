// test-label: foundation
#include "core/local/store.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace vl {
namespace {

namespace stdfs = std::filesystem;

// Gives each test a fresh folder on disk and removes it afterwards, so a test can check the full
// list of entries without seeing those of another test. Files are planted with put, which bypasses
// the store's own writer, and folders are inspected with entries, which bypasses its own listing.
class StoreFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the X characters in place, so the template must be a writable string, and
    // home_ takes its value only after the call.
    std::string tmpl = (stdfs::temp_directory_path() / "vl-store-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    home_ = tmpl;
  }
  void TearDown() override { stdfs::remove_all(home_); }
  std::string path(std::string_view name) const { return join_path(home_, name); }
  // Binary mode keeps the bytes as given, so tests can plant content such as invalid UTF-8. Errors
  // are not reported.
  static void put(const std::string& p, std::string_view bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
  }
  // Returns names of files and folders alike, without filtering, so leftover temporary files show
  // up. Sorting is needed because directory_iterator promises no order.
  std::vector<std::string> entries(const std::string& folder) const {
    std::vector<std::string> out;
    for (const auto& e : stdfs::directory_iterator(folder)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }

  std::string home_;
};

TEST(StoreLayout, RepoKeyTakesTheRootAsGiven) {
  EXPECT_EQ(repo_key("/Users/a/project"), "848c38d92e82c905");
  // A trailing slash gives another key: the root is hashed as it is, so callers must pass the same
  // spelling to reach the same record.
  EXPECT_EQ(repo_key("/Users/a/project/"), "d322c503b33080c7");
  EXPECT_EQ(repo_key("/Users/a/project").size(), 16u);
  EXPECT_EQ(repo_file_path("/h", "/Users/a/project"), "/h/local/repos/848c38d92e82c905.json");
  // The home folder may end in a slash; the joined path still has just one.
  EXPECT_EQ(timeline_file_path("/h/", "/Users/a/project"), "/h/local/timeline/848c38d92e82c905.jsonl");
}

TEST(StoreLayout, FixedNamesUnderLocal) {
  EXPECT_EQ(local_store_dir("/h"), "/h/local");
  EXPECT_EQ(local_sessions_dir("/h"), "/h/local/sessions");
  EXPECT_EQ(local_repos_dir("/h"), "/h/local/repos");
  EXPECT_EQ(local_timeline_dir("/h"), "/h/local/timeline");
  EXPECT_EQ(local_ignored_dir("/h"), "/h/local/ignored");
  EXPECT_EQ(local_rehome_dir("/h"), "/h/local/rehome");
  EXPECT_EQ(board_order_path("/h"), "/h/local/order.json");
  EXPECT_EQ(enabled_flag_path("/h"), "/h/local/enabled");
  EXPECT_EQ(handoff_log_path("/h"), "/h/local/handoff.log");
  EXPECT_EQ(server_projects_path("/h"), "/h/local/server-projects.json");
}

// An id becomes a file name, so only ASCII letters, digits, "-", "_" and "." pass, with no dot in
// front and at most 128 characters. The NUL case passes its length, 3, because a plain literal
// would end at the NUL and be tested as the valid id "a".
TEST(StoreLayout, SessionIdRule) {
  struct Case {
    std::string id;
    bool valid;
  } cases[] = {
      {"A-b_c.9", true},          {"a..", true},         {"a", true},
      {std::string(128, 'x'), true},
      {std::string(129, 'x'), false},
      {"", false},                {".a", false},         {"..a", false},
      {"..", false},              {"a/b", false},        {"a b", false},
      {"a\\b", false},            {"é", false},          {std::string("a\0b", 3), false},
      {"a:b", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_valid_session_id(c.id), c.valid) << c.id;
  EXPECT_EQ(session_file_path("/h", "s-1"), "/h/local/sessions/s-1.json");
  // An invalid id yields no path at all, so a caller cannot build one that leaves the sessions
  // folder.
  EXPECT_EQ(session_file_path("/h", "../x"), std::nullopt);
}

// Nanoseconds are cut down to whole milliseconds, not rounded: 1 s and 1,500,000 ns give 1000 + 1
// = 1001. A nanosecond part of a full second or more, either way, gives 0 instead of being
// carried, and a time too large for the result gives the largest value instead of wrapping.
TEST(StoreTimes, SystemTimeMs) {
  struct Case {
    std::int64_t s, ns;
    std::uint64_t ms;
  } cases[] = {
      {0, 0, 0},
      {1'700'000'000, 999'999'999, 1'700'000'000'999},
      {1, 1'500'000, 1'001},
      {2, -1, 1'999},                  // folded: 1 s + 999,999,999 ns
      {0, -1, 0},                      // before the epoch
      {-1, 0, 0},
      {1, 1'000'000'000, 0},           // out of range
      {1, -1'000'000'000, 0},
      {INT64_MAX, 0, UINT64_MAX},      // too large for milliseconds
  };
  for (const auto& c : cases) EXPECT_EQ(system_time_ms(c.s, c.ns), c.ms) << c.s << " " << c.ns;
}

TEST_F(StoreFilesTest, WriteStoreFileIs0600WhateverTheUmask) {
  // With a umask of 0 the system removes no permission bits, so the modes checked below are the
  // ones the store itself asked for. The umask belongs to the whole process, hence the saved
  // value.
  mode_t old = ::umask(0);
  ASSERT_TRUE(ensure_dir(local_repos_dir(home_)));
  std::string target = repo_file_path(home_, "/a");
  auto r = write_store_file(target, "{\"root\":\"/a\"}\n");
  ::umask(old);
  ASSERT_TRUE(r);
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  // 07777 also covers the set-id and sticky bits, so those must be clear as well.
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  ASSERT_EQ(::stat(local_repos_dir(home_).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  EXPECT_EQ(read_store_text(target), "{\"root\":\"/a\"}\n");
  // The record must be the only entry, which shows that a successful write leaves no temporary
  // file behind.
  EXPECT_EQ(entries(local_repos_dir(home_)), std::vector<std::string>{repo_key("/a") + ".json"});
}

TEST_F(StoreFilesTest, FailedWriteKeepsTheOldRecordAndLeavesNoTemporaryFile) {
  std::string target = path("order.json");
  // A folder that is not empty takes the record's place. A file cannot replace it, so the write
  // must fail and leave it standing.
  ASSERT_EQ(::mkdir(target.c_str(), 0700), 0);
  put(join_path(target, "x"), "");
  EXPECT_FALSE(write_store_file(target, "[]\n"));
  EXPECT_EQ(entries(home_), std::vector<std::string>{"order.json"});
  EXPECT_TRUE(stdfs::is_directory(target));
}

// Several threads of one process replace one record at once, as the user-interface thread
// and the watcher thread may: every write succeeds, the record always reads as one whole
// value that some thread wrote, and no temporary file is left.
TEST_F(StoreFilesTest, ConcurrentWritersOfOneRecordNeverMixTheirBytes) {
  constexpr int kThreads = 8;
  constexpr int kWrites = 150;
  std::string target = path("rec.json");
  // The pad runs from 100 letters "a" for thread 0 to 100 + 7 * 997 = 7079 letters "h" for thread
  // 7. The text depends only on t and i, so the final check can rebuild it from those two numbers.
  auto text_of = [](int t, int i) {
    // Sizes differ per thread, so bytes of two writes in one file would not parse.
    return nlohmann::ordered_json{{"t", t}, {"i", i}, {"pad", std::string(100 + t * 997, 'a' + t)}}.dump() + "\n";
  };
  // The record must exist before the reader starts, or a read that found no file would count as
  // bad.
  ASSERT_TRUE(write_store_file(target, text_of(0, -1)));

  std::atomic<int> failures{0};
  std::atomic<int> bad_reads{0};
  std::atomic<bool> writing{true};
  {
    // Reads during all the writes. An empty result means the file was missing or torn; a missing
    // "pad" is inserted as null by the lookup and so counts as bad too.
    std::jthread reader([&] {
      while (writing.load()) {
        auto value = read_json_object_file(target);
        if (!value || !(*value)["pad"].is_string()) ++bad_reads;
      }
    });
    std::vector<std::jthread> writers;
    for (int t = 0; t < kThreads; ++t) {
      // t is captured by value because the loop changes it while the threads run; the shared
      // counters are atomic and captured by reference.
      writers.emplace_back([&, t] {
        for (int i = 0; i < kWrites; ++i) {
          if (!write_store_file(target, text_of(t, i))) ++failures;
        }
      });
    }
    // Writers are joined before the flag is cleared, so the reader keeps going until the last
    // write is done.
    for (auto& w : writers) w.join();
    // The reader stops only on this flag. Its destructor joins at the end of the block and would
    // wait forever if the flag stayed set.
    writing = false;
  }
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(bad_reads.load(), 0);
  auto last = read_json_object_file(target);
  ASSERT_TRUE(last);
  int t = (*last)["t"].get<int>();
  int i = (*last)["i"].get<int>();
  // Comparing the whole text, not just the numbers, catches a record whose pad came from another
  // write.
  EXPECT_EQ(last->dump() + "\n", text_of(t, i));
  // Each thread writes its values in rising order, so whichever write comes last overall is also
  // its own thread's last, with i = 149.
  EXPECT_EQ(i, kWrites - 1) << "the last write of some thread wins";
  EXPECT_EQ(entries(home_), std::vector<std::string>{"rec.json"});
}

// The file must be valid UTF-8 throughout and hold one object, with only spaces, tabs, carriage
// returns and line feeds around it. The "too-deep" case is balanced, well-formed JSON, so its 300
// nested arrays are the sole reason to refuse it.
TEST_F(StoreFilesTest, JsonObjectFileEnvelope) {
  struct Case {
    const char* name;
    std::string bytes;
    bool reads;
  } cases[] = {
      {"spaced", "  {\"root\":\"/a\"}\n", true},
      {"all-ws", "\r\n\t {\"root\":\"/a\"} \r\n\t", true},
      {"compact", "{\"root\":\"/a\"}", true},
      {"array", "[]", false},
      {"trailing", "{\"root\":\"/a\"} x", false},
      {"two-objects", "{}{}", false},
      {"bare", "\"text\"", false},
      {"empty", "", false},
      {"only-ws", "  \n", false},
      {"malformed", "{\"root\":", false},
      {"not-utf8", "{\"root\":\"\xff\"}", false},
      {"not-utf8-outside-strings", "{}\n\xc3", false},
      {"byte-order-mark", "\xef\xbb\xbf{}", false},
      {"form-feed", "\f{}", false},
      {"too-deep", "{\"a\":" + std::string(300, '[') + std::string(300, ']') + "}", false},
  };
  for (const auto& c : cases) {
    std::string p = path(c.name);
    put(p, c.bytes);
    auto value = read_json_object_file(p);
    EXPECT_EQ(value.has_value(), c.reads) << c.name;
    // Converting to std::string compares the characters; two const char pointers would be compared
    // by address.
    if (value && c.name == std::string("spaced")) {
      EXPECT_EQ((*value)["root"], "/a");
    }
  }
  EXPECT_EQ(read_json_object_file(path("missing")), std::nullopt);
  EXPECT_EQ(read_json_object_file(home_), std::nullopt) << "a folder at the path";
  put(path("keys"), "{\"z\":1,\"a\":2}");
  EXPECT_EQ(read_json_object_file(path("keys"))->dump(), "{\"z\":1,\"a\":2}") << "key order is kept";
  put(path("repeat"), "{\"a\":1,\"b\":2,\"a\":3}");
  // A repeated key keeps its first place and takes its last value, so "a" stays in front with 3.
  // This generic reader accepts any repeat; refusing repeated known keys is left to the session
  // parser.
  EXPECT_EQ(read_json_object_file(path("repeat"))->dump(), "{\"a\":3,\"b\":2}");
}

TEST_F(StoreFilesTest, ListingsSortByBytesAndSkipNonUtf8Names) {
  std::string folder = path("sessions");
  ASSERT_TRUE(ensure_dir(folder));
  // The last name is not valid UTF-8. put ignores a failed open, so the expected lists also hold
  // on a file system that refuses such a name.
  for (const char* n : {"b.json", "a.json", "B.json", "\xc3\xa9.json", "bad-\xff.json"}) put(join_path(folder, n), "{}");
  ASSERT_TRUE(ensure_dir(join_path(folder, "sub")));
  // Order is by byte value: "B" (42) comes before "a" (61), and "é" starts with C3 and so comes
  // last. Folders are listed as well.
  EXPECT_EQ(list_file_names(folder),
            (std::vector<std::string>{"B.json", "a.json", "b.json", "sub", "\xc3\xa9.json"}));

  DirNames lazy = list_dir_names(folder);
  EXPECT_TRUE(lazy.opened());
  // The lazy listing gives names in whatever order the folder yields them. A multiset ignores that
  // order but still reveals a name returned twice.
  std::multiset<std::string> seen;
  while (auto name = lazy.next()) seen.insert(*name);
  EXPECT_EQ(seen, (std::multiset<std::string>{"B.json", "a.json", "b.json", "sub", "\xc3\xa9.json"}));
  // Asking again after the end is allowed and keeps returning nothing.
  EXPECT_EQ(lazy.next(), std::nullopt);

  DirNames missing = list_dir_names(path("missing"));
  EXPECT_FALSE(missing.opened());
  // A folder that could not be opened iterates as an empty one, so opened() is the way to tell the
  // two apart.
  EXPECT_EQ(missing.begin(), missing.end());
  EXPECT_TRUE(list_file_names(path("missing")).empty());
  EXPECT_TRUE(list_file_names(path("sessions/a.json")).empty()) << "a file is not a folder";
}

TEST_F(StoreFilesTest, ListSubdirsSkipsFilesAndLinksToFolders) {
  std::string day = path("2024");
  ASSERT_TRUE(ensure_dir(join_path(day, "01")));
  ASSERT_TRUE(ensure_dir(join_path(day, "02")));
  put(join_path(day, "notes.txt"), "x");
  // The target is relative to the link's own folder, so this link does reach a real folder and is
  // skipped for being a link. The next one leads nowhere.
  ASSERT_EQ(::symlink("01", join_path(day, "link-to-01").c_str()), 0);
  ASSERT_EQ(::symlink("gone", join_path(day, "dangling").c_str()), 0);
  auto subdirs = list_subdirs(day);
  std::sort(subdirs.begin(), subdirs.end());
  // The results are full paths, not bare names. They are sorted first because the test relies on
  // no particular order.
  EXPECT_EQ(subdirs, (std::vector<std::string>{join_path(day, "01"), join_path(day, "02")}));
  EXPECT_TRUE(list_subdirs(path("missing")).empty());
  EXPECT_TRUE(list_subdirs(join_path(day, "notes.txt")).empty());
}

TEST_F(StoreFilesTest, ReadFileTailKeepsTheLastFourMebibytes) {
  std::string big;
  big.reserve(5 * 1024 * 1024);
  for (int i = 0; big.size() < 5 * 1024 * 1024; ++i) big += "line " + std::to_string(i) + "\n";
  // The loop may overshoot by part of a line; cutting to exactly 5 MiB makes the expected start of
  // the tail easy to compute.
  big.resize(5 * 1024 * 1024);
  put(path("app.log"), big);
  auto tail = read_file_tail(path("app.log"));
  ASSERT_TRUE(tail);
  ASSERT_EQ(tail->size(), kFileTailBytes);
  // Comparing inside EXPECT_TRUE keeps a mismatch from printing megabytes of text. The tail starts
  // at an exact byte, possibly in the middle of a line.
  EXPECT_TRUE(*tail == big.substr(big.size() - kFileTailBytes));

  put(path("small.log"), "one\ntwo\n");
  EXPECT_EQ(read_file_tail(path("small.log")), "one\ntwo\n");
  put(path("empty.log"), "");
  EXPECT_EQ(read_file_tail(path("empty.log")), "");
  // The literal is split because "b" is a hex digit and would otherwise be read as part of the
  // escape. The one invalid byte becomes the three bytes of U+FFFD, and the text around it is
  // kept.
  put(path("bad.log"), "a\xff" "b");
  EXPECT_EQ(read_file_tail(path("bad.log")), "a\xef\xbf\xbd" "b");
  EXPECT_EQ(read_file_tail(path("missing.log")), std::nullopt);
  EXPECT_EQ(read_file_tail(home_), std::nullopt) << "a folder cannot be read";
}

TEST_F(StoreFilesTest, ReadFileTailCutsInsideACharacterAsReplacement) {
  // The cut lands inside "é" (2 bytes): its second byte alone becomes U+FFFD.
  std::string text = "\xc3\xa9" + std::string(kFileTailBytes - 1, 'x');
  put(path("cut.log"), text);
  auto tail = read_file_tail(path("cut.log"));
  ASSERT_TRUE(tail);
  EXPECT_EQ(tail->substr(0, 3), "\xef\xbf\xbd");
  // One stray byte turns into three, so the result is two bytes longer than kFileTailBytes: the
  // limit applies to the bytes read, not to the text returned.
  EXPECT_EQ(tail->size(), kFileTailBytes - 1 + 3);
}

}  // namespace
}  // namespace vl
