// test-label: app
// test-links: vl-app
// The refresh's incremental paths against a board made from scratch: random edits of the
// store (sessions starting, changing and ending, folders found, used, registered, hidden,
// ignored, given back as suggestions, the board reordered), a refresh after each, and after
// each the board's folder lists, their counts, labels and unseen mark, and the cards equal
// those built from a whole scan of the store. Several edits may come
// between two refreshes, with scans of other parts in between, so that the board's scan is
// several changes on from the one its lists were built from and folders change places.
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QAbstractItemModel>

#include <fmt/format.h>

#include "app/board/cards.h"
#include "app/board/folders.h"
#include "app/board/refresh.h"
#include "core/local/repo.h"
#include "core/local/scan.h"
#include "core/local/store.h"
#include "core/shared/fs.h"
#include "core/shared/js.h"
#include "tests/app/board/board_fixture.h"

namespace vl::app {
namespace {

class RefreshModelTest : public test::BoardWindowTest {
 protected:
  void SetUp() override {
    BoardWindowTest::SetUp();
    if (test::board_parent().empty()) GTEST_SKIP() << "no folder outside the temporary folders";
    state = data.state();
  }

  test::BoardData data;
  AppStateHandle state;
};

TEST_F(RefreshModelTest, RandomStoreEditsLeaveTheBoardAsAWholeScanBuildsIt) {
  constexpr int kFolders = 12;
  constexpr int kSessions = 6;
  constexpr int kSteps = 150;
  std::vector<std::string> folders;
  for (int i = 0; i < kFolders; ++i) {
    folders.push_back(data.folder(fmt::format("f{}", i)));
    data.repo({.root = folders.back(), .registered = i < 3, .seen_ago_ms = 600'000LL * (i + 1)});
  }
  const std::string data_home = data.data_home();
  (void)refresh_board(window_, state, env(data));

  std::mt19937 random(20261217);
  auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
  const char* const statuses[] = {"running", "waiting", "ended"};
  const char* const tools[] = {"claude_vscode", "codex", "gemini"};
  const auto alive = [](std::uint32_t) { return true; };
  // New-folder rows moved where they stand after another part's scan: the path that follows
  // a scan several changes on without a rebuild must have been taken.
  int moved_after_others = 0;
  bool scanned_between = false;
  QObject::connect(window_.get_new_folders(), &QAbstractItemModel::rowsMoved, [&] {
    if (scanned_between) ++moved_after_others;
  });
  // New-folder rows put in or taken out short of the list's end: a rebuild only ever adds or
  // takes rows at the end, so these come from the path that follows folders coming and going.
  int inserted_inside = 0;
  int removed_inside = 0;
  QAbstractItemModel* rows = window_.get_new_folders();
  QObject::connect(rows, &QAbstractItemModel::rowsInserted, [&](const QModelIndex&, int, int last) {
    if (last + 1 < rows->rowCount()) ++inserted_inside;
  });
  QObject::connect(rows, &QAbstractItemModel::rowsAboutToBeRemoved, [&](const QModelIndex&, int, int last) {
    if (last + 1 < rows->rowCount()) ++removed_inside;
  });
  int found = 0;
  for (int step = 0; step < kSteps; ++step) {
    // One edit, or several between two refreshes (a hidden board sees them all when it opens,
    // and the scan it gets is then several changes on from the one its lists were built from).
    const int edits = pick(3) == 0 ? 1 : 2 + pick(3);
    scanned_between = false;
    std::string what;
    for (int edit = 0; edit < edits; ++edit) {
      // Another part of the application scans the store between the board's refreshes: the
      // board's next scan is then patched from that one, not from the scan its lists show.
      if (edit > 0 && pick(2) == 0) {
        (void)scan_local_projects_shared(data_home, data.now(), alive, data.home());
        scanned_between = true;
      }
      const std::string folder = folders[static_cast<std::size_t>(pick(static_cast<int>(folders.size())))];
      const std::string session = fmt::format("s{}", pick(kSessions));
      std::string change;
      switch (pick(9)) {
        case 0:
        case 1:
          change = "session " + session + " seen in " + folder;
          data.session({.id = session, .root = folder, .status = statuses[pick(3)], .seen_ago_ms = 1'000LL * pick(120),
                         .tool = tools[pick(3)]});
          break;
        case 2:
          change = "session " + session + " ends";
          (void)remove_file(join_path(local_sessions_dir(data_home), session + ".json"));
          break;
        case 3:
          change = "folder used " + folder;
          ASSERT_TRUE(touch_repo(data_home, folder, format_iso_ms(data.now() - 1'000LL * pick(600))));
          break;
        case 4:
          change = "folder registered " + folder;
          data.repo({.root = folder, .seen_ago_ms = 60'000LL * pick(30)});
          break;
        case 5:
          change = pick(2) == 0 ? "folder hidden " + folder : "folder back as a suggestion " + folder;
          data.repo({.root = folder, .registered = change.starts_with("folder back") ? false : true,
                     .off_board = change.starts_with("folder hidden"), .seen_ago_ms = 60'000LL * pick(30)});
          break;
        case 7: {
          // A folder the agents worked in for the first time; now and then it starts out ignored.
          const std::string fresh = data.folder(fmt::format("new{}", found++));
          const bool ignored = pick(4) == 0;
          change = (ignored ? "folder found and ignored " : "folder found ") + fresh;
          data.repo({.root = fresh, .registered = false, .ignored = ignored, .seen_ago_ms = 1'000LL * pick(3'600)});
          folders.push_back(fresh);
          break;
        }
        case 8:
          change = "folder ignored " + folder;
          data.repo({.root = folder, .registered = false, .ignored = true, .seen_ago_ms = 60'000LL * pick(30)});
          break;
        case 6: {
          change = "board reordered";
          std::vector<std::string> order = folders;
          std::shuffle(order.begin(), order.end(), random);
          order.resize(static_cast<std::size_t>(1 + pick(kFolders)));
          data.order(order);
          break;
        }
      }
      what += change + "; ";
    }
    (void)refresh_board(window_, state, env(data));

    const LocalScan scan = scan_local_projects(data_home, data.now(), [](std::uint32_t) { return true; }, data.home());
    const FolderLists lists = build_folder_lists(scan, load_seen_new(data_home), false, data.home(), data.now());
    const std::string where = fmt::format("step {}: {}", step, what);
    ASSERT_EQ(window_.get_new_folders()->rows(), lists.new_folders) << where;
    ASSERT_EQ(window_.get_hidden_projects()->rows(), lists.hidden_projects) << where;
    ASSERT_EQ(window_.get_ignored_folders()->rows(), lists.ignored_folders) << where;
    ASSERT_EQ(window_.get_new_folder_count(), lists.new_folder_count) << where;
    ASSERT_EQ(window_.get_new_folders_unseen(), lists.new_folders_unseen) << where;
    ASSERT_EQ(window_.get_hidden_projects_label(), lists.hidden_projects_label) << where;
    ASSERT_EQ(window_.get_ignored_folders_label(), lists.ignored_folders_label) << where;
    std::vector<std::string> shown, expected;
    for (const ProjectCard& card : window_.get_cards()->rows()) shown.push_back(card.folder);
    for (const LocalRepo* repo : card_projects(scan, false)) expected.push_back(repo->root);
    ASSERT_EQ(shown, expected) << where;
  }
  EXPECT_GT(moved_after_others, 0);
  EXPECT_GT(inserted_inside, 0);
  EXPECT_GT(removed_inside, 0);
}

}  // namespace
}  // namespace vl::app
