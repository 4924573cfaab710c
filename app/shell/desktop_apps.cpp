/*
 * Finds the applications a Linux desktop has installed from their .desktop entries, decides which
 * of them opens a MIME type, and turns an entry into a command line and an icon. The folders come
 * from the XDG environment variables in order of precedence and are handed to the searching
 * functions as a list, where an earlier folder hides the same ID in a later one. read_desktop_app
 * turns one entry into a DesktopApp, with its argv made by split_exec; launch_command and
 * desktop_app_icon work from that result. desktop_dock_defaults ties the folder lists, the MIME
 * lists and the lookup together for the dock. No state is kept here between calls, so each call
 * reads the environment and the files anew.
 */
#include "app/shell/desktop_apps.h"

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QGuiApplication>
#include <QIcon>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <map>
#include <system_error>

#include "app/shell/desktop_entry.h"
#include "core/os/child.h"
#include "core/shared/env.h"
#include "core/shared/fs.h"
#include "core/shared/paths.h"
#include "core/shared/text.h"

namespace vl::app {

namespace {

namespace fs = std::filesystem;

// The side in pixels of the square icons. The margin, corner radius and letter size in plain_icon
// and the order of size folders in entry_folder_icon_file are plain numbers that suit 64 and do
// not follow a change here.
constexpr int kIconSize = 64;

// The value escapes of a desktop entry's string values.
std::string unescape_value(std::string_view value) {
  // An unknown escape keeps its backslash: "a\sb\qc" becomes "a b\qc". split_exec depends on this,
  // as the backslashes of its quoted arguments have to outlast this pass.
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    // A backslash at the very end has nothing to escape and is kept; the test also keeps the read
    // of the next character in range.
    if (value[i] != '\\' || i + 1 == value.size()) {
      out += value[i];
      continue;
    }
    const char next = value[++i];
    switch (next) {
      case 's': out += ' '; break;
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      case '\\': out += '\\'; break;
      default:
        out += '\\';
        out += next;
    }
  }
  return out;
}

// Does not depend on the locale and takes the negative char values of UTF-8 bytes, which
// std::isspace must not be given.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The resolved form of `path`; none when it does not exist.
std::optional<fs::path> resolved(const std::string& path) {
  std::error_code error;
  fs::path real = fs::canonical(path, error);
  if (error) return std::nullopt;
  return real;
}

// `name` is a plain file name: no folder part, not "." or "..".
bool is_plain_file_name(std::string_view name) {
  // IDs and icon names from files are joined to folders; this test keeps such a join inside its
  // folder.
  return !name.empty() && name.find('/') == std::string_view::npos && name != "." && name != "..";
}

// A plain tile with the name's first letter: what an application without any icon shows.
QImage plain_icon(std::string_view name) {
  // Drawing text needs a QGuiApplication, which app_icon has checked before it comes here.
  QImage image(kIconSize, kIconSize, QImage::Format_RGBA8888_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath tile;
  tile.addRoundedRect(QRectF(4, 4, kIconSize - 8, kIconSize - 8), 12, 12);
  painter.fillPath(tile, QColor(0x5B, 0x6B, 0x7A));
  // Trimmed so that a leading blank does not become the letter; a name of blanks leaves the tile
  // without one.
  const QString text = QString::fromStdString(std::string(name)).trimmed();
  if (!text.isEmpty()) {
    QFont font = painter.font();
    font.setPixelSize(30);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(0, 0, kIconSize, kIconSize), Qt::AlignCenter, text.left(1).toUpper());
  }
  return image;
}

QImage as_icon_image(const QImage& image) {
  // Null stays null, which is how app_icon learns that it still needs the plain tile.
  if (image.isNull()) return {};
  // The tile is made in plain pixels: an image that says it holds more pixels per point (a
  // theme's icon drawn for a screen at 2×) would otherwise be painted into a quarter of it.
  QImage source = image;
  source.setDevicePixelRatio(1.0);
  QImage scaled = source.size() == QSize(kIconSize, kIconSize)
                      ? source
                      : source.scaled(kIconSize, kIconSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  // The scaled picture keeps its proportions and is centred on a transparent square: one of 128x32
  // becomes 64x16 and is drawn at (0, 24).
  QImage out(kIconSize, kIconSize, QImage::Format_RGBA8888_Premultiplied);
  out.fill(Qt::transparent);
  QPainter painter(&out);
  painter.drawImage((kIconSize - scaled.width()) / 2, (kIconSize - scaled.height()) / 2, scaled);
  // Painting ends before the image is handed back; otherwise the painter would still be active on
  // it while the return value is made.
  painter.end();
  return out;
}

QImage theme_icon(const QString& name) {
  const QIcon icon = QIcon::fromTheme(name);
  if (icon.isNull()) return {};
  // The pixmap can be smaller than asked for, since QIcon does not enlarge; as_icon_image brings
  // it to full size afterwards.
  return icon.pixmap(QSize(kIconSize, kIconSize), 1.0).toImage();
}

// The entry's icon: its Icon file or theme icon, `beside` when the theme lacks the name (the
// icon the entry's own data folder holds), then the generic application icon, then a tile.
QImage app_icon(const DesktopApp& app, const std::function<QImage()>& beside) {
  // Icon themes and pixmaps need a QGuiApplication. With only a QCoreApplication, or none, the
  // cast gives null and the caller gets a null image, not even the tile.
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return {};
  QImage image;
  const QString icon = QString::fromStdString(app.icon);
  if (icon.startsWith('/')) {
    // An absolute path is not a theme name, so the theme is not asked. `beside` is a function so
    // that its file is read only on the paths that need it.
    image = beside();
  } else if (!icon.isEmpty()) {
    image = theme_icon(icon);
    if (image.isNull()) image = beside();
  }
  if (image.isNull()) image = theme_icon(QStringLiteral("application-x-executable"));
  image = as_icon_image(image);
  return image.isNull() ? plain_icon(app.name) : image;
}

}  // namespace

std::vector<std::string> xdg_application_dirs() {
  std::vector<std::string> dirs;
  // Keeps the first of two equal folders, and with it the higher precedence. They are compared as
  // text; links are not resolved.
  auto add = [&dirs](const std::string& base) {
    std::string dir = join_path(base, "applications");
    for (const auto& known : dirs) {
      if (known == dir) return;
    }
    dirs.push_back(std::move(dir));
  };
  std::string data_home = env_or_empty("XDG_DATA_HOME");
  // The XDG rules want absolute paths, so a relative value counts as unset.
  if (data_home.empty() || data_home.front() != '/') data_home = join_path(home_folder(), ".local/share");
  add(data_home);
  std::string data_dirs = env_or_empty("XDG_DATA_DIRS");
  // Only an unset or empty variable brings the usual folders in; a list of nothing but relative
  // paths adds none.
  if (data_dirs.empty()) data_dirs = "/usr/local/share:/usr/share";
  std::size_t pos = 0;
  // With "/a:/b" the pieces start at 0 and 3, and pos = 6 ends the loop. Because of `<=` a
  // trailing colon gives one last empty piece, which the test below drops.
  while (pos <= data_dirs.size()) {
    std::size_t colon = data_dirs.find(':', pos);
    if (colon == std::string::npos) colon = data_dirs.size();
    std::string dir = data_dirs.substr(pos, colon - pos);
    if (!dir.empty() && dir.front() == '/') add(dir);
    pos = colon + 1;
  }
  return dirs;
}

Result<std::vector<std::string>> split_exec(std::string_view exec) {
  // Exec carries two layers of escapes, undone in this order: inside quotes, the file's two
  // backslashes and a dollar sign become one backslash and the dollar sign here, and the dollar
  // sign alone in the quote loop below.
  const std::string value = unescape_value(exec);
  std::vector<std::string> words;
  std::string word;
  bool in_word = false;   // a word has begun (it may still be empty: "")
  bool had_code = false;  // the word held a field code
  bool had_text = false;  // the word holds something besides field codes
  auto finish = [&] {
    // A word made of field codes alone disappears: "foo %U" gives just "foo", while "--file=%f"
    // gives "--file=". A quoted empty word stays as an empty argument, because the quote sets
    // had_text.
    if (in_word && (had_text || !had_code)) words.push_back(word);
    word.clear();
    in_word = had_code = had_text = false;
  };
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    // The escapes are already undone, so a blank written as "\s" separates words just like a plain
    // one.
    if (is_blank(c)) {
      finish();
      continue;
    }
    in_word = true;
    if (c == '"') {
      // A quote may open in the middle of a word and does not end it: a"b c"d is the single word
      // "ab cd".
      had_text = true;
      bool closed = false;
      for (++i; i < value.size(); ++i) {
        const char q = value[i];
        if (q == '"') {
          closed = true;
          break;
        }
        // Within quotes a backslash escapes only these four characters; before another one it
        // stays in the word.
        if (q == '\\' && i + 1 < value.size() &&
            (value[i + 1] == '"' || value[i + 1] == '`' || value[i + 1] == '$' || value[i + 1] == '\\')) {
          word += value[++i];
          continue;
        }
        word += q;
      }
      if (!closed) return fail(ErrorKind::Invalid, "the Exec value has an unclosed quote", std::string(exec));
      continue;
    }
    // Reached outside quotes only; a quoted "%f" is kept as text. Codes are dropped whatever their
    // letter, because no files or addresses are passed on here, and "%%" stands for a percent
    // sign.
    if (c == '%') {
      if (i + 1 == value.size()) return fail(ErrorKind::Invalid, "the Exec value ends in a lone %", std::string(exec));
      if (value[++i] == '%') {
        word += '%';
        had_text = true;
      } else {
        had_code = true;
      }
      continue;
    }
    word += c;
    had_text = true;
  }
  finish();
  // Gives callers their guarantee: a successful result has a first word and it is not empty.
  // launch_command takes argv.front() without asking.
  if (words.empty() || words.front().empty()) return fail(ErrorKind::Invalid, "the Exec value names no program", std::string(exec));
  return words;
}

