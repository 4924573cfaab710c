// test-label: app
// test-links: vl-app
// notes.json: a round trip with unknown members kept in place, damaged and unreadable files
// set aside and never written over, the one-time notes.md import, clipping, and new notes'
// ids.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/base/notes.h"
#include "core/shared/fs.h"
#include "tests/support/temp_dir.h"

namespace vl::app {
namespace {

constexpr std::int64_t kNow = 1'700'000'000'000;

std::vector<std::string> names_in(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(NotesStore, RoundTripKeepsOrderAndUnknownMembers) {
  test::TempDir dir;
  dir.write("notes.json", R"([
  {"id": "a1", "pinned": true, "text": "first\nline", "created": "2026-01-01T00:00:00.000Z",
   "updated": "2026-01-02T00:00:00.000Z", "colour": {"name": "teal"}},
  {"id": "b2", "text": "second", "created": 5},
  {"id": 7, "text": "numeric id"},
  {"id": "c3"},
  "not an object"
])");
  std::vector<Note> notes = load_notes(dir.path(), kNow);
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[0].id, "a1");
  EXPECT_EQ(notes[0].text, "first\nline");
  EXPECT_EQ(notes[1].created, "");  // not a text
  EXPECT_EQ(notes[1].updated, "");

  ASSERT_TRUE(save_notes(dir.path(), notes));
  const std::string written = *try_read_file(dir.at("notes.json"));
  EXPECT_EQ(written, R"([
  {
    "id": "a1",
    "text": "first\nline",
    "created": "2026-01-01T00:00:00.000Z",
    "updated": "2026-01-02T00:00:00.000Z",
    "pinned": true,
    "colour": {
      "name": "teal"
    }
  },
  {
    "id": "b2",
    "text": "second",
    "created": "",
    "updated": ""
  }
]
)");
  struct stat info{};
  ASSERT_EQ(::stat(dir.at("notes.json").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(load_notes(dir.path(), kNow), notes);

  ASSERT_TRUE(save_notes(dir.path(), {}));
  EXPECT_EQ(*try_read_file(dir.at("notes.json")), "[]\n");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"notes.json"});  // no temporary file left
}

TEST(NotesStore, UnusableFilesAreSetAsideAndNeverWrittenOver) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {"not JSON", "[{\"id\": "},
      {"an object", R"({"id": "a", "text": "b"})"},
      {"not UTF-8", "[{\"id\": \"a\", \"text\": \"\xff\xfe\"}]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    dir.write("notes.json", c.bytes);
    EXPECT_TRUE(load_notes(dir.path(), kNow).empty());
    const std::string aside = dir.at("notes.json.broken-1700000000000");
    EXPECT_EQ(try_read_file(aside), std::optional<std::string>(c.bytes));
    // The next save starts a fresh file and leaves the set-aside one alone.
    ASSERT_TRUE(save_notes(dir.path(), {}));
    EXPECT_EQ(*try_read_file(dir.at("notes.json")), "[]\n");
    EXPECT_EQ(try_read_file(aside), std::optional<std::string>(c.bytes));
  }

  // A damaged file still in place (it could not be moved) is refused, not replaced.
  test::TempDir dir;
  dir.write("notes.json", "garbage");
  EXPECT_FALSE(save_notes(dir.path(), {}));
  EXPECT_EQ(*try_read_file(dir.at("notes.json")), "garbage");

  // A folder at the path stays where it is, and so does notes.md, whose import cannot be saved.
  test::TempDir held;
  ASSERT_TRUE(ensure_dir(held.at("notes.json")));
  held.write("notes.md", "old notes");
  EXPECT_EQ(load_notes(held.path(), kNow).size(), 1u);
  EXPECT_TRUE(is_directory(held.at("notes.json")));
  EXPECT_TRUE(path_exists(held.at("notes.md")));
}

TEST(NotesStore, ImportsNotesMdOnce) {
  test::TempDir dir;
  dir.write("notes.md", "\n\nfirst paragraph\n\nsecond\n\nthird\n");
  std::vector<Note> notes = load_notes(dir.path(), kNow);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].text, "first paragraph\n\nsecond\n\nthird");
  EXPECT_EQ(notes[0].created, "2023-11-14T22:13:20.000Z");
  EXPECT_EQ(notes[0].updated, notes[0].created);
  EXPECT_FALSE(path_exists(dir.at("notes.md")));
  EXPECT_EQ(try_read_file(dir.at("notes.md.imported")), std::optional<std::string>("\n\nfirst paragraph\n\nsecond\n\nthird\n"));
  EXPECT_EQ(load_notes(dir.path(), kNow + 1), notes);

  test::TempDir blank;
  blank.write("notes.md", " \n\t\n");
  EXPECT_TRUE(load_notes(blank.path(), kNow).empty());
  EXPECT_TRUE(path_exists(blank.at("notes.md")));
  EXPECT_FALSE(path_exists(blank.at("notes.json")));
}

// g++ 12 at -O1 sees a copy beyond the temporary array that holds the table of cases below
// while it moves one of its long strings: a false -Warray-bounds / -Wstringop-overflow in
// std::string's inlined memcpy.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wstringop-overflow"
TEST(NotesStore, ClipsTexts) {
  struct Case {
    const char* name;
    std::string text;
    std::string clipped;
  };
  std::string emoji;
  for (int i = 0; i < 20'000; ++i) emoji += "\xF0\x9F\x98\x80";
  const std::vector<Case> cases = {
      {"line breaks at both ends", "\n\nHello \n", "Hello "},
      {"carriage returns too", "\r\n  indented\r\n", "  indented"},
      {"inner breaks and spaces stay", " a\n\nb ", " a\n\nb "},
      {"20,001 letters", std::string(20'001, 'x'), std::string(20'000, 'x')},
      {"20,000 emoji stay whole", emoji + "\xF0\x9F\x98\x80", emoji},
      {"cut before trimming", std::string(20'000, '\n') + "tail", ""},
      {"ill-formed bytes", "a\xff" "b", "a\xEF\xBF\xBD" "b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(clip_note_text(c.text), c.clipped);
  }
}
#pragma GCC diagnostic pop

TEST(NotesStore, NewNotesTakeCountedIds) {
  EXPECT_FALSE(new_note(" \n\t\n ", kNow).has_value());
  auto first = new_note("\n\nHello \n", kNow);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->text, "Hello ");
  EXPECT_EQ(first->created, "2023-11-14T22:13:20.000Z");
  EXPECT_EQ(first->updated, first->created);
  ASSERT_EQ(first->id.size(), 14u);
  EXPECT_EQ(first->id.substr(0, 11), "18bcfe56800");
  const int counter = std::stoi(first->id.substr(11), nullptr, 16);
  // The counter runs on per note and wraps after 4,096, so notes of one millisecond differ.
  for (int i = 1; i <= 4096; ++i) {
    auto next = new_note("x", kNow);
    ASSERT_TRUE(next.has_value());
    if (i == 1) {
      EXPECT_NE(next->id, first->id);
    }
    if (i == 4096) {
      EXPECT_EQ(next->id, first->id);
    }
    EXPECT_EQ(std::stoi(next->id.substr(11), nullptr, 16), (counter + i) % 4096);
  }
}

}  // namespace
}  // namespace vl::app
