#include "vl/environment.h"

#include "core/shared/env.h"

namespace vl::cli {

Lang choose_language() {
  for (const char* name : {"VORLANE_LANG", "LC_ALL", "LC_MESSAGES", "LANG"}) {
    Lang lang = parse_lang_code(env_or_empty(name));
    if (lang != Lang::Unknown) return lang;
  }
  return Lang::En;
}

}  // namespace vl::cli
