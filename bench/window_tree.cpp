// The cost of one window look-up on sway/i3 when the compositor's tree is extreme: 20,000
// containers nested one in another, and 50,000 windows side by side with a focus list naming
// them all. A peer on a Unix socket in a temporary folder answers GET_TREE with the tree; each
// iteration is a whole look-up (connect, request, parse, walk), as a card click does it.
#include <benchmark/benchmark.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "core/os/linux/window_systems.h"

namespace {

std::string view(int id) {
  return R"({"id":)" + std::to_string(id) + R"(,"type":"con","name":"w)" + std::to_string(id) + R"(","pid":)" +
         std::to_string(1000 + id) + R"(,"app_id":"t","nodes":[],"floating_nodes":[]})";
}

// Built with loops rather than recursion, so depth costs no stack here. Container ids start at 10,
// which keeps them apart from the single window, id 1, at the centre. For depth 2 the ids run 10,
// 11, 1 from the outside in, and two "]}" close the containers.
std::string deep_tree(int depth) {
  std::string out;
  for (int i = 0; i < depth; ++i) out += R"({"id":)" + std::to_string(10 + i) + R"(,"type":"con","nodes":[)";
  out += view(1);
  for (int i = 0; i < depth; ++i) out += "]}";
  return out;
}

// The focus list names the windows in the reverse of their order in nodes: width 3 gives nodes 1,
// 2, 3 and focus 3, 2, 1. The root's id must stay above width to remain unique.
std::string wide_tree(int width) {
  std::string out = R"({"id":9000000,"type":"con","nodes":[)";
  for (int i = 1; i <= width; ++i) out += (i > 1 ? "," : "") + view(i);
  out += R"(],"focus":[)";
  for (int i = width; i >= 1; --i) out += std::to_string(i) + (i > 1 ? "," : "");
  return out + "]}";
}

// A stream read may return fewer bytes than asked, so this loops until n bytes are in. End of
// stream or an error gives false, with out perhaps partly filled; n of 0 gives true without
// reading.
bool read_n(int fd, char* out, std::size_t n) {
  while (n > 0) {
    ssize_t got = ::read(fd, out, n);
    if (got <= 0) return false;
    out += got;
    n -= static_cast<std::size_t>(got);
  }
  return true;
}

// Answers every GET_TREE with `tree` until the object goes.
class TreePeer {
 public:
  explicit TreePeer(std::string tree) : tree_(std::move(tree)) {
    // mkdtemp writes the final name over the X's, so this must be a writable array.
    char pattern[] = "/tmp/vl-bench-tree-XXXXXX";
    dir_ = ::mkdtemp(pattern);
    path_ = dir_ + "/ipc.sock";
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path_.c_str(), sizeof addr.sun_path - 1);
    // The socket listens before the constructor returns, so a client can connect even before the
    // thread reaches accept.
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd_, 8) != 0) std::abort();
    thread_ = std::jthread([this] { serve(); });
  }
  ~TreePeer() {
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    thread_.join();
    std::filesystem::remove_all(dir_);
  }
  const std::string& path() const { return path_; }

 private:
  void serve() {
    for (;;) {
      int c = ::accept(fd_, nullptr, nullptr);
      if (c < 0) return;
      // An i3 IPC header: 6 bytes of magic, then a 4-byte payload length and a 4-byte message
      // type, both in host byte order.
      char header[14];
      if (read_n(c, header, sizeof header)) {
        std::uint32_t len = 0;
        std::memcpy(&len, header + 6, 4);
        std::string payload(len, '\0');
        if (read_n(c, payload.data(), len)) {
          // The reply reuses the request's magic and type, with the tree's length between them.
          std::string reply(header, 6);
          const auto size = static_cast<std::uint32_t>(tree_.size());
          reply.append(reinterpret_cast<const char*>(&size), 4);
          reply.append(header + 10, 4);
          reply += tree_;
          // One write may take only part of a large reply, so done marks where the next one
          // resumes.
          for (std::size_t done = 0; done < reply.size();) {
            ssize_t n = ::write(c, reply.data() + done, reply.size() - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
          }
        }
      }
      ::close(c);
    }
  }

  std::string tree_;
  std::string dir_, path_;
  int fd_ = -1;
  std::jthread thread_;
};

void look_up(benchmark::State& state, const std::string& tree, std::size_t expected) {
  TreePeer peer(tree);
  auto windows = vl::os::make_i3_window_system(peer.path());
  for (auto _ : state) {
    auto listed = windows->windows();
    if (!listed || listed->size() != expected) {
      state.SkipWithError("the look-up failed");
      return;
    }
    benchmark::DoNotOptimize(listed->front());
  }
  state.counters["reply_bytes"] = static_cast<double>(tree.size());
}

// Only the innermost node stands for a window, so one result is expected at any depth.
void BM_DeepTree(benchmark::State& state) {
  look_up(state, deep_tree(static_cast<int>(state.range(0))), 1);
}
BENCHMARK(BM_DeepTree)->Arg(20'000)->Unit(benchmark::kMillisecond);

void BM_WideTree(benchmark::State& state) {
  const auto width = static_cast<int>(state.range(0));
  look_up(state, wide_tree(width), static_cast<std::size_t>(width));
}
BENCHMARK(BM_WideTree)->Arg(5'000)->Arg(50'000)->Unit(benchmark::kMillisecond);

}  // namespace
