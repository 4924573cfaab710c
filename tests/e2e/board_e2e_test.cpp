// test-label: e2e
// The main road from a hook to the board: the built application runs headless in a
// temporary home whose store has one project registered; SIGUSR1 shows the board; the built
// `vl` records a real prompt in that folder; the application's cards (its
// VORLANE_DEBUG trace of the cards model) show the folder running with the prompt's first
// line as its task.
//
// The window snapshot: with three registered projects (one running, one waiting, one without
// a live session, written by `vl live`) the developer view shows the board, saves a PNG of the
// window and quits; the picture has the window's size and shows the three cards, each state
// with a face of its own, in the light and the dark look and in arrange mode. The settings'
// Data and Terms & policies pages are pictured the same way, in the light, dark and
// colour-safe looks. With a shortcut row of three desktop entries stored in the settings, the
// board ends in that row, and the General page of the settings lists it. The pictures stay in
// the build folder (e2e-snapshots/) to be looked at.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <fstream>

#include "core/local/store.h"
#include "core/shared/fs.h"
#include "core/shared/js.h"
#include "core/shared/json.h"
#include "core/shared/paths.h"
#include "tests/support/e2e_process.h"
#include "tests/support/temp_dir.h"
#include "tests/vl/piped_child.h"

namespace vl {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::string kApp = VL_BINARY_DIR "/app/vorlane";
const std::string kVl = VL_BINARY_DIR "/vl/vl";
constexpr std::string_view kCardsTrace = "판 카드: ";

// The cards of the last trace line, or none before the first one.
std::optional<Json> last_cards(const std::string& err) {
  std::size_t at = err.rfind(kCardsTrace);
  if (at == std::string::npos) return std::nullopt;
  std::size_t start = at + kCardsTrace.size();
  std::size_t end = err.find('\n', start);
  auto parsed = parse_json(err.substr(start, end == std::string::npos ? std::string::npos : end - start));
  if (!parsed || !parsed->is_array()) return std::nullopt;
  return *parsed;
}

// Whether process `pid` has a handler for `signal` (its SigCgt mask in /proc).
bool catches_signal(pid_t pid, int signal) {
  std::string status = test::text_of("/proc/" + std::to_string(pid) + "/status");
  std::size_t at = status.find("SigCgt:");
  if (at == std::string::npos) return false;
  unsigned long long mask = std::strtoull(status.c_str() + at + 7, nullptr, 16);
  return (mask >> (signal - 1)) & 1ULL;
}

TEST(BoardEndToEnd, APromptShowsOnTheOpenBoard) {
  ASSERT_TRUE(path_exists(kApp)) << "build the vorlane target first: " << kApp;
  ASSERT_TRUE(path_exists(kVl)) << "build the vl target first: " << kVl;
  test::TempDir root;
  test::TempDir runtime;
  ASSERT_EQ(::chmod(runtime.path().c_str(), 0700), 0);
  const std::string home = resolve_real_path(root.at("home"));
  const std::string project = resolve_real_path(root.at("home/work/shop"));
  ASSERT_TRUE(ensure_dir(project));
  const std::string data = join_path(home, ".vorlane");
  const std::string errors = root.at("stderr.txt");

  // The store has the folder registered.
  ASSERT_TRUE(ensure_dir(local_repos_dir(data)));
  Json record = Json::object();
  record["root"] = project;
  record["name"] = "shop";
  record["firstSeenAt"] = now_iso();
  record["lastSeenAt"] = now_iso();
  record["registered"] = true;
  record["via"] = "user";
  ASSERT_TRUE(write_store_file(repo_file_path(data, project), stringify(record) + "\n"));

  const char* path = std::getenv("PATH");
  const std::vector<std::string> base = {"HOME=" + home, "PATH=" + std::string(path ? path : "/usr/bin:/bin"),
                                         "LANG=C.UTF-8"};
  std::vector<std::string> app_env = test::child_environment({"HOME=" + home, "XDG_RUNTIME_DIR=" + runtime.path(),
                                                        "QT_QPA_PLATFORM=offscreen", "VORLANE_DEBUG=1",
                                                        "VORLANE_LANG=en", "VORLANE_CONNECT_ANSWER=later", "LANG=C.UTF-8"});
  test::Child app({kApp}, app_env, errors);
  ASSERT_GT(app.pid(), 0);
  ASSERT_TRUE(test::wait_until([&] { return test::text_of(join_path(data, "app.lock")) == std::to_string(app.pid()); }, 60s))
      << "the application did not take its lock; standard error:\n" << test::text_of(errors);

  // Show the board (as a second launch would) and wait for its first cards. Before the
  // application installs its handler, SIGUSR1 would end it.
  ASSERT_TRUE(test::wait_until([&] { return catches_signal(app.pid(), SIGUSR1); }, 60s)) << test::text_of(errors);
  ASSERT_EQ(::kill(app.pid(), SIGUSR1), 0);
  ASSERT_TRUE(test::wait_until([&] { return last_cards(test::text_of(errors)).has_value(); }, 60s))
      << "no cards after SIGUSR1; standard error:\n" << test::text_of(errors);
  Json before = *last_cards(test::text_of(errors));
  ASSERT_EQ(before.size(), 1u) << before.dump();
  EXPECT_EQ(before[0]["folder"], project);
  EXPECT_EQ(before[0]["status"], "idle");

  const std::string payload = R"({"session_id":"7c1e9f20-4b3a-4d5e-8f6a-1b2c3d4e5f60",)"
                              R"("transcript_path":")" + home + R"(/.claude/projects/-work-shop/7c1e9f20.jsonl",)"
                              R"("cwd":")" + project + R"(","permission_mode":"default",)"
                              R"("hook_event_name":"UserPromptSubmit",)"
                              R"("prompt":"<ide_opened_file>The user opened the file src/cart.ts in the IDE.</ide_opened_file>\nFix the rounding of the cart total\nand add a test"})";
  test::PipedRun hook = test::run_piped({kVl, "live", "running"}, base, payload, project);
  ASSERT_TRUE(hook.started);
  ASSERT_EQ(hook.exit_code, 0) << hook.err;
  const auto recorded = Clock::now();

  std::optional<Json> cards;
  bool shown = test::wait_until(
      [&] {
        cards = last_cards(test::text_of(errors));
        return cards && cards->size() == 1 && (*cards)[0]["status"] == "running";
      },
      20s);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - recorded);
  ASSERT_TRUE(shown) << "after " << took.count() << " ms the cards are " << (cards ? cards->dump() : "none")
                     << "; standard error:\n" << test::text_of(errors);
  EXPECT_EQ((*cards)[0]["folder"], project);
  EXPECT_EQ((*cards)[0]["task"], "Fix the rounding of the cart total");
  EXPECT_EQ((*cards)[0]["agent"], "Claude");
  EXPECT_EQ((*cards)[0]["sessions"], 1);
}


