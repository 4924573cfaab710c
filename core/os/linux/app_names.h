// Desktop applications as Linux names them: the program name of each application that the
// agent integration looks for, with the name that the rest of the code uses for it, the
// identifier it has on macOS (so a question asked by identifier has an answer here) and,
// for editors, its command-line tool.
#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace vl::os {

struct LinuxApp {
  std::string_view name;                       // "Visual Studio Code", "GNOME Terminal"
  std::string_view bundle_id;                  // empty when the application has none on macOS
  std::span<const std::string_view> programs;  // program base names ("code")
  std::string_view tool;  // the command-line tool that opens folders and links; empty for none
};

// The application whose program base name is `program`.
const LinuxApp* linux_app_for_program(std::string_view program);
// The application named exactly `name`.
const LinuxApp* linux_app_named(std::string_view name);

}  // namespace vl::os
