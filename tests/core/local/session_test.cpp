// test-label: store
#include "core/local/session.h"

// Designated initialisers below name only the fields a case sets.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "tests/support/temp_dir.h"

namespace vl {
namespace {

using test::TempDir;

// Adjacent literals join into one string, so the splits add no bytes; only the last piece adds the
// newline that ends the record. The unset task, activity and pid stand as null, while offset,
// lastTurnAt and title are left out altogether.
constexpr std::string_view kNewCodexSession =
    R"({"id":"0199aa","tool":"codex","origin":"cli","cwd":"/w/app/src","root":"/w/app","status":"open",)"
    R"("task":null,"activity":null,"pid":null,"transcript":"/h/.codex/sessions/2024/01/02/rollout-x.jsonl",)"
    R"("startedAt":"2024-01-02T03:04:05.678Z","lastSeenAt":"2024-01-02T03:04:05.678Z"})"
    "\n";

TEST(SessionRecord, WritesTheFileFormByteForByte) {
  LocalSession s;
  s.id = "0199aa";
  s.tool = "codex";
  s.origin = "cli";
  s.cwd = "/w/app/src";
  s.root = "/w/app";
  s.status = "open";
  s.transcript = "/h/.codex/sessions/2024/01/02/rollout-x.jsonl";
  // One assignment fills both times, which is why startedAt and lastSeenAt are equal in the
  // constant.
  s.started_at = s.last_seen_at = "2024-01-02T03:04:05.678Z";
  EXPECT_EQ(local_session_text(s), kNewCodexSession);

  // Optional tail keys appear only when present, in their fixed order, before unknown keys;
  // numbers are plain decimal and non-ASCII text stays UTF-8.
  s.pid = 4294967295u;
  // This is 2^64 - 1, the largest offset. A writer that went through a double would round it to
  // 18446744073709551616, so the exact digits below show that integers stay integers.
  s.offset = 18446744073709551615ull;
  s.title = "제목 \"q\"";
  s.last_turn_at = "2024-01-02T04:00:00.000Z";
  // "z" stands before "a" so that sorting the unknown keys would change the output; they must come
  // out in the order they were parsed.
  s.unknown = Json::parse(R"({"z":1,"a":{"b":[true,null]}})");
  EXPECT_EQ(local_session_text(s),
            R"({"id":"0199aa","tool":"codex","origin":"cli","cwd":"/w/app/src","root":"/w/app","status":"open",)"
            R"("task":null,"activity":null,"pid":4294967295,"transcript":"/h/.codex/sessions/2024/01/02/rollout-x.jsonl",)"
            R"("startedAt":"2024-01-02T03:04:05.678Z","lastSeenAt":"2024-01-02T03:04:05.678Z",)"
            R"("offset":18446744073709551615,"lastTurnAt":"2024-01-02T04:00:00.000Z","title":"제목 \"q\"",)"
            R"("z":1,"a":{"b":[true,null]}})"
            "\n");
}

TEST(SessionRecord, UnknownKeysNamingKnownFieldsAreNotWritten) {
  // A caller-built map must not smuggle in a second "id" or an absent tail key, which would
  // make the file unreadable or change a field on the next read.
  LocalSession s;
  // The three keys cover three situations: "id" is written in every record, "title" is a tail key
  // this record lacks, and "keep" is really unknown. Only "keep" may reach the text.
  s.unknown = Json::parse(R"({"id":"x","title":"t","keep":2})");
  const std::string text = local_session_text(s);
  // This is also the file form of a default record: plain texts become "", while the optional
  // origin, task, activity, pid and transcript become null.
  EXPECT_EQ(text,
            R"({"id":"","tool":"","origin":null,"cwd":"","root":"","status":"","task":null,"activity":null,)"
            R"("pid":null,"transcript":null,"startedAt":"","lastSeenAt":"","keep":2})"
            "\n");
  auto back = parse_local_session(text);
  ASSERT_TRUE(back);
  // Reading undoes the defaults: "" gives an empty text and null gives an absent optional, so the
  // record equals one where only unknown was set.
  EXPECT_EQ(*back, (LocalSession{.unknown = Json::parse(R"({"keep":2})")}));
}

// A field of the wrong kind falls back to its default without failing the record, so each case
// must parse and then match in all fields.
TEST(SessionRecord, ReadsEachFieldLeniently) {
  struct Case {
    const char* name;
    std::string text;
    LocalSession want;
  };
  // In the first case status 5 is no text and becomes "", pid -1 and offset 1.5 are no unsigned
  // integers and become absent, and title null is absent, leaving just the id. The limits are
  // tried from both sides: pid 4294967295 is kept, but 4294967296 must be absent, not wrapped to
  // 0. 1e3 is absent although it equals 1000, because only a number written as an integer counts.
  const std::vector<Case> cases = {
      {"wrong kinds degrade per field", R"({"id":"s1","status":5,"pid":-1,"offset":1.5,"title":null})",
       {.id = "s1"}},
      {"texts of other kinds are empty",
       R"({"id":null,"tool":1,"cwd":[],"root":{},"status":true,"startedAt":false,"lastSeenAt":2.5})", {}},
      {"optional texts of other kinds are absent",
       R"({"origin":1,"task":[],"activity":{},"transcript":false,"lastTurnAt":3,"title":null})", {}},
      {"largest pid kept", R"({"pid":4294967295})", {.pid = 4294967295u}},
      {"pid beyond 32 bits absent", R"({"pid":4294967296})", {}},
      {"pid with exponent absent", R"({"pid":1e3})", {}},
      {"pid as text absent", R"({"pid":"12"})", {}},
      {"largest offset kept", R"({"offset":18446744073709551615})", {.offset = 18446744073709551615ull}},
      {"negative offset absent", R"({"offset":-3})", {}},
      {"offset beyond 64 bits absent", R"({"offset":18446744073709551616})", {}},
      {"white space around the object", " \t\r\n{\"tool\":\"codex\"} \n\n", {.tool = "codex"}},
      {"every field",
       R"({"id":"a","tool":"t","origin":"cli","cwd":"/c","root":"/r","status":"running","task":"fix",)"
       R"("activity":"edit","pid":7,"transcript":"/x","startedAt":"s","lastSeenAt":"l","offset":9,)"
       R"("lastTurnAt":"lt","title":"ti"})",
       {.id = "a", .tool = "t", .origin = "cli", .cwd = "/c", .root = "/r", .status = "running", .task = "fix",
        .activity = "edit", .pid = 7, .transcript = "/x", .started_at = "s", .last_seen_at = "l", .offset = 9,
        .last_turn_at = "lt", .title = "ti"}},
      {"unknown keys kept in order, a repeat keeps its first place and last value",
       R"({"x":1,"id":"a","y":[2],"x":{"k":"v"}})",
       {.id = "a", .unknown = Json::parse(R"({"x":{"k":"v"},"y":[2]})")}},
  };
  for (const Case& c : cases) {
    // Names the case in a failure message. The ASSERT below leaves the whole test, so a case that
    // does not parse also stops the ones after it.
    SCOPED_TRACE(c.name);
    auto got = parse_local_session(c.text);
    ASSERT_TRUE(got);
    // Equality covers the unknown map too, so a wrongly kept or lost extra key fails here. The
    // file form is printed on a mismatch.
    EXPECT_EQ(*got, c.want) << local_session_text(*got);
  }
}

// Leniency ends at the record's outline: the text must hold exactly one object and nothing but
// white space around it. A repeated known key refuses the record, whereas a repeated unknown key
// is merged, as the test above shows.
TEST(SessionRecord, RefusesWhatIsNotOneRecord) {
  const std::vector<std::string> texts = {
      "",
      "   \n",
      "[]",
      "\"id\"",
      "null",
      R"({"id":"a"} {})",
      R"({"id":"a"} x)",
      R"({"id":"a","id":"b"})",       // a known key twice
      R"({"pid":1,"x":0,"pid":1})",   // also when the repeats are apart
      R"({"id":"a",})",
      "\xEF\xBB\xBF{}",               // a byte-order mark is not white space
      "\f{}",                         // nor is a form feed
  };
  for (const std::string& t : texts) EXPECT_FALSE(parse_local_session(t)) << t;
}

TEST(SessionRecord, RoundTripKeepsUnknownKeysAfterTheKnownOnes) {
  TempDir home;
  const std::string path = home.at("local/sessions/a.json");
  // Known and unknown keys are mixed, and several known ones are missing, so a save has to reorder
  // the record and fill in "" or null for the missing keys.
  home.write("local/sessions/a.json",
           R"({"x":1,"id":"a","tool":"claude","later":{"deep":[1,2.5,"é"]},"status":"waiting","lastTurnAt":null,)"
           R"("title":"T","offset":12,"y":[2]})"
           "\n");
  auto s = read_session_file(path);
  ASSERT_TRUE(s);
  // The target already exists, so this also checks that a save replaces the earlier content.
  ASSERT_TRUE(save_session(path, *s));
  // Known keys in their order (a null lastTurnAt left out), then x, later, y as read.
  EXPECT_EQ(try_read_file(home.at("local/sessions/a.json")),
            R"({"id":"a","tool":"claude","origin":null,"cwd":"","root":"","status":"waiting","task":null,)"
            R"("activity":null,"pid":null,"transcript":null,"startedAt":"","lastSeenAt":"","offset":12,)"
            R"("title":"T","x":1,"later":{"deep":[1,2.5,"é"]},"y":[2]})"
            "\n");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The mask drops the file type bits of st_mode, leaving the permissions: read and write for the
  // owner, nothing for others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(SessionRecord, ReadingFilesNeverFails) {
  TempDir home;
  // C3 opens a two-byte character, but 28 is "(" and not a continuation byte.
  home.write("local/sessions/bad.json", "{\"id\":\"\xC3\x28\"}");  // invalid UTF-8
  EXPECT_FALSE(read_session_file(home.at("local/sessions/bad.json")));
  EXPECT_FALSE(read_session_file(home.at("local/sessions/missing.json")));
  (void)ensure_dir(home.at("local/sessions/dir.json"));  // a folder at the path
  EXPECT_FALSE(read_session_file(home.at("local/sessions/dir.json")));
  // The id "dir" leads to local/sessions/dir.json, the same folder as above, so loading by id
  // gives the same empty result as reading by path.
  EXPECT_FALSE(load_session(home.path(), "dir"));
}

TEST(SessionRecord, LoadSessionRefusesInvalidIdsWithoutTouchingFiles) {
  TempDir home;
  // Readable records where an unchecked id would lead.
  home.write("local/x.json", R"({"id":"x"})");
  // The files exist and parse, so an empty result below can only come from the id check, not from
  // a missing file. From local/sessions, "../x" would lead to local/x.json, written above.
  home.write("local/sessions/.hidden.json", R"({"id":".hidden"})");
  // 200 characters exceed the limit of 128 for an id, yet with ".json" the name is still short
  // enough for common file systems to hold.
  const std::string long_id(200, 'a');
  home.write("local/sessions/" + long_id + ".json", R"({"id":"long"})");
  EXPECT_FALSE(load_session(home.path(), "../x"));
  EXPECT_FALSE(load_session(home.path(), ".hidden"));
  EXPECT_FALSE(load_session(home.path(), long_id));
  EXPECT_FALSE(load_session(home.path(), ""));

  // The counterpart to the refusals: capitals, digits, "-", "_" and a dot that is not in first
  // place are all allowed.
  home.write("local/sessions/A-b_c.9.json", R"({"id":"A-b_c.9"})");
  auto ok = load_session(home.path(), "A-b_c.9");
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->id, "A-b_c.9");
}

TEST(SessionRecord, SaveReportsTheErrorAndKeepsTheOldFile) {
  TempDir home;
  // No sessions folder: save_session does not make it.
  auto missing = save_session(home.at("local/sessions/a.json"), LocalSession{.id = "a"});
  ASSERT_FALSE(missing);
  // The caller gets the failure as an error value of kind Io, not as an exception.
  EXPECT_EQ(missing.error().kind, ErrorKind::Io);

  // A folder in the way of the rename: the error comes back and the folder stays.
  (void)ensure_dir(home.at("local/sessions/b.json/inner"));
  // A file cannot be renamed over a folder, so the save fails at its last step, when the new
  // content has already been written elsewhere.
  auto blocked = save_session(home.at("local/sessions/b.json"), LocalSession{.id = "b"});
  ASSERT_FALSE(blocked);
  EXPECT_TRUE(is_directory(home.at("local/sessions/b.json/inner")));
  // The listing includes folders, so b.json is expected; a temporary file left by the failed save
  // would appear as a second name.
  EXPECT_EQ(list_file_names(home.at("local/sessions")), std::vector<std::string>{"b.json"});
}

}  // namespace
}  // namespace vl
