// test-label: platform
// The outputs each Wayland route reports (which output the user works on, and each output's
// area less its bars) and the routes that move a window for its program, against the
// stand-ins of tests/support/fake_desktops.h. One table of two outputs runs through every peer.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/os/linux/window_systems.h"
#include "core/os/window_system.h"
#include "tests/support/fake_desktops.h"
#include "tests/support/temp_dir.h"

namespace vl {
namespace {

using os::DesktopOutput;
using os::DesktopRect;

// A laptop panel with a 30-point bar on top, and to its right a 1920 x 1080 monitor at scale 2
// with a 40-point dock at the bottom; the user is on the monitor.
test::OutputTable two_outputs(std::optional<std::pair<int, int>> pointer) {
  test::OutputTable t;
  t.outputs = {{"eDP-1", 0, 0, 1280, 800, 30, 0, 1}, {"HDMI-A-1", 1280, 0, 960, 540, 0, 40, 2}};
  t.focused = 1;
  t.pointer = pointer;
  return t;
}

const std::vector<DesktopOutput> kExpected{
    {"eDP-1", DesktopRect{0, 0, 1280, 800}, DesktopRect{0, 30, 1280, 770}},
    {"HDMI-A-1", DesktopRect{1280, 0, 960, 540}, DesktopRect{1280, 0, 960, 500}},
};

test::WindowTable one_window(std::string id) {
  test::WindowTable t;
  t.windows = {{std::move(id), 4242, "Vorlane", "vorlane"}};
  return t;
}

// The board and, opened after it, a question of the same process.
test::WindowTable board_and_question(std::string board, std::string question) {
  test::WindowTable t;
  t.windows = {{std::move(question), 4242, "Connect to Claude Code and Codex?", "vorlane"},
               {std::move(board), 4242, "Vorlane", "vorlane"}};
  return t;
}

void expect_outputs(os::WindowSystem& windows, bool by_pointer, const std::string& peer) {
  auto got = windows.outputs();
  ASSERT_TRUE(got) << peer << ": " << got.error().to_string();
  EXPECT_EQ(got->outputs, kExpected) << peer;
  EXPECT_EQ(got->current, std::optional<std::size_t>(1)) << peer;
  EXPECT_EQ(got->by_pointer, by_pointer) << peer;
}

TEST(WindowOutputs, SwaySaysTheFocusedOutputAndTheWorkspaceAreaAndMovesTheWindow) {
  test::FakeI3 sway(board_and_question("31", "32"));
  sway.set_outputs(two_outputs(std::nullopt));
  auto windows = os::make_i3_window_system(sway.socket_path());
  // sway tells no pointer position: its focus follows the pointer onto an output.
  expect_outputs(*windows, false, "sway");

  // The board alone is moved and sized: a criterion of the process would take the question
  // along, onto the board's place and size.
  EXPECT_TRUE(windows->place_window(4242, "Vorlane", 1300, -5));
  EXPECT_EQ(sway.commands().back(), "[con_id=31] move absolute position 1300 -5");
  EXPECT_EQ(windows->place_window(777, "Vorlane", 0, 0).error().kind, ErrorKind::NotFound) << "no window of that process";
  EXPECT_EQ(windows->place_window(0, "Vorlane", 0, 0).error().kind, ErrorKind::NotFound);
  EXPECT_EQ(windows->place_window(4242, "Vorlane \"", 0, 0).error().kind, ErrorKind::NotFound);
  EXPECT_TRUE(windows->size_window(4242, "Vorlane", 800, 342));
  EXPECT_EQ(sway.commands().back(), "[con_id=31] resize set 800 342");
  EXPECT_EQ(windows->size_window(4242, "Vorlane", 0, 342).error().kind, ErrorKind::Invalid);
  EXPECT_EQ(sway.commands().size(), 2u);

  // A native Wayland program learns its own place from the tree: the board's, not the
  // question's above it.
  auto frame = windows->window_frame(4242, "Vorlane");
  ASSERT_TRUE(frame) << frame.error().to_string();
  EXPECT_EQ(*frame, (DesktopRect{100, 50, 400, 300}));
  EXPECT_EQ(windows->window_frame(777, "Vorlane").error().kind, ErrorKind::NotFound);
}

TEST(WindowOutputs, HyprlandSaysThePointersMonitorInLayoutPoints) {
  test::FakeHyprland hypr(board_and_question("0x55aa", "0x55ab"));
  // The pointer on the monitor, the focus too; and then the focus alone where the pointer
  // lies on no monitor.
  hypr.set_outputs(two_outputs(std::pair{1500, 300}));
  os::SessionEnv env;
  env.hyprland_signature = test::FakeHyprland::kSignature;
  env.runtime_dir = hypr.runtime_dir();
  auto windows = os::make_hyprland_window_system(os::hyprland_socket_path(env));
  expect_outputs(*windows, true, "Hyprland");
  auto pointer_off = two_outputs(std::pair{-100, -100});
  hypr.set_outputs(pointer_off);
  auto focus_only = windows->outputs();
  ASSERT_TRUE(focus_only);
  EXPECT_EQ(focus_only->current, std::optional<std::size_t>(1));
  EXPECT_FALSE(focus_only->by_pointer);

  EXPECT_TRUE(windows->place_window(4242, "Vorlane", 1300, 40));
  EXPECT_EQ(hypr.requests().back(), "dispatch movewindowpixel exact 1300 40,address:0x55aa");
  EXPECT_EQ(windows->place_window(777, "Vorlane", 0, 0).error().kind, ErrorKind::NotFound);
}

TEST(WindowOutputs, KWinAndGnomeSayThePointersOutputAndItsClientArea) {
  test::PrivateBus bus;
  if (!bus.ok()) GTEST_SKIP() << bus.why() << "; skipping the KWin and GNOME routes";
  test::TempDir scripts;
  auto kwin_windows = os::make_kwin_window_system(bus.address(), scripts.path());
  auto gnome_windows = os::make_gnome_window_system(bus.address());
  EXPECT_EQ(gnome_windows->outputs().error().kind, ErrorKind::Unavailable) << "the extension not running";
  {
    test::FakeKWin kwin(bus.address(), one_window("{0b1f5a6e-0000-4000-8000-000000000001}"));
    ASSERT_TRUE(kwin.ready());
    kwin.set_outputs(two_outputs(std::pair{1500, 300}));
    expect_outputs(*kwin_windows, true, "KWin");
    // One script for Plasma 5.27 (numbered screens) and 6 (outputs with names).
    const std::string script = kwin.scripts().back();
    EXPECT_NE(script.find("ws.screens"), std::string::npos);
    EXPECT_NE(script.find("ws.numScreens"), std::string::npos);
    EXPECT_EQ(kwin.loaded_scripts(), 0);
    EXPECT_EQ(kwin_windows->place_window(4242, "Vorlane", 0, 0).error().kind, ErrorKind::Unavailable)
        << "KWin honours an X11 program's own moves";
  }
  test::FakeGnomeShell shell(bus.address(), one_window("w1"), {});
  ASSERT_TRUE(shell.ready());
  shell.set_outputs(two_outputs(std::pair{1500, 300}));
  expect_outputs(*gnome_windows, true, "GNOME Shell");
}

TEST(WindowOutputs, ReportedOutputsAreReadLeniently) {
  struct Case {
    const char* name;
    const char* json;
    std::size_t outputs;
    std::optional<std::size_t> current;
    bool by_pointer;
  };
  const Case cases[] = {
      {"the pointer wins over the active output",
       R"({"outputs":[{"name":"A","frame":{"x":0,"y":0,"width":100,"height":100}},
                      {"name":"B","frame":{"x":100,"y":0,"width":100,"height":100}}],
           "active":0,"pointer":{"x":150,"y":50}})",
       2, 1, true},
      {"no pointer: the active output", R"({"outputs":[{"frame":{"x":0,"y":0,"width":100,"height":100}}],"active":0})",
       1, 0, false},
      {"an output without a frame is left out and the indexes follow",
       R"({"outputs":[{"name":"gone"},{"name":"B","frame":{"x":0,"y":0,"width":10,"height":10}}],"active":1})", 1, 0,
       false},
      {"an active index past the list names none",
       R"({"outputs":[{"frame":{"x":0,"y":0,"width":10,"height":10}}],"active":5,"pointer":null})", 1, std::nullopt,
       false},
      {"an empty frame is no output", R"({"outputs":[{"frame":{"x":0,"y":0,"width":0,"height":10}}],"active":0})", 0,
       std::nullopt, false},
  };
  for (const Case& c : cases) {
    auto got = os::desktop_outputs_from_json(c.json);
    ASSERT_TRUE(got) << c.name;
    EXPECT_EQ(got->outputs.size(), c.outputs) << c.name;
    EXPECT_EQ(got->current, c.current) << c.name;
    EXPECT_EQ(got->by_pointer, c.by_pointer) << c.name;
  }
  auto no_free = os::desktop_outputs_from_json(R"({"outputs":[{"frame":{"x":1,"y":2,"width":3,"height":4}}]})");
  ASSERT_TRUE(no_free);
  EXPECT_EQ(no_free->outputs[0].free, (DesktopRect{1, 2, 3, 4})) << "a missing free area is the whole output";
  for (const char* bad : {"", "[]", "{\"outputs\":3}", "not json"})
    EXPECT_EQ(os::desktop_outputs_from_json(bad).error().kind, ErrorKind::Parse) << bad;
}

}  // namespace
}  // namespace vl