// A PNG of 8-bit RGBA whose image data is stored (uncompressed) zlib blocks, as the window
// snapshot writes it: its size and pixels; empty when the file is not of that form.
struct Picture {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> raw;  // rows of a filter byte and width × 4 bytes
  // The RGBA bytes of pixel (x, y) as 0xRRGGBBAA.
  std::uint32_t at(std::uint32_t x, std::uint32_t y) const {
    const std::size_t i = y * (width * 4 + 1) + 1 + x * 4;
    return (std::uint32_t{raw[i]} << 24) | (std::uint32_t{raw[i + 1]} << 16) | (std::uint32_t{raw[i + 2]} << 8) | raw[i + 3];
  }
};

std::uint32_t be32(const std::string& s, std::size_t at) {
  return (std::uint32_t{static_cast<unsigned char>(s[at])} << 24) | (std::uint32_t{static_cast<unsigned char>(s[at + 1])} << 16) |
         (std::uint32_t{static_cast<unsigned char>(s[at + 2])} << 8) | static_cast<unsigned char>(s[at + 3]);
}

std::optional<Picture> read_picture(const std::string& path) {
  const std::string png = test::text_of(path);
  if (png.size() < 8 || png.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return std::nullopt;
  Picture picture;
  std::string zlib;
  for (std::size_t at = 8; at + 12 <= png.size();) {
    const std::uint32_t length = be32(png, at);
    const std::string type = png.substr(at + 4, 4);
    if (type == "IHDR") {
      picture.width = be32(png, at + 8);
      picture.height = be32(png, at + 12);
      if (png[at + 16] != 8 || png[at + 17] != 6) return std::nullopt;
    } else if (type == "IDAT") {
      zlib += png.substr(at + 8, length);
    }
    at += 12 + length;
  }
  if (zlib.size() < 6) return std::nullopt;
  for (std::size_t at = 2; at + 5 <= zlib.size();) {
    const bool last = zlib[at] & 1;
    const std::size_t size = static_cast<unsigned char>(zlib[at + 1]) | (static_cast<unsigned char>(zlib[at + 2]) << 8);
    picture.raw.insert(picture.raw.end(), zlib.begin() + static_cast<std::ptrdiff_t>(at + 5),
                       zlib.begin() + static_cast<std::ptrdiff_t>(at + 5 + size));
    at += 5 + size;
    if (last) break;
  }
  if (picture.raw.size() != std::size_t{picture.height} * (picture.width * 4 + 1)) return std::nullopt;
  return picture;
}

// A developer view (empty for the plain board) in a look ("light" or "dark").
struct SnapshotCase {
  std::string view;
  std::string theme;
};

void PrintTo(const SnapshotCase& c, std::ostream* out) { *out << (c.view.empty() ? "board" : c.view) << ", " << c.theme; }

// Registers "shop", "blog" and "docs" under home/work in the store of `data`; `vl live`
// leaves the first running, the second waiting and the third with a session that has not
// started a turn. Returns their folders.
// Registers the project `name` under home/work with the record's `extra` fields and runs
// `vl live` through `steps` for session number `i` in it; the project's folder.
std::string add_project(test::TempDir& root, const std::string& data, const std::vector<std::string>& base,
                        const std::string& name, int i, const std::vector<std::string>& steps,
                        const Json& extra = Json::object()) {
  const std::string project = resolve_real_path(root.at("home/work/" + name));
  EXPECT_TRUE(ensure_dir(project));
  Json record = extra;
  record["root"] = project;
  record["name"] = name;
  record["firstSeenAt"] = now_iso();
  record["lastSeenAt"] = now_iso();
  record["registered"] = true;
  record["via"] = "user";
  EXPECT_TRUE(write_store_file(repo_file_path(data, project), stringify(record) + "\n"));
  const std::string id = "7c1e9f20-4b3a-4d5e-8f6a-1b2c3d4e5f6" + std::to_string(i);
  for (const std::string& step : steps) {
    const std::string payload = R"({"session_id":")" + id + R"(","cwd":")" + project +
                                R"(","hook_event_name":"x","prompt":"Fix the cart total"})";
    test::PipedRun hook = test::run_piped({kVl, "live", step}, base, payload, project);
    EXPECT_TRUE(hook.started);
    EXPECT_EQ(hook.exit_code, 0) << hook.err;
  }
  return project;
}

