// Shared pieces of the server-link tests: a temporary data folder with config.json helpers.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/server/config.h"
#include "core/shared/fs.h"
#include "core/shared/json.h"
#include "tests/support/temp_dir.h"

namespace vl::test {

class TempDataHome : public TempDir {
 public:
  std::string file(const std::string& name) const { return at(name); }

  // Writes config.json with the given server and session.
  void write_login(const std::string& web_url, const std::string& access, const std::string& refresh,
                   std::optional<std::int64_t> expires_at) const {
    Json config = Json::object();
    config["webUrl"] = web_url;
    set_config_session(config, LoginSession{access, refresh, expires_at});
    ASSERT_TRUE(write_config(config, path()));
  }
  Json config() const { return read_config(path()).value_or(Json()); }
};

}  // namespace vl::test
