/*
 * Performs blocking HTTP requests by driving libcurl's multi interface on the calling thread.
 * http_exchange decides who follows redirects: nobody under Never, libcurl under Any, and its own
 * loop under SameOrigin, which compares origins between requests. Each request is one run_hop
 * call, which sets up a fresh easy handle, runs it on the thread's multi handle until it ends,
 * fails or is stopped, and copies the outcome. Threads share the DNS and TLS session data behind
 * shared_state. The URL tests go through url_parts, so they read a URL with libcurl's own parser.
 */
#include "core/server/http.h"

#include <curl/curl.h>

#include <array>
#include <memory>
#include <mutex>

namespace vl {
namespace {

// Codes not listed, such as too many redirects, become Other. An answer over the size limit does
// not get here, because run_hop counts it as completed.
HttpFailure failure_kind_of(CURLcode code) {
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return HttpFailure::Name;
    case CURLE_COULDNT_CONNECT:
      return HttpFailure::Connect;
    case CURLE_OPERATION_TIMEDOUT:
      return HttpFailure::Timeout;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
      return HttpFailure::Secure;
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
      return HttpFailure::Broken;
    default:
      return HttpFailure::Other;
  }
}

// Counts redirects, not requests: the first request plus ten redirects make at most eleven
// requests.
constexpr int kMaxRedirects = 10;

// DNS answers and TLS sessions are shared by every thread through one CURLSH guarded by
// one mutex per kind of data. Connections are not put into the share: libcurl does not
// support using one shared connection cache from concurrent threads, so each thread keeps
// its own pool (its multi handle below) and new connections still resume TLS sessions.
struct Share {
  CURLSH* handle = nullptr;
  // Indexed directly by curl_lock_data, so DNS and TLS session users do not wait for each other.
  std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;
};

// Called by libcurl around its use of the shared data. The access kind is ignored, so readers lock
// exclusively too.
void lock_share(CURL*, curl_lock_data data, curl_lock_access, void* user) {
  static_cast<Share*>(user)->locks[data].lock();
}
void unlock_share(CURL*, curl_lock_data data, void* user) {
  static_cast<Share*>(user)->locks[data].unlock();
}

Share& shared_state() {
  // Never destroyed: threads may still finish requests while statics are torn down.
  static Share* share = [] {
    // The initializer of a function-local static runs once, even when several threads arrive
    // together; the others wait until the handle is fully set up.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    auto* s = new Share;
    s->handle = curl_share_init();
    curl_share_setopt(s->handle, CURLSHOPT_LOCKFUNC, lock_share);
    curl_share_setopt(s->handle, CURLSHOPT_UNLOCKFUNC, unlock_share);
    curl_share_setopt(s->handle, CURLSHOPT_USERDATA, s);
    curl_share_setopt(s->handle, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(s->handle, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    return s;
  }();
  return *share;
}

// The calling thread's multi handle: it runs one transfer at a time and keeps the thread's
// open connections between transfers.
struct ThreadMulti {
  CURLM* handle = nullptr;
  ThreadMulti() { handle = curl_multi_init(); }
  // Runs when the thread ends and closes the connections that it kept.
  ~ThreadMulti() { curl_multi_cleanup(handle); }
};

CURLM* thread_multi() {
  shared_state();  // global init first
  thread_local ThreadMulti multi;
  return multi.handle;
}

struct EasyDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct ListDeleter {
  // Frees the whole chain from its head, so a smart pointer must own the head and no other node.
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct UrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};

struct Sink {
  std::string data;
  bool too_large = false;
};

size_t write_body(char* ptr, size_t size, size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  size_t n = size * count;
  // Counts bytes after decoding, so a small compressed answer can also exceed the limit. Exactly
  // 10 MiB is accepted; one byte more ends the transfer.
  if (sink->data.size() + n > kMaxAnswerBytes) {
    sink->too_large = true;
    return 0;  // makes libcurl stop the transfer
  }
  sink->data.append(ptr, n);
  return n;
}

std::string lower_ascii(std::string s) {
  // Changes only A to Z, whatever the locale, and leaves other bytes as they are.
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

struct UrlParts {
  std::string scheme, host, port;
};

std::optional<UrlParts> url_parts(const std::string& url) {
  std::unique_ptr<CURLU, UrlDeleter> u(curl_url());
  // With no flags set, the parser refuses a text without a scheme instead of guessing one.
  if (!u || curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return std::nullopt;
  auto part = [&](CURLUPart which, unsigned flags) -> std::optional<std::string> {
    char* text = nullptr;
    if (curl_url_get(u.get(), which, &text, flags) != CURLUE_OK || !text) return std::nullopt;
    // libcurl allocates the text, so it is copied and then released with curl_free.
    std::string out(text);
    curl_free(text);
    return out;
  };
  auto scheme = part(CURLUPART_SCHEME, 0);
  auto host = part(CURLUPART_HOST, 0);
  // Fills in the scheme's port when the URL names none, so an https URL with no port and one that
  // writes 443 compare equal.
  auto port = part(CURLUPART_PORT, CURLU_DEFAULT_PORT);
  if (!scheme || !host || !port) return std::nullopt;
  UrlParts p{lower_ascii(*scheme), lower_ascii(*host), *port};
  if (p.scheme != "http" && p.scheme != "https") return std::nullopt;
  return p;
}

// Runs one transfer and reports failures in the outcome. `follow` lets libcurl follow redirects
// inside it; otherwise a 3xx answer comes back with redirect_url set.
HttpOutcome run_hop(const HttpRequest& request, const std::string& method, const std::string& url,
            const std::optional<std::string>& body, bool follow) {
  HttpOutcome hop;
  hop.final_url = url;
  if (request.stop.stop_requested()) {
    hop.stopped = true;
    hop.failure = "stopped";
    return hop;
  }
  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  if (!easy) {
    hop.failure = "cannot create an HTTP handle";
    return hop;
  }
  CURL* e = easy.get();
  Sink sink;
  char error_text[CURL_ERROR_SIZE] = {0};

  std::unique_ptr<curl_slist, ListDeleter> headers;
  auto add_header = [&](const std::string& h) {
    curl_slist* next = curl_slist_append(headers.get(), h.c_str());
    if (next) {
      (void)headers.release();
      headers.reset(next);
    }
  };
  for (const auto& h : request.headers) add_header(h);
  add_header("Expect:");  // no 100-continue round trip before a body

  curl_easy_setopt(e, CURLOPT_SHARE, shared_state().handle);
  curl_easy_setopt(e, CURLOPT_URL, url.c_str());
  // The path goes out as encoded: libcurl 8.14 folds "%2E%2E" as a dot segment, which would
  // take a request for an id ".." to another endpoint.
  curl_easy_setopt(e, CURLOPT_PATH_AS_IS, 1L);
  // Keeps libcurl from using signals for time-outs, which would not work with several threads.
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, follow ? 1L : 0L);
  curl_easy_setopt(e, CURLOPT_MAXREDIRS, static_cast<long>(kMaxRedirects));
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(kConnectTimeout).count()));
  curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, static_cast<long>(request.stall_window.count()));
  // With 0 the option stays unset, and libcurl then has no total limit.
  if (request.time_limit.count() > 0)
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(request.time_limit.count()));
  curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");  // every encoding libcurl can decode
  curl_easy_setopt(e, CURLOPT_USERAGENT, "vorlane/" VORLANE_VERSION);
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, write_body);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, error_text);
  if (method == "GET") {
    curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
  } else {
    // A method such as PUT is sent through the POST path below with only its name replaced;
    // without a body it sends an empty one.
    if (method != "POST") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, method.c_str());
    static const std::string kNoBody;
    const std::string& data = body ? *body : kNoBody;
    curl_easy_setopt(e, CURLOPT_POST, 1L);
    // The explicit size lets a body with NUL bytes go out whole. libcurl keeps just the pointer to
    // the data, which is why kNoBody is static.
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(data.size()));
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, data.c_str());  // `body` outlives the transfer
  }

  CURLM* multi = thread_multi();
  if (curl_multi_add_handle(multi, e) != CURLM_OK) {
    hop.failure = "cannot start the HTTP transfer";
    return hop;
  }
  CURLcode result = CURLE_OK;
  bool done = false;
  {
    // Wakes the poll below at once when stop is requested from another thread.
    std::stop_callback wake(request.stop, [multi] { curl_multi_wakeup(multi); });
    // A stop that arrives between the check below and the poll is not lost, because a wakeup makes
    // the next poll return at once. Leaving the enclosing block unregisters the callback.
    while (true) {
      int running = 0;
      CURLMcode mc = curl_multi_perform(multi, &running);
      int queued = 0;
      // Perform does not return the transfer's own result; that arrives as a message, so the queue
      // is emptied after each call.
      while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
        if (msg->msg == CURLMSG_DONE && msg->easy_handle == e) {
          result = msg->data.result;
          done = true;
        }
      }
      // Tested before the stop, so an answer that has already finished is still delivered.
      if (done) break;
      if (mc != CURLM_OK) {
        hop.failure = curl_multi_strerror(mc);
        break;
      }
      if (request.stop.stop_requested()) {
        hop.stopped = true;
        hop.failure = "stopped";
        break;
      }
      if (running == 0) {
        // Nothing running and no message: treat as an unfinished transfer.
        hop.failure = "the HTTP transfer ended without a result";
        break;
      }
      // Sleeps until there is network activity, a libcurl timer is due or a wakeup comes, for one
      // second at most.
      mc = curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
      if (mc != CURLM_OK) {
        hop.failure = curl_multi_strerror(mc);
        break;
      }
    }
  }
  // These strings belong to the easy handle and go away with it, so they are copied into the
  // outcome here.
  long status = 0;
  curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
  char* redirect = nullptr;
  if (curl_easy_getinfo(e, CURLINFO_REDIRECT_URL, &redirect) == CURLE_OK && redirect)
    hop.redirect_url = redirect;
  char* content_type = nullptr;
  if (curl_easy_getinfo(e, CURLINFO_CONTENT_TYPE, &content_type) == CURLE_OK && content_type)
    hop.content_type = content_type;
  char* effective = nullptr;
  if (curl_easy_getinfo(e, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective)
    hop.final_url = effective;
  // The easy handle must leave the multi handle before it is cleaned up on return; the connection
  // can stay in the thread's pool.
  curl_multi_remove_handle(multi, e);

  // The loop has already filled in the failure text on each way out without a result.
  if (!done) return hop;
  // An oversized answer keeps its status but has no body, while an empty answer has the body "",
  // so callers can tell them apart.
  if (result == CURLE_OK || (result == CURLE_WRITE_ERROR && sink.too_large)) {
    hop.completed = true;
    hop.status = static_cast<int>(status);
    if (!sink.too_large) hop.body = std::move(sink.data);
    return hop;
  }
  // The error buffer usually says more than the generic text of the code, which serves when the
  // buffer is empty.
  hop.failure = error_text[0] ? std::string(error_text) : curl_easy_strerror(result);
  hop.failure_kind = failure_kind_of(result);
  return hop;
}

