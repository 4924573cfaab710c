// test-label: store
#include "core/local/repo.h"

#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

#include "core/local/record_lock.h"
#include "core/local/store.h"
#include "core/shared/fs.h"
#include "tests/support/temp_dir.h"

namespace vl {
namespace {

using test::TempDir;

mode_t mode_of(const std::string& path) {
  auto st = file_status(path);
  return st ? st->mode : 0;
}

LocalRepo parsed(std::string_view text) {
  auto r = parse_local_repo(text);
  EXPECT_TRUE(r.has_value()) << text;
  return r.value_or(LocalRepo{});
}

TEST(RepoReader, WrongKindsReadAsDefaults) {
  const LocalRepo r = parsed(
      R"({"root":"/w/a","name":7,"firstSeenAt":null,"lastSeenAt":["x"],"registered":"yes",)"
      R"("via":false,"ignored":null,"hidden":true,"added":false,"inner":3.5,"offBoard":0,)"
      R"("links":[{"name":"Docs","url":"https://d"},5],"hideAuto":"repo"})");
  EXPECT_EQ(r.root, "/w/a");
  EXPECT_EQ(r.name, "");
  EXPECT_EQ(r.first_seen_at, "");
  EXPECT_EQ(r.last_seen_at, "");
  EXPECT_EQ(r.registered, std::nullopt);
  EXPECT_EQ(r.via, std::nullopt);
  EXPECT_EQ(r.ignored, std::nullopt);
  EXPECT_EQ(r.hidden, std::optional<bool>(true));
  EXPECT_EQ(r.added, std::optional<bool>(false));
  EXPECT_EQ(r.inner, std::nullopt);
  EXPECT_EQ(r.off_board, std::nullopt);
  EXPECT_TRUE(r.links.empty());
  EXPECT_TRUE(r.hide_auto.empty());
  EXPECT_TRUE(r.unknown.empty());
}

TEST(RepoReader, InnerNeedsAPlainIntegerInRange) {
  struct Case {
    const char* value;
    std::optional<std::uint32_t> inner;
  };
  const Case cases[] = {
      {"3", 3},          {"0", 0},         {"4294967295", 4294967295u}, {"4294967296", std::nullopt},
      {"3.0", std::nullopt}, {"3e0", std::nullopt}, {"-1", std::nullopt}, {"\"3\"", std::nullopt},
      {"null", std::nullopt}, {"18446744073709551616", std::nullopt},
  };
  for (const Case& c : cases) {
    const LocalRepo r = parsed(std::string(R"({"root":"/a","inner":)") + c.value + "}");
    EXPECT_EQ(r.inner, c.inner) << c.value;
  }
}

TEST(RepoReader, LinksAreWholeOrNothing) {
  struct Case {
    const char* links;
    std::vector<ProjectLink> expected;
  };
  const Case cases[] = {
      {R"([["Docs","https://d"]])", {{"Docs", "https://d"}}},
      {R"([["Docs"]])", {{"Docs", ""}}},
      {R"([[]])", {{"", ""}}},
      {R"([["a","b","c"]])", {}},
      {R"([{"url":"https://u","x":1,"name":5}])", {{"", "https://u"}}},
      {R"([{"name":"a","url":"u"},["b","v"]])", {{"a", "u"}, {"b", "v"}}},
      {R"([{"name":"a","name":"b","url":"u"}])", {}},
      {R"([{"url":"u","url":"v"}])", {}},
      {R"([{"name":"a","url":"u","x":{"name":1,"name":2}}])", {{"a", "u"}}},
      {R"([{"name":"a"},"b"])", {}},
      {R"({"name":"a","url":"u"})", {}},
      {R"("https://u")", {}},
  };
  for (const Case& c : cases) {
    const LocalRepo r = parsed(std::string(R"({"root":"/a","links":)") + c.links + "}");
    EXPECT_EQ(r.links, c.expected) << c.links;
  }
}

TEST(RepoReader, HideAutoNeedsOnlyStrings) {
  EXPECT_EQ(parsed(R"({"hideAuto":["repo","home"]})").hide_auto, (std::vector<std::string>{"repo", "home"}));
  EXPECT_TRUE(parsed(R"({"hideAuto":["repo",1]})").hide_auto.empty());
  EXPECT_TRUE(parsed(R"({"hideAuto":"repo"})").hide_auto.empty());
}

TEST(RepoReader, RepeatedKeys) {
  // A known key twice spoils the record, also when its first value was malformed.
  EXPECT_FALSE(parse_local_repo(R"({"root":"/a","root":"/b"})"));
  EXPECT_FALSE(parse_local_repo(R"({"inner":1.5,"inner":2})"));
  EXPECT_FALSE(parse_local_repo(R"({"links":[],"links":[["a","b"]]})"));
  EXPECT_FALSE(parse_local_repo(R"({"links":[["a","b"]],"links":5})"));
  // ... except "links" after a malformed "links".
  auto r = parse_local_repo(R"({"links":5,"links":[["a","b"]]})");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->links, (std::vector<ProjectLink>{{"a", "b"}}));
  r = parse_local_repo(R"({"links":5,"links":7,"root":"/x"})");
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->links.empty());
  // Unknown keys: the first position, the last value.
  r = parse_local_repo(R"({"x":1,"root":"/a","y":2,"x":3})");
  ASSERT_TRUE(r);
  EXPECT_EQ(stringify(r->unknown), R"({"x":3,"y":2})");
}

TEST(RepoReader, TextAroundTheObject) {
  EXPECT_TRUE(parse_local_repo(" \t\r\n{\"root\":\"/a\"} \n\n"));
  EXPECT_TRUE(parse_local_repo("{}"));
  EXPECT_FALSE(parse_local_repo("[]"));
  EXPECT_FALSE(parse_local_repo(R"({"root":"/a"} x)"));
  EXPECT_FALSE(parse_local_repo(R"({"root":"/a"}{})"));
  EXPECT_FALSE(parse_local_repo("\"/a\""));
  EXPECT_FALSE(parse_local_repo(""));
  EXPECT_FALSE(parse_local_repo("\xEF\xBB\xBF{}"));
  EXPECT_FALSE(parse_local_repo("{\"root\":\"/\xC3\"}"));
  EXPECT_FALSE(parse_local_repo(R"({"root":"/a")"));
}

TEST(RepoWriter, Bytes) {
  LocalRepo r = empty_local_repo();
  EXPECT_EQ(local_repo_text(r), "{\"root\":\"\",\"name\":\"\",\"firstSeenAt\":\"\",\"lastSeenAt\":\"\"}\n");

  r.root = "/w/\xED\x95\x9C \"q\"";
  r.name = "\xED\x95\x9C";
  r.first_seen_at = "2024-01-02T03:04:05.678Z";
  r.last_seen_at = "2024-01-03T03:04:05.678Z";
  r.registered = false;
  r.via = "user";
  r.ignored = true;
  r.hidden = false;
  r.added = true;
  r.links = {{"Docs", "https://d"}, {"", ""}};
  r.hide_auto = {"repo"};
  r.off_board = false;
  r.inner = 4294967295u;
  r.unknown["zeta"] = Json::parse(R"({"b":[1,2.5,null],"a":"x"})");
  r.unknown["alpha"] = nullptr;
  EXPECT_EQ(local_repo_text(r),
            "{\"root\":\"/w/\xED\x95\x9C \\\"q\\\"\",\"name\":\"\xED\x95\x9C\","
            "\"firstSeenAt\":\"2024-01-02T03:04:05.678Z\",\"lastSeenAt\":\"2024-01-03T03:04:05.678Z\","
            "\"registered\":false,\"via\":\"user\",\"ignored\":true,\"hidden\":false,\"added\":true,"
            "\"links\":[{\"name\":\"Docs\",\"url\":\"https://d\"},{\"name\":\"\",\"url\":\"\"}],"
            "\"hideAuto\":[\"repo\"],\"offBoard\":false,\"inner\":4294967295,"
            "\"zeta\":{\"b\":[1,2.5,null],\"a\":\"x\"},\"alpha\":null}\n");
}

TEST(RepoWriter, RoundTripMovesUnknownKeysAfterKnownOnes) {
  const std::string in =
      R"({"root":"/a","name":"a","keep":{"z":1,"y":[true]},"links":[],"offBoard":false,)"
      R"("firstSeenAt":"1","hideAuto":[],"registered":"x","lastSeenAt":"2","more":"m"})";
  EXPECT_EQ(local_repo_text(parsed(in)),
            R"({"root":"/a","name":"a","firstSeenAt":"1","lastSeenAt":"2","offBoard":false,)"
            R"("keep":{"z":1,"y":[true]},"more":"m"})"
            "\n");
}

TEST(RepoFiles, LoadAndSave) {
  TempDir dir;
  const std::string home = dir.path();
  const std::string path = repo_file_path(home, "/w/a");
  // The folder is not made by the writer.
  LocalRepo r = empty_local_repo();
  r.root = "/w/a";
  EXPECT_FALSE(save_repo(path, r));
  EXPECT_FALSE(load_repo(path));

  ASSERT_TRUE(ensure_dir(local_repos_dir(home)));
  ASSERT_TRUE(save_repo(path, r));
  EXPECT_EQ(mode_of(path), 0600u);
  EXPECT_EQ(load_repo(path), r);
  EXPECT_EQ(try_read_file(path), local_repo_text(r));

  const struct {
    const char* bytes;
    bool reads;
  } files[] = {{"[]", false}, {"{\"root\":\"/a\"} x", false}, {"{\"root\":\"/\xFF\"}", false},
               {"  {\"root\":\"/a\"}\n", true}, {"", false}};
  for (const auto& f : files) {
    dir.write("local/repos/f.json", f.bytes);
    EXPECT_EQ(load_repo(dir.at("local/repos/f.json")).has_value(), f.reads) << f.bytes;
  }
  // A folder at the path reads as no record.
  ASSERT_TRUE(ensure_dir(dir.at("local/repos/d.json")));
  EXPECT_FALSE(load_repo(dir.at("local/repos/d.json")));
}

TEST(RepoFiles, TouchCreatesThenRefreshesKeepingEverythingElse) {
  TempDir dir;
  const std::string home = dir.path();
  ASSERT_TRUE(ensure_dir(local_repos_dir(home)));
  auto first = touch_repo(home, "/w/app/", "2024-01-01T00:00:00.000Z");
  ASSERT_TRUE(first);
  EXPECT_EQ(try_read_file(repo_file_path(home, "/w/app/")),
            "{\"root\":\"/w/app/\",\"name\":\"app\",\"firstSeenAt\":\"2024-01-01T00:00:00.000Z\","
            "\"lastSeenAt\":\"2024-01-01T00:00:00.000Z\"}\n");

  dir.write("local/repos/" + repo_key("/w/app/") + ".json",
            R"({"root":"/w/app/","name":"Mine","firstSeenAt":"2020","lastSeenAt":"2021","registered":true,)"
            R"("links":[["a","b"]],"x":1})");
  auto second = touch_repo(home, "/w/app/", "2024-02-02T00:00:00.000Z");
  ASSERT_TRUE(second);
  EXPECT_EQ(try_read_file(repo_file_path(home, "/w/app/")),
            "{\"root\":\"/w/app/\",\"name\":\"Mine\",\"firstSeenAt\":\"2020\","
            "\"lastSeenAt\":\"2024-02-02T00:00:00.000Z\",\"registered\":true,"
            "\"links\":[{\"name\":\"a\",\"url\":\"b\"}],\"x\":1}\n");
  EXPECT_EQ(load_repo(repo_file_path(home, "/w/app/")), *second);

  // A malformed record is replaced; a record that cannot be saved reports the error.
  dir.write("local/repos/" + repo_key("/w/b") + ".json", "{broken");
  auto third = touch_repo(home, "/w/b", "2024-03-03T00:00:00.000Z");
  ASSERT_TRUE(third);
  EXPECT_EQ(third->first_seen_at, "2024-03-03T00:00:00.000Z");
  TempDir other;
  EXPECT_FALSE(touch_repo(other.path(), "/w/b", "t"));
}

TEST(RepoFiles, TouchesDoNotUndoOtherWritersOfTheRecord) {
  // Touches race with other read-modify-writes of the same record in this process; none of
  // the links added meanwhile may be lost.
  TempDir dir;
  const std::string home = dir.path();
  const std::string path = repo_file_path(home, "/w/x");
  ASSERT_TRUE(ensure_dir(local_repos_dir(home)));
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < 2; ++t)
      threads.emplace_back([&home] {
        for (int i = 0; i < 100; ++i) (void)touch_repo(home, "/w/x", "2024-01-01T00:00:00.000Z");
      });
    for (int t = 0; t < 2; ++t)
      threads.emplace_back([&path, t] {
        for (int i = 0; i < 50; ++i) {
          RecordLock lock(path);
          LocalRepo r = load_repo(path).value_or(empty_local_repo());
          r.root = "/w/x";
          r.links.push_back({std::to_string(t), std::to_string(i)});
          (void)save_repo(path, r);
        }
      });
  }
  auto r = load_repo(path);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->links.size(), 100u);
  EXPECT_EQ(r->name, "x");
}

TEST(RepoMarkers, PathsAndWrite) {
  EXPECT_EQ(ignored_marker_path("A-b_c.9", "/h"), "/h/local/ignored/A-b_c.9");
  EXPECT_EQ(rehome_marker_path("A-b_c.9", "/h/"), "/h/local/rehome/A-b_c.9");
  EXPECT_EQ(ignored_marker_path("../x y", "/h"), "/h/local/ignored/.._x_y");
  EXPECT_EQ(rehome_marker_path("a\xF0\x9F\x98\x80" "b", "/h"), "/h/local/rehome/a__b");

  TempDir dir;
  const std::string home = dir.path();
  mark_folder_ignored("s1", "/w/app", home);
  const std::string marker = ignored_marker_path("s1", home);
  EXPECT_EQ(try_read_file(marker), "/w/app");
  EXPECT_EQ(mode_of(marker), 0600u);
  EXPECT_EQ(mode_of(local_ignored_dir(home)), 0700u);
  mark_folder_ignored("s1", "", home);
  EXPECT_EQ(try_read_file(marker), "");
  // A folder in the way: nothing written, nothing reported.
  ASSERT_TRUE(ensure_dir(ignored_marker_path("s2", home)));
  mark_folder_ignored("s2", "/w/b", home);
  EXPECT_TRUE(is_directory(ignored_marker_path("s2", home)));
}

TEST(RepoPaths, IsSameOrInside) {
  struct Case {
    const char* path;
    const char* folder;
    bool inside;
  };
  const Case cases[] = {
      {"/w/app", "/w/app", true},       {"/w/app/src", "/w/app", true},  {"/w/app2", "/w/app", false},
      {"/w/app", "/w/app/", false},     {"/w/app/", "/w/app/", true},    {"/w/app/x", "/w/app/", true},
      {"/w/app/", "/w/app", true},      {"/w", "/w/app", false},         {"/anything/at/all", "/", true},
      {"/", "/", true},                 {"relative", "/", false},        {"/W/App/src", "/w/app", false},
      {"/w/app//x", "/w/app", true},    {"", "", true},                  {"/a", "", true},
      {"a", "", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(is_same_or_inside(c.path, c.folder), c.inside) << c.path << " in " << c.folder;
}

TEST(RepoPaths, BaseName) {
  const std::pair<const char*, const char*> cases[] = {
      {"/w/app", "app"}, {"/w/app///", "app"}, {"app", "app"}, {"///", "///"}, {"/", "/"},
      {"", ""},          {"/w/\xED\x95\x9C", "\xED\x95\x9C"}, {"a/b/", "b"},
  };
  for (const auto& [path, name] : cases) EXPECT_EQ(base_name(path), name) << path;
}

TEST(RepoLinks, IsWebLink) {
  const std::string long_tail(2048 - std::string("https://e.com/").size(), 'a');
  struct Case {
    std::string text;
    bool link;
  };
  const Case cases[] = {
      {"https://example.com", true},
      {"  https://example.com/x?q=1#f \n", true},
      {"HTTPS://EXAMPLE.COM", true},
      {"http://user:pass@host:8080/p", true},
      {"http:example.com", true},          // special scheme without slashes
      {"https:\\\\example.com\\x", true},  // backslashes count as slashes
      {"http:///example.com", true},       // extra slashes before the host are skipped
      {"http://[::1]:3000", true},
      {"http://0x7f.1/", true},
      {"https://ex%41mple.com", true},
      {"\xC2\xA0https://example.com\xE3\x80\x80", true},  // U+00A0 and U+3000 are trimmed
      {"https://example.com\xC2\x85", true},              // so is U+0085
      {"https://e.com/" + long_tail, true},                // 2048 bytes
      {"https://e.com/" + long_tail + "a", false},         // 2049 bytes
      {"  https://e.com/" + long_tail + "  ", true},       // the limit counts after the trim
      {"https://exa mple.com", false},
      {"https://example.com/a\tb", false},
      {"https://example.com/a\xC2\x85" "b", false},
      {"https://example.com/\xE2\x80\xAF", true},  // U+202F at the end is trimmed
      {"https://a\xE2\x80\xAF" "b.com", false},
      {"ftp://example.com", false},
      {"mailto:someone@example.com", false},
      {"javascript:alert(1)", false},
      {"file:///etc/passwd", false},
      {"https://", false},
      {"https://@", false},
      {"http://256.256.256.256", false},
      {"https://example.com:65536", false},
      {"//example.com", false},
      {"example.com", false},
      {"\xEF\xBB\xBFhttps://example.com", false},  // U+FEFF is not white space here
      {std::string("https://example.com/a\0b", 23), false},  // NUL would cut the opener's argument
      {"https://example.com/a\x01" "b", false},
      {"https://example.com/a\x1B[31m", false},
      {"https://example.com/a\x7F", false},
      {"https://example.com/a\xC2\x9B" "b", false},          // C1 CSI
      {"https://example.com/\xE2\x80\xAE" "fdp.exe", false},  // U+202E right-to-left override
      {"https://exa\xE2\x80\x8Fmple.com", false},             // U+200F right-to-left mark
      {"https://example.com/\xE2\x81\xA6x", false},           // U+2066 isolate
      {"https://example.com/\xD8\x9C", false},                 // U+061C Arabic letter mark
      {"https://example.com/\xFF", false},                     // not UTF-8
      {"https://example.com/\xC3\xA9t\xC3\xA9", true},        // other letters stay
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_web_link(c.text), c.link) << c.text;
}

}  // namespace
}  // namespace vl
