/*
 * Turns the test program into a small X11 client when the titles variable is set, and looks up a
 * process's first child in /proc. A client run splits the titles, loads libxcb, makes and labels
 * one window per title, then forks and leaves both processes waiting. Exit codes tell early
 * failures apart: 2 for the library, 3 for a symbol in it, 4 for an atom without a reply.
 */
#include "tests/support/x_client.h"

#include <dlfcn.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace vl::test {

namespace {

template <typename F>
F resolve(void* h, const char* name) {
  auto f = reinterpret_cast<F>(::dlsym(h, name));
  if (!f) std::_Exit(3);
  return f;
}

}  // namespace

int run_x_client_if_asked() {
  const char* titles = std::getenv(kXClientTitlesVar);
  if (!titles) return 0;
  std::vector<std::string> names;
  std::string rest = titles;
  // Each pass takes the text before the first bar and erases it with the bar: "a|b" gives "a" here
  // and leaves "b" for the push after the loop. An empty variable therefore still gives one
  // window, with an empty title.
  for (std::size_t bar; (bar = rest.find('|')) != std::string::npos; rest.erase(0, bar + 1))
    names.push_back(rest.substr(0, bar));
  names.push_back(rest);

  // The library is loaded at run time, so the xcb header supplies only types and constants here
  // and the functions must be called through these pointers.
  void* h = ::dlopen("libxcb.so.1", RTLD_NOW);
  if (!h) std::_Exit(2);
  auto connect = resolve<decltype(&xcb_connect)>(h, "xcb_connect");
  auto get_setup = resolve<decltype(&xcb_get_setup)>(h, "xcb_get_setup");
  auto roots = resolve<decltype(&xcb_setup_roots_iterator)>(h, "xcb_setup_roots_iterator");
  auto generate_id = resolve<decltype(&xcb_generate_id)>(h, "xcb_generate_id");
  auto create_window = resolve<decltype(&xcb_create_window)>(h, "xcb_create_window");
  auto change_property = resolve<decltype(&xcb_change_property)>(h, "xcb_change_property");
  auto map_window = resolve<decltype(&xcb_map_window)>(h, "xcb_map_window");
  auto intern_atom = resolve<decltype(&xcb_intern_atom)>(h, "xcb_intern_atom");
  auto intern_atom_reply = resolve<decltype(&xcb_intern_atom_reply)>(h, "xcb_intern_atom_reply");
  auto flush = resolve<decltype(&xcb_flush)>(h, "xcb_flush");
  auto atom = [&](xcb_connection_t* c, const char* name) {
    auto* r = intern_atom_reply(c, intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    if (!r) std::_Exit(4);
    xcb_atom_t a = r->atom;
    std::free(r);
    return a;
  };

  xcb_connection_t* c = connect(nullptr, nullptr);
  xcb_screen_t* screen = roots(get_setup(c)).data;
  const xcb_atom_t pid_atom = atom(c, "_NET_WM_PID");
  const xcb_atom_t net_name = atom(c, "_NET_WM_NAME");
  const xcb_atom_t utf8 = atom(c, "UTF8_STRING");
  char host[256] = {};
  ::gethostname(host, sizeof host - 1);
  const std::uint32_t pid = static_cast<std::uint32_t>(::getpid());
  // WM_CLASS holds two null-terminated strings, instance then class. The nulls are appended as
  // characters so that size() counts them: 7 + 1 + 7 + 1 = 16 bytes.
  const std::string class_prop = std::string("xclient") + '\0' + "XClient" + '\0';
  std::int16_t offset = 10;
  for (const auto& title : names) {
    xcb_window_t w = generate_id(c);
    create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, offset, offset, 300, 120, 1,
                  XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    offset = static_cast<std::int16_t>(offset + 40);
    change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                    static_cast<std::uint32_t>(class_prop.size()), class_prop.data());
    change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                    static_cast<std::uint32_t>(title.size()), title.data());
    change_property(c, XCB_PROP_MODE_REPLACE, w, net_name, utf8, 8, static_cast<std::uint32_t>(title.size()),
                    title.data());
    change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLIENT_MACHINE, XCB_ATOM_STRING, 8,
                    static_cast<std::uint32_t>(std::strlen(host)), host);
    change_property(c, XCB_PROP_MODE_REPLACE, w, pid_atom, XCB_ATOM_CARDINAL, 32, 1, &pid);
    map_window(c, w);
  }
  // Requests are buffered in the client, and nothing after this point would send them, so without
  // the flush the windows might never appear.
  flush(c);

  // The agent's stand-in: it holds no part of the connection and only waits.
  pid_t child = ::fork();
  if (child == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The death signal covers only a parent that dies after prctl. If the client ended before
    // that, the parent id has already changed and the child leaves by itself.
    if (::getppid() != static_cast<pid_t>(pid)) std::_Exit(0);
    for (;;) ::pause();
  }
  // The client must stay alive, since the X server destroys its windows once the connection
  // closes.
  for (;;) ::pause();
}

std::optional<pid_t> first_child_of(pid_t pid) {
  const std::string path = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children";
  std::ifstream in(path);
  long child = 0;
  // The file lists child ids separated by spaces, and only the first is read. A missing or empty
  // file fails the extraction and gives no value.
  if (in >> child && child > 0) return static_cast<pid_t>(child);
  return std::nullopt;
}

}  // namespace vl::test
