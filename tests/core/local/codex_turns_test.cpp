// test-label: store
#include "core/local/codex_turns.h"

#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/local/session.h"
#include "core/local/store.h"
#include "core/shared/fs.h"
#include "core/shared/js.h"
#include "tests/support/codex_tree.h"

namespace vl {
namespace {

using test::CodexWatchHarness;

constexpr const char* kId = "t1";

// A rollout line with extra top-level keys.
std::string with_keys(const std::string& line, Json keys) {
  // Parses without a check, so the line must be valid JSON. A key the line already has is
  // overwritten.
  Json value = *parse_json(line);
  for (const auto& [key, v] : keys.items()) value[key] = v;
  return stringify(value);
}

// Calls write_due_turns directly instead of going through a watcher pass, so SetUp makes by hand
// the session and the RolloutFile entry that a pass would have left. A test appends rollout lines,
// calls write_due, then reads the history and the stored session.
class CodexTurns : public ::testing::Test {
 protected:
  void SetUp() override {
    h.register_project();
    path = h.write_today(kId, {test::session_meta_line({.id = kId, .cwd = h.project, .ts_ms = t0})});
    LocalSession s;
    s.id = kId;
    s.tool = "codex";
    s.cwd = h.project;
    s.root = h.project;
    s.status = "waiting";
    // The session's offset stays unset, so the first read starts at the top of the rollout file.
    s.started_at = s.last_seen_at = format_iso_ms(t0);
    ASSERT_TRUE(ensure_dir(local_sessions_dir(h.data_home)));
    save(s);
    RolloutFile file;
    file.session_id = kId;
    file.cwd = h.project;
    h.state.files[path] = file;
  }

  void save(const LocalSession& s) const { ASSERT_TRUE(save_session(*session_file_path(h.data_home, kId), s)); }
  // Gives an empty session when none is stored, so tests of whether the session still exists ask
  // h.session(kId) instead.
  LocalSession session() const { return h.session(kId).value_or(LocalSession{}); }
  void append(const std::vector<std::string>& lines) const { h.append_now(path, lines); }
  // The turn is due at the current clock, so it is written without the watcher's delay. Each call
  // hands over a fresh pending turn for the same session, which lets a test repeat the write.
  void write_due() {
    write_due_turns(h.state, {PendingTurn{.session_id = kId, .path = path, .due_ms = h.now, .ended_at_ms = done}},
                    h.now);
  }

  // Must stay above t0 and done: members are initialised in order of declaration, and both read
  // h.now.
  CodexWatchHarness h;
  const std::int64_t t0 = h.now - 60'000;
  const std::int64_t done = h.now - 1'000;
  std::string path;
};

TEST_F(CodexTurns, FilesAreRelativeCountedAndCapped) {
  std::vector<std::string> files;
  for (int i = 0; i < 25; ++i) files.push_back(fmt::format("{}/src/f{:02}.ts", h.project, i));
  files.push_back("/etc/hosts");
  files.push_back("docs/readme.md");
  append({test::user_message_line(t0 + 1, "Rename everything"),
          test::custom_tool_call_line(t0 + 2, "apply_patch", test::patch_input(files)),
          test::custom_tool_call_line(t0 + 3, "apply_patch", test::patch_input({files[0]})),  // once only
          test::assistant_message_line(t0 + 4, "## Summary\n\n- **Renamed** the files.")});
  write_due();
  const auto lines = h.history();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].file_count, 26u);  // 25 in src, the relative one; /etc/hosts is outside
  // The list stops at 20 while file_count keeps the full 26, so f20 to f24 and docs/readme.md are
  // counted but not listed.
  ASSERT_EQ(lines[0].files.size(), 20u);
  EXPECT_EQ(lines[0].files[0], "src/f00.ts");
  EXPECT_EQ(lines[0].files[19], "src/f19.ts");
  EXPECT_EQ(lines[0].prompt, "Rename everything");
  // The Markdown marks are gone, and the heading is joined to the text below it with a colon.
  EXPECT_EQ(lines[0].result, "Summary: Renamed the files.");
  EXPECT_EQ(lines[0].at, format_iso_ms(t0 + 1));
  EXPECT_EQ(lines[0].done_at, format_iso_ms(done));
  EXPECT_EQ(lines[0].title, std::nullopt);
  const LocalSession s = session();
  EXPECT_EQ(s.offset, file_status(path)->size);
  EXPECT_EQ(s.last_turn_at, format_iso_ms(t0 + 1));
}

