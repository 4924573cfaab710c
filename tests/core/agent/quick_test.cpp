// test-label: hooks
#include "core/agent/quick.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "core/shared/fs.h"
#include "tests/support/temp_dir.h"

namespace vl {
namespace {

// Checks the small state file of the quick board and its shortcut file. State is a JSON map that
// is queried for openness and position and written back whole, while the shortcut is plain text
// with a default and is turned into a display form. File tests use a temporary home.
Json quick_json(std::string_view text) { return *parse_json(text); }

TEST(QuickBoardTest, OpenAndPosition) {
  EXPECT_TRUE(quick_board_is_open(quick_json(R"({"open": true})")));
  EXPECT_FALSE(quick_board_is_open(quick_json(R"({"open": "true"})")));
  EXPECT_FALSE(quick_board_is_open(quick_json(R"({"open": 1})")));
  EXPECT_FALSE(quick_board_is_open(Json::object()));

  EXPECT_EQ(quick_board_position(quick_json(R"({"x": 10.5, "y": -3})")), (std::pair{10.5, -3.0}));
  // 2^64 - 1 does not fit a signed integer, so positions are read as doubles.
  EXPECT_EQ(quick_board_position(quick_json(R"({"y": 2, "x": 18446744073709551615})")),
            (std::pair{18446744073709551615.0, 2.0}));
  EXPECT_FALSE(quick_board_position(quick_json(R"({"x": 1})")));
  EXPECT_FALSE(quick_board_position(quick_json(R"({"x": 1, "y": "2"})")));
}

TEST(QuickBoardTest, WritesTheWholeMapAtomically) {
  test::TempDir home;
  ASSERT_TRUE(write_quick_board_state(Json::object(), home.path()));
  EXPECT_EQ(*try_read_file(home.at("quick-board.json")), "{}\n");
  Json state = quick_json(R"({"pinned": true, "open": false, "x": 1.25, "y": 2, "notes": {"shown": false}})");
  // Changes one value; the other keys, unknown ones included, keep their content and order.
  state["open"] = true;
  ASSERT_TRUE(write_quick_board_state(state, home.path()));
  EXPECT_EQ(*try_read_file(home.at("quick-board.json")),
            R"({"pinned":true,"open":true,"x":1.25,"y":2,"notes":{"shown":false}})"
            "\n");
  struct stat st {};
  ASSERT_EQ(::stat(home.at("quick-board.json").c_str(), &st), 0);
  // Readable and writable by the owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_FALSE(write_quick_board_state(state, home.at("no/such/folder")));
}

TEST(QuickBoardTest, ShortcutFile) {
  test::TempDir home;
  EXPECT_EQ(read_quick_board_key(home.path()), "Control+Shift+Space");
  struct Case {
    std::string text;
    // Empty means that the shortcut is disabled, which takes exactly "off" after trimming; "Off"
    // passes as a key. Blank text or invalid UTF-8 gives the default.
    std::optional<std::string> key;
  } cases[] = {
      {"  off \n", std::nullopt},
      {"Off", "Off"},
      {" \t\n\u3000", "Control+Shift+Space"},
      {"\u00a0Command+K\r\n", "Command+K"},
      {"\xff", "Control+Shift+Space"},
  };
  for (const auto& c : cases) {
    home.write("quick-board.key", c.text);
    EXPECT_EQ(read_quick_board_key(home.path()), c.key) << c.text;
  }
}

TEST(QuickBoardTest, Symbols) {
  EXPECT_EQ(hotkey_symbols("Control+Shift+Space"), "Ctrl+Shift+Space");
  EXPECT_EQ(hotkey_symbols("Ctrl+Alt+K"), "Ctrl+Alt+K");
  EXPECT_EQ(hotkey_symbols("CommandOrControl+Shift+P"), "Ctrl+Shift+P");
  // The empty part after the last plus is kept.
  EXPECT_EQ(hotkey_symbols("Cmd+Option+"), "Super+Alt+");
  EXPECT_EQ(hotkey_symbols("command+shift"), "Super+Shift");
  EXPECT_EQ(hotkey_symbols("Alt+Space"), "Alt+Space");
  EXPECT_EQ(hotkey_symbols(""), "");
}

}  // namespace
}  // namespace vl
