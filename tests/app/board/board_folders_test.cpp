// test-label: app
// test-links: vl-app
// Folder discovery and the board's folder lists, on data folders with real project
// folders: the scan without deleted folders, automatic adding, the empty suggested and their
// suggestions, the new-folders shelf with its seen list, and the hidden-project rows.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <chrono>
#include <thread>

#include "app/board/folders.h"
#include "core/local/repo.h"
#include "core/shared/fs.h"
#include "core/shared/json.h"
#include "tests/app/board/board_fixture.h"

namespace vl::app {
namespace {

using test::BoardData;
using test::ProjectRecordSeed;
using test::SessionRecordSeed;

// Scans with the fixture's own clock and home, and reports every process id as alive, so the
// result doesn't depend on which processes run on the machine.
LocalScan scan_of(const BoardData& data) {
  return scan_project_folders(data.data_home(), data.now(), [](std::uint32_t) { return true; }, data.home());
}

std::vector<std::string> paths(const std::vector<FolderRow>& rows) {
  std::vector<std::string> out;
  for (const auto& row : rows) out.push_back(row.path);
  return out;
}

// The language is set because the tests compare label texts in English. A skip in SetUp keeps the
// test body from running, although data has already been constructed by then.
class FoldersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set_current_lang(Lang::En);
    if (test::board_parent().empty()) GTEST_SKIP() << "no folder outside the temporary folders";
  }
  BoardData data;
};

TEST(EmptySlots, UpToTheEndOfTheRowOfFiveAtMostTen) {
  // Pairs of cards and free slots. A started row is filled up: 3 cards leave 2, 6 leave 4. A full
  // row of 5 gets no second row of empty slots, while an empty board still shows 5. From 10 cards
  // on there are none.
  const std::vector<std::pair<std::size_t, std::size_t>> cases = {{0, 5}, {3, 2}, {5, 0}, {6, 4}, {7, 3}, {10, 0}, {12, 0}};
  for (auto [cards, free] : cases) EXPECT_EQ(empty_slot_count(cards, true), free) << cards;
  EXPECT_EQ(empty_slot_count(0, false), 0u);
}

TEST_F(FoldersTest, DeletedDiscoveredFoldersLeaveTheScanAndAutoAddRegistersTheRest) {
  const std::string kept = data.folder("kept");
  const std::string gone = data.folder("gone");
  data.repo({.root = kept, .registered = false});
  data.repo({.root = gone, .registered = false});
  ASSERT_EQ(scan_of(data).suggestions.size(), 2u);
  // Only the folder goes; its record file stays in the store. The scan therefore has to check the
  // disk, not just the records.
  std::filesystem::remove_all(gone);
  LocalScan scan = scan_of(data);
  ASSERT_EQ(scan.suggestions.size(), 1u);
  EXPECT_EQ(scan.suggestions[0].root, kept);

  // With the flag off, the call must leave the record unregistered. With it on, via becomes
  // "auto", which tells such a project from one the user added.
  auto_add_projects(data.data_home(), false);
  EXPECT_FALSE(load_repo(repo_file_path(data.data_home(), kept))->is_registered());
  auto_add_projects(data.data_home(), true);
  auto added = load_repo(repo_file_path(data.data_home(), kept));
  ASSERT_TRUE(added);
  EXPECT_TRUE(added->is_registered());
  EXPECT_EQ(added->via, "auto");
}