std::optional<DesktopApp> read_desktop_app(const std::string& path) {
  // Gives none for whatever cannot be launched as an application: another file type, an unreadable
  // file, a missing or malformed Exec. NoDisplay is not looked at, so an entry kept out of menus
  // can still be a default application.
  if (!path.ends_with(".desktop")) return std::nullopt;
  auto status = file_status(path);
  if (!status || status->kind != FileKind::Regular) return std::nullopt;
  auto text = try_read_file_limited(path, kMaxDesktopEntryBytes);
  if (!text) return std::nullopt;
  // desktop_entry_value gives an optional, and an absent one differs from any text: a missing Type
  // is refused here, while a missing Hidden passes the next test.
  if (desktop_entry_value(*text, "Type") != "Application") return std::nullopt;
  if (desktop_entry_value(*text, "Hidden") == "true") return std::nullopt;
  auto exec = desktop_entry_value(*text, "Exec");
  if (!exec) return std::nullopt;
  auto argv = split_exec(*exec);
  if (!argv) return std::nullopt;
  DesktopApp app;
  app.path = path;
  app.name = read_display_name(path);
  app.icon = unescape_value(desktop_entry_value(*text, "Icon").value_or(""));
  app.argv = std::move(*argv);
  app.terminal = desktop_entry_value(*text, "Terminal") == "true";
  app.wm_class = unescape_value(desktop_entry_value(*text, "StartupWMClass").value_or(""));
  return app;
}

