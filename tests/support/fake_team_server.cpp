/*
 * Runs an httplib server on its own thread and answers with what the test has scripted. One
 * handler takes the registered methods: it records the request, wakes waiters, gets a reply from
 * answer(), then applies that reply's delay, hold, headers and encoding. answer() tries token
 * rotation first, then a served command queue, then the scripts, and falls back to 404. One mutex
 * guards the state shared by test and request threads, and one condition variable signals
 * arrivals, pushed commands, release() and shutdown, so each waiter rechecks its own predicate.
 */
#include "tests/support/fake_team_server.h"

#include <httplib.h>

#include <regex>

namespace vl::test {
namespace {

constexpr const char* kRefreshPath = "/api/v1/auth/refresh";

std::string gzip(const std::string& data) {
  std::string out;
  httplib::detail::gzip_compressor compressor;
  // `true` marks this chunk as the last one, so the compressor finishes the stream. The callback
  // may run several times, hence the append.
  compressor.compress(data.data(), data.size(), true, [&](const char* d, size_t n) {
    out.append(d, n);
    return true;
  });
  return out;
}

// "/api/v1/machines/<id>/commands" -> <id>
std::optional<std::string> commands_machine(const std::string& path) {
  static const std::string prefix = "/api/v1/machines/";
  static const std::string suffix = "/commands";
  // The size test rejects an empty id and also protects the subtraction below. In
  // "/api/v1/machines/commands" prefix and suffix share a slash: 25 characters against 17 + 9, so
  // the length would wrap around.
  if (!path.starts_with(prefix) || !path.ends_with(suffix) ||
      path.size() <= prefix.size() + suffix.size())
    return std::nullopt;
  return path.substr(prefix.size(), path.size() - prefix.size() - suffix.size());
}

std::optional<long> query_number(const std::string& query, const std::string& key) {
  std::size_t at = 0;
  // `<=` admits one last empty part, as after a trailing "&"; the final part then sets `at` to
  // size + 1, which ends the loop.
  while (at <= query.size()) {
    std::size_t end = query.find('&', at);
    if (end == std::string::npos) end = query.size();
    std::string part = query.substr(at, end - at);
    if (part.starts_with(key + "=")) {
      try {
        // The first part with the key decides. std::stol reads leading digits, so "wait=5s" gives
        // 5, while "wait=x" throws and gives nullopt.
        return std::stol(part.substr(key.size() + 1));
      } catch (...) {
        return std::nullopt;
      }
    }
    at = end + 1;
  }
  return std::nullopt;
}

}  // namespace

FakeReply FakeReply::json(std::string body, int status) {
  FakeReply r;
  r.status = status;
  r.body = std::move(body);
  return r;
}

FakeReply FakeReply::empty(int status) {
  FakeReply r;
  r.status = status;
  return r;
}

FakeReply FakeReply::text(std::string body, int status) {
  FakeReply r;
  r.status = status;
  r.body = std::move(body);
  r.content_type = "text/html; charset=utf-8";
  return r;
}

FakeReply FakeReply::error(int status, std::string message, std::string code) {
  nlohmann::ordered_json body = nlohmann::ordered_json::object();
  body["error"] = std::move(message);
  if (!code.empty()) body["code"] = std::move(code);
  return json(body.dump(), status);
}

FakeReply FakeReply::redirect(int status, std::string location) {
  FakeReply r;
  r.status = status;
  r.headers.emplace_back("Location", std::move(location));
  return r;
}

nlohmann::ordered_json RecordedRequest::json() const {
  // Exceptions are off, so a body that is not JSON gives a discarded value instead of a throw;
  // refresh_answer() relies on is_object() being false for it.
  return nlohmann::ordered_json::parse(body, nullptr, false);
}

FakeTeamServer::FakeTeamServer(bool keep_alive) : server_(std::make_unique<httplib::Server>()) {
  // A held or long-polled request occupies a worker until it is answered, so the pool needs spare
  // threads for the other requests of a test.
  server_->new_task_queue = [] { return new httplib::ThreadPool(16); };
  server_->set_keep_alive_max_count(keep_alive ? 1000 : 1);
  server_->set_keep_alive_timeout(1);
  auto handle = [this](const httplib::Request& req, httplib::Response& res) {
    RecordedRequest r;
    r.method = req.method;
    // The raw target is split here because httplib's own `path` is already percent-decoded.
    // Without a "?", substr(0, npos) keeps the whole target.
    auto q = req.target.find('?');
    r.path = req.target.substr(0, q);
    r.query = q == std::string::npos ? std::string() : req.target.substr(q + 1);
    r.authorization = req.get_header_value("Authorization");
    r.idempotency_key = req.get_header_value("Idempotency-Key");
    r.content_type = req.get_header_value("Content-Type");
    r.body = req.body;
    r.remote_port = req.remote_port;
    {
      // Recorded before the reply is worked out, so a test can wait for a request to arrive while
      // its answer is still held.
      std::lock_guard guard(mutex_);
      requests_.push_back(r);
    }
    changed_.notify_all();

    FakeReply reply = answer(r);
    if (reply.delay.count() > 0 && !pause(reply.delay)) return;
    if (reply.hang) {
      std::unique_lock lock(mutex_);
      // Read after the delay, so a release() during the delay does not free this request. A
      // request that reads 3 goes on when release() makes it 4; one arriving later reads 4 and
      // needs another release().
      std::uint64_t generation = release_generation_;
      changed_.wait(lock, [&] { return ending_ || release_generation_ != generation; });
      if (ending_) return;
    }
    res.status = reply.status;
    for (const auto& [name, value] : reply.headers) res.set_header(name.c_str(), value);
    if (reply.body.empty()) return;
    // Shared with the provider below, which runs after this handler has returned and its locals
    // are gone.
    auto body = std::make_shared<std::string>(reply.gzip ? gzip(reply.body) : reply.body);
    if (reply.gzip) res.set_header("Content-Encoding", "gzip");
    // A provider of known length keeps the library from compressing on its own.
    res.set_content_provider(body->size(), reply.content_type.c_str(),
                             [body](size_t offset, size_t length, httplib::DataSink& sink) {
                               sink.write(body->data() + offset,
                                          std::min(length, body->size() - offset));
                               return true;
                             });
  };
  const std::string any = R"([\s\S]*)";
  server_->Get(any, handle);
  server_->Post(any, handle);
  server_->Put(any, handle);
  server_->Patch(any, handle);
  server_->Delete(any, handle);
  server_->Options(any, handle);
  // Bound before the thread starts, so the port is known once the constructor returns.
  port_ = server_->bind_to_any_port("127.0.0.1");
  // The socket listens already; requests queue until the thread accepts them.
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // stop() before the accept loop runs would be lost and the join would hang.
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeTeamServer::~FakeTeamServer() {
  {
    std::lock_guard guard(mutex_);
    // Must be set and signalled before the join: a handler still held would otherwise keep its
    // worker, and with it the listening thread, from finishing.
    ending_ = true;
  }
  changed_.notify_all();
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

std::string FakeTeamServer::base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::string FakeTeamServer::url(const std::string& path) const { return base_url() + path; }

void FakeTeamServer::on(const std::string& method, const std::string& path, FakeReply reply) {
  on_sequence(method, path, {std::move(reply)});
}

void FakeTeamServer::on_sequence(const std::string& method, const std::string& path,
                                 std::vector<FakeReply> replies) {
  std::lock_guard guard(mutex_);
  // Replaces the whole entry, so a new script starts at its first reply and drops an earlier
  // handler.
  scripts_[{method, path}] = Script{std::move(replies), 0, {}};
}

void FakeTeamServer::on_handler(const std::string& method, const std::string& path,
                                FakeHandler handler) {
  std::lock_guard guard(mutex_);
  scripts_[{method, path}] = Script{{}, 0, std::move(handler)};
}

void FakeTeamServer::release() {
  {
    std::lock_guard guard(mutex_);
    ++release_generation_;
  }
  changed_.notify_all();
}

// The serial is not reset: after two refreshes, a newly set first token is answered with
// "access-3" and "refresh-3".
void FakeTeamServer::rotate_tokens(std::string first_refresh_token, std::int64_t expires_at,
                                   std::chrono::milliseconds delay) {
  std::lock_guard guard(mutex_);
  refresh_token_ = std::move(first_refresh_token);
  refresh_expires_at_ = expires_at;
  refresh_delay_ = delay;
}

int FakeTeamServer::refresh_count() const {
  std::lock_guard guard(mutex_);
  int n = 0;
  // Counts by path alone, so refused refreshes count too.
  for (const auto& r : requests_) n += r.path == kRefreshPath ? 1 : 0;
  return n;
}

void FakeTeamServer::serve_commands(const std::string& machine_id, bool hold_beyond_wait) {
  std::lock_guard guard(mutex_);
  // The entry's existence is what makes answer() serve this queue. Commands pushed earlier stay in
  // it.
  machines_[machine_id].hold_beyond_wait = hold_beyond_wait;
}

void FakeTeamServer::push_command(const std::string& machine_id, nlohmann::ordered_json command) {
  {
    std::lock_guard guard(mutex_);
    machines_[machine_id].queued.push_back(std::move(command));
  }
  changed_.notify_all();
}

std::vector<RecordedRequest> FakeTeamServer::requests() const {
  std::lock_guard guard(mutex_);
  return requests_;
}

std::vector<RecordedRequest> FakeTeamServer::requests_to(const std::string& path) const {
  std::lock_guard guard(mutex_);
  std::vector<RecordedRequest> out;
  for (const auto& r : requests_)
    if (r.path == path) out.push_back(r);
  return out;
}

bool FakeTeamServer::wait_for_requests(std::size_t count, std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  // Counts from the server's start, not from this call, and a counted request may still be
  // unanswered.
  return changed_.wait_for(lock, limit, [&] { return requests_.size() >= count; });
}

bool FakeTeamServer::pause(std::chrono::milliseconds d) {
  std::unique_lock lock(mutex_);
  return !changed_.wait_for(lock, d, [&] { return ending_; });
}

FakeReply FakeTeamServer::answer(const RecordedRequest& request) {
  if (request.method == "POST" && request.path == kRefreshPath) {
    bool rotating;
    {
      std::lock_guard guard(mutex_);
      // Only looked up under the lock, which is released before refresh_answer() takes the same
      // non-recursive mutex. Without rotation the request falls through to the scripts.
      rotating = refresh_token_.has_value();
    }
    if (rotating) return refresh_answer(request);
  }
  if (auto machine = commands_machine(request.path); machine && request.method == "GET") {
    bool served;
    {
      std::lock_guard guard(mutex_);
      served = machines_.count(*machine) > 0;
    }
    if (served) return commands_answer(*machine, request);
  }
  std::unique_lock lock(mutex_);
  auto it = scripts_.find({request.method, request.path});
  if (it == scripts_.end()) return FakeReply::empty(404);
  Script& script = it->second;
  if (script.handler) {
    // Copied and called unlocked, so that a handler may call methods that lock mutex_, such as
    // push_command(), and on() may replace the script meanwhile.
    FakeHandler handler = script.handler;
    lock.unlock();
    return handler(request);
  }
  if (script.replies.empty()) return FakeReply::empty(404);
  // With two replies, `next` goes 0, 1, 2 and the index 0, 1, 1, so the last reply repeats.
  std::size_t index = std::min(script.next, script.replies.size() - 1);
  if (script.next < script.replies.size()) ++script.next;
  return script.replies[index];
}

FakeReply FakeTeamServer::refresh_answer(const RecordedRequest& request) {
  std::chrono::milliseconds delay;
  {
    std::lock_guard guard(mutex_);
    delay = refresh_delay_;
  }
  if (delay.count() > 0 && !pause(delay)) return FakeReply::empty(503);
  auto posted = request.json();
  std::string sent = posted.is_object() && posted.contains("refresh_token") &&
                             posted["refresh_token"].is_string()
                         ? posted["refresh_token"].get<std::string>()
                         : std::string();
  // Check and replacement happen under one lock, after the delay. Of two refreshes sent with the
  // same token, one succeeds and the other gets 401.
  std::lock_guard guard(mutex_);
  if (!refresh_token_ || sent != *refresh_token_)
    return FakeReply::error(401, "invalid refresh token", "INVALID_REFRESH");
  ++refresh_serial_;
  nlohmann::ordered_json body = nlohmann::ordered_json::object();
  body["access_token"] = "access-" + std::to_string(refresh_serial_);
  body["refresh_token"] = "refresh-" + std::to_string(refresh_serial_);
  body["expires_at"] = refresh_expires_at_;
  refresh_token_ = body["refresh_token"].get<std::string>();
  return FakeReply::json(body.dump());
}

FakeReply FakeTeamServer::commands_answer(const std::string& machine_id,
                                          const RecordedRequest& request) {
  long wait = query_number(request.query, "wait").value_or(0);
  std::unique_lock lock(mutex_);
  // The reference stays valid while the waits below release the lock: map nodes do not move, and
  // no method erases a machine.
  Machine& machine = machines_[machine_id];
  if (machine.hold_beyond_wait) {
    std::uint64_t generation = release_generation_;
    // A pushed command does not end this wait; it is delivered once release() comes.
    changed_.wait(lock, [&] { return ending_ || release_generation_ != generation; });
  } else {
    // A missing or zero `wait` answers at once, with [] if nothing is queued.
    changed_.wait_for(lock, std::chrono::seconds(wait),
                      [&] { return ending_ || !machine.queued.empty(); });
  }
  nlohmann::ordered_json body = nlohmann::ordered_json::array();
  // The whole queue goes to one poll, so a command is delivered once; a second poller finds it
  // empty and keeps waiting.
  for (auto& command : machine.queued) body.push_back(std::move(command));
  machine.queued.clear();
  return FakeReply::json(body.dump());
}

}  // namespace vl::test
