// What `vl` takes from its environment: the data folder and the language of its messages.
#pragma once

#include <string>

#include "core/shared/i18n.h"

namespace vl::cli {

// VORLANE_HOME, else TREVALON_HOME (when not empty); else .vorlane in the home folder when
// it exists, else .trevalon there when that exists, else .vorlane. The same choice as the
// application's, so both write the same files.
std::string choose_data_home();

// The first of VORLANE_LANG, LC_ALL, LC_MESSAGES and LANG that names one of the five
// languages; English otherwise.
Lang choose_language();

}  // namespace vl::cli
