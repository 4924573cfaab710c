// The cost of recording one session event against a store of 2,000 project records and
// 300 sessions.
//
//   known session:  a Tick for a session that has a file (its root is reused, so the
//                   registry is not searched)
//   new session:    the first event of a session (the registry is searched for the deepest
//                   registered project), followed by its End
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include "core/local/events.h"
#include "tests/support/store_fixture.h"

namespace {

struct Store {
  vl::test::BenchDataHome home;
  vl::test::StoreFixture fixture;
  Store() { fixture = vl::test::build_store_fixture(home.path()); }
};

Store& store() {
  static Store s;
  return s;
}

void BM_TickKnownSession(benchmark::State& state) {
  Store& s = store();
  const std::string& id = s.fixture.session_ids.front();
  auto known = vl::load_session(s.home.path(), id);
  if (!known) {
    state.SkipWithError("fixture session missing");
    return;
  }
  vl::SessionEvent event = vl::new_codex_session_event(id, vl::SessionEventKind::Tick, known->cwd);
  event.activity = "edit";
  std::int64_t t = 1'700'000'000'000;
  for (auto _ : state) {
    auto r = vl::record_session_event(event, s.home.path(), ++t, true);
    if (!r.recorded()) state.SkipWithError("event not recorded");
  }
}
BENCHMARK(BM_TickKnownSession)->Unit(benchmark::kMicrosecond);

void BM_NewSessionStartAndEnd(benchmark::State& state) {
  Store& s = store();
  // Inside a registered project (every fourth root is registered).
  const std::string cwd = s.fixture.roots[400] + "/src/deep";
  std::int64_t t = 1'700'000'000'000;
  std::uint64_t n = 0;
  for (auto _ : state) {
    const std::string id = fmt::format("bench-{}", ++n);
    auto start = vl::record_session_event(vl::new_codex_session_event(id, vl::SessionEventKind::Start, cwd),
                                          s.home.path(), ++t, true);
    if (!start.recorded() || start.session->root != s.fixture.roots[400]) state.SkipWithError("wrong root");
    vl::record_session_event(vl::new_codex_session_event(id, vl::SessionEventKind::End, cwd), s.home.path(), t,
                             true);
  }
}
BENCHMARK(BM_NewSessionStartAndEnd)->Unit(benchmark::kMicrosecond);

}  // namespace
