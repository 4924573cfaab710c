// test-label: app
// test-links: vl-app Qt6::Test
// The notes on a real (offscreen) root window: the rows' previews, times and order, opening,
// editing (saved once after a burst of edits), leaving the editor (a blank note goes), adding
// and deleting with their toasts, the panel choice in quick-board.json, the save that
// quitting makes of an edit still waiting, and what a kill -9 leaves of a note typed without
// a pause.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>

#include <signal.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "app/board/handlers.h"
#include "app/board/notes.h"
#include "app/board/notes_actions.h"
#include "core/agent/quick.h"
#include "tests/app/board/board_fixture.h"
#include "tests/support/e2e_process.h"
#include "tests/support/full_disk.h"

namespace vl::app {
namespace {

constexpr std::int64_t kNotesNow = 1'700'000'000'000;

std::string notes_ago(std::int64_t ms) { return format_iso_ms(kNotesNow - ms); }

TEST(NoteRows, PreviewsTimesAndOrder) {
  set_current_lang(Lang::En);
  struct Case {
    const char* name;
    Note note;
    NoteRow row;
  };
  const std::string long_line(200, 'w');
  const std::vector<Case> cases = {
      {"first line", {"a", "Buy milk\nand bread", notes_ago(10'000), notes_ago(10'000)}, {"a", "Buy milk", "just now"}},
      {"blank lines and spaces skipped", {"b", "\n \n  two words  \nthird", notes_ago(0), notes_ago(5 * 60'000)}, {"b", "two words", "5m ago"}},
      {"carriage return dropped", {"c", "\r\nline\r\nnext", notes_ago(0), notes_ago(3 * 3'600'000)}, {"c", "line", "3h ago"}},
      {"cut at 120 characters", {"d", long_line, notes_ago(0), notes_ago(0)}, {"d", std::string(120, 'w'), "just now"}},
      {"only white space", {"e", " \t\n  ", notes_ago(0), notes_ago(0)}, {"e", "", "just now"}},
      {"no edit time: creation", {"f", "x", notes_ago(3 * 86'400'000), ""}, {"f", "x", "3d ago"}},
  };
  std::vector<Note> notes;
  std::vector<NoteRow> expected;
  for (const Case& c : cases) {
    notes.push_back(c.note);
    expected.push_back(c.row);
  }
  std::vector<NoteRow> rows = note_rows(notes, kNotesNow);
  ASSERT_EQ(rows.size(), expected.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(rows[i].id, expected[i].id);
    EXPECT_EQ(rows[i].preview, expected[i].preview);
    EXPECT_EQ(rows[i].updated_ago, expected[i].updated_ago);
  }
  // A 200-character first line of two-byte letters is cut by characters, not bytes.
  std::string wide;
  for (int i = 0; i < 200; ++i) wide += "\xC3\xA9";
  EXPECT_EQ(note_preview(wide).size(), 240u);
}

class NotesTest : public test::BoardWindowTest {
 protected:
  void SetUp() override {
    BoardWindowTest::SetUp();
    if (test::board_parent().empty()) GTEST_SKIP() << "no folder outside the temporary folders";
    state = data.state();
    handlers = std::make_unique<BoardActionHandlers>();
  }
  HandlerContext context() { return HandlerContext{data.data_home(), state, std::this_thread::get_id(), window_}; }
  std::vector<Note> stored() { return load_notes(data.data_home(), kNotesNow); }
  std::vector<std::string> row_ids() {
    std::vector<std::string> ids;
    for (const NoteRow& row : window_.get_note_rows()->rows()) ids.push_back(row.id);
    return ids;
  }
  // Two notes on file and in the list, newest first.
  void two_notes() {
    const std::string at = format_iso_ms(static_cast<std::int64_t>(now_ms()) - 1000);
    std::vector<Note> notes = {{"n2", "second note", at, at}, {"n1", "first note", at, at}};
    ASSERT_TRUE(save_notes(data.data_home(), notes));
    state->borrow_mut()->note_list = notes;
    build_note_rows(window_, state);
  }

  test::BoardData data;
  AppStateHandle state;
  std::unique_ptr<BoardActionHandlers> handlers;
};

TEST_F(NotesTest, AddPutsTheNoteFirstAndSavesIt) {
  two_notes();
  window_.set_notes_shown(true);
  handlers->on_notes_add(context(), "\nnew one\n");
  EXPECT_EQ(row_ids().size(), 3u);
  EXPECT_EQ(window_.get_note_rows()->rows()[0].preview, "new one");
  ASSERT_EQ(stored().size(), 3u);
  EXPECT_EQ(stored()[0].text, "new one");
  EXPECT_EQ(window_.get_toast(), "");  // the new row is the confirmation

  window_.set_notes_shown(false);
  handlers->on_notes_add(context(), "hidden panel");
  EXPECT_EQ(window_.get_toast(), "Note saved");
  EXPECT_EQ(stored().size(), 4u);

  window_.set_toast("");
  handlers->on_notes_add(context(), " \n\t ");
  EXPECT_EQ(stored().size(), 4u);
  EXPECT_EQ(window_.get_toast(), "");
}

TEST_F(NotesTest, OpenEditAndCloseTheEditor) {
  two_notes();
  handlers->on_notes_open(context(), "missing");
  EXPECT_EQ(window_.get_open_note_id(), "");

  handlers->on_notes_open(context(), "n1");
  EXPECT_EQ(window_.get_open_note_id(), "n1");
  EXPECT_EQ(window_.get_open_note_text(), "first note");
  EXPECT_EQ(window_.get_open_note_meta(), "written just now");

  // A burst of edits changes the list at once and the file once, after the last edit.
  for (const char* text : {"first note!", "first note!!", "first note!!!\n"}) {
    handlers->on_note_edited(context(), "n1", text);
  }
  EXPECT_EQ(state->borrow()->note_list[1].text, "first note!!!");
  EXPECT_TRUE(state->borrow()->notes_dirty);
  EXPECT_EQ(stored()[1].text, "first note");
  EXPECT_TRUE(QTest::qWaitFor([&] { return !state->borrow()->notes_dirty; }, 30'000));
  EXPECT_EQ(stored()[1].text, "first note!!!");
  EXPECT_NE(stored()[1].updated, stored()[1].created);
  // The editor's own text is never written back.
  EXPECT_EQ(window_.get_open_note_text(), "first note");

  handlers->on_notes_open(context(), "n1");
  EXPECT_EQ(window_.get_open_note_meta().rfind("edited ", 0), 0u) << window_.get_open_note_meta();

  handlers->on_note_close(context());
  EXPECT_EQ(window_.get_open_note_id(), "");
  EXPECT_EQ(stored().size(), 2u);

  // A note left blank goes when the editor is left.
  handlers->on_notes_open(context(), "n2");
  handlers->on_note_edited(context(), "n2", "   ");
  handlers->on_note_close(context());
  EXPECT_EQ(row_ids(), std::vector<std::string>{"n1"});
  ASSERT_EQ(stored().size(), 1u);
  EXPECT_EQ(stored()[0].id, "n1");
}

TEST_F(NotesTest, DeleteLeavesTheEditorWithAToast) {
  two_notes();
  handlers->on_notes_open(context(), "n2");
  handlers->on_notes_delete(context(), "n2");
  EXPECT_EQ(window_.get_open_note_id(), "");
  EXPECT_EQ(row_ids(), std::vector<std::string>{"n1"});
  EXPECT_EQ(stored().size(), 1u);
  EXPECT_EQ(window_.get_toast(), "Note deleted");

  window_.set_toast("");
  handlers->on_notes_delete(context(), "nobody");
  EXPECT_EQ(stored().size(), 1u);
  EXPECT_EQ(window_.get_toast(), "Note deleted");
}

TEST_F(NotesTest, AWaitingEditIsSavedOnQuit) {
  two_notes();
  NoteSaveTimer save(std::chrono::hours(1));
  edit_note(context(), save, "n2", "changed before quitting");
  EXPECT_TRUE(save.pending());
  EXPECT_EQ(stored()[0].text, "second note");
  ASSERT_TRUE(save_notes_if_dirty(state));  // what the shutdown does
  EXPECT_EQ(stored()[0].text, "changed before quitting");
}

TEST_F(NotesTest, AFailedSaveIsLoggedOnce) {
  two_notes();
  ASSERT_TRUE(write_file_atomic(notes_path(data.data_home()), "not a list"));
  state->borrow_mut()->notes_dirty = true;
  EXPECT_FALSE(save_notes_if_dirty(state));
  EXPECT_TRUE(save_notes_if_dirty(state));  // nothing changed since: no second try
  const std::string log = try_read_file(join_path(data.data_home(), "app.log")).value_or("");
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
  EXPECT_NE(log.find("메모를 못 썼다: "), std::string::npos) << log;
  EXPECT_FALSE(state->borrow()->notes_dirty);
}

TEST_F(NotesTest, TogglingKeepsTheChoiceInQuickBoardState) {
  state->borrow_mut()->quick_board = *parse_json(R"({"open": true, "x": 4})");
  const std::string path = quick_board_state_path(data.data_home());
  handlers->on_notes_toggle(context(), false);
  EXPECT_EQ(try_read_file(path), std::optional<std::string>("{\"open\":true,\"x\":4,\"notes\":false}\n"));
  handlers->on_notes_toggle(context(), true);
  EXPECT_EQ(try_read_file(path), std::optional<std::string>("{\"open\":true,\"x\":4,\"notes\":true}\n"));
}

// A full disk: no add, edit or delete looks saved; the rows stay those of notes.json and the
// toast says, in the colour of an error, that the note was not saved.
TEST_F(NotesTest, AWriteTheDiskRefusesShowsWhatIsOnDisk) {
  two_notes();
  const std::vector<std::string> on_disk = {"n2", "n1"};
  const auto not_saved = [this] {
    return window_.get_toast().rfind("Couldn't save the note: ", 0) == 0 && window_.get_toast_failed();
  };
  test::FullDisk full;

  for (bool shown : {true, false}) {
    window_.set_notes_shown(shown);
    window_.set_toast("");
    handlers->on_notes_add(context(), "lost on a full disk");
    EXPECT_EQ(row_ids(), on_disk);
    EXPECT_EQ(state->borrow()->note_list.size(), 2u);
    EXPECT_TRUE(not_saved()) << window_.get_toast();
    // What was typed stays as the draft, as the dialog empties its field after handing it over.
    window_.set_compose_text("");
    EXPECT_TRUE(QTest::qWaitFor([&] { return window_.get_compose_text() == "lost on a full disk"; }, 10'000));
  }
  window_.set_compose_text("");

  window_.set_toast("");
  handlers->on_notes_open(context(), "n1");
  handlers->on_note_edited(context(), "n1", "first note, edited");
  EXPECT_TRUE(QTest::qWaitFor(not_saved, 10'000)) << window_.get_toast();
  EXPECT_EQ(state->borrow()->note_list[1].text, "first note");
  EXPECT_EQ(window_.get_note_rows()->rows()[1].preview, "first note");

  window_.set_toast("");
  handlers->on_notes_delete(context(), "n2");
  EXPECT_EQ(row_ids(), on_disk);
  EXPECT_TRUE(not_saved()) << window_.get_toast();
  EXPECT_EQ(stored().size(), 2u);
}

// A note saved after a failure reads in the usual colour again.
TEST_F(NotesTest, ASaveAfterAFailureIsNoLongerShownAsOne) {
  two_notes();
  {
    test::FullDisk full;
    handlers->on_notes_delete(context(), "n2");
    ASSERT_TRUE(window_.get_toast_failed());
  }
  window_.set_notes_shown(false);
  handlers->on_notes_add(context(), "kept");
  EXPECT_EQ(window_.get_toast(), "Note saved");
  EXPECT_FALSE(window_.get_toast_failed());
}

// The typist of the kill test: in the data folder that VORLANE_TEST_TYPIST_HOME names, it
// types into note "n1" a key every 100 ms, without a pause, until it is killed, and prints
// the note's length after each key and the longest time one turn of its event loop has taken
// so far (a save that waits for a busy disk holds the loop that long).
TEST(NotesTypist, TypesUntilKilled) {
  const char* home = std::getenv("VORLANE_TEST_TYPIST_HOME");
  if (home == nullptr) GTEST_SKIP() << "run by NotesKill only";
  test::quick_app();
  AppState initial;
  initial.data_home = home;
  initial.note_list = load_notes(home, static_cast<std::int64_t>(now_ms()));
  ASSERT_EQ(initial.note_list.size(), 1u);
  AppStateHandle state = make_state(std::move(initial));
  const HandlerContext context{home, state, std::this_thread::get_id(), {}};
  NoteSaveTimer save;
  std::string text = state->borrow()->note_list[0].text;
  std::chrono::milliseconds longest_turn{0};
  for (std::size_t key = 0;; ++key) {
    text.push_back(static_cast<char>('a' + key % 26));
    edit_note(context, save, "n1", text);
    std::printf("typed %zu stall %lld\n", text.size(), static_cast<long long>(longest_turn.count()));
    std::fflush(stdout);
    const auto next = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
    while (std::chrono::steady_clock::now() < next) {
      const auto turn = std::chrono::steady_clock::now();
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      longest_turn = std::max(longest_turn, std::chrono::duration_cast<std::chrono::milliseconds>(
                                                std::chrono::steady_clock::now() - turn));
    }
  }
}

// Typing without a pause, then kill -9: what had been typed more than a second before the
// kill is on disk (a second, plus two for a loaded machine, plus the longest the typist's
// own saves have had to wait for the disk: the promise is a save begun every second, and a
// flush that takes seconds on a busy disk is not the save timer's to shorten). Three typists
// at once, killed after different lengths of typing.
TEST(NotesKill, TypingWithoutAPauseIsSavedEverySecond) {
  if (test::board_parent().empty()) GTEST_SKIP() << "no folder outside the temporary folders";
  using Clock = std::chrono::steady_clock;
  struct Round {
    const char* name;
    std::chrono::milliseconds typing;
  };
  const std::vector<Round> rounds = {{"4.5 s", std::chrono::milliseconds(4500)},
                                     {"6 s", std::chrono::milliseconds(6000)},
                                     {"8 s", std::chrono::milliseconds(8000)}};
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const std::string start = "start ";
  struct Running {
    test::BoardData data;
    std::string output;
    std::unique_ptr<test::Child> child;
    std::map<std::size_t, Clock::time_point> seen;  // length -> when the parent first read it
    std::chrono::milliseconds stall{0};             // the typist's longest turn so far
    std::optional<Clock::time_point> first, killed;
  };
  std::vector<std::unique_ptr<Running>> running;
  for (const Round& round : rounds) {
    auto r = std::make_unique<Running>();
    const std::string at = format_iso_ms(static_cast<std::int64_t>(now_ms()));
    ASSERT_TRUE(save_notes(r->data.data_home(), {{"n1", start, at, at}}));
    r->output = join_path(r->data.home(), "typist.txt");
    r->child = std::make_unique<test::Child>(
        std::vector<std::string>{self, "--gtest_filter=NotesTypist.TypesUntilKilled"},
        // Its own temporary folder inside the round's: a typist killed with -9 removes nothing.
        test::child_environment({"VORLANE_TEST_TYPIST_HOME=" + r->data.data_home(), "QT_QPA_PLATFORM=offscreen",
                                 "TMPDIR=" + r->data.home()}),
        r->output);
    ASSERT_GT(r->child->pid(), 0) << round.name;
    running.push_back(std::move(r));
  }
  const auto deadline = Clock::now() + std::chrono::seconds(120);
  for (;;) {
    bool all_killed = true;
    for (std::size_t i = 0; i < rounds.size(); ++i) {
      Running& r = *running[i];
      if (r.killed) continue;
      all_killed = false;
      const auto now = Clock::now();
      std::string text = test::text_of(r.output);
      std::size_t from = 0;
      for (std::size_t end; (end = text.find('\n', from)) != std::string::npos; from = end + 1) {
        const std::string line = text.substr(from, end - from);
        if (!line.starts_with("typed ")) continue;
        std::size_t length = 0;
        long long stall_ms = 0;
        if (std::sscanf(line.c_str(), "typed %zu stall %lld", &length, &stall_ms) != 2) continue;
        r.stall = std::max(r.stall, std::chrono::milliseconds(stall_ms));
        if (r.seen.emplace(length, now).second && !r.first) r.first = now;
      }
      // A typist held up by the disk types for longer, so that each round still tells; one the
      // machine's load starves types on until the keys that must be on disk at the kill are
      // enough to tell.
      bool tells = false;
      for (const auto& [length, when] : r.seen) {
        if (length > start.size() + 10 && when <= now - std::chrono::seconds(3) - r.stall) tells = true;
      }
      if (r.first && tells && now - *r.first >= rounds[i].typing + r.stall) {
        ASSERT_EQ(::kill(r.child->pid(), SIGKILL), 0);
        r.killed = Clock::now();
      }
    }
    if (all_killed) break;
    ASSERT_LT(Clock::now(), deadline) << "a typist did not start typing";
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  for (std::size_t i = 0; i < rounds.size(); ++i) {
    SCOPED_TRACE(rounds[i].name);
    Running& r = *running[i];
    ASSERT_EQ(r.child->wait_exit(std::chrono::seconds(30)), std::optional<int>(128 + SIGKILL));
    std::size_t must_have = start.size();
    // A turn still under way at the kill has not been printed: the time since the last key
    // was read is what it has taken so far.
    Clock::duration stall = r.stall;
    if (!r.seen.empty()) stall = std::max(stall, *r.killed - r.seen.rbegin()->second);
    for (const auto& [length, when] : r.seen) {
      if (when <= *r.killed - std::chrono::seconds(3) - stall) must_have = std::max(must_have, length);
    }
    const std::vector<Note> notes = load_notes(r.data.data_home(), static_cast<std::int64_t>(now_ms()));
    ASSERT_EQ(notes.size(), 1u);
    const std::string& saved = notes[0].text;
    EXPECT_GE(saved.size(), must_have) << saved;
    EXPECT_EQ(saved.substr(0, start.size()), start);
    EXPECT_GT(must_have, start.size() + 10) << "typed too little to tell";
    // The figures of the round: keys typed, keys on disk, and how old the saved text was.
    const std::size_t typed = r.seen.empty() ? start.size() : r.seen.rbegin()->first;
    auto saved_seen = r.seen.find(saved.size());
    const auto lag = saved_seen == r.seen.end() ? std::chrono::milliseconds(-1)
                                                : std::chrono::duration_cast<std::chrono::milliseconds>(*r.killed - saved_seen->second);
    RecordProperty(std::string("round ") + rounds[i].name,
                   fmt::format("typed {} keys, {} on disk, saved text {} ms old at the kill", typed - start.size(),
                               saved.size() - start.size(), lag.count()));
  }
}

}  // namespace
}  // namespace vl::app
