// test-label: server
// test-links: vl-app
// The browser login listener driven over real HTTP on 127.0.0.1: the answers to a preflight,
// stray requests, wrong states, bad and oversized bodies and a silent client; a good callback
// stores the login, logs without the token and wakes the poll; the time limit and a stop end
// the wait and close the listener.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/base/jobs.h"
#include "app/base/log.h"
#include "app/shell/login_callback.h"
#include "core/server/config.h"
#include "core/shared/fs.h"
#include "core/shared/i18n.h"
#include "core/shared/json.h"
#include "tests/support/temp_dir.h"

namespace vl::app {
namespace {

using namespace std::chrono_literals;

// A connected socket to the listener on `port`, or -1 when nothing listens there.
int connect_to(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
  ::close(fd);
  return -1;
}

bool can_connect(int port) {
  const int fd = connect_to(port);
  if (fd >= 0) ::close(fd);
  return fd >= 0;
}

// Sends `raw` to the listener and reads the answer until it closes the connection.
std::string raw_exchange(int port, const std::string& raw) {
  const int fd = connect_to(port);
  std::string answer;
  if (fd < 0) return answer;
  (void)::send(fd, raw.data(), raw.size(), MSG_NOSIGNAL);
  char buffer[4096];
  ssize_t n = 0;
  while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0) answer.append(buffer, static_cast<std::size_t>(n));
  ::close(fd);
  return answer;
}

class LoginCallbackTest : public ::testing::Test {
 protected:
  void SetUp() override { set_current_lang(Lang::En); }
  void TearDown() override {
    if (listener_.joinable()) {
      listener_.request_stop();
      listener_.join();
    }
    set_current_lang(Lang::Ko);
  }

  // Starts the job and waits until it opened the login page.
  void start(std::chrono::milliseconds give_up = 60s, std::chrono::milliseconds read_limit = 5s) {
    LoginCallbackEnv env;
    env.give_up = give_up;
    env.read_limit = read_limit;
    env.open_page = [this](const std::string& page) {
      std::lock_guard lock(mutex_);
      page_ = page;
      changed_.notify_all();
    };
    env.notify = [this](std::string_view, std::string_view body) {
      std::lock_guard lock(mutex_);
      notes_.emplace_back(body);
    };
    env.logged_in = [this] {
      std::lock_guard lock(mutex_);
      notes_.emplace_back("(told the application)");
    };
    LoginCallbackJob job{wake_, "https://team.example.com//", home_.path(), log_};
    listener_ = std::jthread([job, env, this](std::stop_token stop) {
      serve_login_callback(job, stop, env);
      std::lock_guard lock(mutex_);
      ended_ = true;
      changed_.notify_all();
    });
    std::unique_lock lock(mutex_);
    ASSERT_TRUE(changed_.wait_for(lock, 30s, [this] { return !page_.empty(); }));
    const auto port_at = page_.find("port=") + 5;
    port_ = std::stoi(page_.substr(port_at));
    state_ = page_.substr(page_.find("state=") + 6);
  }
  bool wait_ended() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 30s, [this] { return ended_; });
  }
  std::vector<std::string> notes() {
    std::lock_guard lock(mutex_);
    return notes_;
  }
  httplib::Client client() {
    httplib::Client c("127.0.0.1", port_);
    c.set_read_timeout(30, 0);
    return c;
  }
  std::string post_body(const std::string& state, bool with_token = true) const {
    Json body = Json::object();
    body["state"] = state;
    if (with_token) {
      body["access_token"] = "secret-access-token";
      body["refresh_token"] = "secret-refresh-token";
      body["expires_at"] = 4'000'000'000;
      body["user_id"] = "u1";
    }
    return body.dump();
  }
  std::string app_log() const { return try_read_file(*log_).value_or(""); }

  test::TempDir home_;
  LogPath log_ = make_log_path(home_.path());
  std::shared_ptr<WakeupChannel> wake_ = std::make_shared<WakeupChannel>();
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string page_;
  std::vector<std::string> notes_;
  bool ended_ = false;
  int port_ = 0;
  std::string state_;
  std::jthread listener_;
};

