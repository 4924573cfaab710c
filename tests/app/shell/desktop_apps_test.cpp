// test-label: app
// test-links: vl-app
// Installed applications read from fixture desktop entries: the Exec value as argument words,
// entries that are or are not applications, desktop-file IDs in the XDG folders, which files
// count as installed, the program a running instance shows, the default row and the icon.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <filesystem>
#include <string>
#include <vector>

#include "app/shell/desktop_apps.h"
#include "tests/app/ui/quick_app.h"
#include "tests/support/env_guard.h"
#include "tests/support/temp_dir.h"

namespace vl::app {
namespace {

using Words = std::vector<std::string>;

bool shows_something(const QImage& image) {
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (image.pixelColor(x, y).alpha() > 0) return true;
    }
  }
  return false;
}

TEST(DesktopApps, ExecBecomesArgumentWordsWithoutFieldCodes) {
  struct Case {
    const char* exec;
    Words words;
  };
  const Case cases[] = {
      {"firefox %u", {"firefox"}},
      {"/usr/bin/nautilus --new-window %U", {"/usr/bin/nautilus", "--new-window"}},
      {R"("/opt/My App/run" --flag)", {"/opt/My App/run", "--flag"}},
      // Nothing a shell would read is read: the words are passed as they stand.
      {R"(sh -c "echo $HOME; rm -rf x")", {"sh", "-c", "echo $HOME; rm -rf x"}},
      {"app --name=%c %i file%f %k", {"app", "--name=", "file"}},
      {"app 100%%", {"app", "100%"}},
      // The value's own escapes come first, then the quoting's: \\" is a quote in the word.
      {R"(app "say \\"hi\\"" "a\\\\b")", {"app", R"(say "hi")", R"(a\b)"}},
      {R"(app\tone   "" two)", {"app", "one", "", "two"}},
  };
  for (const auto& c : cases) {
    auto words = split_exec(c.exec);
    ASSERT_TRUE(words.has_value()) << c.exec;
    EXPECT_EQ(*words, c.words) << c.exec;
  }
  for (const char* bad : {R"(app "unclosed)", "app %", "%U", "", "   ", R"("" --flag)"}) {
    EXPECT_FALSE(split_exec(bad).has_value()) << bad;
  }
}

TEST(DesktopApps, OnlyApplicationEntriesRead) {
  test::TempDir dir;
  const std::string good = dir.write("files.desktop",
                                     "# a comment\n[Desktop Entry]\nType=Application\nName=Files\n"
                                     "Icon=org.gnome.Nautilus\nExec=nautilus --new-window %U\n"
                                     "[Desktop Action new-window]\nExec=rm -rf /\n");
  auto app = read_desktop_app(good);
  ASSERT_TRUE(app.has_value());
  EXPECT_EQ(*app, (DesktopApp{good, "Files", "org.gnome.Nautilus", {"nautilus", "--new-window"}}));

  const std::string unnamed = dir.write("org.example.Tool.desktop", "[Desktop Entry]\nType=Application\nExec=tool\n");
  ASSERT_TRUE(read_desktop_app(unnamed).has_value());
  EXPECT_EQ(read_desktop_app(unnamed)->name, "org.example.Tool.desktop");

  const std::vector<std::string> not_apps = {
      dir.write("link.desktop", "[Desktop Entry]\nType=Link\nName=Site\nURL=https://example.com\n"),
      dir.write("hidden.desktop", "[Desktop Entry]\nType=Application\nName=Old\nExec=old\nHidden=true\n"),
      dir.write("noexec.desktop", "[Desktop Entry]\nType=Application\nName=None\n"),
      dir.write("badexec.desktop", "[Desktop Entry]\nType=Application\nName=Bad\nExec=\"open\n"),
      dir.write("other.desktop", "[Other]\nType=Application\nExec=app\n"),
      dir.write("files.txt", "[Desktop Entry]\nType=Application\nName=Files\nExec=nautilus\n"),
      dir.at("missing.desktop"),
  };
  std::filesystem::create_directories(dir.at("folder.desktop"));
  for (const auto& path : not_apps) EXPECT_FALSE(read_desktop_app(path).has_value()) << path;
  EXPECT_FALSE(read_desktop_app(dir.at("folder.desktop")).has_value());
}

