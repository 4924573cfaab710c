// test-label: app
// test-links: vl-app
// Installed applications read from fixture desktop entries: the Exec value as argument words,
// entries that are or are not applications, desktop-file IDs in the XDG folders, which files
// count as installed, the program a running instance shows, the default row and the icon.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/desktop.h"
#include "app/shell/desktop_apps.h"
#include "core/shared/fs.h"
#include "tests/app/ui/quick_app.h"
#include "tests/support/env_guard.h"
#include "tests/support/temp_dir.h"

namespace vl::app {
namespace {

using Words = std::vector<std::string>;

// Checks how desktop entries are read and used, on fixture folders. An Exec value is split into
// argument words and an entry file becomes a DesktopApp, from which come the running check, the
// launch command and the icon. The default row goes from a MIME type to a desktop-file ID, from
// there to a file in the application folders, and then to an entry that reads as an application.
// Folder lists, the process table and the MIME lookup are passed in as arguments; other tests set
// environment variables. The helper here tells whether an image has a pixel that is not fully
// transparent.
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
  // A field code is removed from inside its word, so "--name=%c" leaves "--name=" and "file%f"
  // leaves "file", while a word that is only a code disappears. An empty pair of quotes is
  // different: it stays as an empty word. Escapes are undone twice: four backslashes become two as
  // a value and one inside the quotes, and \t becomes a tab, which then separates words.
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
  // In order: an open quote, a lone % at the end, nothing left once the code is removed, two blank
  // values, and an empty program name. Without a program to run there is no result at all, not an
  // empty list.
  for (const char* bad : {R"(app "unclosed)", "app %", "%U", "", "   ", R"("" --flag)"}) {
    EXPECT_FALSE(split_exec(bad).has_value()) << bad;
  }
}

TEST(DesktopApps, OnlyApplicationEntriesRead) {
  test::TempDir dir;
  // Keys count only inside [Desktop Entry]. The Exec of the action group comes later in the file
  // and must not replace the application's own.
  const std::string good = dir.write("files.desktop",
                                     "# a comment\n[Desktop Entry]\nType=Application\nName=Files\n"
                                     "Icon=org.gnome.Nautilus\nExec=nautilus --new-window %U\n"
                                     "[Desktop Action new-window]\nExec=rm -rf /\n");
  auto app = read_desktop_app(good);
  ASSERT_TRUE(app.has_value());
  EXPECT_EQ(*app, (DesktopApp{good, "Files", "org.gnome.Nautilus", {"nautilus", "--new-window"}, false}));

  const std::string unnamed = dir.write("org.example.Tool.desktop", "[Desktop Entry]\nType=Application\nExec=tool\n");
  ASSERT_TRUE(read_desktop_app(unnamed).has_value());
  // Without a Name the file name stands in, with its suffix.
  EXPECT_EQ(read_desktop_app(unnamed)->name, "org.example.Tool.desktop");

  // The text file holds a valid entry and fails only for its suffix. The entry with the open quote
  // fails because its Exec gives no words.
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
  // A folder can carry the right suffix too, and must not be read as an entry.
  EXPECT_FALSE(read_desktop_app(dir.at("folder.desktop")).has_value());
}

TEST(DesktopApps, DesktopFileIdsAndInstalledEntries) {
  test::TempDir dir;
  // The order is the priority: the user's folder comes first, so its firefox.desktop hides the
  // system's.
  const std::vector<std::string> dirs = {dir.at("user/applications"), dir.at("system/applications")};
  const std::string user = dir.write("user/applications/firefox.desktop", "[Desktop Entry]\n");
  dir.write("system/applications/firefox.desktop", "[Desktop Entry]\n");
  const std::string nested = dir.write("system/applications/kde4/dolphin.desktop", "[Desktop Entry]\n");
  const std::string outside = dir.write("Downloads/evil.desktop", "[Desktop Entry]\n");

  EXPECT_EQ(find_desktop_entry("firefox.desktop", dirs), user);
  // A dash in an ID can stand for a subfolder, so this finds kde4/dolphin.desktop.
  EXPECT_EQ(find_desktop_entry("kde4-dolphin.desktop", dirs), nested);
  // An ID is not a path: "kde4/dolphin.desktop" is refused although that file exists below the
  // system folder, and "firefox" lacks the suffix.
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
  // This file exists and is an entry, but it lies in neither folder.
  EXPECT_FALSE(is_installed_entry(outside, dirs));
  // The text of this path starts with an application folder and the file exists, so comparing the
  // beginning of the path would not be enough.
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
  // The relative and the empty entry are dropped, "/b/" loses its slash and the second "/a" is a
  // duplicate.
  EXPECT_EQ(xdg_application_dirs(), (Words{"/data/home/applications", "/a/applications", "/b/applications"}));
  env.set("XDG_DATA_HOME", "relative");
  env.unset("XDG_DATA_DIRS");
  // A relative XDG_DATA_HOME counts as unset, so the folder below HOME is used; an unset
  // XDG_DATA_DIRS gives the two system folders.
  EXPECT_EQ(xdg_application_dirs(), (Words{"/home/someone/.local/share/applications", "/usr/local/share/applications",
                                           "/usr/share/applications"}));
}

TEST(DesktopApps, RunningProgramsFromTheProcessTable) {
  auto app = [](Words argv) { return DesktopApp{.path = {}, .name = {}, .icon = {}, .argv = std::move(argv)}; };
  EXPECT_EQ(app_program_name(app({"/usr/bin/firefox-esr"})), "firefox-esr");
  // A leading env is not the program: the assignment and the option after it are skipped up to the
  // first plain word.
  EXPECT_EQ(app_program_name(app({"env", "GDK_BACKEND=x11", "-i", "gimp-2.10", "--new"})), "gimp-2.10");
  // With nothing after env the name is empty, and an empty name matches no process in the cases
  // below.
  EXPECT_EQ(app_program_name(app({"/usr/bin/env"})), "");

  // The first row can match only by the file name of argv0, as its short name is different. The
  // second has no argv0 and can match only by its short name, which is exactly 15 bytes long.
  const std::vector<os::RawProcess> table = {
      {.pid = 10, .short_name = "Web Content", .argv0 = "/usr/lib/firefox-esr/firefox-esr", .tty = std::nullopt, .uid = std::nullopt},
      {.pid = 11, .short_name = "gnome-text-edit", .argv0 = std::nullopt, .tty = std::nullopt, .uid = std::nullopt},
      {.pid = 12, .short_name = "gimp", .argv0 = "gimp", .zombie = true, .tty = std::nullopt, .uid = std::nullopt},
  };
  struct Case {
    const char* program;
    bool running;
  };
  // The match is on the whole name: "firefox" is only the beginning of "firefox-esr" and does not
  // count.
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
  // Builds the lookup that the code under test would otherwise put to the desktop. The two answers
  // are copied into the returned function, which outlives this call's parameters, while the
  // questions are collected in the shared list.
  auto answers = [&](std::optional<std::string> folder, std::optional<std::string> web) {
    return [&asked, folder, web](std::string_view mime) -> std::optional<std::string> {
      asked.emplace_back(mime);
      return mime == "inode/directory" ? folder : mime == "x-scheme-handler/https" ? web : std::nullopt;
    };
  };

  DockDefaults defaults = dock_defaults_from(answers("org.gnome.Nautilus.desktop", "firefox-esr.desktop"), dirs);
  // Each type is asked for once, folder first, and this order is also the order of the row.
  EXPECT_EQ(asked, (Words{"inode/directory", "x-scheme-handler/https"}));
  EXPECT_EQ(resolve_dock_apps(AppSettings{}, defaults), (Words{files, browser}));
  // A default that is no application, or that the desktop does not name, is left out.
  EXPECT_EQ(resolve_dock_apps(AppSettings{}, dock_defaults_from(answers("missing.desktop", "web.desktop"), dirs)),
            Words{});
  // With no file manager the browser moves to the front; no gap is left in the row.
  EXPECT_EQ(resolve_dock_apps(AppSettings{}, dock_defaults_from(answers(std::nullopt, "firefox-esr.desktop"), dirs)),
            Words{browser});
}

TEST(DesktopApps, LaunchCommandsFindTheProgramAndTheTerminal) {
  test::TempDir dir;
  auto tool = [&](const std::string& relative, bool executable = true) {
    const std::string path = dir.write(relative, "#!/bin/sh\n");
    // These files are never run. Only the executable bit matters, as it decides whether a file
    // counts as a program.
    std::filesystem::permissions(path, executable ? std::filesystem::perms::owner_all : std::filesystem::perms::owner_read);
    return path;
  };
  const std::string vim = tool("bin/vim");
  const std::string xte = tool("terms/x-terminal-emulator");
  const std::string kitty = tool("kitty/kitty");
  const std::string xterm = tool("xterm/xterm");
  const std::string plain = tool("plain/data.txt", false);
  const std::string bin = dir.at("bin");
  auto app = [](Words argv, bool terminal) {
    return DesktopApp{.path = "/x.desktop", .name = "X", .icon = {}, .argv = std::move(argv), .terminal = terminal};
  };
  struct Case {
    const char* name;
    DesktopApp app;
    std::string path_list;
    std::string terminal_var;
    std::optional<Words> argv;  // none: NotFound
  };
  // The second case offers all three terminals, which shows the order: x-terminal-emulator, then
  // $TERMINAL, then xterm. The variable may be a name, with blanks around it, or a path, and one
  // that is not found passes on to xterm. A program found on PATH is replaced by its full path,
  // and "a b" stays one word behind -e. A missing program is an error even when a terminal was
  // found, so no terminal opens just to fail.
  const Case cases[] = {
      {"a program on PATH", app({"vim", "-R"}, false), bin, "", Words{vim, "-R"}},
      {"in x-terminal-emulator first", app({"vim", "a b"}, true), bin + ":" + dir.at("terms") + ":" + dir.at("xterm"),
       kitty, Words{xte, "-e", vim, "a b"}},
      {"then $TERMINAL by name", app({"vim"}, true), bin + ":" + dir.at("kitty") + ":" + dir.at("xterm"), " kitty ",
       Words{kitty, "-e", vim}},
      {"then $TERMINAL as a path", app({"vim"}, true), bin, kitty, Words{kitty, "-e", vim}},
      {"then xterm", app({"vim"}, true), bin + ":" + dir.at("xterm"), "no-such-terminal", Words{xterm, "-e", vim}},
      {"no terminal at all", app({"vim"}, true), bin, "", std::nullopt},
      {"a missing program", app({"nvim"}, true), bin + ":" + dir.at("terms"), "", std::nullopt},
      {"a path that is not executable", app({plain}, false), bin, "", std::nullopt},
      {"a relative path", app({"bin/vim"}, false), bin, "", std::nullopt},
      {"an absolute program", app({vim, "--clean"}, false), "", "", Words{vim, "--clean"}},
  };
  for (const auto& c : cases) {
    auto argv = launch_command(c.app, c.path_list, c.terminal_var);
    if (c.argv) {
      ASSERT_TRUE(argv.has_value()) << c.name << ": " << argv.error().to_string();
      EXPECT_EQ(*argv, *c.argv) << c.name;
    } else {
      ASSERT_FALSE(argv.has_value()) << c.name;
      EXPECT_EQ(argv.error().kind, ErrorKind::NotFound) << c.name;
    }
  }
  // Terminal=true is read from the entry.
  const std::string entry = dir.write("apps/vim.desktop", "[Desktop Entry]\nType=Application\nName=Vim\nExec=vim %F\nTerminal=true\n");
  ASSERT_TRUE(read_desktop_app(entry));
  EXPECT_TRUE(read_desktop_app(entry)->terminal);
}

TEST(DesktopApps, OnlyTheUsersOwnProcessesRun) {
  // All three names would match; the cases differ only in the owner.
  const std::vector<os::RawProcess> table = {
      {.pid = 10, .short_name = "nautilus", .argv0 = "nautilus", .tty = std::nullopt, .uid = 1001},
      {.pid = 11, .short_name = "firefox-esr", .argv0 = "firefox-esr", .tty = std::nullopt, .uid = 1000},
      {.pid = 12, .short_name = "gedit", .argv0 = "gedit", .tty = std::nullopt, .uid = std::nullopt},
  };
  EXPECT_FALSE(program_running("nautilus", table, 1000u));
  EXPECT_TRUE(program_running("firefox-esr", table, 1000u));
  EXPECT_FALSE(program_running("gedit", table, 1000u));  // an owner that is unknown
  // Without a user ID the owner is not looked at, so the same row counts.
  EXPECT_TRUE(program_running("nautilus", table));
}

TEST(DesktopApps, DefaultsComeFromTheMimeApplicationsLists) {
  test::TempDir dir;
  // As above, the earlier folder hides an entry of the same name in a later one.
  const std::vector<std::string> dirs = {dir.at("user/applications"), dir.at("system/applications")};
  auto app_entry = [&](const std::string& where, const std::string& mime) {
    return dir.write(where, "[Desktop Entry]\nType=Application\nName=A\nExec=a %U\nMimeType=" + mime + "\n");
  };
  app_entry("system/applications/org.gnome.Nautilus.desktop", "inode/directory;application/x-gnome-saved-search;");
  app_entry("system/applications/pcmanfm.desktop", "inode/directory;");
  app_entry("system/applications/firefox-esr.desktop", "text/html;x-scheme-handler/http;x-scheme-handler/https;");
  app_entry("system/applications/chromium.desktop", "x-scheme-handler/https;");
  // The user's entry of the same name hides the system's: it takes no type.
  dir.write("user/applications/pcmanfm.desktop", "[Desktop Entry]\nType=Application\nName=P\nExec=pcmanfm\n");
  const std::string user_list = dir.at("config/mimeapps.list");
  const std::string desktop_list = dir.at("config/xfce-mimeapps.list");
  const std::string system_list = dir.at("system/applications/mimeapps.list");
  // Highest priority first: the desktop's own list, the user's, then the system's. None of these
  // files exists yet.
  const Words lists = {desktop_list, user_list, system_list};
  // Looks the answer up anew at each call. The lists are written one after another below, so an
  // expectation depends on all the writes before it.
  auto defaults = [&](std::string_view mime) { return mime_default_app(mime, lists, dirs); };

  // No lists: the first application, by folder and name, that takes the type.
  EXPECT_EQ(defaults("inode/directory"), "org.gnome.Nautilus.desktop");
  // Both browsers in the system folder take this type, and chromium comes before firefox-esr by
  // name.
  EXPECT_EQ(defaults("x-scheme-handler/https"), "chromium.desktop");
  EXPECT_EQ(defaults("video/mp4"), std::nullopt);

  dir.write("system/applications/mimeapps.list", "[Default Applications]\nx-scheme-handler/https=firefox-esr.desktop\n");
  EXPECT_EQ(defaults("x-scheme-handler/https"), "firefox-esr.desktop");
  // The user's list wins; a default that is not installed passes to the next one.
  dir.write("config/mimeapps.list",
            "# mine\n[Added Associations]\ninode/directory=pcmanfm.desktop;\n\n"
            "[Default Applications]\nx-scheme-handler/https = missing.desktop;chromium.desktop\n"
            "[Removed Associations]\ninode/directory=org.gnome.Nautilus.desktop\n");
  // The value names two applications: the first has no entry, so the second is used before the
  // system's list is reached. The blanks around the equals sign do not matter.
  EXPECT_EQ(defaults("x-scheme-handler/https"), "chromium.desktop");
  // An added association counts (even when its entry lists no type); a removed one does not.
  EXPECT_EQ(defaults("inode/directory"), "pcmanfm.desktop");
  dir.write("config/xfce-mimeapps.list", "[Removed Associations]\ninode/directory=pcmanfm.desktop;\n");
  // The desktop's list ranks above the user's, so its removal beats the association added there.
  // Nautilus is still removed by the user's list, which leaves no application for folders.
  EXPECT_EQ(defaults("inode/directory"), std::nullopt);
  // A list over its limit is not read at all (a sparse file: it costs no disk).
  ASSERT_EQ(::truncate(desktop_list.c_str(), static_cast<off_t>(kMaxMimeListBytes + 1)), 0);
  // The desktop's list is now one byte over the limit. As it is ignored, its removal is gone too,
  // and the association from the user's list counts again.
  EXPECT_EQ(defaults("inode/directory"), "pcmanfm.desktop");

  test::EnvGuard env;
  env.set("HOME", "/home/u");
  env.unset("XDG_CONFIG_HOME");
  env.set("XDG_CONFIG_DIRS", "/etc/xdg");
  env.set("XDG_DATA_HOME", "/home/u/.local/share");
  env.set("XDG_DATA_DIRS", "/usr/share");
  // The value is split at the colon and put in lower case, which gives the prefixes "ubuntu" and
  // "gnome" in that order.
  env.set("XDG_CURRENT_DESKTOP", "ubuntu:GNOME");
  // The configuration folders come before the data folders and the user's before the system's.
  // Within each folder the lists with a desktop prefix come before the plain one. With
  // XDG_CONFIG_HOME unset, .config below HOME is used.
  EXPECT_EQ(mimeapps_lists(),
            (Words{"/home/u/.config/ubuntu-mimeapps.list", "/home/u/.config/gnome-mimeapps.list",
                   "/home/u/.config/mimeapps.list", "/etc/xdg/ubuntu-mimeapps.list", "/etc/xdg/gnome-mimeapps.list",
                   "/etc/xdg/mimeapps.list", "/home/u/.local/share/applications/ubuntu-mimeapps.list",
                   "/home/u/.local/share/applications/gnome-mimeapps.list",
                   "/home/u/.local/share/applications/mimeapps.list", "/usr/share/applications/ubuntu-mimeapps.list",
                   "/usr/share/applications/gnome-mimeapps.list", "/usr/share/applications/mimeapps.list"}));
}

TEST(DesktopApps, OpenerFallsBackToGioAndReportsFailure) {
  test::TempDir dir;
  const std::string record = dir.at("opened.txt");
  auto script = [&](const std::string& relative, const std::string& body) {
    const std::string path = dir.write(relative, "#!/bin/sh\n" + body + "\n");
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  };
  script("gio-only/gio", "printf '%s|' \"$@\" > '" + record + "'");
  script("failing/xdg-open", "exit 3");
  script("both/xdg-open", "exit 3");
  script("both/gio", "printf '%s|' \"$@\" > '" + record + "'");
  test::EnvGuard env;
  // Made before PATH is changed, so the openers have to be looked up at each call and not once at
  // the start.
  std::unique_ptr<Desktop> linux_desktop = make_linux_desktop();

  env.set("PATH", dir.at("gio-only"));
  ASSERT_TRUE(linux_desktop->open_target("https://example.com/a b"));
  EXPECT_EQ(try_read_file(record).value_or(""), "open|https://example.com/a b|");
  // Removed so that the next check cannot pass on the old record.
  std::filesystem::remove(record);
  env.set("PATH", dir.at("both"));
  // Here xdg-open exists but exits with 3, so a failed opener leads on to gio just as a missing
  // one does.
  ASSERT_TRUE(linux_desktop->open_target("/tmp"));
  EXPECT_EQ(try_read_file(record).value_or(""), "open|/tmp|");

  env.set("PATH", dir.at("failing"));
  auto failed = linux_desktop->open_target("/tmp");
  ASSERT_FALSE(failed);
  // An opener was found and failed, with no other to try. That is a different error from finding
  // none, which is the next case.
  EXPECT_EQ(failed.error().kind, ErrorKind::Io);
  env.set("PATH", dir.at("nothing"));
  failed = linux_desktop->open_target("/tmp");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind, ErrorKind::Unavailable);
  // A target that begins with a dash could be taken for an option. It is refused before any opener
  // is looked for, otherwise this PATH would give Unavailable again.
  EXPECT_EQ(linux_desktop->open_target("--help").error().kind, ErrorKind::Invalid);
}