TEST_F(CodexTurns, ATurnIsWrittenOnceAndTheOffsetStillMoves) {
  append({test::user_message_line(t0 + 1, "Once"), test::assistant_message_line(t0 + 2, "Done.")});
  LocalSession s = session();
  s.last_turn_at = format_iso_ms(t0 + 1);  // already written by an earlier read
  save(s);
  write_due();
  EXPECT_TRUE(h.history().empty());
  EXPECT_EQ(session().offset, file_status(path)->size);

  // The next turn is read from the offset on: only its own lines count.
  append({test::user_message_line(t0 + 5, "Twice")});
  write_due();
  const auto lines = h.history();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].prompt, "Twice");
  EXPECT_EQ(lines[0].result, std::nullopt);  // the agent never replied with text
  // Nothing follows the stored offset now, so the same pending turn adds no second line.
  write_due();
  EXPECT_EQ(h.history().size(), 1u);
}

TEST_F(CodexTurns, LastPromptWinsAndMetaLinesNeverStartATurn) {
  // Both marked prompts are later than "second", so they would replace it if they counted. The
  // reply after them still belongs to "second".
  append({test::user_message_line(t0 + 1, "first"), test::assistant_message_line(t0 + 2, "one"),
          test::user_message_line(t0 + 3, "second"),
          with_keys(test::user_message_line(t0 + 4, "meta prompt"), Json{{"isMeta", true}}),
          with_keys(test::user_message_line(t0 + 5, "summary prompt"), Json{{"isCompactSummary", true}}),
          test::assistant_message_line(t0 + 6, "two")});
  write_due();
  const auto lines = h.history();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].prompt, "second");
  EXPECT_EQ(lines[0].result, "two");
}

TEST_F(CodexTurns, TitleComesFromTheLinesOrTheSession) {
  LocalSession s = session();
  s.title = "kept";
  save(s);
  // The custom title stands between two AI titles, so it wins by its kind and not by its place,
  // and it also replaces the stored "kept".
  append({R"({"type":"ai-title","aiTitle":"AI title"})", R"({"type":"custom-title","customTitle":"Mine"})",
          R"({"type":"ai-title","aiTitle":"Later AI"})", test::user_message_line(t0 + 1, "p")});
  write_due();
  ASSERT_EQ(h.history().size(), 1u);
  EXPECT_EQ(h.history()[0].title, "Mine");
  EXPECT_EQ(session().title, "Mine");

  // A custom title outranks an AI title only within one read: this one replaces the stored "Mine".
  append({R"({"type":"ai-title","aiTitle":"Only AI"})", test::user_message_line(t0 + 2, "q")});
  write_due();
  EXPECT_EQ(h.history().back().title, "Only AI");

  append({test::user_message_line(t0 + 3, "r")});
  write_due();
  EXPECT_EQ(h.history().back().title, "Only AI");  // the session's own title now
}

TEST_F(CodexTurns, NoHistoryWithoutARegisteredProject) {
  append({test::user_message_line(t0 + 1, "p")});
  // The first round deletes the registration that SetUp wrote, the second registers the project
  // again as ignored. The offset stays unset, so both rounds read the same prompt.
  for (const bool ignored : {false, true}) {
    SCOPED_TRACE(ignored);
    if (ignored) {
      h.register_project(true);
    } else {
      ASSERT_TRUE(remove_file(repo_file_path(h.data_home, h.project)));
    }
    write_due();
    EXPECT_TRUE(h.history().empty());
    EXPECT_EQ(session().offset, std::nullopt);
  }
}

TEST_F(CodexTurns, AFailedAppendLeavesTheOffset) {
  append({test::user_message_line(t0 + 1, "p")});
  ASSERT_TRUE(ensure_dir(timeline_file_path(h.data_home, h.project)));  // a folder where the file goes
  write_due();
  // With the offset and last_turn_at both unset, a later read can still find this turn.
  EXPECT_EQ(session().offset, std::nullopt);
  EXPECT_EQ(session().last_turn_at, std::nullopt);
}

TEST_F(CodexTurns, ExecSessionsEndAfterTheirTurn) {
  append({test::user_message_line(t0 + 1, "p")});
  write_due();
  EXPECT_TRUE(h.session(kId));  // interactive: stays waiting

  // From here each step lifts one thing that keeps the session: first it has a pid, then only its
  // running status, then neither.
  h.state.files[path].exec = true;
  LocalSession s = session();
  s.pid = 4242;
  save(s);
  write_due();
  EXPECT_TRUE(h.session(kId));  // a session with a process ends with it

  s = session();
  s.pid.reset();
  s.status = "running";
  save(s);
  write_due();
  EXPECT_TRUE(h.session(kId));  // still working

  s = session();
  s.status = "waiting";
  save(s);
  // No new lines are left to read, yet the session still ends. The history keeps its one line
  // because the first call moved the offset past the prompt.
  write_due();
  EXPECT_FALSE(h.session(kId));
  EXPECT_EQ(h.history().size(), 1u);
}

}  // namespace
}  // namespace vl