std::vector<std::string> register_projects(test::TempDir& root, const std::string& data,
                                           const std::vector<std::string>& base) {
  std::vector<std::string> folders;
  const char* names[] = {"shop", "blog", "docs"};
  const std::vector<std::vector<std::string>> steps = {{"start", "running"}, {"start", "running", "waiting"}, {"start"}};
  for (int i = 0; i < 3; ++i) folders.push_back(add_project(root, data, base, names[i], i, steps[static_cast<std::size_t>(i)]));
  return folders;
}

// The middle of the board's card slot `i` (of five in a 900-wide window) in `picture`.
std::uint32_t slot_middle(const Picture& picture, int i) {
  const double slot = (900 - 20 - 4 * 8) / 5.0;
  return picture.at(static_cast<std::uint32_t>(10 + i * (slot + 8) + slot / 2), 44 + 110);
}

// A temporary home whose store holds the projects of register_projects, and the application
// run in it once to save a picture of its window.
class PictureHome {
 protected:
  // Makes the home and its projects, with `theme` in the application's settings.
  void make_home(const std::string& theme) {
    ASSERT_TRUE(path_exists(kApp)) << "build the vorlane target first: " << kApp;
    ASSERT_TRUE(path_exists(kVl)) << "build the vl target first: " << kVl;
    ASSERT_EQ(::chmod(runtime.path().c_str(), 0700), 0);
    home = resolve_real_path(root.at("home"));
    data = join_path(home, ".vorlane");
    ASSERT_TRUE(ensure_dir(local_repos_dir(data)));
    const char* path = std::getenv("PATH");
    base = {"HOME=" + home, "PATH=" + std::string(path ? path : "/usr/bin:/bin"), "LANG=C.UTF-8"};
    folders = register_projects(root, data, base);
    ASSERT_EQ(folders.size(), 3u);
    Json settings = Json::object();
    settings["theme"] = theme;
    // No shortcut row: the desktop's default applications would make the window's height
    // depend on the machine.
    settings["dock"] = Json::array();
    ASSERT_TRUE(write_store_file(join_path(data, "app-settings.json"), stringify(settings) + "\n"));
  }