TEST_F(LoginCallbackTest, AnswersEveryStrayRequestAndStoresTheGoodCallback) {
  start();
  EXPECT_EQ(page_.rfind("https://team.example.com/cli/login?port=", 0), 0u) << page_;
  ASSERT_EQ(state_.size(), 32u);
  EXPECT_EQ(state_.find_first_not_of("0123456789abcdef"), std::string::npos);

  auto c = client();
  auto preflight = c.Options("/cb");
  ASSERT_TRUE(preflight);
  EXPECT_EQ(preflight->status, 204);
  EXPECT_EQ(preflight->get_header_value("access-control-allow-origin"), "*");
  EXPECT_EQ(preflight->get_header_value("access-control-allow-headers"), "content-type");
  EXPECT_EQ(preflight->get_header_value("access-control-allow-private-network"), "true");

  const struct {
    const char* what;
    std::string body;
    int status;
  } refused[] = {
      {"an earlier attempt's state", post_body(std::string(32, '0')), 403},
      {"a state one character short", post_body(state_.substr(0, 31)), 403},
      {"not JSON", "state=" + state_, 400},
      {"a JSON array", "[1,2]", 403},
      {"the right state without a token", post_body(state_, false), 400},
  };
  for (const auto& r : refused) {
    auto answer = client().Post("/cb", r.body, "application/json");
    ASSERT_TRUE(answer) << r.what;
    EXPECT_EQ(answer->status, r.status) << r.what;
  }
  auto stray = client().Get("/");
  ASSERT_TRUE(stray);
  EXPECT_EQ(stray->status, 404);
  auto elsewhere = client().Post("/login", post_body(state_), "application/json");
  ASSERT_TRUE(elsewhere);
  EXPECT_EQ(elsewhere->status, 404);
  // A body above 64 KiB is not read at all.
  const std::string big = raw_exchange(port_, "POST /cb HTTP/1.1\r\nContent-Length: 70000\r\n\r\n");
  EXPECT_EQ(big.rfind("HTTP/1.1 404 Not Found\r\n", 0), 0u) << big;
  {
    std::lock_guard lock(mutex_);
    EXPECT_FALSE(ended_);
  }

  auto good = client().Post("/cb?x=1", post_body(state_), "application/json");
  ASSERT_TRUE(good);
  EXPECT_EQ(good->status, 200);
  EXPECT_EQ(good->body, "Logged in. You can close this page and go back to Vorlane.");
  ASSERT_TRUE(wait_ended());

  auto config = read_config(home_.path());
  ASSERT_TRUE(config);
  EXPECT_EQ(config_web_url(*config), "https://team.example.com");
  ASSERT_TRUE(config_session(*config));
  EXPECT_EQ(config_session(*config)->access_token, "secret-access-token");
  EXPECT_TRUE(wake_->wait({}, 0ms));
  EXPECT_NE(app_log().find("로그인했다"), std::string::npos);
  EXPECT_EQ(app_log().find("secret"), std::string::npos);
  EXPECT_EQ(notes(), (std::vector<std::string>{"Logged in.", "(told the application)"}));
  EXPECT_FALSE(can_connect(port_));
}

TEST_F(LoginCallbackTest, ASilentClientDoesNotHoldTheListener) {
  start(60s, 200ms);
  // A client that connects and sends nothing is dropped after the read limit.
  const int silent = connect_to(port_);
  ASSERT_GE(silent, 0);
  auto good = client().Post("/cb", post_body(state_), "application/json");
  ::close(silent);
  ASSERT_TRUE(good);
  EXPECT_EQ(good->status, 200);
  EXPECT_TRUE(wait_ended());
}

// Whatever else is connected, the right callback is answered without waiting for them: the
// others' read limit (60 s) is longer than the good client's own patience (30 s).
TEST_F(LoginCallbackTest, OtherClientsDoNotHoldUpTheRightCallback) {
  struct Case {
    const char* name;
    int silent;       // connect and send nothing
    int half_head;    // send part of a request line
    int half_body;    // send headers of a callback but only part of its body
    int wrong_state;  // post a callback with another state, at the same time
  };
  const std::vector<Case> cases = {
      {"eight silent", 8, 0, 0, 0},
      {"eight slow and a hundred wrong", 0, 8, 8, 100},
      {"more silent ones than are read at once", 70, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (listener_.joinable()) {
      listener_.request_stop();
      listener_.join();
    }
    page_.clear();
    ended_ = false;
    start(120s, 60s);
    std::vector<int> held;
    const auto hold = [&](const std::string& bytes) {
      const int fd = connect_to(port_);
      ASSERT_GE(fd, 0);
      if (!bytes.empty()) {
        ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
      }
      held.push_back(fd);
    };
    for (int i = 0; i < c.silent; ++i) hold("");
    for (int i = 0; i < c.half_head; ++i) hold("POST /cb HTT");
    for (int i = 0; i < c.half_body; ++i) hold("POST /cb HTTP/1.1\r\ncontent-length: 500\r\n\r\n{\"state\":");
    std::atomic<int> other_answers = 0;
    std::vector<std::jthread> wrong;
    for (int t = 0; t < 4 && c.wrong_state > 0; ++t) {
      wrong.emplace_back([&] {
        for (int i = 0; i < c.wrong_state / 4; ++i) {
          auto r = client().Post("/cb", post_body(std::string(32, 'f')), "application/json");
          if (r && r->status != 403) ++other_answers;
        }
      });
    }
    auto good = client().Post("/cb", post_body(state_), "application/json");
    wrong.clear();
    for (int fd : held) ::close(fd);
    ASSERT_TRUE(good) << httplib::to_string(good.error());
    EXPECT_EQ(good->status, 200);
    EXPECT_TRUE(wait_ended());
    // A wrong client answered at all was refused (those after the good one find it closed).
    EXPECT_EQ(other_answers.load(), 0);
    EXPECT_TRUE(read_config(home_.path()));
  }
}

TEST_F(LoginCallbackTest, GivesUpAtTheTimeLimitAndClosesTheListener) {
  start(300ms);
  ASSERT_TRUE(wait_ended());
  EXPECT_NE(app_log().find("로그인 실패: Timed out waiting for login"), std::string::npos) << app_log();
  EXPECT_EQ(notes(), std::vector<std::string>{"Timed out waiting for login"});
  EXPECT_FALSE(can_connect(port_));
  EXPECT_FALSE(read_config(home_.path()));
}

TEST_F(LoginCallbackTest, AStopEndsTheWaitQuietly) {
  start();
  listener_.request_stop();
  ASSERT_TRUE(wait_ended());
  EXPECT_TRUE(notes().empty());
  EXPECT_FALSE(can_connect(port_));
}

TEST(LoginPageAddress, HasNoDoubledSlash) {
  EXPECT_EQ(login_page_address("https://t.example.com//", 4000, "ab"), "https://t.example.com/cli/login?port=4000&state=ab");
}

}  // namespace
}  // namespace vl::app
