// The relay after an outage: 5,000 queued records against a team server on loopback.
//
//   BM_DrainBacklog        time until all 5,000 are sent (records per second as a counter)
//   BM_SweepHeldBacklog    one sweep while the 5,000 wait for their retry time
//   BM_SweepInFlightBacklog one sweep while the 5,000 sit in the lanes
//   BM_FirstSweepBacklog   the first sweep, which reads every file to choose its lane
//   BM_NewRecordLatency    from the rename of one record into `jobs` to its request at the server
//
// Benchmarks link only the core library, so the server is a small keep-alive HTTP/1.1
// responder on 127.0.0.1 that answers every request with 204, as the test fake team server
// answers a scripted POST live.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "core/local/store.h"
#include "core/server/config.h"
#include "core/server/processor.h"
#include "core/server/relay.h"
#include "core/shared/fs.h"

namespace {

using namespace std::chrono_literals;
constexpr int kBacklog = 5'000;

// Counts requests and answers each with "204 No Content", keeping connections open.
class LoopbackServer {
 public:
  LoopbackServer() {
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(listen_fd_, 64);
    socklen_t len = sizeof addr;
    ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    acceptor_ = std::jthread([this] { accept_loop(); });
  }
  ~LoopbackServer() {
    ending_ = true;
    ::shutdown(listen_fd_, SHUT_RDWR);
    acceptor_.join();
    {
      std::lock_guard lock(mutex_);
      for (int fd : connections_) ::shutdown(fd, SHUT_RDWR);
    }
    workers_.clear();  // joins
    ::close(listen_fd_);
  }

  std::string base_url() const { return fmt::format("http://127.0.0.1:{}", port_); }
  std::size_t count() const { return count_; }
  // Waits until `n` requests have arrived; false after `limit`.
  bool wait_for(std::size_t n, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return arrived_.wait_for(lock, limit, [&] { return count_ >= n; });
  }

 private:
  void accept_loop() {
    for (;;) {
      int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) {
        if (ending_) return;
        continue;
      }
      std::lock_guard lock(mutex_);
      connections_.push_back(fd);
      workers_.emplace_back([this, fd] { serve(fd); });
    }
  }
  void serve(int fd) {
    std::string buffer;
    char chunk[65536];
    for (;;) {
      std::size_t head_end;
      while ((head_end = buffer.find("\r\n\r\n")) == std::string::npos) {
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n <= 0) return;
        buffer.append(chunk, static_cast<std::size_t>(n));
      }
      std::size_t length = 0;
      std::string head = buffer.substr(0, head_end);
      for (auto& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (auto at = head.find("content-length:"); at != std::string::npos)
        length = std::strtoul(head.c_str() + at + 15, nullptr, 10);
      while (buffer.size() < head_end + 4 + length) {
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n <= 0) return;
        buffer.append(chunk, static_cast<std::size_t>(n));
      }
      buffer.erase(0, head_end + 4 + length);
      static constexpr std::string_view kAnswer = "HTTP/1.1 204 No Content\r\nContent-Length: 0\r\n\r\n";
      if (::write(fd, kAnswer.data(), kAnswer.size()) < 0) return;
      {
        std::lock_guard lock(mutex_);
        ++count_;
      }
      arrived_.notify_all();
    }
  }

  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<bool> ending_{false};
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::size_t count_ = 0;          // guarded by mutex_
  std::vector<int> connections_;   // guarded by mutex_
  std::jthread acceptor_;
  std::vector<std::jthread> workers_;  // guarded by mutex_; joined last
};

std::string record(int i) {
  return fmt::format(R"({{"kind":"live","createdAt":"2024-01-01T00:00:00.000Z","payload":{{"session_id":"s{}",)"
                     R"("tool_name":"Edit"}},"projectId":"p1","source":"claude-code","action":"tick"}})",
                     i % 50);
}