  // Runs the application with VORLANE_SHOW_VIEW=`view` (unset when empty) until it has saved
  // e2e-snapshots/<name>.png in the build folder; the picture read back, none after a failure.
  std::optional<Picture> take_picture(const std::string& name, const std::string& view) {
    const std::string folder = std::string(VL_BINARY_DIR) + "/e2e-snapshots";
    EXPECT_TRUE(ensure_dir(folder));
    const std::string picture_path = folder + "/" + name + ".png";
    (void)::unlink(picture_path.c_str());
    errors = root.at("stderr.txt");
    std::vector<std::string> extra = {"HOME=" + home, "XDG_RUNTIME_DIR=" + runtime.path(), "QT_QPA_PLATFORM=offscreen",
                                      "VORLANE_DEBUG=1", "VORLANE_LANG=en", "VORLANE_CONNECT_ANSWER=later",
                                      "LANG=C.UTF-8", "VORLANE_SHOW_ON_START=quiet", "VORLANE_SNAPSHOT=" + picture_path};
    if (!view.empty()) extra.push_back("VORLANE_SHOW_VIEW=" + view);
    test::Child app({kApp}, test::child_environment(extra), errors);
    EXPECT_GT(app.pid(), 0);
    const std::optional<int> exit_code = app.wait_exit(60s);
    EXPECT_EQ(exit_code, std::optional<int>(0)) << test::text_of(errors);
    if (exit_code != std::optional<int>(0)) return std::nullopt;
    std::optional<Picture> picture = read_picture(picture_path);
    EXPECT_TRUE(picture) << "no readable PNG at " << picture_path << "; standard error:\n" << test::text_of(errors);
    return picture;
  }

  test::TempDir root;
  test::TempDir runtime;
  std::string home;
  std::string data;
  std::string errors;  // the application's standard error
  std::vector<std::string> folders;
  std::vector<std::string> base;  // the environment of the hooks' runs
};

class SnapshotEndToEnd : public ::testing::TestWithParam<SnapshotCase>, public PictureHome {};

TEST_P(SnapshotEndToEnd, TheWindowPictureShowsThreeCards) {
  const std::string view = GetParam().view;
  const std::string theme = GetParam().theme;
  ASSERT_NO_FATAL_FAILURE(make_home(theme));
  std::optional<Picture> picture = take_picture("board" + (view.empty() ? "" : "-" + view) + "-" + theme, view);
  ASSERT_TRUE(picture);

  std::optional<Json> cards = last_cards(test::text_of(errors));
  ASSERT_TRUE(cards) << test::text_of(errors);
  ASSERT_EQ(cards->size(), 3u) << cards->dump();
  EXPECT_EQ((*cards)[0]["status"], "running") << cards->dump();
  EXPECT_EQ((*cards)[1]["status"], "waiting") << cards->dump();
  EXPECT_EQ((*cards)[2]["status"], "idle") << cards->dump();

  // The window's size: 900 wide (1168 with the notes panel); one row of cards makes it
  // compact (272 high), arrange mode gives the full 500.
  EXPECT_TRUE(picture->width == 900 || picture->width == 1168) << picture->width;
  EXPECT_EQ(picture->height, view == "arrange" ? 500u : 272u);

  // Each of the three slots shows a card: its middle differs from the empty fourth slot's.
  const auto middle = [&](int i) { return slot_middle(*picture, i); };
  for (int i = 0; i < 3; ++i) EXPECT_NE(middle(i), middle(3)) << "slot " << i;
  // The three states have faces of their own: running and waiting are tinted differently,
  // an idle card not at all.
  EXPECT_NE(middle(0), middle(1));
  EXPECT_NE(middle(1), middle(2));
  EXPECT_NE(middle(0), middle(2));
}

