// An in-process team server for tests: HTTP/1.1 on 127.0.0.1 at a port the kernel chose,
// scripted per method and path, recording every request it receives.
//
//   FakeTeamServer server;
//   server.on("GET", "/api/v1/projects/p1/tasks", FakeReply::json(R"([{"id":"t1"}])"));
//   ... point config.json's webUrl at server.base_url() ...
//   EXPECT_EQ(server.requests_to("/api/v1/projects/p1/tasks").size(), 1u);
//
// Paths are matched and recorded exactly as the client sent them (percent-encoding kept,
// query apart). A path without a script answers 404 with an empty body. A reply may be
// delayed, held until release() or the server's end, gzip-encoded, or a redirect; a
// sequence of replies is served in order and its last one repeats. The token refresh
// (POST /api/v1/auth/refresh) can rotate tokens, and the command queue of a machine can be
// long-polled. The destructor releases held requests, stops the server and joins its thread.
// All methods are safe to call from the test's threads while requests are served.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace httplib {
class Server;
}

namespace vl::test {

struct FakeReply {
  int status = 200;
  std::string body;
  std::string content_type = "application/json";
  std::vector<std::pair<std::string, std::string>> headers;
  std::chrono::milliseconds delay{0};  // before answering
  bool hang = false;                   // answer only after release() (or never, at the end)
  bool gzip = false;                   // send the body gzip-encoded

  static FakeReply json(std::string body, int status = 200);
  static FakeReply empty(int status);                       // no body at all (204, 409, ...)
  static FakeReply text(std::string body, int status = 200);  // text/html
  static FakeReply error(int status, std::string message, std::string code = {});
  static FakeReply redirect(int status, std::string location);
};

struct RecordedRequest {
  std::string method;
  std::string path;   // as sent, percent-encoding kept
  std::string query;  // raw text after "?", "" when none
  std::string authorization;  // the header's value, "" when absent
  std::string idempotency_key;  // the Idempotency-Key header's value, "" when absent
  std::string content_type;
  std::string body;
  int remote_port = 0;  // the client's port: equal ports mean a reused connection

  nlohmann::ordered_json json() const;  // body parsed (null when not JSON)
};

// A custom answer for a path; may inspect the request.
using FakeHandler = std::function<FakeReply(const RecordedRequest&)>;

class FakeTeamServer {
 public:
  // Without keep_alive every answer closes its connection, so that the server stops at
  // once; with it, connections stay open for reuse and stopping may wait up to a second
  // for an idle connection of a client.
  explicit FakeTeamServer(bool keep_alive = false);
  ~FakeTeamServer();
  FakeTeamServer(const FakeTeamServer&) = delete;
  FakeTeamServer& operator=(const FakeTeamServer&) = delete;

  int port() const { return port_; }
  std::string base_url() const;                     // "http://127.0.0.1:<port>"
  std::string url(const std::string& path) const;   // base_url() + path

  // Scripts: the last one given for a method and path wins.
  void on(const std::string& method, const std::string& path, FakeReply reply);
  void on_sequence(const std::string& method, const std::string& path, std::vector<FakeReply> replies);
  void on_handler(const std::string& method, const std::string& path, FakeHandler handler);

  // Answers every held (hang) request.
  void release();

  // Token refresh with rotation: POST /api/v1/auth/refresh with {"refresh_token": current}
  // answers {"access_token": "access-<n>", "refresh_token": "refresh-<n>", "expires_at":
  // expires_at} and makes "refresh-<n>" the only accepted refresh token; any other token
  // gets 401 {"error": "invalid refresh token", "code": "INVALID_REFRESH"}. `delay` holds
  // each refresh before it answers.
  void rotate_tokens(std::string first_refresh_token, std::int64_t expires_at,
                     std::chrono::milliseconds delay = {});
  int refresh_count() const;

  // Long-polled command queue of a machine: GET /api/v1/machines/<id>/commands?wait=<s>
  // answers the queued commands at once, or holds until a command is pushed or <s>
  // seconds pass (then []). `hold_beyond_wait` keeps it held past the wait (a server that
  // never answers) until release().
  void serve_commands(const std::string& machine_id, bool hold_beyond_wait = false);
  void push_command(const std::string& machine_id, nlohmann::ordered_json command);

  std::vector<RecordedRequest> requests() const;
  std::vector<RecordedRequest> requests_to(const std::string& path) const;
  // Waits (at most `limit`) until `count` requests have arrived; false on time-out.
  bool wait_for_requests(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(30)) const;

 private:
  struct Script {
    std::vector<FakeReply> replies;
    std::size_t next = 0;
    FakeHandler handler;
  };
  struct Machine {
    std::vector<nlohmann::ordered_json> queued;
    bool hold_beyond_wait = false;
  };

  FakeReply answer(const RecordedRequest& request);
  FakeReply refresh_answer(const RecordedRequest& request);
  FakeReply commands_answer(const std::string& machine_id, const RecordedRequest& request);
  // Sleeps for `d`, or until the server ends; false when it ended.
  bool pause(std::chrono::milliseconds d);

  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  bool ending_ = false;
  std::uint64_t release_generation_ = 0;
  std::map<std::pair<std::string, std::string>, Script> scripts_;
  std::vector<RecordedRequest> requests_;
  std::optional<std::string> refresh_token_;
  std::int64_t refresh_expires_at_ = 0;
  std::chrono::milliseconds refresh_delay_{0};
  int refresh_serial_ = 0;
  std::map<std::string, Machine> machines_;
};

}  // namespace vl::test