std::optional<std::string> find_desktop_entry(std::string_view id, const std::vector<std::string>& dirs) {
  if (!is_plain_file_name(id) || !id.ends_with(".desktop")) return std::nullopt;
  for (const auto& dir : dirs) {
    // For "kde4-my-app.desktop" the tries are "kde4-my-app.desktop", "kde4/my-app.desktop" and
    // "kde4/my/app.desktop". Every form is tried in one folder before the next folder, so
    // precedence goes by folder first.
    std::string relative(id);
    // The ID itself, then each dash from the left read as a folder separator in turn.
    for (std::size_t dash = 0;; ++dash) {
      std::string candidate = join_path(dir, relative);
      auto status = file_status(candidate);
      if (status && status->kind == FileKind::Regular) return candidate;
      // Searches on from the last replaced dash, which the loop's ++dash has stepped over; without
      // one left, this folder has no match.
      dash = relative.find('-', dash);
      if (dash == std::string::npos) break;
      relative[dash] = '/';
    }
  }
  return std::nullopt;
}

std::vector<DesktopApp> list_installed_apps(const std::vector<std::string>& dirs) {
  std::vector<DesktopApp> apps;
  std::vector<std::string> seen_ids;
  for (const std::string& dir : dirs) {
    // A missing folder sets the error and is passed over; an error on the way ends the walk of
    // this folder but keeps what it found.
    std::error_code error;
    std::vector<std::pair<std::string, std::string>> found;  // ID, path
    // Subfolders name their entries' IDs with dashes ("kde4/dolphin.desktop": "kde4-dolphin.desktop").
    for (auto it = fs::recursive_directory_iterator(dir, fs::directory_options::skip_permission_denied, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
      // Entries right in the folder have depth 0. Folders met at depth 4 are no longer entered,
      // which bounds the walk to four levels of subfolders.
      if (it.depth() > 3) it.disable_recursion_pending();
      const std::string name = it->path().filename().string();
      if (!name.ends_with(".desktop")) continue;
      std::string id = it->path().lexically_relative(dir).string();
      std::replace(id.begin(), id.end(), '/', '-');
      found.emplace_back(std::move(id), it->path().string());
    }
    // A directory is read in no fixed order. Sorting also settles two files with one ID:
    // "a-b.desktop" comes before "a/b.desktop", as '-' sorts before '/', which is the choice
    // find_desktop_entry makes too.
    std::sort(found.begin(), found.end());
    for (const auto& [id, path] : found) {
      if (std::find(seen_ids.begin(), seen_ids.end(), id) != seen_ids.end()) continue;
      // Noted before the entry is read, so that a user's entry with Hidden=true, or one that
      // cannot be used, still hides the system's entry of the same ID.
      seen_ids.push_back(id);
      if (id.starts_with("kcm_")) continue;
      auto app = read_desktop_app(path);
      if (!app) continue;
      auto text = try_read_file_limited(path, kMaxDesktopEntryBytes);
      if (!text || desktop_entry_value(*text, "NoDisplay") == "true") continue;
      apps.push_back(std::move(*app));
    }
  }
  // The lower-case names are made once rather than in each comparison, and indices are sorted in
  // place of the entries.
  std::vector<std::pair<std::string, std::size_t>> order;
  for (std::size_t i = 0; i < apps.size(); ++i) order.emplace_back(to_lower_unicode(apps[i].name), i);
  std::sort(order.begin(), order.end(), [&apps](const auto& a, const auto& b) {
    // Equal names fall back to the path, so the order is the same on each call.
    return a.first != b.first ? a.first < b.first : apps[a.second].path < apps[b.second].path;
  });
  std::vector<DesktopApp> sorted;
  sorted.reserve(apps.size());
  // Moving has to wait until the sort is over, since the comparison reads the paths in `apps`.
  // Each index occurs once, so no entry is moved twice.
  for (const auto& entry : order) sorted.push_back(std::move(apps[entry.second]));
  return sorted;
}

bool is_installed_entry(const std::string& path, const std::vector<std::string>& dirs) {
  auto status = file_status(path);
  if (!status || status->kind != FileKind::Regular) return false;
  // The folder is resolved, the file name is not: an installed entry may be a link to a file
  // kept elsewhere, but ".." or a linked folder cannot lead out of the applications folders.
  const fs::path given(path);
  auto folder = resolved(given.parent_path().string());
  if (!folder) return false;
  for (const auto& dir : dirs) {
    auto base = resolved(dir);
    if (!base) continue;
    // Compared by path components, not characters: below "/usr/share/applications" lies
    // "/usr/share/applications/kde4", but not "/usr/share/applications-old". Reaching the end of
    // `base` means that all its components lead the folder's path.
    auto [base_end, folder_at] = std::mismatch(base->begin(), base->end(), folder->begin(), folder->end());
    if (base_end == base->end()) return true;
  }
  return false;
}

std::string app_program_name(const DesktopApp& app) {
  // Looks past a leading env with its options and assignments: "env A=1 /usr/bin/foo" gives "foo".
  // The result is empty when nothing follows them.
  std::size_t at = 0;
  if (!app.argv.empty() && base_name(app.argv.front()) == "env") {
    at = 1;
    while (at < app.argv.size() &&
           (app.argv[at].starts_with("-") || app.argv[at].find('=') != std::string::npos)) {
      ++at;
    }
  }
  return at < app.argv.size() ? std::string(base_name(app.argv[at])) : std::string();
}

bool program_running(std::string_view program, const std::vector<os::RawProcess>& processes,
                     std::optional<std::uint32_t> uid) {
  if (program.empty()) return false;
  // Linux keeps at most 15 bytes of a process's short name, so the program's name is cut alike:
  // "gnome-terminal-server" is compared as "gnome-terminal-".
  const std::string_view short_name = program.substr(0, 15);
  for (const auto& process : processes) {
    // A zombie has ended and only waits for its parent to collect it.
    if (process.zombie) continue;
    // Without a uid the processes of all users count.
    if (uid && process.uid != uid) continue;
    if (process.argv0 && base_name(*process.argv0) == program) return true;
    // The second chance for a process whose argv0 is absent or names something else, such as an
    // interpreter.
    if (process.short_name == short_name) return true;
  }
  return false;
}

Result<std::vector<std::string>> launch_command(const DesktopApp& app, std::string_view path_list,
                                                std::string_view terminal_var) {
  // A bare name is looked for on PATH; a path must name an executable regular file.
  auto program = [&](std::string_view word) -> std::optional<std::string> {
    if (word.empty()) return std::nullopt;
    if (word.find('/') == std::string_view::npos) return os::find_executable(word, path_list);
    // A relative path with a folder part would depend on the working folder, so it is refused.
    if (word.front() != '/') return std::nullopt;
    auto status = file_status(std::string(word));
    if (!status || status->kind != FileKind::Regular || ::access(std::string(word).c_str(), X_OK) != 0)
      return std::nullopt;
    return std::string(word);
  };
  std::vector<std::string> argv = app.argv;
  // Needs a non-empty argv, which read_desktop_app provides; a DesktopApp filled in by hand must
  // provide it too.
  auto found = program(argv.front());
  if (!found) return fail(ErrorKind::NotFound, "the program is missing or not executable", argv.front());
  argv.front() = *found;
  if (!app.terminal) return argv;

  std::optional<std::string> terminal = program("x-terminal-emulator");
  // The caller's choice comes second, after the system's own alternative. The value is taken as
  // one program name and is not split into arguments; an empty one finds nothing.
  if (!terminal) terminal = program(unicode_trim(terminal_var));
  if (!terminal) terminal = program("xterm");
  if (!terminal) return fail(ErrorKind::NotFound, "no terminal is installed", "x-terminal-emulator");
  // The terminal takes everything after -e as the command to run: a terminal entry for htop ends
  // up as the terminal's path, "-e", htop's path and its arguments.
  std::vector<std::string> wrapped{*terminal, "-e"};
  wrapped.insert(wrapped.end(), argv.begin(), argv.end());
  return wrapped;
}

namespace {

// The groups of a MIME-applications list: group name -> key -> the ";"-separated IDs.
using MimeGroups = std::map<std::string, std::map<std::string, std::vector<std::string>>, std::less<>>;

MimeGroups read_mime_groups(const std::string& path) {
  MimeGroups groups;
  auto text = try_read_file_limited(path, kMaxMimeListBytes);
  // An unreadable or missing list counts as an empty one, which is the usual case for most of the
  // places looked at.
  if (!text) return groups;
  std::string group;
  std::size_t pos = 0;
  while (pos < text->size()) {
    std::size_t end = text->find('\n', pos);
    if (end == std::string::npos) end = text->size();
    std::string_view line = unicode_trim(std::string_view(*text).substr(pos, end - pos));
    pos = end + 1;
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      // A broken header clears the group, so the keys below it are skipped rather than added to
      // the group before.
      group = line.back() == ']' ? std::string(line.substr(1, line.size() - 2)) : std::string();
      continue;
    }
    std::size_t eq = line.find('=');
    if (group.empty() || eq == std::string_view::npos) continue;
    std::string key(unicode_trim(line.substr(0, eq)));
    std::string_view value = unicode_trim(line.substr(eq + 1));
    // A key that occurs twice in a group gathers the IDs of both lines, in file order.
    auto& ids = groups[group][key];
    // "a.desktop;b.desktop;" gives two IDs; the closing semicolon leaves an empty value, which
    // ends the loop.
    while (!value.empty()) {
      std::size_t semi = value.find(';');
      std::string_view id = unicode_trim(value.substr(0, semi));
      if (is_plain_file_name(id) && id.ends_with(".desktop")) ids.emplace_back(id);
      if (semi == std::string_view::npos) break;
      value.remove_prefix(semi + 1);
    }
  }
  return groups;
}

const std::vector<std::string>* mime_ids(const MimeGroups& groups, std::string_view group, std::string_view mime) {
  // The pointer leads into `groups` and holds only while that map lives unchanged. Null means that
  // the list does not have the key.
  auto g = groups.find(group);
  if (g == groups.end()) return nullptr;
  auto k = g->second.find(std::string(mime));
  return k == g->second.end() ? nullptr : &k->second;
}

bool lists_mime(std::string_view mime_types, std::string_view mime) {
  while (!mime_types.empty()) {
    std::size_t semi = mime_types.find(';');
    // Whole items are compared, so "text/plain" is not found in "text/plain-x;".
    if (unicode_trim(mime_types.substr(0, semi)) == mime) return true;
    if (semi == std::string_view::npos) break;
    mime_types.remove_prefix(semi + 1);
  }
  return false;
}

}  // namespace

