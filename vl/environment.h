// What `vl` takes from its environment besides the data folder (core/shared/env.h): the
// language of its messages.
#pragma once

#include <string>

#include "core/shared/i18n.h"

namespace vl::cli {

// The first of VORLANE_LANG, LC_ALL, LC_MESSAGES and LANG that names a language of the
// table; English otherwise.
Lang choose_language();

}  // namespace vl::cli
