// Store contents for tests and benchmarks of the local store: project records, sessions
// and a board order written into a data folder.
//
// Header-only on purpose: benchmark programs link only vl-core, not the test-support
// library. Records are written as raw JSON text (the files another program would leave),
// not through the store's writers, so a fixture also checks what the readers accept.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "core/local/store.h"
#include "core/shared/fs.h"
#include "core/shared/js.h"
#include "core/shared/json.h"

namespace vl::test {

// A scratch data folder for benchmark programs, which cannot link the test-support library
// (tests use TempDir of tests/support/temp_dir.h). Removed with everything in it when the
// object goes; `path()` is empty when it could not be made.
class BenchDataHome {
 public:
  BenchDataHome() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "vl-bench-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) != nullptr) path_ = tmpl;
  }
  ~BenchDataHome() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  BenchDataHome(const BenchDataHome&) = delete;
  BenchDataHome& operator=(const BenchDataHome&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// A project record as its file holds it, for a fixture.
inline std::string repo_record_text(std::string_view root, std::string_view first_seen, std::string_view last_seen,
                                    bool registered, bool ignored) {
  Json r = Json::object();
  r["root"] = root;
  r["name"] = std::filesystem::path(std::string(root)).filename().string();
  r["firstSeenAt"] = first_seen;
  r["lastSeenAt"] = last_seen;
  if (registered) {
    r["registered"] = true;
    r["via"] = "user";
  }
  if (ignored) r["ignored"] = true;
  return stringify(r) + "\n";
}

// Writes the project record of `root` into the data home's registry.
inline void put_repo(const std::string& data_home, std::string_view root, std::string_view first_seen,
                     std::string_view last_seen, bool registered, bool ignored = false) {
  (void)ensure_dir(local_repos_dir(data_home));
  (void)write_store_file(repo_file_path(data_home, root),
                         repo_record_text(root, first_seen, last_seen, registered, ignored));
}

struct StoreFixtureOptions {
  std::string projects_base = "/w";  // roots are <base>/p0000, <base>/p0001, ...
  int projects = 2000;
  int registered_every = 4;  // every n-th project is registered (0: none)
  int ignored_every = 97;    // every n-th project is ignored (0: none)
  int sessions = 300;        // spread over the projects, cwd in <root>/src
  bool board_order = true;   // write local/order.json with the registered roots reversed
  // Also create the root folders (each with a ".git" folder) on disk; only with a base
  // inside a temporary folder.
  bool make_folders = false;
  std::int64_t now_ms = 1'700'000'000'000;  // records are dated shortly before this
  // 0: the project records are a minute apart; otherwise they are spread evenly over this
  // span before now_ms, as a user's records are (a benchmark's 200,000 would otherwise reach
  // back past the retention of suggestions and hide most of them).
  std::int64_t spread_ms = 0;
  // Each file written and flushed as the store writes it; false writes the project records
  // without a flush, for fixtures of hundreds of thousands of records.
  bool durable = true;
};

// Writes `text` at `path` without flushing it to the disk (a fixture's bulk records).
inline void put_file_quickly(const std::string& path, std::string_view text) {
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    (void)std::fwrite(text.data(), 1, text.size(), f);
    (void)std::fclose(f);
  }
}

struct StoreFixture {
  std::vector<std::string> roots;        // every project root, in creation order
  std::vector<std::string> session_ids;  // every session id
};

// Fills `data_home` with a registry, sessions and a board order as described by the options.
inline StoreFixture build_store_fixture(const std::string& data_home, const StoreFixtureOptions& o = {}) {
  StoreFixture out;
  (void)ensure_dir(local_repos_dir(data_home));
  (void)ensure_dir(local_sessions_dir(data_home));
  std::vector<std::string> registered;
  for (int i = 0; i < o.projects; ++i) {
    std::string root = fmt::format("{}/p{:04}", o.projects_base, i);
    const bool is_registered = o.registered_every > 0 && i % o.registered_every == 0;
    const bool is_ignored = o.ignored_every > 0 && i % o.ignored_every == o.ignored_every - 1;
    // Older projects first; each a minute apart (or spread over spread_ms), the newest a
    // step before now.
    const std::int64_t back = o.spread_ms > 0 ? o.spread_ms / o.projects : 60'000;
    const std::string first_seen = format_iso_ms(o.now_ms - static_cast<std::int64_t>(o.projects - i) * back);
    if (o.durable)
      put_repo(data_home, root, first_seen, first_seen, is_registered, is_ignored);
    else
      put_file_quickly(repo_file_path(data_home, root), repo_record_text(root, first_seen, first_seen, is_registered, is_ignored));
    if (o.make_folders) (void)ensure_dir(join_path(root, ".git"));
    if (is_registered) registered.push_back(root);
    out.roots.push_back(std::move(root));
  }
  static constexpr const char* kStatuses[] = {"open", "running", "waiting"};
  for (int i = 0; i < o.sessions && !out.roots.empty(); ++i) {
    const std::string& root = out.roots[static_cast<std::size_t>(i * 7) % out.roots.size()];
    std::string id = fmt::format("s-{:04}-{:08x}", i, static_cast<unsigned>(i * 2654435761u));
    const std::string seen = format_iso_ms(o.now_ms - static_cast<std::int64_t>(i) * 1000);
    Json s = Json::object();
    s["id"] = id;
    s["tool"] = i % 2 ? "codex" : "claude";
    s["origin"] = "cli";
    s["cwd"] = root + "/src";
    s["root"] = root;
    s["status"] = kStatuses[i % 3];
    s["task"] = i % 3 ? Json(fmt::format("task {}", i)) : Json(nullptr);
    s["activity"] = nullptr;
    s["pid"] = nullptr;
    s["transcript"] = nullptr;
    s["startedAt"] = seen;
    s["lastSeenAt"] = seen;
    (void)write_store_file(join_path(local_sessions_dir(data_home), id + ".json"), stringify(s) + "\n");
    out.session_ids.push_back(std::move(id));
  }
  if (o.board_order) {
    Json order = Json::array();
    for (auto it = registered.rbegin(); it != registered.rend(); ++it) order.push_back(*it);
    (void)write_store_file(board_order_path(data_home), stringify(order) + "\n");
  }
  return out;
}

}  // namespace vl::test