std::vector<std::string> mimeapps_lists() {
  // The result is ordered by folder, then by name. With XDG_CURRENT_DESKTOP "ubuntu:GNOME" each
  // folder gives ubuntu-mimeapps.list, gnome-mimeapps.list and mimeapps.list in turn.
  // mime_default_app relies on this order for precedence.
  std::vector<std::string> names;
  std::string desktops = env_or_empty("XDG_CURRENT_DESKTOP");
  std::size_t pos = 0;
  while (pos < desktops.size()) {
    std::size_t colon = desktops.find(':', pos);
    if (colon == std::string::npos) colon = desktops.size();
    std::string name = desktops.substr(pos, colon - pos);
    pos = colon + 1;
    // The lambda takes an unsigned char because std::tolower must not be given a negative value.
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    if (is_plain_file_name(name)) names.push_back(name + "-mimeapps.list");
  }
  names.emplace_back("mimeapps.list");

  std::vector<std::string> folders;
  std::string config_home = env_or_empty("XDG_CONFIG_HOME");
  if (config_home.empty() || config_home.front() != '/') config_home = join_path(home_folder(), ".config");
  folders.push_back(config_home);
  std::string config_dirs = env_or_empty("XDG_CONFIG_DIRS");
  if (config_dirs.empty()) config_dirs = "/etc/xdg";
  for (pos = 0; pos <= config_dirs.size();) {
    std::size_t colon = config_dirs.find(':', pos);
    if (colon == std::string::npos) colon = config_dirs.size();
    std::string dir = config_dirs.substr(pos, colon - pos);
    pos = colon + 1;
    if (!dir.empty() && dir.front() == '/') folders.push_back(dir);
  }
  // The applications folders come after the configuration folders, so a choice stored there yields
  // to one in the configuration.
  for (const auto& dir : xdg_application_dirs()) folders.push_back(dir);

  std::vector<std::string> lists;
  for (const auto& folder : folders)
    for (const auto& name : names) lists.push_back(join_path(folder, name));
  return lists;
}

