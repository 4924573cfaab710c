// Shared pieces of the server-link tests: a temporary data folder and config.json helpers.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/server/config.h"
#include "core/shared/fs.h"
#include "core/shared/json.h"

namespace vl::test {

class TempDataHome {
 public:
  TempDataHome() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vl-server-XXXXXX").string();
    char* made = ::mkdtemp(pattern.data());
    if (!made) ADD_FAILURE() << "mkdtemp failed";
    path_ = pattern;
  }
  ~TempDataHome() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

  // Writes config.json with the given server and session.
  void write_login(const std::string& web_url, const std::string& access, const std::string& refresh,
                   std::optional<std::int64_t> expires_at) const {
    Json config = Json::object();
    config["webUrl"] = web_url;
    set_config_session(config, LoginSession{access, refresh, expires_at});
    ASSERT_TRUE(write_config(config, path_));
  }
  Json config() const { return read_config(path_).value_or(Json()); }

 private:
  std::string path_;
};

}  // namespace vl::test
