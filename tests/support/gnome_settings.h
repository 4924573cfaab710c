// A private GSettings store for tests: GNOME Shell's schema with the keys that turn user
// extensions on and off (org.gnome.shell enabled-extensions, disabled-extensions,
// disable-user-extensions), compiled into a temporary folder and kept in a key file there.
// While the object lives, gsettings reads and writes it instead of the user's settings (the
// environment points GSETTINGS_SCHEMA_DIR, XDG_DATA_DIRS, XDG_CONFIG_HOME and
// GSETTINGS_BACKEND at it). Tests only; not thread-safe (the environment is process-wide).
#pragma once

#include <string>
#include <vector>

#include "core/os/child.h"
#include "core/shared/env.h"
#include "tests/support/env_guard.h"
#include "tests/support/temp_dir.h"

namespace vl::test {

class PrivateGnomeSettings {
 public:
  PrivateGnomeSettings() {
    dir_.write("schemas/org.gnome.shell.gschema.xml", R"(<schemalist>
  <schema id="org.gnome.shell" path="/org/gnome/shell/">
    <key name="enabled-extensions" type="as"><default>[]</default></key>
    <key name="disabled-extensions" type="as"><default>[]</default></key>
    <key name="disable-user-extensions" type="b"><default>false</default></key>
  </schema>
</schemalist>
)");
    auto compiled = os::run_process(std::vector<std::string>{"glib-compile-schemas", dir_.at("schemas")});
    if (!compiled || !compiled->success()) {
      why = "glib-compile-schemas did not run (libglib2.0-bin)";
      return;
    }
    env_.set("GSETTINGS_SCHEMA_DIR", dir_.at("schemas"));
    env_.set("XDG_DATA_DIRS", dir_.at("no-data"));
    env_.set("XDG_DATA_HOME", dir_.at("data"));
    env_.set("XDG_CONFIG_HOME", dir_.at("config"));
    env_.set("GSETTINGS_BACKEND", "keyfile");
    if (!set("enabled-extensions", "[]")) why = "gsettings does not run (libglib2.0-bin)";
  }
  bool ok() const { return why.empty(); }
  std::string why;

  bool set(const std::string& key, const std::string& value) {
    auto ran = os::run_process(std::vector<std::string>{"gsettings", "set", "org.gnome.shell", key, value});
    return ran && ran->success();
  }
  // The value as gsettings prints it, without the line end; empty when it cannot be read.
  std::string get(const std::string& key) {
    auto ran = os::run_process(std::vector<std::string>{"gsettings", "get", "org.gnome.shell", key});
    if (!ran || !ran->success()) return {};
    std::string out = ran->out;
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }

 private:
  TempDir dir_;
  EnvGuard env_;
};

}  // namespace vl::test
