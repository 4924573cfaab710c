// test-label: app
// test-links: vl-app
// The shortcut row over fixture desktop entries and a fixture data folder: which configured
// entries become rows (read once, running looked up each time), entries and icons that are
// FIFOs or huge (read off the interface thread, refused), the desktop's defaults and the
// running marks read off it too, and the three actions on a real (offscreen) root window: open starts the stored
// entry's program with its own words only, add takes installed entries only, remove stores
// the row without the entry.
#include <QColor>
#include <QImage>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>

#include "app/base/continuation.h"
#include "app/base/settings.h"
#include "app/board/dock.h"
#include "app/board/handlers.h"
#include "app/shell/desktop_fake.h"
#include "core/os/child.h"
#include "core/shared/env.h"
#include "core/shared/fs.h"
#include "tests/app/board/board_fixture.h"
#include "tests/support/env_guard.h"
#include "tests/support/full_disk.h"

namespace vl::app {
namespace {

using Paths = std::vector<std::string>;

std::string entry(std::string_view name, std::string_view exec, std::string_view extra = "") {
  return fmt::format("[Desktop Entry]\nType=Application\nName={}\nExec={}\n{}", name, exec, extra);
}

TEST(DockRows, ConfiguredEntriesReadOnceAndRunningEachTime) {
  test::quick_app();
  test::TempDir dir;
  const std::string files = dir.write("apps/files.desktop", entry("Files", "/usr/bin/nautilus --new-window %U"));
  const std::string mail = dir.write("apps/mail.desktop", entry("Mail", "thunderbird %u"));
  const Paths configured = {files,
                            dir.at("apps/gone.desktop"),
                            dir.write("apps/site.desktop", "[Desktop Entry]\nType=Link\nName=Site\nURL=https://x\n"),
                            dir.write("apps/notes.txt", entry("Notes", "notes")),
                            mail,
                            files};
  std::unordered_map<std::string, DockIconEntry> cache;
  std::vector<os::RawProcess> table = {{.pid = 5, .short_name = "nautilus", .argv0 = "/usr/bin/nautilus", .tty = std::nullopt, .uid = std::nullopt}};
  int asked = 0;
  auto processes = [&] {
    ++asked;
    return table;
  };

  const auto read_missing = [&] {
    for (const auto& path : dock_entries_to_read(configured, cache)) cache.emplace(path, dock_icon_entry(read_dock_entry(path)));
  };
  read_missing();
  DockRows first = build_dock_rows(configured, cache, processes);
  EXPECT_EQ(first.paths, (Paths{files, mail, files}));
  ASSERT_EQ(first.rows.size(), 3u);
  EXPECT_EQ(first.rows[0].name, "Files");
  EXPECT_EQ(first.rows[0].path, files);
  EXPECT_TRUE(first.rows[0].running);
  EXPECT_FALSE(first.rows[1].running);
  EXPECT_TRUE(first.rows[2].running);
  EXPECT_EQ(first.rows[0].icon.size(), QSize(64, 64));
  EXPECT_EQ(cache.size(), 3u);  // the same entry twice shares one reading; the link is marked unreadable
  EXPECT_EQ(asked, 1);

  // A changed entry keeps its first reading; the running flags follow the table.
  ASSERT_TRUE(write_file_atomic(files, entry("Renamed", "/usr/bin/nautilus")));
  table = {{.pid = 7, .short_name = "thunderbird", .argv0 = "thunderbird", .tty = std::nullopt, .uid = std::nullopt}};
  EXPECT_EQ(dock_entries_to_read(configured, cache), Paths{});
  DockRows second = build_dock_rows(configured, cache, processes);
  ASSERT_EQ(second.rows.size(), 3u);
  EXPECT_EQ(second.rows[0].name, "Files");
  EXPECT_EQ(second.rows[0].icon.cacheKey(), first.rows[0].icon.cacheKey());
  EXPECT_FALSE(second.rows[0].running);
  EXPECT_TRUE(second.rows[1].running);
  EXPECT_EQ(asked, 2);

  // An entry that is deleted drops out of the row, cache or not.
  ASSERT_TRUE(remove_file(mail));
  EXPECT_EQ(build_dock_rows(configured, cache, processes).paths, (Paths{files, files}));
}

// Entries and icon files that are FIFOs or far too large read as nothing, at once; what is
// read comes in through the job while the interface thread goes on.
TEST(DockRows, FifosAndHugeFilesAreRefusedUnread) {
  test::quick_app();
  test::TempDir dir;
  ASSERT_EQ(::mkfifo(dir.at("fifo.desktop").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo(dir.at("icon-fifo.png").c_str(), 0600), 0);
  const std::string huge = dir.write("huge.desktop", entry("Huge", "huge"));
  ASSERT_EQ(::truncate(huge.c_str(), 512 << 20), 0);  // sparse: costs no disk
  const std::string huge_icon = dir.write("huge.png", "");
  ASSERT_EQ(::truncate(huge_icon.c_str(), 512 << 20), 0);
  struct Case {
    const char* name;
    std::string path;
    bool app;
  };
  const std::vector<Case> cases = {
      {"entry that is a FIFO", dir.at("fifo.desktop"), false},
      {"entry of 512 MiB", huge, false},
      {"icon that is a FIFO", dir.write("a.desktop", entry("A", "a", "Icon=" + dir.at("icon-fifo.png") + "\n")), true},
      {"icon of 512 MiB", dir.write("b.desktop", entry("B", "b", "Icon=" + huge_icon + "\n")), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DockEntryRead read = read_dock_entry(c.path);
    EXPECT_EQ(read.app.has_value(), c.app);
    EXPECT_TRUE(read.file_icon.isNull());
    DockIconEntry kept = dock_icon_entry(read);
    EXPECT_EQ(kept.name.empty(), !c.app);
    if (c.app) {
      EXPECT_EQ(kept.icon.size(), QSize(64, 64));  // the theme's or a plain tile
    }
  }
  EXPECT_TRUE(read_icon_file("relative.png").isNull());
}

// A stored entry keeps its icon whatever data folders the environment names: the row looks in
// the entry's own data folder when the icon theme lacks the name (a login start whose
// XDG_DATA_DIRS leaves out /usr/share showed every icon as a plain letter tile). The test's
// theme knows none of these names.
TEST(DockRows, AnIconTheThemeLacksComesFromTheEntrysOwnDataFolder) {
  test::quick_app();
  test::TempDir dir;
  const auto image_file = [&dir](const std::string& relative, QColor color, int side) {
    const std::string path = dir.write(relative, "");
    QImage image(side, side, QImage::Format_RGBA8888);
    image.fill(color);
    EXPECT_TRUE(image.save(QString::fromStdString(path), "PNG"));
  };
  image_file("data/icons/hicolor/48x48/apps/vl-dock-sized.png", Qt::red, 48);
  image_file("data/icons/hicolor/16x16/apps/vl-dock-sized.png", Qt::yellow, 16);
  image_file("data/pixmaps/vl-dock-pixmap.png", Qt::blue, 32);
  image_file("elsewhere/icons/hicolor/48x48/apps/vl-dock-outside.png", Qt::red, 48);
  dir.write("data/icons/hicolor/scalable/apps/vl-dock-drawing.svg",
            R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16"><rect width="16" height="16" fill="#00ff00"/></svg>)");
  const QColor tile(0x5B, 0x6B, 0x7A);
  struct Case {
    const char* name;
    std::string entry_path;
    std::string icon;
    QColor shown;
  };
  const std::vector<Case> cases = {
      {"hicolor, the nearest larger size", "data/applications/sized.desktop", "vl-dock-sized", Qt::red},
      {"hicolor, a drawing", "data/applications/drawing.desktop", "vl-dock-drawing", QColor(0, 255, 0)},
      {"pixmaps, with its extension, from a subfolder", "data/applications/vendor/pixmap.desktop", "vl-dock-pixmap.png", Qt::blue},
      {"not beside the entry", "data/applications/outside.desktop", "vl-dock-outside", tile},
      {"a name that leaves the folder", "data/applications/escape.desktop", "../../elsewhere/icons/hicolor/48x48/apps/vl-dock-outside", tile},
      {"an entry outside an applications folder", "data/other/sized.desktop", "vl-dock-sized", tile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.write(c.entry_path, entry("Tool", "tool", "Icon=" + c.icon + "\n"));
    const DockIconEntry kept = dock_icon_entry(read_dock_entry(path));
    ASSERT_EQ(kept.icon.size(), QSize(64, 64));
    EXPECT_EQ(kept.icon.pixelColor(10, 32).rgb(), c.shown.rgb());
    // The chooser's reading gives the same image.
    auto app = read_desktop_app(path);
    ASSERT_TRUE(app);
    EXPECT_EQ(desktop_app_icon(*app).pixelColor(10, 32).rgb(), c.shown.rgb());
  }
}

class DockActionsTest : public test::BoardWindowTest {
 protected:
  void SetUp() override {
    BoardWindowTest::SetUp();
    if (test::board_parent().empty()) GTEST_SKIP() << "no folder outside the temporary folders";
    env.set("XDG_DATA_HOME", apps.at("user"));
    env.set("XDG_DATA_DIRS", apps.at("system"));
    files = apps.write("system/applications/org.gnome.Nautilus.desktop", entry("Files", "nautilus --new-window %U"));
    browser = apps.write("user/applications/firefox-esr.desktop", entry("Firefox ESR", "firefox-esr %u"));
    state = data.state();
    // The desktop's defaults as its MIME lists would give them here.
    DockDefaults defaults;
    defaults.file_manager = files;
    defaults.default_browser = browser;
    defaults.exists = [](const std::string& path) { return path_exists(path); };
    state->borrow_mut()->dock_defaults = defaults;
    set_post_target(&test::quick_app());
  }
  void TearDown() override {
    set_post_target(nullptr);
    BoardWindowTest::TearDown();
  }
  // The row as it stands once the entries it names are read.
  void load_and_wait() {
    load_dock_icons(window_, state);
    wait_read();
  }
  void wait_read() { ASSERT_TRUE(test::pump_until([&] { return !state->borrow()->dock_reading; })); }
  HandlerContext context() { return HandlerContext{data.data_home(), state, std::this_thread::get_id(), window_}; }
  std::optional<Paths> stored_dock() { return load_app_settings(data.data_home()).dock; }
  Paths shown_paths() {
    Paths paths;
    for (const auto& row : window_.get_dock_apps()->rows()) paths.push_back(row.path);
    return paths;
  }

  test::BoardData data;
  test::TempDir apps;
  test::EnvGuard env;
  AppStateHandle state;
  RecordingDesktop desktop;
  ScopedDesktop scoped{desktop};
  std::string files;
  std::string browser;
};

TEST_F(DockActionsTest, LoadShowsTheDefaultRowAndTheSwitch) {
  state->borrow_mut()->app_settings.dockShow = false;
  load_dock_icons(window_, state);
  EXPECT_EQ(shown_paths(), Paths{});  // nothing is read on this thread
  wait_read();
  EXPECT_EQ(shown_paths(), (Paths{files, browser}));
  EXPECT_EQ(state->borrow()->dock_paths, (Paths{files, browser}));
  EXPECT_EQ(window_.get_dock_apps()->rows()[1].name, "Firefox ESR");
  EXPECT_FALSE(window_.get_setting_dock_show());
}

// The desktop's MIME lists and entries are read on a job too, while the settings hold no row.
TEST_F(DockActionsTest, LoadAsksTheDesktopsDefaultsOnAJob) {
  env.set("XDG_CONFIG_HOME", apps.at("config"));
  env.set("XDG_CONFIG_DIRS", apps.at("etc"));
  env.unset("XDG_CURRENT_DESKTOP");
  apps.write("config/mimeapps.list",
             "[Default Applications]\ninode/directory=org.gnome.Nautilus.desktop\n"
             "x-scheme-handler/https=firefox-esr.desktop\n");
  state->borrow_mut()->dock_defaults.reset();
  load_dock_icons(window_, state);
  EXPECT_FALSE(state->borrow()->dock_defaults.has_value());
  EXPECT_EQ(shown_paths(), Paths{});
  wait_read();
  ASSERT_TRUE(state->borrow()->dock_defaults.has_value());
  EXPECT_EQ(shown_paths(), (Paths{files, browser}));

  // A stored row needs no defaults.
  state->borrow_mut()->dock_defaults.reset();
  state->borrow_mut()->app_settings.dock = Paths{browser};
  load_dock_icons(window_, state);
  EXPECT_FALSE(state->borrow()->dock_reading);
  EXPECT_EQ(shown_paths(), Paths{browser});
}

// A process table that a test sets, read on the dock's jobs; a read can be held until the
// test lets it go, so that its answer comes after a newer build's.
struct HeldTable {
  std::mutex mutex;
  std::vector<os::RawProcess> table;  // guarded by mutex
  std::atomic<bool> hold{false};      // the next read waits for `release`
  std::atomic<bool> holding{false};
  std::atomic<bool> released{false};

  void set(std::vector<std::string> programs) {
    std::lock_guard lock(mutex);
    table.clear();
    for (auto& name : programs)
      table.push_back({.pid = 5, .short_name = name, .argv0 = name, .tty = std::nullopt, .uid = std::nullopt});
  }
  DockProcesses source() {
    return [this] {
      std::vector<os::RawProcess> copy;
      {
        std::lock_guard lock(mutex);
        copy = table;
      }
      if (hold.exchange(false)) {
        holding = true;
        released.wait(false);
      }
      return copy;
    };
  }
  void release() {
    released = true;
    released.notify_all();
  }
};

// The running marks follow the process table read on a job; an answer that changes no mark
// leaves the model alone, and one that comes after a newer build was asked for is dropped.
TEST_F(DockActionsTest, RunningMarksComeFromAJobAndOnlyTheLatestAnswerCounts) {
  HeldTable held;
  struct Release {
    HeldTable& held;
    ~Release() { held.release(); }  // a failed check never leaves a job waiting
  } release{held};
  const auto marks = [&] {
    std::vector<bool> running;
    for (const auto& row : window_.get_dock_apps()->rows()) running.push_back(row.running);
    return running;
  };
  held.set({"nautilus"});
  load_dock_icons(window_, state, held.source());
  ASSERT_TRUE(test::pump_until([&] { return marks() == std::vector<bool>{true, false}; }));

  // Every answer is in once the jobs are joined and a closure posted after them has run.
  const auto settle = [] {
    one_shot_jobs().stop_and_join();
    bool ran = false;
    ASSERT_TRUE(post_to_ui([&ran] { ran = true; }));
    ASSERT_TRUE(test::pump_until([&] { return ran; }));
  };
  int touched = 0;
  DockAppModel* model = window_.get_dock_apps();
  QObject::connect(model, &QAbstractItemModel::dataChanged, model, [&touched] { ++touched; });
  QObject::connect(model, &QAbstractItemModel::modelReset, model, [&touched] { ++touched; });
  QObject::connect(model, &QAbstractItemModel::rowsInserted, model, [&touched] { ++touched; });
  QObject::connect(model, &QAbstractItemModel::rowsRemoved, model, [&touched] { ++touched; });
  load_dock_icons(window_, state, held.source());  // a refresh: the row keeps its marks meanwhile
  EXPECT_EQ(marks(), (std::vector<bool>{true, false}));
  ASSERT_NO_FATAL_FAILURE(settle());
  EXPECT_EQ(touched, 0);

  // The older build's answer (both running) arrives after the newer one's (neither).
  held.set({"nautilus", "firefox-esr"});
  held.hold = true;
  load_dock_icons(window_, state, held.source());
  ASSERT_TRUE(test::pump_until([&] { return held.holding.load(); }));
  held.set({});
  load_dock_icons(window_, state, held.source());
  ASSERT_TRUE(test::pump_until([&] { return marks() == std::vector<bool>{false, false}; }));
  held.release();
  ASSERT_NO_FATAL_FAILURE(settle());
  EXPECT_EQ(marks(), (std::vector<bool>{false, false}));
}

TEST_F(DockActionsTest, RemoveStoresTheRowWithoutTheEntry) {
  load_and_wait();
  for (int index : {-1, 2, 99}) on_dock_remove(context(), index);
  EXPECT_FALSE(path_exists(app_settings_path(data.data_home())));

  // A removed default stays removed; the last one leaves an empty row, stored as such.
  on_dock_remove(context(), 0);
  EXPECT_EQ(stored_dock(), Paths{browser});
  EXPECT_EQ(shown_paths(), Paths{browser});
  on_dock_remove(context(), 0);
  EXPECT_EQ(stored_dock(), Paths{});
  EXPECT_EQ(shown_paths(), Paths{});
  EXPECT_EQ(state->borrow()->app_settings.dock, Paths{});
}

TEST_F(DockActionsTest, ARemovalTheDiskRefusesKeepsTheRowAndSaysSo) {
  load_and_wait();
  const Paths before = shown_paths();
  ASSERT_FALSE(before.empty());
  {
    test::FullDisk full;
    on_dock_remove(context(), 0);
  }
  wait_read();
  EXPECT_EQ(window_.get_toast().rfind("Could not save the change: ", 0), 0u) << window_.get_toast();
  EXPECT_EQ(shown_paths(), before);
  EXPECT_FALSE(state->borrow()->app_settings.dock);
}

TEST_F(DockActionsTest, AddTakesInstalledApplicationsOnly) {
  load_and_wait();
  const std::string editor =
      apps.write("system/applications/org.gnome.TextEditor.desktop", entry("Text Editor", "gnome-text-editor %U"));
  const std::string downloaded = apps.write("Downloads/evil.desktop", entry("Evil", "rm -rf /"));
  const std::string link = apps.write("system/applications/site.desktop", "[Desktop Entry]\nType=Link\nURL=https://x\n");
  // What a menu would not list either: hidden entries, the desktop's settings modules, and a
  // system entry that the user's own entry of the same ID replaces.
  apps.write("system/applications/helper.desktop", entry("Helper", "helper", "NoDisplay=true\n"));
  apps.write("system/applications/kcm_mouse.desktop", entry("Mouse", "kcmshell6 kcm_mouse"));
  apps.write("system/applications/gone.desktop", entry("Gone", "gone", "Hidden=true\n"));
  apps.write("system/applications/org.example.Calc.desktop", entry("Calculator (system)", "calc"));
  apps.write("user/applications/org.example.Calc.desktop", entry("calculator", "calc --mine"));
  apps.write("system/applications/kde4/dolphin.desktop", entry("Dolphin", "dolphin"));

  // Cancelled, not installed, not an application, already in the (default) row: nothing
  // stored and no message.
  for (std::optional<std::string> chosen : {std::optional<std::string>(), std::optional(downloaded), std::optional(link),
                                            std::optional(files)}) {
    desktop.app = chosen;
    on_dock_add(context());
    EXPECT_EQ(stored_dock(), std::nullopt) << chosen.value_or("cancelled");
    EXPECT_EQ(window_.get_toast(), "");
    EXPECT_FALSE(state->borrow()->panel_open);
  }
  // The chooser lists the installed applications by name, the row's own left out.
  ASSERT_FALSE(desktop.app_lists.empty());
  EXPECT_EQ(desktop.app_lists.front(), (std::vector<std::string>{"calculator", "Dolphin", "Text Editor"}));

  desktop.app = editor + "//";
  on_dock_add(context());
  wait_read();
  EXPECT_EQ(stored_dock(), (Paths{files, browser, editor}));
  EXPECT_EQ(shown_paths(), (Paths{files, browser, editor}));
  EXPECT_EQ(window_.get_toast(), "Added Text Editor to shortcuts");
}

// Waits for `path` to exist (the launched program writes it), at most 30 s.
bool appears(const std::string& path) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!path_exists(path)) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

TEST_F(DockActionsTest, OpenStartsTheStoredEntrysProgramWithItsOwnWords) {
  auto touch = os::find_executable("touch", env_or_empty("PATH"));
  if (!touch) GTEST_SKIP() << "no touch program";
  const std::string out = apps.at("out");
  ASSERT_TRUE(ensure_dir(out));
  // A bare program name is looked up on PATH; field codes go, quoted words stay whole and
  // nothing in them is read as a shell would.
  const std::string toucher = apps.write(
      "user/applications/toucher.desktop",
      entry("Toucher", fmt::format(R"(touch "{0}/semi;colon $HOME" %U "{0}/opened" %i)", out)));
  state->borrow_mut()->app_settings.dock = Paths{files, toucher};
  load_and_wait();
  ASSERT_EQ(state->borrow()->dock_paths, (Paths{files, toucher}));

  for (int index : {-1, 2}) on_dock_open(context(), index);
  on_dock_open(context(), 1);
  EXPECT_TRUE(appears(join_path(out, "opened")));
  EXPECT_TRUE(appears(join_path(out, "semi;colon $HOME")));
  one_shot_jobs().stop_and_join();
  std::vector<std::string> made;
  for (const auto& item : std::filesystem::directory_iterator(out)) made.push_back(item.path().filename().string());
  std::sort(made.begin(), made.end());
  EXPECT_EQ(made, (Paths{"opened", "semi;colon $HOME"}));
}

}  // namespace
}  // namespace vl::app