INSTANTIATE_TEST_SUITE_P(Views, SnapshotEndToEnd,
                         ::testing::Values(SnapshotCase{"", "light"}, SnapshotCase{"", "dark"},
                                           SnapshotCase{"arrange", "light"}),
                         [](const ::testing::TestParamInfo<SnapshotCase>& info) {
                           return (info.param.view.empty() ? std::string("board") : info.param.view) + "_" +
                                  info.param.theme;
                         });

class HistoryPictureEndToEnd : public ::testing::Test, public PictureHome {};

// The work history of a project with a real history (`vl live` wrote its turns) in place of
// the board: the picture is written and the card grid is not what it shows.
TEST_F(HistoryPictureEndToEnd, TheWorkHistoryTakesTheBoardsPlace) {
  ASSERT_NO_FATAL_FAILURE(make_home("light"));
  std::optional<Picture> picture = take_picture("timeline-light", "timeline:" + folders[1]);
  ASSERT_TRUE(picture);
  // Where the board's three cards would be, the history shows no three faces of their own.
  const auto middle = [&](int i) { return slot_middle(*picture, i); };
  const bool three_faces = middle(0) != middle(1) && middle(1) != middle(2) && middle(0) != middle(2);
  EXPECT_FALSE(three_faces) << test::text_of(errors);
}

// The settings' Data and Terms & policies pages over the same home, in the light, dark and
// colour-safe looks: the picture is written with the page's tab lit in the sidebar.
struct SettingsPictureCase {
  std::string page;
  std::string look;  // "light", "dark" or "color-safe" (light with the colour-blind palette)
};

void PrintTo(const SettingsPictureCase& c, std::ostream* out) { *out << c.page << ", " << c.look; }

class SettingsPictureEndToEnd : public ::testing::TestWithParam<SettingsPictureCase>, public PictureHome {};

TEST_P(SettingsPictureEndToEnd, ThePageIsShownWithItsTabLit) {
  const SettingsPictureCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(make_home(c.look == "dark" ? "dark" : "light"));
  if (c.look == "color-safe") {
    ASSERT_TRUE(write_store_file(join_path(data, "app-settings.json"), R"({"theme":"light","colorSafe":true})" "\n"));
  }
  std::optional<Picture> picture = take_picture("settings-" + c.page + "-" + c.look, "settings:" + c.page);
  ASSERT_TRUE(picture);
  ASSERT_TRUE(picture->width == 900 || picture->width == 1168) << picture->width;
  // The sidebar's tabs, 33 apart from 70 below the window's top, in the 840-wide panel centred
  // in the window.
  const int lit = c.page == "data" ? 3 : 4;
  const std::uint32_t tab_x = (picture->width - 840) / 2 + 20;
  const auto tab = [&](int k) { return picture->at(tab_x, static_cast<std::uint32_t>(70 + 33 * k + 15)); };
  ASSERT_GT(picture->height, static_cast<std::uint32_t>(70 + 33 * 4 + 31));
  EXPECT_NE(tab(lit), tab(0));
  EXPECT_EQ(tab(1), tab(0));  // the tabs that are not shown look alike
}

INSTANTIATE_TEST_SUITE_P(Pages, SettingsPictureEndToEnd,
                         ::testing::Values(SettingsPictureCase{"data", "light"}, SettingsPictureCase{"data", "dark"},
                                           SettingsPictureCase{"data", "color-safe"},
                                           SettingsPictureCase{"legal", "light"}, SettingsPictureCase{"legal", "dark"},
                                           SettingsPictureCase{"legal", "color-safe"}),
                         [](const ::testing::TestParamInfo<SettingsPictureCase>& info) {
                           std::string look = info.param.look;
                           std::replace(look.begin(), look.end(), '-', '_');
                           return info.param.page + "_" + look;
                         });