TEST(DesktopApps, IconsAre64SquareWithAPlainFallback) {
  // Qt needs the application object before it can use icon themes or draw text.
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
  // The 16 × 8 image grows four times to 64 × 32 and fills rows 16 to 47, so row 32 is red and row
  // 2 is empty.
  EXPECT_EQ(from_file.pixelColor(32, 2).alpha(), 0);

  // An image made for a screen at 2× (twice the pixels per point, as the theme draws its icons
  // there) still fills the whole tile, not its top-left quarter.
  QImage sharp(128, 128, QImage::Format_ARGB32);
  sharp.fill(QColor(20, 20, 200));
  // At this ratio the 128 pixels count as 64 points.
  sharp.setDevicePixelRatio(2.0);
  const QImage from_sharp =
      desktop_app_icon(DesktopApp{.path = {}, .name = "Blue", .icon = "/blue.png", .argv = {"blue"}}, sharp);
  EXPECT_EQ(from_sharp.size(), QSize(64, 64));
  // The tile itself has a ratio of 1, so its 64 × 64 are real pixels.
  EXPECT_EQ(from_sharp.devicePixelRatio(), 1.0);
  // This point lies in the lower right quarter, which stays empty if the image is drawn at half
  // size.
  EXPECT_EQ(from_sharp.pixelColor(48, 48), QColor(20, 20, 200));

  // A theme name that finds nothing, a path to no file, and no icon at all must end in the same
  // fallback.
  for (const std::string& icon : {std::string("no-such-icon-anywhere"), dir.at("missing.png"), std::string()}) {
    const QImage fallback = desktop_app_icon(DesktopApp{.path = {}, .name = "Mail", .icon = icon, .argv = {"mail"}});
    EXPECT_EQ(fallback.size(), QSize(64, 64)) << icon;
    EXPECT_EQ(fallback.format(), QImage::Format_RGBA8888_Premultiplied) << icon;
    // Size and format would also hold for a blank tile, so this asks for something visible.
    EXPECT_TRUE(shows_something(fallback)) << icon;
  }
}

}  // namespace
}  // namespace vl::app