// A temporary data folder, logged in to the loopback server.
struct DataHome {
  explicit DataHome(const std::string& server) {
    std::string pattern = (std::filesystem::temp_directory_path() / "vl-relay-bench-XXXXXX").string();
    path = ::mkdtemp(pattern.data());
    jobs = vl::join_path(path, "jobs");
    (void)vl::ensure_dir(jobs);
    vl::Json config = vl::Json::object();
    config["webUrl"] = server;
    vl::set_config_session(config, vl::LoginSession{"tok", "ref", std::nullopt});
    (void)vl::write_config(config, path);
  }
  ~DataHome() { std::filesystem::remove_all(path); }
  void queue(int from, int count) const {
    for (int i = from; i < from + count; ++i)
      (void)vl::write_file_atomic(vl::join_path(jobs, fmt::format("{:08d}.json", i)), record(i));
  }
  vl::RelayConfig relay_config() const {
    vl::RelayConfig c;
    c.folder = jobs;
    vl::ProcessorContext context{path, "bench-host", nullptr};
    c.processor = [context](const std::string& p, std::stop_token stop) { return vl::process_job_file(context, p, stop); };
    c.owner_alive = [](std::int32_t) { return true; };
    return c;
  }
  std::string path;
  std::string jobs;
};

void BM_DrainBacklog(benchmark::State& state) {
  LoopbackServer server;
  DataHome home(server.base_url());
  for (auto _ : state) {
    state.PauseTiming();
    const std::size_t before = server.count();
    home.queue(0, kBacklog);
    state.ResumeTiming();
    vl::RelayHandle relay = vl::start_relay(home.relay_config());
    if (!server.wait_for(before + kBacklog, 120s)) {
      state.SkipWithError(fmt::format("the backlog did not drain: {} of {} sent, {} files left", server.count() - before,
                                      kBacklog, vl::list_file_names(home.jobs).size()).c_str());
      break;
    }
    state.PauseTiming();
    relay.stop();
    state.ResumeTiming();
  }
  state.counters["records_per_s"] =
      benchmark::Counter(static_cast<double>(kBacklog) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DrainBacklog)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// A relay without threads over a folder of 5,000 records whose processor holds everything.
struct HeldRelay {
  explicit HeldRelay(const DataHome& home) {
    vl::RelayConfig c = home.relay_config();
    c.processor = [](const std::string&, std::stop_token) { return vl::ProcessOutcome::Held; };
    relay = std::make_unique<vl::Relay>(std::move(c));
  }
  std::unique_ptr<vl::Relay> relay;
};

void BM_SweepHeldBacklog(benchmark::State& state) {
  DataHome home("http://127.0.0.1:9");
  home.queue(0, kBacklog);
  HeldRelay held(home);
  held.relay->sweep();
  for (int lane = 0; lane < 2; ++lane)
    while (held.relay->send_next(lane, false)) {
    }
  for (auto _ : state) held.relay->sweep();
  if (!held.relay->lane_names(0).empty()) state.SkipWithError("a held record was queued again");
}
BENCHMARK(BM_SweepHeldBacklog)->Unit(benchmark::kMillisecond);

void BM_SweepInFlightBacklog(benchmark::State& state) {
  DataHome home("http://127.0.0.1:9");
  home.queue(0, kBacklog);
  HeldRelay held(home);
  held.relay->sweep();
  for (auto _ : state) held.relay->sweep();
  state.counters["in_flight"] = static_cast<double>(held.relay->in_flight_count());
}
BENCHMARK(BM_SweepInFlightBacklog)->Unit(benchmark::kMillisecond);

void BM_FirstSweepBacklog(benchmark::State& state) {
  DataHome home("http://127.0.0.1:9");
  home.queue(0, kBacklog);
  for (auto _ : state) {
    state.PauseTiming();
    HeldRelay fresh(home);
    state.ResumeTiming();
    fresh.relay->sweep();
  }
}
BENCHMARK(BM_FirstSweepBacklog)->Unit(benchmark::kMillisecond);

void BM_NewRecordLatency(benchmark::State& state) {
  LoopbackServer server;
  DataHome home(server.base_url());
  vl::RelayHandle relay = vl::start_relay(home.relay_config());
  std::this_thread::sleep_for(50ms);  // the watch is set up
  int next = 0;
  for (auto _ : state) {
    const std::size_t before = server.count();
    const std::string temp = vl::join_path(home.path, "incoming.tmp");
    (void)vl::write_file_atomic(temp, record(next));
    const auto start = std::chrono::steady_clock::now();
    std::rename(temp.c_str(), vl::join_path(home.jobs, fmt::format("{:08d}.json", next++)).c_str());
    if (!server.wait_for(before + 1, 5s)) {
      state.SkipWithError("the record was not sent");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
}
BENCHMARK(BM_NewRecordLatency)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(50);

}  // namespace