TEST(DesktopApps, DesktopFileIdsAndInstalledEntries) {
  test::TempDir dir;
  const std::vector<std::string> dirs = {dir.at("user/applications"), dir.at("system/applications")};
  const std::string user = dir.write("user/applications/firefox.desktop", "[Desktop Entry]\n");
  dir.write("system/applications/firefox.desktop", "[Desktop Entry]\n");
  const std::string nested = dir.write("system/applications/kde4/dolphin.desktop", "[Desktop Entry]\n");
  const std::string outside = dir.write("Downloads/evil.desktop", "[Desktop Entry]\n");

  EXPECT_EQ(find_desktop_entry("firefox.desktop", dirs), user);
  EXPECT_EQ(find_desktop_entry("kde4-dolphin.desktop", dirs), nested);
  for (const char* id : {"missing.desktop", "../Downloads/evil.desktop", "kde4/dolphin.desktop", "firefox", ""}) {
    EXPECT_EQ(find_desktop_entry(id, dirs), std::nullopt) << id;
  }

  // A link inside the folders may point anywhere; a way out through ".." or a linked folder
  // does not count.
  std::filesystem::create_symlink(outside, dir.at("user/applications/linked.desktop"));
  std::filesystem::create_directory_symlink(dir.at("Downloads"), dir.at("user/applications/away"));
  EXPECT_TRUE(is_installed_entry(user, dirs));
  EXPECT_TRUE(is_installed_entry(nested, dirs));
  EXPECT_TRUE(is_installed_entry(dir.at("user/applications/linked.desktop"), dirs));
  EXPECT_FALSE(is_installed_entry(outside, dirs));
  EXPECT_FALSE(is_installed_entry(dir.at("user/applications/../../Downloads/evil.desktop"), dirs));
  EXPECT_FALSE(is_installed_entry(dir.at("user/applications/away/evil.desktop"), dirs));
  EXPECT_FALSE(is_installed_entry(dir.at("user/applications/missing.desktop"), dirs));
  EXPECT_FALSE(is_installed_entry(dir.at("user/applications/kde4"), dirs));
}

TEST(DesktopApps, ApplicationFoldersFollowTheXdgVariables) {
  test::EnvGuard env;
  env.set("HOME", "/home/someone");
  env.set("XDG_DATA_HOME", "/data/home");
  env.set("XDG_DATA_DIRS", "/a:relative::/b/:/a");
  EXPECT_EQ(xdg_application_dirs(), (Words{"/data/home/applications", "/a/applications", "/b/applications"}));
  env.set("XDG_DATA_HOME", "relative");
  env.unset("XDG_DATA_DIRS");
  EXPECT_EQ(xdg_application_dirs(), (Words{"/home/someone/.local/share/applications", "/usr/local/share/applications",
                                           "/usr/share/applications"}));
}

