// test-label: app
// test-links: vl-app
// The card action handlers on a real (offscreen) root window over a fixture data folder:
// moving cards around fixed off-board projects, the card menu, pinning and renaming with
// their toasts (and a failed store change shown as such), the removal confirmation, and the
// indexes and action words that do nothing.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <filesystem>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/base/continuation.h"
#include "app/base/jobs.h"
#include "app/board/banner.h"
#include "app/board/cards.h"
#include "app/board/handlers.h"
#include "app/board/notes_actions.h"
#include "app/board/refresh.h"
#include "app/shell/usage.h"
#include "app/shell/usage_keys.h"
#include "core/agent/procs.h"
#include "core/local/registry.h"
#include "core/local/repo.h"
#include "core/local/board_order.h"
#include "core/local/scan.h"
#include "core/local/store.h"
#include "core/shared/fs.h"
#include "tests/app/board/board_fixture.h"

namespace vl::app {
namespace {

using test::BoardData;
using test::ProjectRecordSeed;

class HandlersTest : public test::BoardWindowTest {
 protected:
  void SetUp() override {
    BoardWindowTest::SetUp();
    if (test::board_parent().empty()) GTEST_SKIP() << "no folder outside the temporary folders";
    state = data.state();
    SwitchDeps deps;
    deps.spawn = [this](SwitchRequest request, std::string) { spawned.push_back(std::move(request)); };
    handlers = std::make_unique<BoardActionHandlers>(deps);
  }
  HandlerContext context() { return HandlerContext{data.data_home(), state, std::this_thread::get_id(), window_}; }
  std::vector<std::string> board_order() { return read_board_order(data.data_home()); }
  // Four projects a, b, c (off the board), d, in this order; then a refresh.
  void four_projects() {
    for (const char* name : {"a", "b", "c", "d"}) {
      roots[name] = data.folder(name);
      data.repo({.root = roots[name], .off_board = std::string(name) == "c"});
    }
    data.order({roots["a"], roots["b"], roots["c"], roots["d"]});
    refresh_board(window_, state);
  }