class ShortcutRowPictureEndToEnd : public ::testing::Test, public PictureHome {
 protected:
  // Three desktop entries in the home's own applications folder, stored as the shortcut row
  // in the settings, with `theme`.
  void add_shortcut_row(const std::string& theme) {
    const std::string folder = join_path(home, ".local/share/applications");
    ASSERT_TRUE(ensure_dir(folder));
    Json dock = Json::array();
    for (const char* name : {"Files", "Browser", "Terminal"}) {
      const std::string path = join_path(folder, std::string("org.example.") + name + ".desktop");
      ASSERT_TRUE(write_file_atomic(path, std::string("[Desktop Entry]\nType=Application\nName=") + name +
                                              "\nExec=xdg-open %u\nIcon=org.example.missing\n"));
      dock.push_back(path);
    }
    Json settings = Json::object();
    settings["theme"] = theme;
    settings["dock"] = dock;
    ASSERT_TRUE(write_store_file(join_path(data, "app-settings.json"), stringify(settings) + "\n"));
  }

  // The picture of `view` in a home with the row, in `theme`: a window `height` high (the
  // row's 46 included); none after a failure.
  std::optional<Picture> picture_with_row(const std::string& theme, const std::string& name, const std::string& view,
                                          std::uint32_t height) {
    make_home(theme);
    add_shortcut_row(theme);
    if (::testing::Test::HasFatalFailure()) return std::nullopt;
    std::optional<Picture> picture = take_picture(name, view);
    if (picture) {
      EXPECT_EQ(picture->height, height);
    }
    return picture && picture->height == height ? picture : std::nullopt;
  }
};

// The board ends in the row of the three applications: the window is 46 taller, and each
// icon's tile stands out from the bar's empty end.
TEST_F(ShortcutRowPictureEndToEnd, TheBoardEndsInTheShortcutRow) {
  std::optional<Picture> picture = picture_with_row("light", "board-shortcuts-light", "", 272 + 46);
  ASSERT_TRUE(picture);
  const std::uint32_t bar_top = picture->height - 8 - 40;
  const std::uint32_t empty = picture->at(700, bar_top + 20);
  for (std::uint32_t k = 0; k < 3; ++k) {
    EXPECT_NE(picture->at(10 + 6 + 40 * k + 5 + 6, bar_top + 1 + 3 + 6), empty) << "icon " << k;
  }
  EXPECT_NE(picture->at(450, bar_top - 30), empty) << "the cards' area is not the bar";
}

// The General page of the settings (on the full-height board) lists the same row in its
// Shortcuts card.
TEST_F(ShortcutRowPictureEndToEnd, TheGeneralPageListsTheRow) {
  EXPECT_TRUE(picture_with_row("dark", "settings-general-shortcuts-dark", "settings:general", 500 + 46));
}
// One popover opened through VORLANE_SHOW_VIEW, and a point of the window inside the
// popover's panel, clear of its rows: it shows the panel's own colour.
struct PopoverCase {
  std::string view;
  std::string theme;
  std::uint32_t x = 0, y = 0;
  std::uint32_t height = 500;  // the window's
};

void PrintTo(const PopoverCase& c, std::ostream* out) {
  *out << c.view << ", " << c.theme << " at (" << c.x << ", " << c.y << ") of " << c.height;
}

class PopoverPictureEndToEnd : public ::testing::TestWithParam<PopoverCase>, public PictureHome {};

// The first card's project has more links than its card shows, and an off-board project
// runs a session, so that the more-links and extras popovers have rows.
TEST_P(PopoverPictureEndToEnd, TheOpenPopoverIsDrawnOverTheBoard) {
  const PopoverCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(make_home(c.theme));
  Json links = Json::array();
  for (int i = 0; i < 9; ++i) {
    Json link = Json::object();
    link["name"] = "Link " + std::to_string(i);
    link["url"] = "https://l" + std::to_string(i) + ".example.com/";
    links.push_back(link);
  }
  auto parsed = parse_json(test::text_of(repo_file_path(data, folders[0])));
  ASSERT_TRUE(parsed);
  Json record = *parsed;
  record["links"] = links;
  ASSERT_TRUE(write_store_file(repo_file_path(data, folders[0]), stringify(record) + "\n"));
  Json off_board = Json::object();
  off_board["offBoard"] = true;
  add_project(root, data, base, "far", 3, {"start", "running"}, off_board);

  std::string name = c.view;
  std::replace(name.begin(), name.end(), ':', '-');
  std::optional<Picture> picture = take_picture("popover-" + name + "-" + c.theme, c.view);
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->height, c.height);
  const std::uint32_t panel = c.theme == "dark" ? 0x161e25ffu : 0xffffffffu;
  EXPECT_EQ(picture->at(c.x, c.y), panel) << std::hex << picture->at(c.x, c.y);
}