TEST(DesktopApps, RunningProgramsFromTheProcessTable) {
  auto app = [](Words argv) { return DesktopApp{.path = {}, .name = {}, .icon = {}, .argv = std::move(argv)}; };
  EXPECT_EQ(app_program_name(app({"/usr/bin/firefox-esr"})), "firefox-esr");
  EXPECT_EQ(app_program_name(app({"env", "GDK_BACKEND=x11", "-i", "gimp-2.10", "--new"})), "gimp-2.10");
  EXPECT_EQ(app_program_name(app({"/usr/bin/env"})), "");

  const std::vector<os::RawProcess> table = {
      {.pid = 10, .short_name = "Web Content", .argv0 = "/usr/lib/firefox-esr/firefox-esr", .tty = std::nullopt},
      {.pid = 11, .short_name = "gnome-text-edit", .argv0 = std::nullopt, .tty = std::nullopt},
      {.pid = 12, .short_name = "gimp", .argv0 = "gimp", .zombie = true, .tty = std::nullopt},
  };
  struct Case {
    const char* program;
    bool running;
  };
  const Case cases[] = {
      {"firefox-esr", true},
      {"gnome-text-editor", true},  // the kernel keeps 15 bytes of the name
      {"gimp", false},              // a zombie
      {"firefox", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(program_running(c.program, table), c.running) << c.program;
}

TEST(DesktopApps, DefaultRowIsTheFileManagerAndTheBrowser) {
  test::TempDir dir;
  const std::vector<std::string> dirs = {dir.at("user/applications"), dir.at("system/applications")};
  const std::string files = dir.write("system/applications/org.gnome.Nautilus.desktop",
                                      "[Desktop Entry]\nType=Application\nName=Files\nExec=nautilus %U\n");
  const std::string browser = dir.write("user/applications/firefox-esr.desktop",
                                        "[Desktop Entry]\nType=Application\nName=Firefox ESR\nExec=firefox-esr %u\n");
  dir.write("system/applications/web.desktop", "[Desktop Entry]\nType=Link\nURL=https://example.com\n");
  std::vector<std::string> asked;
  auto answers = [&](std::optional<std::string> folder, std::optional<std::string> web) {
    return [&asked, folder, web](std::string_view mime) -> std::optional<std::string> {
      asked.emplace_back(mime);
      return mime == "inode/directory" ? folder : mime == "x-scheme-handler/https" ? web : std::nullopt;
    };
  };

  DockDefaults defaults = dock_defaults_from(answers("org.gnome.Nautilus.desktop", "firefox-esr.desktop"), dirs);
  EXPECT_EQ(asked, (Words{"inode/directory", "x-scheme-handler/https"}));
  EXPECT_EQ(resolve_dock_apps(AppSettings{}, defaults), (Words{files, browser}));
  // A default that is no application, or that the desktop does not name, is left out.
  EXPECT_EQ(resolve_dock_apps(AppSettings{}, dock_defaults_from(answers("missing.desktop", "web.desktop"), dirs)),
            Words{});
  EXPECT_EQ(resolve_dock_apps(AppSettings{}, dock_defaults_from(answers(std::nullopt, "firefox-esr.desktop"), dirs)),
            Words{browser});
}

TEST(DesktopApps, IconsAre64SquareWithAPlainFallback) {
  test::quick_app();
  test::TempDir dir;
  QImage red(16, 8, QImage::Format_ARGB32);
  red.fill(QColor(200, 20, 20));
  const std::string file = dir.at("red.png");
  ASSERT_TRUE(red.save(QString::fromStdString(file)));

  const QImage from_file = desktop_app_icon(DesktopApp{.path = {}, .name = "Red", .icon = file, .argv = {"red"}});
  ASSERT_FALSE(from_file.isNull());
  EXPECT_EQ(from_file.size(), QSize(64, 64));
  EXPECT_EQ(from_file.format(), QImage::Format_RGBA8888_Premultiplied);
  // Wider than high: scaled to the width and centred, the rest transparent.
  EXPECT_EQ(from_file.pixelColor(32, 32), QColor(200, 20, 20));
  EXPECT_EQ(from_file.pixelColor(32, 2).alpha(), 0);

  for (const std::string& icon : {std::string("no-such-icon-anywhere"), dir.at("missing.png"), std::string()}) {
    const QImage fallback = desktop_app_icon(DesktopApp{.path = {}, .name = "Mail", .icon = icon, .argv = {"mail"}});
    EXPECT_EQ(fallback.size(), QSize(64, 64)) << icon;
    EXPECT_EQ(fallback.format(), QImage::Format_RGBA8888_Premultiplied) << icon;
    EXPECT_TRUE(shows_something(fallback)) << icon;
  }
}

}  // namespace
}  // namespace vl::app
