#include "app/shell/desktop_apps.h"

#include <QColor>
#include <QFont>
#include <QGuiApplication>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <chrono>
#include <filesystem>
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

constexpr int kIconSize = 64;

// The value escapes of a desktop entry's string values.
std::string unescape_value(std::string_view value) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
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
  return !name.empty() && name.find('/') == std::string_view::npos && name != "." && name != "..";
}

// A plain tile with the name's first letter: what an application without any icon shows.
QImage plain_icon(std::string_view name) {
  QImage image(kIconSize, kIconSize, QImage::Format_RGBA8888_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath tile;
  tile.addRoundedRect(QRectF(4, 4, kIconSize - 8, kIconSize - 8), 12, 12);
  painter.fillPath(tile, QColor(0x5B, 0x6B, 0x7A));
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

QImage as_icon_image(const QImage& source) {
  if (source.isNull()) return {};
  QImage scaled = source.size() == QSize(kIconSize, kIconSize)
                      ? source
                      : source.scaled(kIconSize, kIconSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  QImage out(kIconSize, kIconSize, QImage::Format_RGBA8888_Premultiplied);
  out.fill(Qt::transparent);
  QPainter painter(&out);
  painter.drawImage((kIconSize - scaled.width()) / 2, (kIconSize - scaled.height()) / 2, scaled);
  painter.end();
  return out;
}

QImage theme_icon(const QString& name) {
  const QIcon icon = QIcon::fromTheme(name);
  if (icon.isNull()) return {};
  return icon.pixmap(kIconSize, kIconSize).toImage();
}

}  // namespace

std::vector<std::string> xdg_application_dirs() {
  std::vector<std::string> dirs;
  auto add = [&dirs](const std::string& base) {
    std::string dir = join_path(base, "applications");
    for (const auto& known : dirs) {
      if (known == dir) return;
    }
    dirs.push_back(std::move(dir));
  };
  std::string data_home = env_or_empty("XDG_DATA_HOME");
  if (data_home.empty() || data_home.front() != '/') data_home = join_path(home_folder(), ".local/share");
  add(data_home);
  std::string data_dirs = env_or_empty("XDG_DATA_DIRS");
  if (data_dirs.empty()) data_dirs = "/usr/local/share:/usr/share";
  std::size_t pos = 0;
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
  const std::string value = unescape_value(exec);
  std::vector<std::string> words;
  std::string word;
  bool in_word = false;   // a word has begun (it may still be empty: "")
  bool had_code = false;  // the word held a field code
  bool had_text = false;  // the word holds something besides field codes
  auto finish = [&] {
    if (in_word && (had_text || !had_code)) words.push_back(word);
    word.clear();
    in_word = had_code = had_text = false;
  };
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    if (is_blank(c)) {
      finish();
      continue;
    }
    in_word = true;
    if (c == '"') {
      had_text = true;
      bool closed = false;
      for (++i; i < value.size(); ++i) {
        const char q = value[i];
        if (q == '"') {
          closed = true;
          break;
        }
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
  if (words.empty() || words.front().empty()) return fail(ErrorKind::Invalid, "the Exec value names no program", std::string(exec));
  return words;
}

std::optional<DesktopApp> read_desktop_app(const std::string& path) {
  if (!path.ends_with(".desktop")) return std::nullopt;
  auto status = file_status(path);
  if (!status || status->kind != FileKind::Regular) return std::nullopt;
  auto text = try_read_file(path);
  if (!text) return std::nullopt;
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
  return app;
}

std::optional<std::string> find_desktop_entry(std::string_view id, const std::vector<std::string>& dirs) {
  if (!is_plain_file_name(id) || !id.ends_with(".desktop")) return std::nullopt;
  for (const auto& dir : dirs) {
    std::string relative(id);
    // The ID itself, then each dash from the left read as a folder separator in turn.
    for (std::size_t dash = 0;; ++dash) {
      std::string candidate = join_path(dir, relative);
      auto status = file_status(candidate);
      if (status && status->kind == FileKind::Regular) return candidate;
      dash = relative.find('-', dash);
      if (dash == std::string::npos) break;
      relative[dash] = '/';
    }
  }
  return std::nullopt;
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
    auto [base_end, folder_at] = std::mismatch(base->begin(), base->end(), folder->begin(), folder->end());
    if (base_end == base->end()) return true;
  }
  return false;
}

std::string app_program_name(const DesktopApp& app) {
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

bool program_running(std::string_view program, const std::vector<os::RawProcess>& processes) {
  if (program.empty()) return false;
  const std::string_view short_name = program.substr(0, 15);
  for (const auto& process : processes) {
    if (process.zombie) continue;
    if (process.argv0 && base_name(*process.argv0) == program) return true;
    if (process.short_name == short_name) return true;
  }
  return false;
}

std::optional<std::string> query_default_app(std::string_view mime) {
  auto tool = os::find_executable("xdg-mime", env_or_empty("PATH"));
  if (!tool) return std::nullopt;
  const std::vector<std::string> argv{*tool, "query", "default", std::string(mime)};
  os::ChildOptions options;
  options.limit = std::chrono::milliseconds(3000);
  options.max_output = 4096;
  auto result = os::run_process(argv, options);
  if (!result || !result->success()) return std::nullopt;
  std::string id(unicode_trim(result->out));
  // xdg-mime may answer several IDs separated by ";": the first is the default.
  if (std::size_t semicolon = id.find(';'); semicolon != std::string::npos) id.resize(semicolon);
  if (!is_plain_file_name(id) || !id.ends_with(".desktop")) return std::nullopt;
  return id;
}

DockDefaults dock_defaults_from(const std::function<std::optional<std::string>(std::string_view mime)>& query,
                                const std::vector<std::string>& dirs) {
  auto entry_of = [&](std::string_view mime) -> std::optional<std::string> {
    auto id = query(mime);
    return id ? find_desktop_entry(*id, dirs) : std::nullopt;
  };
  DockDefaults defaults;
  defaults.file_manager = entry_of("inode/directory").value_or("");
  defaults.default_browser = entry_of("x-scheme-handler/https");
  defaults.exists = [](const std::string& path) { return read_desktop_app(path).has_value(); };
  return defaults;
}

DockDefaults desktop_dock_defaults() { return dock_defaults_from(query_default_app, xdg_application_dirs()); }

QImage desktop_app_icon(const DesktopApp& app) {
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return {};
  QImage image;
  const QString icon = QString::fromStdString(app.icon);
  if (icon.startsWith('/')) {
    image = QImage(icon);
  } else if (!icon.isEmpty()) {
    image = theme_icon(icon);
  }
  if (image.isNull()) image = theme_icon(QStringLiteral("application-x-executable"));
  image = as_icon_image(image);
  return image.isNull() ? plain_icon(app.name) : image;
}

}  // namespace vl::app