TEST_F(FoldersTest, SuggestionsPreferFoldersWithASessionThenTheNewest) {
  std::vector<std::string> roots;
  for (int i = 0; i < 7; ++i) {
    roots.push_back(data.folder(fmt::format("f{}", i)));
    // f0 was last seen 1 hour ago and f6 7 hours ago, so by time alone f6 would come last and
    // never reach the four rows.
    data.repo({.root = roots.back(), .registered = false, .seen_ago_ms = (i + 1) * 3'600'000LL});
  }
  // The session lifts f6 to the front. It was seen 5 s ago but started a minute before that, so it
  // reads as waiting rather than just opened.
  data.session({.id = "s-old", .root = roots[6], .status = "waiting", .seen_ago_ms = 5'000, .task = "Port it"});
  LocalScan scan = scan_of(data);
  SlotSuggestions suggested = build_slot_suggestions(scan, {}, true, data.home(), data.now());
  ASSERT_EQ(suggested.rows.size(), 4u);  // five empty suggested, seven candidates: four and "+3 more"
  // Of the seven candidates f6, f0, f1 and f2 get rows; f3, f4 and f5 make up the 3. The label
  // takes the fifth slot.
  EXPECT_EQ(suggested.more_label, "+3 more");
  EXPECT_EQ(suggested.paths, (std::vector<std::string>{roots[6], roots[0], roots[1], roots[2]}));
  EXPECT_EQ(suggested.rows[0].ai_label, "Claude · Waiting");
  EXPECT_EQ(suggested.rows[0].ai_task, "Port it");
  EXPECT_TRUE(suggested.rows[0].ai_waiting);
  // A waiting session sets ai_waiting but not has_ai, so the two flags must not be taken for one
  // another.
  EXPECT_FALSE(suggested.rows[0].has_ai);
  EXPECT_EQ(suggested.rows[1].ai_label, "AI used 1h ago");
  EXPECT_EQ(suggested.rows[1].short_path, "~/work/f0");

  // Two empty suggested (three cards) and two candidates: both, no label; one slot: one row.
  const std::vector<std::string> three = {"/c/1", "/c/2", "/c/3"};
  LocalScan two = scan;
  two.suggestions.resize(2);
  EXPECT_EQ(build_slot_suggestions(two, three, true, "", data.now()).rows.size(), 2u);
  EXPECT_EQ(build_slot_suggestions(two, three, true, "", data.now()).more_label, "");
  const std::vector<std::string> nine = {"/c/1", "/c/2", "/c/3", "/c/4", "/c/5", "/c/6", "/c/7", "/c/8", "/c/9"};
  SlotSuggestions one = build_slot_suggestions(two, nine, true, "", data.now());
  // One slot for two candidates: the slot goes to a folder, and the second candidate is dropped
  // without a "more" label, which would have left no room for a row.
  EXPECT_EQ(one.rows.size(), 1u);
  EXPECT_EQ(one.more_label, "");
  EXPECT_TRUE(build_slot_suggestions(scan, {}, false, "", data.now()).rows.empty());
}

TEST_F(FoldersTest, EqualTimesKeepTheScanOrder) {
  LocalScan scan;
  // The roots are deliberately out of alphabetical order. Sorting ties by path, or with a sort
  // that isn't stable, could change b, a, c.
  for (const char* root : {"/x/b", "/x/a", "/x/c"}) {
    LocalRepo r = empty_local_repo();
    r.root = root;
    r.last_seen_at = "2024-01-01T00:00:00.000Z";
    scan.suggestions.push_back(r);
  }
  EXPECT_EQ(build_slot_suggestions(scan, {}, true, "", 0).paths, (std::vector<std::string>{"/x/b", "/x/a", "/x/c"}));
}

TEST_F(FoldersTest, NewFoldersSeenListAndSubfolders) {
  const std::string a = data.folder("a");
  const std::string b = data.folder("b");
  data.repo({.root = a, .registered = false, .inner = 1});
  data.repo({.root = b, .registered = false, .inner = 2});
  data.session({.id = "s1", .root = b, .status = "running", .seen_ago_ms = 1'000});
  LocalScan scan = scan_of(data);

  // While the shelf is closed, unseen folders are only reported. Nothing may be written, or they
  // would count as seen before the user has looked.
  FolderLists closed = build_folder_lists(scan, {}, false, data.home(), data.now());
  EXPECT_EQ(closed.new_folder_count, 2);
  EXPECT_TRUE(closed.new_folders_unseen);
  EXPECT_FALSE(closed.seen_to_write);
  std::map<std::string, FolderRow> rows;
  for (const auto& row : closed.new_folders) rows[row.path] = row;
  EXPECT_EQ(rows[a].ai_label, "just now · includes 1 subfolder");
  EXPECT_EQ(rows[b].ai_label, "Claude · Working · includes 2 subfolders");
  EXPECT_TRUE(rows[b].has_ai);

  // Opening the shelf with 301 seen folders that left it, one still on it and one unseen: the
  // oldest of those that left goes, the new one comes last.
  std::vector<std::string> seen;
  for (int i = 0; i < 301; ++i) seen.push_back(fmt::format("/seen/{}", i));
  seen.push_back(a);
  FolderLists open = build_folder_lists(scan, seen, true, data.home(), data.now());
  EXPECT_FALSE(open.new_folders_unseen);
  ASSERT_TRUE(open.seen_to_write);
  save_seen_new(data.data_home(), *open.seen_to_write);
  std::vector<std::string> stored = load_seen_new(data.data_home());
  // The list held 301 departed folders and a, and b is added: 303. One departed folder over the
  // limit of 300 is dropped, which leaves 302: /seen/1 to /seen/300 at indexes 0 to 299, a at 300
  // and b at 301.
  ASSERT_EQ(stored.size(), 302u);
  EXPECT_EQ(stored.front(), "/seen/1");
  EXPECT_EQ(stored[300], a);
  EXPECT_EQ(stored.back(), b);

  // Everything seen: nothing to write, nothing unseen.
  EXPECT_FALSE(build_folder_lists(scan, stored, true, data.home(), data.now()).seen_to_write);
  EXPECT_FALSE(build_folder_lists(scan, stored, false, data.home(), data.now()).new_folders_unseen);
}

TEST_F(FoldersTest, MoreNewFoldersThanTheSeenLimitAreAllSeenOnceTheShelfWasOpen) {
  LocalScan scan;
  // There are more folders on the shelf than the limit. If the limit applied to the whole list,
  // some of these would be dropped on saving and turn up as unseen again at the next refresh.
  for (std::size_t i = 0; i < kSeenNewLimit + 200; ++i) {
    LocalRepo repo = empty_local_repo();
    repo.root = fmt::format("/x/f{}", i);
    scan.suggestions.push_back(repo);
  }
  // An older list of the capped kind, holding the newest 300 of them and 100 that left.
  std::vector<std::string> seen;
  for (int i = 0; i < 100; ++i) seen.push_back(fmt::format("/gone/{}", i));
  for (std::size_t i = 200; i < scan.suggestions.size(); ++i) seen.push_back(scan.suggestions[i].root);
  ASSERT_TRUE(build_folder_lists(scan, seen, false, "", 0).new_folders_unseen);

  FolderLists open = build_folder_lists(scan, seen, true, "", 0);
  ASSERT_TRUE(open.seen_to_write);
  save_seen_new(data.data_home(), *open.seen_to_write);
  const std::vector<std::string> stored = load_seen_new(data.data_home());
  // The missing f0 to f199 are added and nothing is dropped: the limit counts only folders that
  // left the shelf, and 100 of those are below it.
  EXPECT_EQ(stored.size(), seen.size() + 200);
  EXPECT_FALSE(build_folder_lists(scan, stored, false, "", 0).new_folders_unseen);
  EXPECT_FALSE(build_folder_lists(scan, stored, true, "", 0).seen_to_write);  // no rewrite on every refresh
}

TEST_F(FoldersTest, SeenListThatIsNotAnArrayOfTextsIsEmpty) {
  // An object, a mixed array and text that isn't JSON. The mixed array is refused as a whole here,
  // whereas collect_json_strings() would keep its "x".
  for (const char* text : {R"({"a":1})", "[1,\"x\"]", "nonsense"}) {
    ASSERT_TRUE(write_store_file(join_path(local_store_dir(data.data_home()), "seen-new.json"), text));
    EXPECT_TRUE(load_seen_new(data.data_home()).empty()) << text;
  }
}

// A stored list is read back at once, before its job has written it; of two stored one after
// the other the file ends up with the newer; and a file rewritten by someone else is read anew.
TEST_F(FoldersTest, StoredSeenListsAreReadBackAtOnceAndTheNewestReachesTheFile) {
  const std::string path = join_path(local_store_dir(data.data_home()), "seen-new.json");
  // Reads the file itself, past load_seen_new(), to tell what has reached the disk. A missing or
  // unparseable file gives an empty list, so the polling below can simply try again.
  const auto file_list = [&] {
    const auto text = try_read_file(path);
    return text ? collect_json_strings(parse_json(*text, DuplicateKeys::LastWins).value_or(Json())) : std::vector<std::string>{};
  };
  std::vector<std::string> older;
  // The older list is far longer than the newer one, so if the two writes ran side by side, the
  // older could finish last and overwrite the newer.
  for (int i = 0; i < 3000; ++i) older.push_back(fmt::format("/x/older/{}", i));
  const std::vector<std::string> newer = {"/x/a", "/x/b"};
  store_seen_new(data.data_home(), older);
  store_seen_new(data.data_home(), newer);
  EXPECT_EQ(load_seen_new(data.data_home()), newer);
  const auto shared = seen_new_view(data.data_home());
  EXPECT_EQ(*shared.list, newer);

  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (file_list() != newer && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(file_list(), newer);
  // This compares the pointers, not the texts: the same list object must come back, which shows
  // that the finished write did not make the view load the file again.
  EXPECT_EQ(seen_new_view(data.data_home()).list, shared.list);  // the file as written: not read again

  ASSERT_TRUE(write_store_file(path, R"(["/x/c"])"));
  EXPECT_EQ(load_seen_new(data.data_home()), (std::vector<std::string>{"/x/c"}));
}

TEST_F(FoldersTest, HiddenAndIgnoredLists) {
  const std::string hidden = data.folder("hidden");
  const std::string quiet = data.folder("quiet");
  const std::string ignored = data.folder("ignored");
  data.repo({.root = hidden, .off_board = true});
  data.repo({.root = quiet, .off_board = true});
  data.repo({.root = ignored, .registered = false, .ignored = true});
  // One running and one waiting session: both count towards "2 AI". The quiet project has no
  // session, so its label stays empty.
  data.session({.id = "h1", .root = hidden});
  data.session({.id = "h2", .root = hidden, .status = "waiting"});
  LocalScan scan = scan_of(data);
  FolderLists lists = build_folder_lists(scan, {}, false, data.home(), data.now());
  ASSERT_EQ(lists.hidden_projects.size(), 2u);
  std::map<std::string, FolderRow> rows;
  for (const auto& row : lists.hidden_projects) rows[row.path] = row;
  EXPECT_EQ(rows[hidden].ai_label, "2 AI");
  EXPECT_TRUE(rows[hidden].has_ai);
  EXPECT_EQ(rows[quiet].ai_label, "");
  EXPECT_FALSE(rows[quiet].has_ai);
  EXPECT_EQ(lists.hidden_projects_label, "Hidden projects 2");
  EXPECT_EQ(paths(lists.ignored_folders), std::vector<std::string>{ignored});
  EXPECT_EQ(lists.ignored_folders_label, "Ignored folders 1");
}

TEST(JsonStrings, ItemsOfArraysSkippingOtherKinds) {
  EXPECT_EQ(collect_json_strings(Json::parse(R"(["a",1,"b",null])")), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(collect_json_strings(Json::parse(R"({"a":"b"})")).empty());
  std::vector<Json> arrays = {Json::parse(R"([1,"x"])"), Json("no"), Json::parse(R"([])"), Json::parse(R"(["y","z"])")};
  // The two indexes are the caller's cursor and start at 0; next_json_string() moves them on
  // between calls. On the way it passes over the number, the value that isn't an array and the
  // empty array, and the loop ends when no text is left.
  std::size_t array = 0, item = 0;
  std::vector<std::string> got;
  while (auto text = next_json_string(arrays, &array, &item)) got.push_back(*text);
  EXPECT_EQ(got, (std::vector<std::string>{"x", "y", "z"}));
}

}  // namespace
}  // namespace vl::app