std::optional<std::string> mime_default_app(std::string_view mime, const std::vector<std::string>& lists,
                                            const std::vector<std::string>& app_dirs) {
  // All lists are read up front, since the defaults of every list go before the added associations
  // of even the first one, and both rounds need them.
  std::vector<MimeGroups> read;
  read.reserve(lists.size());
  for (const auto& list : lists) read.push_back(read_mime_groups(list));
  auto installed = [&](const std::string& id) {
    auto path = find_desktop_entry(id, app_dirs);
    // The entry must be found and also be readable as an application. A default left behind by a
    // removed program is thus passed over and the next ID gets its turn.
    return path && read_desktop_app(*path).has_value();
  };
  auto removed_by = [](const std::vector<std::string>& removed, const std::string& id) {
    return std::find(removed.begin(), removed.end(), id) != removed.end();
  };
  // A default is taken as the list says, when it is installed.
  for (const auto& groups : read) {
    if (const auto* ids = mime_ids(groups, "Default Applications", mime))
      for (const auto& id : *ids)
        if (installed(id)) return id;
  }
  // Added associations, less those that a list (of equal or higher precedence) removes.
  // A removal counts for its own file's additions and those after it; once every file is read,
  // `removed` holds them all for the look at the applications below.
  std::vector<std::string> removed;
  // If the first list removes a.desktop and the second adds "a.desktop;b.desktop", b.desktop is
  // the answer. Defaults from the round above are not touched by removals.
  for (const auto& groups : read) {
    if (const auto* gone = mime_ids(groups, "Removed Associations", mime))
      removed.insert(removed.end(), gone->begin(), gone->end());
    if (const auto* ids = mime_ids(groups, "Added Associations", mime))
      for (const auto& id : *ids)
        if (!removed_by(removed, id) && installed(id)) return id;
  }
  // The applications that say they take the type; a user's entry hides a system one of the
  // same name.
  std::vector<std::string> seen;
  for (const auto& dir : app_dirs) {
    std::error_code error;
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir, error)) {
      const std::string name = entry.path().filename().string();
      if (name.ends_with(".desktop")) names.push_back(name);
    }
    // Of several applications in a folder that take the type, the first by name wins, whatever
    // order the directory is read in.
    std::sort(names.begin(), names.end());
    for (const auto& name : names) {
      if (std::find(seen.begin(), seen.end(), name) != seen.end()) continue;
      seen.push_back(name);
      const std::string path = join_path(dir, name);
      auto text = try_read_file_limited(path, kMaxDesktopEntryBytes);
      if (!text || !read_desktop_app(path)) continue;
      auto types = desktop_entry_value(*text, "MimeType");
      // The name serves as the ID as it is, because this round looks only at files right in the
      // folder and not in its subfolders.
      if (types && lists_mime(*types, mime) && !removed_by(removed, name)) return name;
    }
  }
  return std::nullopt;
}

