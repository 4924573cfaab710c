/*
 * Reads environment variables through a chain of ever stricter functions, each built on the one
 * before, and derives the home and data folders from them.
 */
#include "core/shared/env.h"

#include <cstdlib>

#include "core/shared/fs.h"
#include "core/shared/paths.h"
#include "core/shared/text.h"

namespace vl {

// Copies the value, because the text getenv points to may change when the environment is modified.
std::optional<std::string> env_value(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::string env_or_empty(const char* name) { return env_value(name).value_or(std::string()); }

std::optional<std::string> env_text(const char* name) {
  auto value = env_value(name);
  if (!value || !is_valid_utf8(*value)) return std::nullopt;
  return value;
}

std::optional<std::string> env_nonempty_text(const char* name) {
  auto value = env_text(name);
  if (!value || value->empty()) return std::nullopt;
  return value;
}

std::string home_folder() { return env_nonempty_text("HOME").value_or(std::string()); }

std::string home_or_profile_folder() {
  if (auto home = env_nonempty_text("HOME")) return *home;
  return env_nonempty_text("USERPROFILE").value_or(std::string());
}

// Uses the reader without the UTF-8 check, so a folder name in other bytes is still accepted.
std::string choose_data_home() {
  for (const char* name : {"VORLANE_HOME", "TREVALON_HOME"}) {
    std::string value = env_or_empty(name);
    if (!value.empty()) return value;
  }
  std::string home = env_or_empty("HOME");
  if (!home.starts_with('/')) home = "/";
  std::string current = join_path(home, kDataHomeName);
  if (path_exists(current)) return current;
  // The former folder is considered only when the current one does not exist; with neither, the
  // current name is returned.
  if (std::string former = join_path(home, kFormerDataHomeName); path_exists(former)) return former;
  return current;
}

}  // namespace vl
