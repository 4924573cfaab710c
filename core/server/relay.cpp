/*
 * Feeds queued record files to a processor through two lanes. The watcher thread sweeps the
 * folder, puts names that are due into `lanes_` and marks them in `in_flight_`; a sender takes a
 * name, runs the processor without the lock, then records the outcome. A held name is not put back
 * by its sender: a sweep after its retry time finds the file again. Both sides share the lanes,
 * the in-flight set and the retry map under `mutex_`, and `changed_` wakes them.
 */
#include "core/server/relay.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <utility>

#include "core/local/registry.h"
#include "core/local/store.h"
#include "core/os/linux/folder_watch.h"
#include "core/server/queue.h"
#include "core/shared/fs.h"
#include "core/shared/i18n.h"
#include "core/shared/json.h"
#include "core/shared/text.h"
#include "core/shared/thread_name.h"

namespace vl {
namespace {

using std::chrono::milliseconds;

constexpr milliseconds kPollCeiling{1'000};   // sweep interval without a folder watch
constexpr milliseconds kEventSettle{10};      // let a burst of entry changes arrive

// Any kind not named here, including an unknown one, goes to lane 1.
bool lane0_kind(std::string_view kind) {
  return kind == "live" || kind == "tasks" || kind == "capture" || kind == "activity" || kind == "complete";
}

// Finds the top-level `kind` of a record while checking the whole text, without building
// the document: a sweep over a large backlog reads every waiting file once.
class KindReader {
 public:
  using J = nlohmann::ordered_json;
  bool null() { return value(); }
  bool boolean(bool) { return value(); }
  bool number_integer(J::number_integer_t) { return value(); }
  bool number_unsigned(J::number_unsigned_t) { return value(); }
  bool number_float(J::number_float_t, const std::string&) { return value(); }
  bool binary(J::binary_t&) { return value(); }
  // Only a string directly after a top-level `kind` key is taken; a number or null there leaves no
  // kind.
  bool string(std::string& s) {
    if (at_kind_) kind_ = s;
    return value();
  }
  bool start_object(std::size_t) {
    if (depth_ == 0) object_ = true;
    // When the value of `kind` is itself an object, strings inside it must not be taken for the
    // kind.
    at_kind_ = false;
    ++depth_;
    return true;
  }
  bool key(std::string& k) {
    // Depth 1 is the inside of the outermost container, so {"kind":"live","payload":{"kind":"x"}}
    // gives "live": the inner key is met at depth 2.
    at_kind_ = depth_ == 1 && k == "kind";
    if (at_kind_) kind_.reset();  // a repeated key counts with its last value
    return true;
  }
  bool end_object() { return --depth_, true; }
  bool start_array(std::size_t) {
    at_kind_ = false;
    return ++depth_, true;
  }
  bool end_array() { return --depth_, true; }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

  const std::optional<std::string>& kind() const { return kind_; }
  bool object() const { return object_; }

 private:
  bool value() {
    at_kind_ = false;
    return true;
  }
  int depth_ = 0;
  bool object_ = false;
  bool at_kind_ = false;
  std::optional<std::string> kind_;
};

// The lane of a queue file; none when nothing exists any longer at the path.
std::optional<int> lane_of_file(const std::string& path) {
  auto text = read_file(path);
  // Only a missing file gives no lane. Other read errors, like bad text or a missing kind below,
  // give lane 0, so the file still reaches the processor, which settles what becomes of it.
  if (!text) return text.error().code == ENOENT ? std::nullopt : std::optional<int>(0);
  if (!is_valid_utf8(*text)) return 0;
  KindReader reader;
  bool parsed = false;
  try {
    parsed = Json::sax_parse(*text, &reader, Json::input_format_t::json, /*strict=*/true);
  } catch (const std::exception&) {
    // An exception counts as a failed parse; let through, it would leave the sweep and end the
    // watcher's thread.
    parsed = false;
  }
  if (!parsed || !reader.object() || !reader.kind()) return 0;
  return lane0_kind(*reader.kind()) ? 0 : 1;
}

std::string watch_failed_line() {
  return localize("relay: 폴더 감시를 못 켰습니다 — 1초 훑기로 대신합니다",
                  "relay: could not watch the folder; sweeping every second instead");
}

}  // namespace

std::chrono::milliseconds relay_retry_delay(std::uint32_t earlier_holds) {
  // The index is capped at the last entry: 1 earlier hold gives 5,000 ms, 9 give 60,000 ms.
  return milliseconds(RELAY_RETRY_MS[std::min<std::uint32_t>(earlier_holds, 4)]);
}

Relay::Relay(RelayConfig config) : config_(std::move(config)) {}

RelayClock::time_point Relay::now() const { return config_.clock ? config_.clock() : RelayClock::now(); }

void Relay::log(std::string_view line) const {
  if (config_.log) config_.log(line);
}

void Relay::request_stop() {
  stop_.request_stop();
  { std::lock_guard lock(mutex_); }  // a waiter between its check and its wait sees the flag
  changed_.notify_all();
}

bool Relay::stop_requested() const { return stop_.stop_requested(); }

void Relay::sweep() {
  if (stop_requested()) return;
  std::vector<std::string> names = list_file_names(config_.folder);
  (void)remove_stale_temp_files(config_.folder, names);

  // Claims whose process is gone get their queue name back.
  bool revived = false;
  for (const std::string& name : names) {
    if (name.find(kClaimMark) == std::string::npos) continue;
    auto claim = parse_claim(name);
    if (!claim) continue;
    if (config_.owner_alive ? config_.owner_alive(claim->pid) : is_pid_alive(claim->pid)) continue;
    // For example "a.json.working-123" becomes "a.json" again once process 123 is gone. If the
    // rename fails, the entry stays a claim and the next sweep tries again.
    if (std::rename(join_path(config_.folder, name).c_str(), join_path(config_.folder, claim->base).c_str()) == 0)
      revived = true;
  }
  if (revived) names = list_file_names(config_.folder);
  // Live claims end in their process number, not in ".json", so this drops them too.
  std::erase_if(names, [](const std::string& n) { return !n.ends_with(".json"); });

  // Which names wait for their turn: one look at the shared state, then the files are read
  // without the lock so that the senders are not kept waiting by a long backlog.
  std::vector<std::string> candidates;
  {
    std::lock_guard lock(mutex_);
    const auto at = now();
    for (std::string& name : names) {
      // A name is in flight from the moment it is queued until its outcome is recorded, so this
      // covers both waiting and being sent.
      if (in_flight_.contains(name)) continue;
      if (auto r = retries_.find(name); r != retries_.end() && r->second.next_try > at) continue;
      candidates.push_back(std::move(name));
    }
  }
  std::vector<std::pair<std::string, int>> queued;
  queued.reserve(candidates.size());
  for (std::string& name : candidates) {
    auto lane = lane_of_file(join_path(config_.folder, name));
    // A record sent after the listing may already have left the in-flight set; the missing file
    // keeps it from being queued again.
    if (!lane) continue;  // gone since the listing
    queued.emplace_back(std::move(name), *lane);
  }
  if (queued.empty()) return;
  {
    std::lock_guard lock(mutex_);
    for (auto& [name, lane] : queued) {
      // Tested again because the lock was released while the files were read. Insertion and
      // queueing share one lock, so no name is in a lane without its in-flight mark.
      if (!in_flight_.insert(name).second) continue;
      lanes_[lane].push_back(std::move(name));
    }
  }
  changed_.notify_all();
}

// The caller holds `mutex_`. Retry entry and in-flight mark change under that one lock, so a sweep
// sees a held name either as in flight or with its new retry time, not in between.
std::optional<std::string> Relay::apply_outcome(const std::string& name, ProcessOutcome outcome) {
  std::optional<std::string> line;
  if (outcome == ProcessOutcome::Held) {
    RetryEntry& entry = retries_[name];
    // The count before this hold picks the delay: the first hold waits 2 s and stores 1, the
    // second waits 5 s and stores 2. Only the first one is logged.
    const std::uint32_t attempts = entry.attempts;
    entry.next_try = now() + relay_retry_delay(attempts);
    entry.attempts = attempts + 1;
    if (attempts == 0)
      line = localize(fmt::format("서버에 못 가 기록을 들고 있습니다 — 닿는 대로 보냅니다 ({})", name),
                      fmt::format("Server unreachable; holding the record until it is ({})", name));
  } else {
    // The hold history ends here; a later file of the same name starts again at the shortest
    // delay.
    retries_.erase(name);
    if (outcome == ProcessOutcome::Sent && !announced_) {
      announced_ = true;
      line = localize("훅 기록을 받는 즉시 보내고 있습니다", "Relaying hook records as they arrive");
    }
  }
  in_flight_.erase(name);
  return line;
}

bool Relay::send_next(int lane, bool wait) {
  std::unique_lock lock(mutex_);
  auto& queue = lanes_[lane];
  if (wait) changed_.wait(lock, stop_.get_token(), [&] { return !queue.empty(); });
  // Stop comes before a filled lane: names still queued are left, and their files stay in the
  // folder.
  if (stop_requested() || queue.empty()) return false;
  std::string name = std::move(queue.front());
  queue.pop_front();
  // The processor runs unlocked, so the other lane and the sweeps go on during a slow request.
  lock.unlock();

  const ProcessOutcome outcome = config_.processor ? config_.processor(join_path(config_.folder, name), stop_.get_token())
                                                   : ProcessOutcome::Finished;
  lock.lock();
  auto line = apply_outcome(name, outcome);
  lock.unlock();
  changed_.notify_all();
  // Written after unlocking, so a slow log sink does not hold up the other threads.
  if (line) log(*line);
  return true;
}

void Relay::send_loop(int lane) {
  while (send_next(lane, true)) {
  }
}

void Relay::watch_loop() {
  std::unique_ptr<os::FolderEvents> watch;
  if (config_.watch) {
    // The watch is opened before the first sweep, so a file that arrives during that sweep still
    // raises an event.
    if (auto opened = os::watch_folder(config_.folder, stop_.get_token())) watch = std::move(*opened);
    if (!watch) log(watch_failed_line());
  }
  // With the default 5,000 ms, losing the watch shortens the interval to 1,000 ms; a configured
  // 200 ms stays 200.
  auto interval = [&] { return watch ? config_.sweep_interval : std::min(config_.sweep_interval, kPollCeiling); };
  auto pause = [&](milliseconds d) {
    std::unique_lock lock(mutex_);
    // The predicate is always false, so notifications about lanes do not cut the pause short; only
    // stop or the elapsed time ends it.
    changed_.wait_for(lock, stop_.get_token(), d, [] { return false; });
  };

  sweep();
  while (!stop_requested()) {
    if (!watch) {
      pause(interval());
    } else {
      bool gone = false;
      switch (watch->wait(interval())) {
        case os::FolderEvents::Wait::Event:
          pause(kEventSettle);
          // The sweep reads the whole folder: the burst that arrived meanwhile is only taken.
          gone = watch->wait(milliseconds{0}) == os::FolderEvents::Wait::Gone;
          (void)watch->take_changes();
          break;
        case os::FolderEvents::Wait::Gone:
          gone = true;
          break;
        case os::FolderEvents::Wait::Timeout:
          break;
      }
      if (gone) {  // the folder was removed or moved: its watch sees nothing any more
        // The watch is not opened again; from here on the loop polls.
        watch.reset();
        log(watch_failed_line());
      }
    }
    sweep();
  }
}

std::optional<Relay::RetryEntry> Relay::retry_entry(const std::string& name) const {
  std::lock_guard lock(mutex_);
  auto it = retries_.find(name);
  if (it == retries_.end()) return std::nullopt;
  return it->second;
}

std::vector<std::string> Relay::lane_names(int lane) const {
  std::lock_guard lock(mutex_);
  return {lanes_[lane].begin(), lanes_[lane].end()};
}

bool Relay::in_flight(const std::string& name) const {
  std::lock_guard lock(mutex_);
  return in_flight_.contains(name);
}

std::size_t Relay::in_flight_count() const {
  std::lock_guard lock(mutex_);
  return in_flight_.size();
}

RelayHandle& RelayHandle::operator=(RelayHandle&& other) noexcept {
  if (this != &other) {
    // The old threads must end before their members are overwritten. Assigning to a joinable
    // jthread joins it, but these loops obey the relay's own stop flag, not the jthread's, so
    // without this call the join would not return.
    stop();
    relay_ = std::move(other.relay_);
    for (int i = 0; i < 2; ++i) senders_[i] = std::move(other.senders_[i]);
    watcher_ = std::move(other.watcher_);
  }
  return *this;
}

RelayHandle::~RelayHandle() { stop(); }

void RelayHandle::stop() {
  if (relay_) relay_->request_stop();
  // The stop request above reaches all threads before the first join, so they wind down together.
  // Joined threads are no longer joinable, which makes a second call harmless.
  for (auto& t : senders_)
    if (t.joinable()) t.join();
  if (watcher_.joinable()) watcher_.join();
}

RelayHandle start_relay(RelayConfig config) {
  (void)ensure_dir(config.folder);
  RelayHandle handle;
  handle.relay_ = std::make_shared<Relay>(std::move(config));
  // Each thread keeps its own reference, so the relay stays at one address and alive while the
  // handle is moved.
  std::shared_ptr<Relay> relay = handle.relay_;
  try {
    handle.senders_[0] = std::jthread([relay] {
      name_this_thread("relay-0");
      relay->send_loop(0);
    });
    handle.senders_[1] = std::jthread([relay] {
      name_this_thread("relay-1");
      relay->send_loop(1);
    });
    handle.watcher_ = std::jthread([relay] {
      name_this_thread("relay-watch");
      relay->watch_loop();
    });
  } catch (const std::system_error&) {
    std::fputs("failed to spawn thread\n", stderr);
    // A relay with only some of its threads would leave files unsent, so the process ends instead.
    std::abort();
  }
  return handle;
}

}  // namespace vl