// The board's grid area starts at (10, 44); a card slot is 169.6 wide; the sessions popover
// opens 14 in and 129.8 down from its card, the test-pages popover ends 30 above the card's
// foot, the menu and the more-links panel hang 30 below the card's top, the extras box 42
// below the window's top at its anchor.
INSTANTIATE_TEST_SUITE_P(Popovers, PopoverPictureEndToEnd,
                         ::testing::Values(PopoverCase{"sessions:0", "light", 184, 176},
                                           PopoverCase{"sessions:0", "dark", 184, 176},
                                           PopoverCase{"menu:0", "light", 105, 76, 272},
                                           PopoverCase{"menu:0", "dark", 105, 76, 272},
                                           PopoverCase{"more-links:0", "light", 94, 76, 272},
                                           PopoverCase{"tests", "light", 176, 231},
                                           PopoverCase{"tests", "dark", 176, 231},
                                           PopoverCase{"extras", "light", 480, 44},
                                           PopoverCase{"extras", "dark", 480, 44}),
                         [](const ::testing::TestParamInfo<PopoverCase>& info) {
                           std::string name = info.param.view + "_" + info.param.theme;
                           std::replace_if(name.begin(), name.end(), [](char ch) { return ch == ':' || ch == '-'; }, '_');
                           return name;
                         });
class LinksPictureEndToEnd : public ::testing::TestWithParam<std::string>, public PictureHome {};

// The links editor of the first card, with two links of its own, over the dimmed board: the
// window leaves the compact size, the panel is drawn in the middle and the board around it is
// darker than the window's own background.
TEST_P(LinksPictureEndToEnd, TheLinksEditorOpensOverTheDimmedBoard) {
  const std::string theme = GetParam();
  ASSERT_NO_FATAL_FAILURE(make_home(theme));
  const std::string record_path = repo_file_path(data, folders[0]);
  auto record = parse_json(test::text_of(record_path));
  ASSERT_TRUE(record);
  (*record)["links"] = Json::array({Json{{"name", "Vercel"}, {"url", "https://vercel.com/acme/shop"}},
                                    Json{{"name", "Docs"}, {"url", "https://docs.example/shop"}}});
  ASSERT_TRUE(write_store_file(record_path, stringify(*record) + "\n"));

  std::optional<Picture> picture = take_picture("links-0-" + theme, "links:0");
  ASSERT_TRUE(picture);
  ASSERT_TRUE(picture->width == 900 || picture->width == 1168) << picture->width;  // 1168 with the notes panel
  EXPECT_EQ(picture->height, 500u);
  const bool dark = theme == "dark";
  // The panel's left padding, halfway down: the panel's own fill, centred in the window.
  const std::uint32_t panel_x = (picture->width - 540) / 2;
  EXPECT_EQ(picture->at(panel_x + 3, picture->height / 2), dark ? 0x161E25FFu : 0xFFFFFFFFu);
  // The window's corner under the dimming layer: darker than the window's background in
  // every channel.
  const std::uint32_t corner = picture->at(2, 2);
  const std::uint32_t background = dark ? 0x0F1519FFu : 0xECEFF3FFu;
  for (int shift : {24, 16, 8}) {
    EXPECT_LT((corner >> shift) & 0xFF, (background >> shift) & 0xFF) << std::hex << corner;
  }
}

