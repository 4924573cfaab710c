// Browser-tab scan costs: matching the tabs of one port to the projects' pages, and a scan of
// many Chromium profiles with large session logs: how long it takes, how much it holds, and
// how soon it ends once a stop is asked for (what a quit waits for).
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "core/agent/browser_tabs.h"
#include "core/agent/chromium_session.h"

namespace {

namespace fs = std::filesystem;

void put_u32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

void command(std::string& out, std::uint8_t id, const std::string& payload) {
  const std::size_t size = payload.size() + 1;
  out.push_back(static_cast<char>(size & 0xff));
  out.push_back(static_cast<char>(size >> 8));
  out.push_back(static_cast<char>(id));
  out += payload;
}

// A session log of about `bytes`: five tabs in one window, navigated again and again (a long
// browsing session in few tabs).
std::string large_log(std::size_t bytes) {
  std::string out = "SNSS";
  put_u32(out, 3);
  for (std::int32_t n = 0; out.size() < bytes; ++n) {
    const std::int32_t tab = n % 5;
    std::string window;
    put_u32(window, 1);
    put_u32(window, static_cast<std::uint32_t>(tab));
    command(out, 0, window);
    const std::string url = "http://localhost:3000/page/" + std::to_string(n) + "?" + std::string(80, 'q');
    std::string body;
    put_u32(body, static_cast<std::uint32_t>(tab));
    put_u32(body, 0);
    put_u32(body, static_cast<std::uint32_t>(url.size()));
    body += url;
    while (body.size() % 4 != 0) body.push_back('\0');
    put_u32(body, 4);
    body += std::string("T\0i\0t\0l", 7) + std::string(1, '\0');
    std::string payload;
    put_u32(payload, static_cast<std::uint32_t>(body.size()));
    command(out, 6, payload + body);
  }
  return out;
}

void BM_MatchPagesOfOnePort(benchmark::State& state) {
  std::vector<vl::BrowserTab> tabs;
  for (std::int64_t i = 0; i < state.range(0); ++i)
    tabs.push_back({"http://localhost:5173/" + std::to_string(i), "t"});
  const std::map<std::string, std::vector<std::uint16_t>> ports{{"/w/shop", {5173, 3000}}, {"/w/blog", {5173}}};
  for (auto _ : state) benchmark::DoNotOptimize(vl::match_pages(ports, tabs));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_MatchPagesOfOnePort)->Arg(10'000)->Arg(30'000)->Arg(60'000)->Unit(benchmark::kMillisecond)->Complexity();

// 1,000 profiles, each with the same 30 MiB log (hard links: little disk). The scan reads its
// share; "stop_ms" is how long it runs on once a stop is asked for, half-way.
void BM_LargeScanAndItsStop(benchmark::State& state) {
  std::string pattern = (fs::temp_directory_path() / "vl-bench-tabs-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) std::abort();
  const fs::path home = pattern;
  const fs::path first = home / ".config/chromium/Default/Sessions/Session_1";
  fs::create_directories(first.parent_path());
  std::ofstream(first, std::ios::binary) << large_log(30u << 20);
  for (int i = 1; i < 1000; ++i) {
    const fs::path link = home / (".config/chromium/Profile " + std::to_string(i)) / "Sessions/Session_1";
    fs::create_directories(link.parent_path());
    fs::create_hard_link(first, link);
  }
  vl::os::RawProcess browser;
  browser.pid = 100;
  browser.short_name = "chromium";
  double whole_ms = 0;
  double stop_ms = 0;
  std::size_t tabs = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    tabs = vl::read_open_tabs({browser}, home.string()).tabs.size();
    whole_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();

    std::stop_source stop;
    std::chrono::steady_clock::time_point ended;
    std::jthread scan([&] {
      (void)vl::read_open_tabs({browser}, home.string(), stop.get_token());
      ended = std::chrono::steady_clock::now();
    });
    std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(whole_ms / 2));
    const auto asked = std::chrono::steady_clock::now();
    stop.request_stop();
    scan.join();
    stop_ms = std::chrono::duration<double, std::milli>(ended - asked).count();
  }
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  state.counters["whole_scan_ms"] = whole_ms;
  state.counters["stop_ms"] = stop_ms;
  state.counters["tabs"] = static_cast<double>(tabs);
  state.counters["max_rss_mb"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
  fs::remove_all(home);
}
BENCHMARK(BM_LargeScanAndItsStop)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
