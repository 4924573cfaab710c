/*
 * Falls back to English when the environment names no known language.
 */
#include "vl/environment.h"


namespace vl::cli {

Lang choose_language() { return lang_from_environment({}, true).value_or(Lang::En); }

}  // namespace vl::cli