// Lists the statuses that send the client elsewhere; 300 and 304 are left out and come back as
// plain answers.
bool is_redirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

std::optional<std::string> http_origin(const std::string& url) {
  auto p = url_parts(url);
  // url_parts has already lowered the case and written out the port, so two origins can be
  // compared as strings.
  if (!p) return std::nullopt;
  return p->scheme + "://" + p->host + ":" + p->port;
}

bool is_loopback_url(const std::string& url) {
  auto p = url_parts(url);
  if (!p) return false;
  const std::string& h = p->host;
  if (h == "localhost" || h.ends_with(".localhost") || h == "[::1]") return true;
  // The test for digits and dots keeps out a host name that merely begins with "127." but holds
  // letters.
  return h.starts_with("127.") && h.find_first_not_of("0123456789.") == std::string::npos;
}

bool is_plain_http_to_another_machine(const std::string& url) {
  auto p = url_parts(url);
  // A text that does not parse as an http or https URL gives false.
  return p && p->scheme == "http" && !is_loopback_url(url);
}

HttpOutcome http_exchange(const HttpRequest& request) {
  if (request.redirects != RedirectPolicy::SameOrigin) {
    return run_hop(request, request.method, request.url, request.body,
                   request.redirects == RedirectPolicy::Any);
  }
  // Taken from the first URL once and used for each redirect, so a chain cannot drift to another
  // host step by step.
  const auto origin = http_origin(request.url);
  std::string method = request.method;
  std::string url = request.url;
  std::optional<std::string> body = request.body;
  // A redirect that may not be followed, or the one after the tenth, is returned as the answer
  // with its redirect_url, so the caller can see where it pointed.
  for (int hop_count = 0;; ++hop_count) {
    HttpOutcome out = run_hop(request, method, url, body, false);
    if (!out.completed || !is_redirect(out.status) || out.redirect_url.empty() ||
        hop_count >= kMaxRedirects)
      return out;
    // Credentials in the headers may go only where the first request went.
    if (!origin || http_origin(out.redirect_url) != origin) return out;
    // As browsers do: 303 always, and 301/302 after a POST, continue as a GET without body.
    if (out.status == 303 || ((out.status == 301 || out.status == 302) && method == "POST")) {
      // Statuses 307 and 308 skip this branch and repeat the method and body; a PUT answered with
      // 301 or 302 also stays a PUT.
      method = "GET";
      body.reset();
    }
    url = std::move(out.redirect_url);
  }
}

}  // namespace vl
