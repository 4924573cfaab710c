#include "vl/hook_input.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "core/shared/fs.h"

namespace vl::cli {
namespace {

// Builds the JSON value of a hook's input from parser events, keeping what was complete
// when the text ends early, and dropping the top-level "tool_response" when asked.
class SalvagingReader final : public nlohmann::json_sax<Json> {
 public:
  explicit SalvagingReader(bool skip_tool_response) : skip_tool_response_(skip_tool_response) {}

  bool null() override { return put(Json(nullptr)); }
  bool boolean(bool v) override { return put(Json(v)); }
  bool number_integer(number_integer_t v) override { return put(Json(v)); }
  bool number_unsigned(number_unsigned_t v) override { return put(Json(v)); }
  bool number_float(number_float_t v, const string_t&) override { return put(Json(v)); }
  bool string(string_t& v) override { return put(Json(std::move(v))); }
  bool binary(binary_t&) override { return put(Json(nullptr)); }

  bool start_object(std::size_t) override { return open(Json::object()); }
  bool start_array(std::size_t) override { return open(Json::array()); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }

  bool key(string_t& k) override {
    if (skipping_ > 0) return true;
    if (stack_.size() == 1 && skip_tool_response_ && k == "tool_response") {
      skip_next_ = true;
      return true;
    }
    stack_.back().key = std::move(k);
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

  // The value built, with every container still open folded into its parent.
  Json finish() {
    while (stack_.size() > 1) {
      Frame top = std::move(stack_.back());
      stack_.pop_back();
      insert(stack_.back(), std::move(top.value));
    }
    if (stack_.empty()) return root_;
    return std::move(stack_.back().value);
  }

 private:
  struct Frame {
    Json value;
    std::string key;        // objects: the key of the member being read
    JsonObjectKeys keys{};  // objects: a repeated key keeps its first place, takes the last value
  };

  static void insert(Frame& parent, Json value) {
    if (parent.value.is_array()) {
      parent.value.push_back(std::move(value));
    } else {
      *parent.keys.find_or_add(parent.value, std::move(parent.key)).value = std::move(value);
    }
  }

  bool put(Json value) {
    if (skipping_ > 0) return true;
    if (skip_next_) {
      skip_next_ = false;
      return true;
    }
    if (stack_.empty()) {
      root_ = std::move(value);
      return true;
    }
    insert(stack_.back(), std::move(value));
    return true;
  }

  bool open(Json container) {
    if (skipping_ > 0 || skip_next_) {
      skip_next_ = false;
      ++skipping_;
      return true;
    }
    if (stack_.size() >= kMaxJsonDepth) return false;
    stack_.push_back(Frame{std::move(container), {}, {}});
    return true;
  }

  bool close() {
    if (skipping_ > 0) {
      --skipping_;
      return true;
    }
    if (stack_.empty()) return false;
    Frame top = std::move(stack_.back());
    stack_.pop_back();
    if (stack_.empty()) {
      root_ = std::move(top.value);
    } else {
      insert(stack_.back(), std::move(top.value));
    }
    return true;
  }

  bool skip_tool_response_;
  bool skip_next_ = false;
  std::size_t skipping_ = 0;  // depth inside a skipped container
  std::vector<Frame> stack_;
  Json root_;
};

// Where the string that the cut text ends in begins (its opening quote), or the text's size
// when the cut falls outside every string. A string cut short is no complete value, so the
// reader may stop before it; stopping there spares the parser a token of up to 16 MiB that
// it would copy several times only to report it unterminated.
std::size_t unterminated_string_start(std::string_view text) {
  std::size_t pos = 0;
  for (;;) {
    const std::size_t open = text.find('"', pos);
    if (open == std::string_view::npos) return text.size();
    std::size_t close = open;
    for (;;) {
      close = text.find('"', close + 1);
      if (close == std::string_view::npos) return open;
      std::size_t backslashes = 0;
      while (text[close - 1 - backslashes] == '\\') ++backslashes;
      if (backslashes % 2 == 0) break;  // not escaped: the string ends here
    }
    pos = close + 1;
  }
}

}  // namespace

HookInput read_hook_input(int fd, std::size_t limit, int idle_ms) {
  HookInput in;
  if (::isatty(fd) == 1) return in;
  char buf[65536];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    int ready = ::poll(&p, 1, idle_ms);
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) break;  // the writer went quiet without closing: take what came
    if (ready < 0 || (p.revents & POLLNVAL)) break;
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n < 0) {
      if (errno != EBADF) in.error = last_io_error("cannot read the hook input", "standard input");
      break;
    }
    if (n == 0) break;
    std::size_t room = limit - in.text.size();
    std::size_t take = static_cast<std::size_t>(n) < room ? static_cast<std::size_t>(n) : room;
    // An input that needs more than one read may be megabytes: give it room for the whole
    // limit at once instead of copying it at every doubling (pages never written cost nothing).
    if (!in.text.empty() && in.text.capacity() < limit) in.text.reserve(limit);
    in.text.append(buf, take);
    if (take < static_cast<std::size_t>(n)) in.truncated = true;
  }
  return in;
}

ParsedHookInput parse_hook_input(std::string_view text, bool truncated) {
  ParsedHookInput out;
  if (!truncated) {
    auto parsed = parse_json(text, DuplicateKeys::LastWins);
    if (parsed && parsed->is_object()) {
      out.object = std::move(*parsed);
      out.complete = true;
    }
    return out;
  }
  SalvagingReader reader(true);
  (void)Json::sax_parse(text.substr(0, unterminated_string_start(text)), &reader);
  Json value = reader.finish();
  if (value.is_object()) {
    out.object = std::move(value);
    out.salvaged = true;
  }
  return out;
}

}  // namespace vl::cli
