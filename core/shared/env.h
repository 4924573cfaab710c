// The process environment as the rest of the project reads it: variables, the user's home
// folder and the data folder. Reading is safe from any thread as long as nothing sets
// variables at the same time (only start-up does, before other threads exist).
#pragma once

#include <optional>
#include <string>

namespace vl {

// The value of an environment variable; none when it is unset.
std::optional<std::string> env_value(const char* name);

// The value, or the empty text when the variable is unset.
std::string env_or_empty(const char* name);

// The value when it is set and valid UTF-8 (possibly empty); none otherwise.
std::optional<std::string> env_text(const char* name);

// The value when it is set, valid UTF-8 and not empty; none otherwise.
std::optional<std::string> env_nonempty_text(const char* name);

// HOME when it is set, valid UTF-8 and not empty; the empty text otherwise.
std::string home_folder();

// home_folder(), else USERPROFILE under the same conditions, else the empty text.
std::string home_or_profile_folder();

// The data folder: VORLANE_HOME when set and not empty, else TREVALON_HOME under the same
// condition; else, in the home folder, ".vorlane" when it exists, else ".trevalon" when that
// exists, else ".vorlane". The home folder is HOME only when it is an absolute path; otherwise
// (unset, empty, relative) it is "/", so the data folder never lands in the working folder
// of whatever program asks (an agent's project folder, for the hooks). Creates nothing.
std::string choose_data_home();

}  // namespace vl
