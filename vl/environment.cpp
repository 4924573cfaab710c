#include "vl/environment.h"

#include <cstdlib>
#include <string_view>

#include "core/shared/fs.h"
#include "core/shared/paths.h"

namespace vl::cli {
namespace {

std::string env_or_empty(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

}  // namespace

std::string choose_data_home() {
  for (const char* name : {"VORLANE_HOME", "TREVALON_HOME"})
    if (std::string v = env_or_empty(name); !v.empty()) return v;
  const std::string home = env_or_empty("HOME");
  const std::string current = join_path(home, kDataHomeName);
  if (path_exists(current)) return current;
  if (std::string former = join_path(home, kFormerDataHomeName); path_exists(former)) return former;
  return current;
}

Lang choose_language() {
  for (const char* name : {"VORLANE_LANG", "LC_ALL", "LC_MESSAGES", "LANG"}) {
    Lang lang = parse_lang_code(env_or_empty(name));
    if (lang != Lang::Unknown) return lang;
  }
  return Lang::En;
}

}  // namespace vl::cli