DockDefaults dock_defaults_from(const std::function<std::optional<std::string>(std::string_view mime)>& query,
                                const std::vector<std::string>& dirs) {
  // The query answers with an ID, while the dock's defaults hold the path of the entry; an ID
  // without an entry in `dirs` counts as no answer.
  auto entry_of = [&](std::string_view mime) -> std::optional<std::string> {
    auto id = query(mime);
    return id ? find_desktop_entry(*id, dirs) : std::nullopt;
  };
  DockDefaults defaults;
  defaults.file_manager = entry_of("inode/directory").value_or("");
  defaults.default_browser = entry_of("x-scheme-handler/https");
  // Captures nothing, so it may be kept and called after this function has returned. It asks for a
  // usable application entry, not merely for a file.
  defaults.exists = [](const std::string& path) { return read_desktop_app(path).has_value(); };
  return defaults;
}

DockDefaults desktop_dock_defaults() {
  const std::vector<std::string> dirs = xdg_application_dirs();
  const std::vector<std::string> lists = mimeapps_lists();
  // The lambda refers to local lists, which is fine as dock_defaults_from calls it before
  // returning and does not store it in the result.
  return dock_defaults_from([&](std::string_view mime) { return mime_default_app(mime, lists, dirs); }, dirs);
}

QImage read_icon_file(const std::string& path) {
  if (path.empty() || path.front() != '/') return {};
  auto bytes = try_read_file_limited(path, kMaxIconFileBytes);
  if (!bytes) return {};
  QByteArray data(bytes->data(), static_cast<qsizetype>(bytes->size()));
  // The buffer reads from `data` without a copy of its own, so `data` must outlive both the buffer
  // and the reader.
  QBuffer buffer(&data);
  QImageReader reader(&buffer);
  // The size is asked for before decoding, so a picture with too long a side is refused before its
  // pixels take up memory.
  const QSize size = reader.size();
  if (size.isValid() && (size.width() > kMaxIconFileSide || size.height() > kMaxIconFileSide)) return {};
  // A drawing is drawn at the row's size rather than enlarged from its nominal one.
  if (size.isValid() && reader.format().startsWith("svg"))
    reader.setScaledSize(size.scaled(kIconSize, kIconSize, Qt::KeepAspectRatio));
  QImage image = reader.read();
  // Catches formats that could not tell their size beforehand. A failed read gives a null image of
  // width 0, which passes this test and is returned as null.
  if (image.width() > kMaxIconFileSide || image.height() > kMaxIconFileSide) return {};
  return image;
}