  BoardData data;
  AppStateHandle state;
  std::unique_ptr<BoardActionHandlers> handlers;
  std::vector<SwitchRequest> spawned;
  std::map<std::string, std::string> roots;
};

TEST_F(HandlersTest, MovingACardKeepsOffBoardProjectsInPlace) {
  four_projects();
  ASSERT_EQ(state->borrow()->card_keys, (std::vector<std::string>{roots["a"], roots["b"], roots["d"]}));
  handlers->on_card_move(context(), 0, 99);
  EXPECT_EQ(board_order(), (std::vector<std::string>{roots["b"], roots["d"], roots["c"], roots["a"]}));
  EXPECT_EQ(window_.get_selected_card(), 2);
  handlers->on_card_move(context(), 2, -1);
  EXPECT_EQ(board_order(), (std::vector<std::string>{roots["a"], roots["b"], roots["c"], roots["d"]}));
  EXPECT_EQ(window_.get_selected_card(), 0);
  handlers->on_card_move(context(), 1, 1);
  EXPECT_EQ(board_order(), (std::vector<std::string>{roots["a"], roots["b"], roots["c"], roots["d"]}));
  EXPECT_EQ(window_.get_selected_card(), 1);
}

// The new order is read at once and written to the file on a job; a write that fails says so
// and puts the board back to the file's order.
TEST_F(HandlersTest, AMovedOrderReachesTheFileOrAFailedWriteIsShown) {
  set_post_target(&test::quick_app());
  struct Untarget {
    ~Untarget() { set_post_target(nullptr); }
  } untarget;
  four_projects();
  const std::string file = board_order_path(data.data_home());
  handlers->on_card_move(context(), 0, 99);
  const std::string moved = board_order_file_text(std::vector<std::string>{roots["b"], roots["d"], roots["c"], roots["a"]});
  ASSERT_TRUE(test::pump_until([&] { return read_store_text(file) == moved; }));
  EXPECT_TRUE(test::pump_until([&] { return !pending_board_order(data.data_home()).has_value(); }));

  // The file's place taken by a folder: its write fails.
  ASSERT_TRUE(remove_file(file));
  ASSERT_TRUE(ensure_dir(join_path(file, "in-the-way")));
  refresh_board(window_, state);
  const std::vector<std::string> unordered = state->borrow()->card_keys;
  handlers->on_card_move(context(), 0, 99);
  EXPECT_NE(state->borrow()->card_keys, unordered) << "the move is shown at once";
  ASSERT_TRUE(test::pump_until([&] { return !window_.get_toast().empty(); }));
  EXPECT_EQ(state->borrow()->card_keys, unordered);
  EXPECT_FALSE(pending_board_order(data.data_home()).has_value());
}

// With answers posted, a card moved among the cards shown moves where it stands at once, and
// the rebuild from the job's scan of the new order confirms it; one moved past the last card
// shown (more projects than cards) is rebuilt at once from the store.
TEST_F(HandlersTest, AMovedCardShowsInItsPlaceAtOnceAndTheStoreAgrees) {
  set_post_target(&test::quick_app());
  struct Untarget {
    ~Untarget() { set_post_target(nullptr); }
  } untarget;
  std::vector<std::string> all;
  for (std::size_t i = 0; i < kMaxCards + 2; ++i) {
    all.push_back(data.folder("p" + std::to_string(i)));
    data.repo({.root = all.back()});
  }
  data.order(all);
  refresh_board(window_, state);
  const auto cards = [&] {
    std::vector<std::string> folders;
    for (const ProjectCard& card : window_.get_cards()->rows()) folders.push_back(card.folder);
    return folders;
  };
  const auto order_after = [&](std::size_t from, std::size_t to) {
    std::vector<std::string> order = read_board_order(data.data_home());
    const std::string moved = order[from];
    order.erase(order.begin() + static_cast<std::ptrdiff_t>(from));
    order.insert(order.begin() + static_cast<std::ptrdiff_t>(to), moved);
    return order;
  };
  struct Case {
    int from;
    int to;
  };
  for (const Case& move : {Case{0, 3}, Case{kMaxCards - 1, 0}, Case{2, static_cast<int>(kMaxCards) + 1}}) {
    const std::vector<std::string> order =
        order_after(static_cast<std::size_t>(move.from), static_cast<std::size_t>(move.to));
    const std::vector<std::string> shown(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(kMaxCards));
    handlers->on_card_move(context(), move.from, move.to);
    EXPECT_EQ(state->borrow()->card_keys, shown) << move.from << " to " << move.to;
    EXPECT_EQ(cards(), shown) << move.from << " to " << move.to;
    ASSERT_TRUE(test::pump_until([&] { return !pending_board_order(data.data_home()).has_value(); }));
    // The scan's answer was posted before its job ended.
    ASSERT_TRUE(test::pump_until([&] { return one_shot_jobs().running() == 0; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(read_board_order(data.data_home()), order);
    EXPECT_EQ(cards(), shown) << move.from << " to " << move.to;
    refresh_board(window_, state);
    EXPECT_EQ(cards(), shown) << move.from << " to " << move.to;
  }
}

TEST_F(HandlersTest, IndexesOutsideTheCardsDoNothing) {
  four_projects();
  const std::vector<std::string> before = board_order();
  for (int index : {-1, 3, 1000}) {
    handlers->on_card_move(context(), index, 0);
    handlers->on_card_open(context(), index);
    handlers->on_card_session(context(), index, "s");
    handlers->on_card_action(context(), index, "hide");
    handlers->on_card_pin(context(), index);
    handlers->on_card_renamed(context(), index, "x");
  }
  EXPECT_EQ(board_order(), before);
  EXPECT_TRUE(spawned.empty());
  EXPECT_EQ(window_.get_toast(), "");
  EXPECT_EQ(window_.get_view(), "board");
}

// Each word the card menu and its keys send, and one nobody sends: its usage key and what it
// opens. "hide" and "links" have their own action; the other words of the menu open the work
// history of the card's project, and a word nobody sends does nothing.
TEST_F(HandlersTest, EveryCardActionWordOpensItsView) {
  struct Case {
    std::string action;
    std::string usage_key;
    std::string view;  // "board" when the board stays, "links" for the links editor
    bool renaming = false;
    bool removing = false;
  };
  const Case cases[] = {
      {"record", "other", "timeline"},
      {"timeline", "card.history", "timeline"},
      {"rename", "card.rename", "timeline", true},
      {"remove", "other", "timeline", false, true},
      {"registered", "card.registered", "timeline"},
      {"explode", "other", "board"},
      {"links", "card.links", "links"},
      {"hide", "card.hide", "board"},
  };
  four_projects();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    handlers->on_board_back(context());
    window_.set_links_project("");
    window_.set_renaming(false);
    window_.set_removing(false);
    EXPECT_EQ(usage_event_key("card", c.action), c.usage_key);
    handlers->on_card_action(context(), 0, c.action);
    if (c.view == "timeline") {
      EXPECT_EQ(window_.get_view(), "timeline");
      EXPECT_EQ(state->borrow()->selected_root, roots["a"]);
      EXPECT_EQ(window_.get_history_folder(), "a");
    } else {
      EXPECT_EQ(window_.get_view(), "board");
      EXPECT_FALSE(state->borrow()->selected_root);
    }
    EXPECT_EQ(window_.get_renaming(), c.renaming);
    EXPECT_EQ(window_.get_removing(), c.removing);
    EXPECT_EQ(window_.get_links_project(), c.view == "links" ? roots["a"] : "");
  }
  EXPECT_TRUE(load_repo(repo_file_path(data.data_home(), roots["a"]))->is_off_board()) << "hide came last";
}

TEST_F(HandlersTest, OpeningCardsAndSessionsStartsTheSwitch) {
  four_projects();
  data.session({.id = "c1", .root = roots["c"]});  // the off-board project runs: an extras row
  refresh_board(window_, state);
  // A folder that the extras list does not show starts nothing.
  for (const std::string& folder : {roots["a"], roots["d"], std::string("/elsewhere"), std::string()}) {
    handlers->on_extra_open(context(), folder, "c1");
  }
  ASSERT_TRUE(spawned.empty());
  handlers->on_card_open(context(), 1);
  handlers->on_card_session(context(), 2, "");
  handlers->on_extra_open(context(), roots["c"], "");
  handlers->on_suggest_open(context(), roots["a"]);
  ASSERT_EQ(spawned.size(), 4u);
  EXPECT_EQ(spawned[0].folder, roots["b"]);
  EXPECT_EQ(spawned[1].folder, roots["d"]);
  EXPECT_EQ(spawned[2].folder, roots["c"]);
  EXPECT_EQ(spawned[2].session_id.value_or(""), "c1") << "no session named: the folder's running one";
  EXPECT_EQ(spawned[3].folder, roots["a"]);
}

TEST(FailureText, AFullDiskIsSaidInTheUsersWords) {
  struct Case {
    Error error;
    Lang lang;
    std::string text;
  };
  const Case cases[] = {
      {io_error("cannot write", "/d/notes.json.1.tmp", ENOSPC), Lang::En, "Could not save the change: the disk is full"},
      {io_error("cannot write", "/d/notes.json.1.tmp", EDQUOT), Lang::En, "Could not save the change: the disk is full"},
      {io_error("cannot write", "/d/x.tmp", ENOSPC), Lang::De,
       "Die Änderung konnte nicht gespeichert werden: Der Datenträger ist voll"},
      {io_error("cannot create", "/d/x.tmp", EACCES), Lang::En,
       "Could not save the change: cannot create /d/x.tmp: Permission denied"},
      {Error{ErrorKind::Rejected, "refused", "", ENOSPC}, Lang::En, "Could not save the change: refused"},
  };
  for (const Case& c : cases) {
    set_current_lang(c.lang);
    EXPECT_EQ(failure_text(c.error), c.text);
  }
  // A note says that the note was not saved, not that a change was not made.
  const Case notes[] = {
      {io_error("cannot write", "/d/notes.json.1.tmp", ENOSPC), Lang::Fr, "Impossible d'enregistrer la note : le disque est plein"},
      {io_error("cannot write", "/d/notes.json.1.tmp", ENOSPC), Lang::Ko, "메모를 저장하지 못했습니다: 디스크가 가득 찼습니다"},
      {io_error("cannot create", "/d/x.tmp", EACCES), Lang::En,
       "Couldn't save the note: cannot create /d/x.tmp: Permission denied"},
  };
  for (const Case& c : notes) {
    set_current_lang(c.lang);
    EXPECT_EQ(note_failure_text(c.error), c.text);
  }
  set_current_lang(Lang::En);
}

// A card whose folder was deleted or renamed says so on its face and at a click, in the
// user's language; one whose session still runs goes to the session's window.
TEST_F(HandlersTest, ACardWhoseFolderIsGoneSaysSo) {
  four_projects();
  data.session({.id = "s1", .root = roots["d"]});
  refresh_board(window_, state, env(data));
  ASSERT_EQ(window_.get_cards()->rows().size(), 3u);
  EXPECT_EQ(window_.get_cards()->rows()[0].switch_message, "");

  std::filesystem::rename(roots["a"], roots["a"] + "-renamed");
  std::filesystem::remove_all(roots["d"]);
  refresh_board(window_, state, env(data));
  const auto& cards = window_.get_cards()->rows();
  ASSERT_EQ(cards.size(), 3u) << "the card stays, so that the user can remove it";
  EXPECT_EQ(cards[0].switch_message, "Folder not found");
  EXPECT_TRUE(cards[0].switch_warning);
  EXPECT_EQ(cards[1].switch_message, "");
  EXPECT_EQ(cards[2].switch_message, "Folder not found");

  handlers->on_card_open(context(), 0);
  EXPECT_TRUE(spawned.empty());
  EXPECT_EQ(window_.get_toast(), "Folder not found");
  handlers->on_card_open(context(), 2);
  ASSERT_EQ(spawned.size(), 1u);
  EXPECT_EQ(spawned[0].folder, roots["d"]);

  // The renamed folder, where an agent works now, is offered by the shelf beside the card.
  data.session({.id = "s2", .root = roots["a"] + "-renamed"});
  refresh_board(window_, state, env(data));
  std::vector<std::string> offered;
  for (const FolderRow& row : window_.get_new_folders()->rows()) offered.push_back(row.path);
  EXPECT_EQ(offered, std::vector<std::string>{roots["a"] + "-renamed"});
  EXPECT_EQ(window_.get_cards()->rows()[0].switch_message, "Folder not found");

  set_current_lang(Lang::De);
  refresh_board(window_, state, env(data));
  EXPECT_EQ(window_.get_cards()->rows()[0].switch_message, "Ordner nicht gefunden");
  set_current_lang(Lang::En);
}

// A folder moved while its agent works: the card keeps the session, says where the folder
// went, and a click brings the session's window forward. Found both ways a move shows: the
// agent's process works in the new folder while its session is filed under the old one, and
// the session filed under the new folder since.
TEST_F(HandlersTest, ACardWhoseFolderMovedWithItsSessionKeepsIt) {
  four_projects();
  // An agent process working in b.
  const pid_t agent = ::fork();
  ASSERT_GE(agent, 0);
  if (agent == 0) {
    if (::chdir(roots["b"].c_str()) == 0) ::execlp("sleep", "sleep", "60", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  struct Reaper {
    pid_t pid;
    ~Reaper() {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  } reaper{agent};
  ASSERT_TRUE(test::pump_until([&] { return process_cwd(static_cast<std::uint32_t>(agent)) == roots["b"]; }));
  data.session({.id = "sa", .root = roots["a"]});
  data.session({.id = "sb", .root = roots["b"], .pid = static_cast<std::uint32_t>(agent)});
  refresh_board(window_, state, env(data));

  std::filesystem::rename(roots["a"], roots["a"] + "-v2");
  std::filesystem::rename(roots["b"], roots["b"] + "-v2");
  data.session({.id = "sa", .root = roots["a"] + "-v2"});  // its next hook files it under the new place
  refresh_board(window_, state, env(data));
  const auto& cards = window_.get_cards()->rows();
  ASSERT_EQ(cards.size(), 3u);
  for (std::size_t i : {0u, 1u}) {
    EXPECT_EQ(cards[i].switch_message, "Moved to " + std::string(1, static_cast<char>('a' + i)) + "-v2") << i;
    EXPECT_TRUE(cards[i].has_session) << i;
  }
  handlers->on_card_open(context(), 0);
  handlers->on_card_open(context(), 1);
  handlers->on_card_session(context(), 1, "sb");
  ASSERT_EQ(spawned.size(), 3u);
  EXPECT_EQ(spawned[0].folder, roots["a"] + "-v2");
  EXPECT_EQ(spawned[0].session_id, std::optional<std::string>("sa"));
  EXPECT_EQ(spawned[1].folder, roots["b"]);
  EXPECT_EQ(spawned[1].session_id, std::optional<std::string>("sb"));
  EXPECT_EQ(spawned[2].session_id, std::optional<std::string>("sb"));
  EXPECT_EQ(window_.get_toast(), "");

  set_current_lang(Lang::Ko);
  refresh_board(window_, state, env(data));
  EXPECT_EQ(window_.get_cards()->rows()[0].switch_message, "a-v2 로 옮겨졌습니다");
  set_current_lang(Lang::En);
}

TEST_F(HandlersTest, HideRenamePinAndTheirToasts) {
  four_projects();
  handlers->on_card_action(context(), 1, "hide");
  EXPECT_EQ(window_.get_toast(), "Hid the project b — show it again in Settings › Projects");
  EXPECT_TRUE(load_repo(repo_file_path(data.data_home(), roots["b"]))->is_off_board());
  EXPECT_EQ(state->borrow()->card_keys, (std::vector<std::string>{roots["a"], roots["d"]}));
  EXPECT_TRUE(state->borrow()->toast_until);

  handlers->on_card_renamed(context(), 0, "  Main   shop ");
  EXPECT_EQ(window_.get_toast(), "Renamed");
  EXPECT_EQ(window_.get_cards()->rows()[0].name, "Main shop");

  // A suggested card's folder (here a card whose record is not registered) is pinned.
  handlers->on_card_pin(context(), 1);
  EXPECT_EQ(window_.get_toast(), "Added d");

  // A store change that fails says so instead of claiming success.
  const std::string repos = local_repos_dir(data.data_home());
  ASSERT_TRUE(remove_file(repo_file_path(data.data_home(), roots["a"])));
  ASSERT_EQ(::mkdir(repo_file_path(data.data_home(), roots["a"]).c_str(), 0700), 0);
  handlers->on_card_renamed(context(), 0, "New");
  EXPECT_EQ(window_.get_toast().rfind("Could not save the change: ", 0), 0u) << window_.get_toast();
}

TEST_F(HandlersTest, CardMenuOpensTheHistoryViewAndTheLinksEditor) {
  four_projects();
  window_.set_link_error("old");
  handlers->on_card_action(context(), 0, "links");
  EXPECT_EQ(window_.get_links_project(), roots["a"]);
  EXPECT_EQ(window_.get_links_project_name(), "a");
  EXPECT_EQ(window_.get_link_error(), "");
  EXPECT_GE(window_.get_common_links()->rowCount(), 14);

  handlers->on_card_action(context(), 1, "remove");
  EXPECT_EQ(window_.get_view(), "timeline");
  EXPECT_EQ(state->borrow()->selected_root, roots["b"]);
  EXPECT_TRUE(window_.get_removing());
  EXPECT_EQ(window_.get_history_folder(), "b");
  handlers->on_board_back(context());
  EXPECT_EQ(window_.get_view(), "board");
  EXPECT_FALSE(state->borrow()->selected_root);
}

TEST_F(HandlersTest, RemovalNeedsTheExactNameAndCanKeepTheFolderIgnored) {
  four_projects();
  handlers->on_card_action(context(), 0, "remove");
  handlers->on_remove_confirm(context(), "A", true);
  EXPECT_EQ(window_.get_toast(), "The name doesn't match");
  EXPECT_EQ(window_.get_view(), "timeline");
  handlers->on_remove_confirm(context(), "  a \t", true);
  EXPECT_EQ(window_.get_toast(), "Removed the project a");
  EXPECT_EQ(window_.get_view(), "board");
  EXPECT_FALSE(window_.get_removing());
  EXPECT_FALSE(state->borrow()->selected_root);
  auto kept = load_repo(repo_file_path(data.data_home(), roots["a"]));
  ASSERT_TRUE(kept);
  EXPECT_TRUE(kept->is_ignored());
  EXPECT_EQ(state->borrow()->card_keys, (std::vector<std::string>{roots["b"], roots["d"]}));

  handlers->on_card_action(context(), 0, "remove");
  handlers->on_remove_confirm(context(), "b", false);
  EXPECT_FALSE(load_repo(repo_file_path(data.data_home(), roots["b"])));
  // Without an open confirmation nothing is removed.
  handlers->on_remove_confirm(context(), "d", false);
  EXPECT_TRUE(load_repo(repo_file_path(data.data_home(), roots["d"])));
}

}  // namespace
}  // namespace vl::app
