// The browser login: signs this machine in to a team server through the user's browser.
//
// serve_login_callback opens a listener on 127.0.0.1 at a port the kernel chooses, opens the
// server's login page "<server>/cli/login?port=<port>&state=<state>" in the browser (the
// state: 16 random bytes as 32 lower-case hexadecimal digits) and waits for the page to post
// the session tokens back to "/cb". It reads up to 64 connections at once, each as its bytes
// come and within 5 s of its accepting (a 65th makes the one nearest its deadline go), with
// at most 8 KiB of request line and headers and 64 KiB of body, so that slow or wrong
// clients cannot hold up the page's callback; it answers a
// preflight (OPTIONS) with 204, a stray request with 404, a body that is not JSON or lacks a
// token with 400 and a wrong state (compared in constant time) with 403, and goes on
// waiting. The first good callback gets 200, closes the listener, stores the login in
// config.json (store_login_result), logs "로그인했다", notifies "Logged in.", tells `logged_in`
// and wakes the poll. After 5 minutes it gives up: "로그인 실패: <message>" in app.log and a notification.
// Tokens never reach a log line or a notification.
//
// Runs on a one-shot job (start_job); a stop request closes the listener and ends it quietly.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>

#include "app/base/jobs.h"
#include "app/base/log.h"

namespace vl::app {

inline constexpr std::chrono::seconds kLoginGiveUp{300};
inline constexpr std::chrono::seconds kLoginReadLimit{5};
inline constexpr std::size_t kLoginHeaderBytes = 8'192;
inline constexpr std::size_t kLoginBodyBytes = 65'536;

struct LoginCallbackJob {
  std::shared_ptr<WakeupChannel> wake;  // the poll's wake-up; may be null
  std::string server;                   // the team server's web address
  std::string data_home;
  LogPath log;
};

// What the job uses of its surroundings; the defaults are the application's.
struct LoginCallbackEnv {
  std::chrono::milliseconds give_up = kLoginGiveUp;
  std::chrono::milliseconds read_limit = kLoginReadLimit;
  std::function<void(const std::string& page)> open_page;                      // open_target
  std::function<void(std::string_view title, std::string_view body)> notify;  // post_notification
  std::function<void()> logged_in;  // after the login was stored; on the job's thread
};

// The login page address for `server` (every trailing "/" removed).
std::string login_page_address(std::string_view server, int port, std::string_view state);

void serve_login_callback(const LoginCallbackJob& job, std::stop_token stop);
void serve_login_callback(const LoginCallbackJob& job, std::stop_token stop, const LoginCallbackEnv& env);

}  // namespace vl::app