QImage desktop_app_icon(const DesktopApp& app) {
  return app_icon(app, [&app] {
    // An Icon that is not a path is looked up near the entry; when nothing is there, the empty
    // path makes read_icon_file return a null image.
    return read_icon_file(app.icon.starts_with('/') ? app.icon : entry_folder_icon_file(app.path, app.icon));
  });
}

QImage desktop_app_icon(const DesktopApp& app, const QImage& file_icon) {
  // For a caller that has already read the icon file. A null `file_icon` leads on to the generic
  // icon and the tile.
  return app_icon(app, [&file_icon] { return file_icon; });
}

std::string entry_folder_icon_file(const std::string& entry_path, std::string_view name) {
  if (!is_plain_file_name(name)) return {};
  // The data folder is the one above the entry's "applications" folder; entries may sit a few
  // subfolders down ("applications/kde4/dolphin.desktop").
  fs::path folder = fs::path(entry_path).parent_path();
  // From "/opt/x/share/applications/kde4/foo.desktop" one step up reaches "applications", so the
  // data folder is "/opt/x/share".
  for (int depth = 0; depth < 5 && folder.filename() != "applications"; ++depth) {
    // The root is its own parent, so climbing on from there would lead nowhere.
    if (!folder.has_relative_path()) return {};
    folder = folder.parent_path();
  }
  // The loop also ends when its steps run out, so the name is tested once more.
  if (folder.filename() != "applications") return {};
  const fs::path data = folder.parent_path();
  std::vector<std::string> files;
  // Only these endings count as part of a file name: "org.example.App" has dots but still gets
  // each ending added.
  if (name.ends_with(".png") || name.ends_with(".svg") || name.ends_with(".xpm")) {
    files.emplace_back(name);
  } else {
    for (std::string_view ext : {".png", ".svg", ".xpm"}) files.push_back(std::string(name) + std::string(ext));
  }
  auto regular = [](const fs::path& path) {
    auto status = file_status(path.string());
    return status && status->kind == FileKind::Regular;
  };
  // The row's size first, then a drawing that scales, then larger sizes, then smaller ones.
  for (std::string_view size : {"64x64", "scalable", "72x72", "96x96", "128x128", "256x256", "512x512", "48x48",
                                "32x32", "24x24", "22x22", "16x16"}) {
    const fs::path apps = data / "icons/hicolor" / size / "apps";
    // The endings are tried within one size before the next size, so a .xpm of 64x64 goes before a
    // scalable .svg.
    for (const auto& file : files)
      if (regular(apps / file)) return (apps / file).string();
  }
  // The pixmaps folder has no sizes to choose from and comes last.
  for (const auto& file : files)
    if (regular(data / "pixmaps" / file)) return (data / "pixmaps" / file).string();
  return {};
}

}  // namespace vl::app
