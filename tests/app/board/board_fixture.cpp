/*
 * Project and session records are written here as JSON files under a temporary data folder, and a
 * board window is set up for the tests that show them. BoardData reads the clock once, counts each
 * record time back from that moment and passes the same moment on through env(), so ages come out
 * exact. FixedLookups runs its jobs on the calling thread, while pump_until() serves work that
 * arrives through the event loop.
 */
#include "tests/app/board/board_fixture.h"

namespace vl::test {

// Tries the build folder first and the account's home second. An empty result means that neither
// will do; the tests' SetUp checks for it and skips.
std::string board_parent() {
  if (!is_temp_folder(VL_BINARY_DIR, "")) return VL_BINARY_DIR;
  const passwd* account = ::getpwuid(::getuid());
  if (account != nullptr && account->pw_dir != nullptr && !is_temp_folder(account->pw_dir, "")) return account->pw_dir;
  return {};
}

BoardData::BoardData() : now_(static_cast<std::int64_t>(now_ms())) {
  data_home_ = dir_.at("data");
  (void)ensure_dir(local_repos_dir(data_home_));
  (void)ensure_dir(local_sessions_dir(data_home_));
}

std::string BoardData::folder(std::string_view name) const {
  std::string path = dir_.at("work/" + std::string(name));
  (void)ensure_dir(path);
  return path;
}

void BoardData::repo(const ProjectRecordSeed& spec) const {
  Json r = Json::object();
  r["root"] = spec.root;
  // The name is what follows the last slash: "/w/work/a" gives "a". Without a slash, rfind returns
  // npos, npos + 1 wraps to 0 and the whole root becomes the name.
  r["name"] = spec.root.substr(spec.root.rfind('/') + 1);
  r["firstSeenAt"] = format_iso_ms(now_ - spec.seen_ago_ms - 1000);
  r["lastSeenAt"] = format_iso_ms(now_ - spec.seen_ago_ms);
  if (spec.registered) {
    r["registered"] = true;
    r["via"] = "user";
  }
  if (spec.ignored) r["ignored"] = true;
  if (!spec.links.empty()) r["links"] = spec.links;
  if (!spec.hide_auto.empty()) r["hideAuto"] = spec.hide_auto;
  if (spec.off_board) r["offBoard"] = true;
  if (spec.inner) r["inner"] = *spec.inner;
  // On failure ASSERT_TRUE leaves only this function: the test is marked as failed, but its body
  // carries on.
  ASSERT_TRUE(write_store_file(repo_file_path(data_home_, spec.root), stringify(r) + "\n"));
}

void BoardData::session(const SessionRecordSeed& spec) const {
  Json s = Json::object();
  s["id"] = spec.id;
  s["tool"] = spec.tool;
  s["origin"] = spec.origin ? Json(*spec.origin) : Json(nullptr);
  s["cwd"] = spec.root;
  s["root"] = spec.root;
  s["status"] = spec.status;
  s["task"] = spec.task ? Json(*spec.task) : Json(nullptr);
  s["activity"] = spec.activity ? Json(*spec.activity) : Json(nullptr);
  s["pid"] = spec.pid ? Json(*spec.pid) : Json(nullptr);
  s["transcript"] = nullptr;
  // Started a minute before it was last seen: a fresh waiting session would read as "open".
  s["startedAt"] = format_iso_ms(now_ - spec.seen_ago_ms - 60'000);
  s["lastSeenAt"] = format_iso_ms(now_ - spec.seen_ago_ms);
  ASSERT_TRUE(write_store_file(join_path(local_sessions_dir(data_home_), spec.id + ".json"), stringify(s) + "\n"));
}

void BoardData::order(const std::vector<std::string>& roots) const {
  Json list = Json::array();
  for (const auto& root : roots) list.push_back(root);
  ASSERT_TRUE(write_store_file(board_order_path(data_home_), stringify(list) + "\n"));
}

app::AppStateHandle BoardData::state() const {
  app::AppState initial;
  initial.data_home = data_home_;
  return app::make_state(std::move(initial));
}

FixedLookups::FixedLookups() {
  // Both fetchers capture this, so the object has to stay where it was built; the deleted copy
  // operations see to that. The runner finishes each job before it returns, with a stop token that
  // never asks to stop.
  lookups = std::make_unique<app::BoardLookups>(
      app::LookupFetchers{[this](const std::string& folder, std::stop_token) {
                            ++remote_calls;
                            auto it = remotes.find(folder);
                            return it == remotes.end() ? app::ProjectRemote{} : it->second;
                          },
                          [this] { return windows; }},
      [](std::function<void(std::stop_token)> job) { job(std::stop_token{}); }, [] {});
}

FixedLookups::~FixedLookups() = default;

bool pump_until(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    // Each pass is limited to 10 ms, so that a steady stream of events can't keep done() and the
    // deadline from being checked.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

BoardWindowTest::BoardWindowTest() = default;
BoardWindowTest::~BoardWindowTest() = default;

void BoardWindowTest::SetUp() {
  quick_app();
  set_current_lang(Lang::En);
  engine_ = std::make_unique<QQmlEngine>();
  auto created = app::BoardWindowHandle::create(*engine_);
  ASSERT_TRUE(created.has_value()) << created.error().to_string();
  window_ = *created;
}

void BoardWindowTest::TearDown() {
  window_.destroy();
  // Look-ups and actions run on one-shot job threads; join them before the process's
  // statics go away, so no job outlives the test.
  app::one_shot_jobs().stop_and_join();
}

// The result borrows the look-ups of fixed_ and must not outlive the test, while the time and the
// home are copied into their lambdas. Every process id passes as alive, whatever pid a record
// holds.
app::RefreshEnv BoardWindowTest::env(const BoardData& data) {
  app::RefreshEnv e;
  e.lookups = fixed_.lookups.get();
  const std::int64_t now = data.now();
  e.now_ms = [now] { return now; };
  e.is_alive = [](std::uint32_t) { return true; };
  std::string home = data.home();
  e.home = [home] { return home; };
  return e;
}

}  // namespace vl::test