INSTANTIATE_TEST_SUITE_P(Looks, LinksPictureEndToEnd, ::testing::Values("light", "dark"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

// The pixels of rows [from_y, to_y) and columns [from_x, to_x) that both pictures cover and
// that differ between them.
std::size_t differing_pixels(const Picture& a, const Picture& b, std::uint32_t from_y, std::uint32_t to_y,
                             std::uint32_t from_x = 0, std::uint32_t to_x = UINT32_MAX) {
  std::size_t n = 0;
  for (std::uint32_t y = from_y; y < std::min({a.height, b.height, to_y}); ++y)
    for (std::uint32_t x = from_x; x < std::min({a.width, b.width, to_x}); ++x) n += a.at(x, y) != b.at(x, y) ? 1 : 0;
  return n;
}

class PanelPictureEndToEnd : public ::testing::Test, public PictureHome {};

// The developer views of the board's panels over the three projects: the shelf of new
// folders and the browser-tabs question open in the board's column under the header, and the
// test pages put a chip on each card; each picture differs from the plain board where the
// panel or the chips are, and the header's title above stays as it was.
TEST_F(PanelPictureEndToEnd, TheShelfTheQuestionAndTheTestPagesChangeTheBoard) {
  ASSERT_NO_FATAL_FAILURE(make_home("light"));
  std::optional<Picture> board = take_picture("panels-board-light", "");
  ASSERT_TRUE(board);
  for (const std::string view : {"shelf", "browser-ask", "tests"}) {
    std::optional<Picture> picture = take_picture("board-" + view + "-light", view);
    ASSERT_TRUE(picture) << view;
    EXPECT_EQ(picture->width, board->width) << view;
    std::optional<Json> cards = last_cards(test::text_of(errors));
    ASSERT_TRUE(cards) << view;
    EXPECT_EQ(cards->size(), 3u) << view;
    // (The logo left of the title pulses while an agent works.)
    EXPECT_EQ(differing_pixels(*board, *picture, 0, 38, 40, 300), 0u) << view << ": the header's title moved";
    // The column under the header: a panel covers the width of the board, the chips a
    // small part of each card.
    EXPECT_GT(differing_pixels(*board, *picture, 44, 272), view == "tests" ? 300u : 5000u) << view;
  }
}

class SettingsPagePictureEndToEnd : public ::testing::TestWithParam<SnapshotCase>, public PictureHome {
 protected:
  // A project taken off the board and an ignored folder beside the three cards, so the
  // Projects page lists one of each.
  void add_listed_folders() {
    for (const auto& [name, key] : {std::pair{"archive", "offBoard"}, std::pair{"scratch", "ignored"}}) {
      const std::string folder = resolve_real_path(root.at(std::string("home/work/") + name));
      ASSERT_TRUE(ensure_dir(folder));
      Json record = Json::object();
      record["root"] = folder;
      record["name"] = name;
      record["firstSeenAt"] = now_iso();
      record["lastSeenAt"] = now_iso();
      record["registered"] = std::string(key) == "offBoard";
      record["via"] = "user";
      record[key] = true;
      ASSERT_TRUE(write_store_file(repo_file_path(data, folder), stringify(record) + "\n"));
    }
  }
};

// A settings page drawn by the application over a real data folder: the picture is saved, the
// window holds the whole panel, and no QML warning was printed.
TEST_P(SettingsPagePictureEndToEnd, ThePageIsDrawnWhole) {
  const std::string page = GetParam().view;
  ASSERT_NO_FATAL_FAILURE(make_home(GetParam().theme));
  ASSERT_NO_FATAL_FAILURE(add_listed_folders());
  std::optional<Picture> picture = take_picture("settings-" + page + "-" + GetParam().theme, "settings:" + page);
  ASSERT_TRUE(picture);
  // 900 wide (1168 with the notes panel), and as high as the whole board while settings show.
  EXPECT_TRUE(picture->width == 900 || picture->width == 1168) << picture->width;
  EXPECT_EQ(picture->height, 500u);
  EXPECT_EQ(test::text_of(errors).find("qrc:/"), std::string::npos) << test::text_of(errors);
}

INSTANTIATE_TEST_SUITE_P(Pages, SettingsPagePictureEndToEnd,
                         ::testing::Values(SnapshotCase{"general", "light"}, SnapshotCase{"general", "dark"},
                                           SnapshotCase{"behavior", "light"}, SnapshotCase{"behavior", "dark"},
                                           SnapshotCase{"projects", "light"}, SnapshotCase{"projects", "dark"}),
                         [](const ::testing::TestParamInfo<SnapshotCase>& info) {
                           return info.param.view + "_" + info.param.theme;
                         });

}  // namespace
}  // namespace vl
