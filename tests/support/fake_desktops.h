// Stand-ins for the window systems of desktop sessions, for tests of core/os/linux's window
// routes. Each holds one table of windows (most recent first) and an active one, answers in
// its peer's own protocol, and records what it was asked to activate:
//
// - FakeI3: a Unix socket speaking i3-ipc (GET_TREE, RUN_COMMAND "[con_id=N] focus"), as sway
//   and i3 do.
// - FakeHyprland: Hyprland's request socket ("j/clients", "j/activewindow",
//   "dispatch focuswindow address:…").
// - PrivateBus: a dbus-daemon of its own on a socket in a temporary folder.
// - FakeKWin: owns org.kde.KWin on a bus and runs what the scripts it is given would do: it
//   finds the callDBus target in the script and answers the window list, or activates the
//   window that the script names.
// - FakeGnomeShell: owns our extension's service and activates the window of a process (or of
//   its parent, as the process table given says) whose title holds the word.
//
// Each also holds a table of outputs (set_outputs), answered in its peer's form: sway's outputs
// and workspaces (the workspace's rectangle is the output less its bars), Hyprland's monitors
// in pixels with their reserved edges and the cursor, KWin's script answer, and our GNOME
// extension's Outputs(); sway and Hyprland also move the windows of a process they know.
//
// Every peer runs on a thread of its own until the object goes. The tables are guarded, so a
// test reads them while the peer runs.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_dir.h"

namespace vl::test {

class Background;

struct FakeWindow {
  std::string id;  // the peer's own id: a container number, an address, a KWin uuid
  std::uint32_t pid = 0;
  std::string title;
  std::string app_class;
};

// The windows and the requests of one peer.
struct WindowTable {
  std::vector<FakeWindow> windows;  // most recent first
  std::optional<std::string> active;
  std::vector<std::string> activated;  // ids, in order
  // Makes `id` the active window and the most recent one; false when there is no such window.
  bool focus(std::string id);  // by value: callers pass ids that live in `windows`
};

// An output in the compositor's logical coordinates, with the rows its bars keep.
struct FakeOutput {
  std::string name;
  int x = 0, y = 0, w = 0, h = 0;
  int bar_top = 0, bar_bottom = 0;
  double scale = 1;
};

struct OutputTable {
  std::vector<FakeOutput> outputs;
  std::size_t focused = 0;                    // the output with the focus
  std::optional<std::pair<int, int>> pointer;  // none: the peer does not say
};

class FakeWindowPeer {
 public:
  explicit FakeWindowPeer(WindowTable table) : table_(std::move(table)) {}
  virtual ~FakeWindowPeer() = default;
  WindowTable table() {
    std::lock_guard lock(mutex_);
    return table_;
  }
  // Changes the windows while the peer runs (a new window, a retitled one).
  template <typename Edit>
  void edit_windows(Edit edit) {
    std::lock_guard lock(mutex_);
    edit(table_);
  }
  void set_outputs(OutputTable outputs) {
    std::lock_guard lock(mutex_);
    outputs_ = std::move(outputs);
  }

 protected:
  // The outputs as a KWin script or our GNOME extension answers them (JSON). mutex_ held.
  std::string outputs_json() const;
  bool knows_window(const std::string& id) const;  // mutex_ held

  std::mutex mutex_;
  WindowTable table_;    // guarded by mutex_
  OutputTable outputs_;  // guarded by mutex_
};

class FakeI3 final : public FakeWindowPeer {
 public:
  explicit FakeI3(WindowTable table);
  ~FakeI3() override;
  const std::string& socket_path() const { return path_; }
  std::vector<std::string> commands();  // RUN_COMMAND payloads
  // From now on GET_TREE answers `payload` as it is, whatever the table holds: for trees a
  // hostile or broken peer would give.
  void answer_tree(std::string payload);

 private:
  void serve(std::stop_token stop);
  std::string tree();
  std::string outputs(std::uint32_t type);
  TempDir dir_;
  std::string path_;
  int listen_fd_ = -1;
  std::vector<std::string> commands_;     // guarded by mutex_
  std::optional<std::string> raw_tree_;   // guarded by mutex_
  std::jthread thread_;
};

class FakeHyprland final : public FakeWindowPeer {
 public:
  explicit FakeHyprland(WindowTable table);
  ~FakeHyprland() override;
  // The runtime folder with hypr/<signature>/.socket.sock in it.
  const std::string& runtime_dir() const { return dir_.path(); }
  static constexpr const char* kSignature = "fake_1700000000_1";
  std::vector<std::string> requests();

 private:
  void serve(std::stop_token stop);
  TempDir dir_;
  int listen_fd_ = -1;
  std::vector<std::string> requests_;  // guarded by mutex_
  std::jthread thread_;
};

class PrivateBus {
 public:
  PrivateBus();
  ~PrivateBus();
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;
  bool ok() const { return !address_.empty(); }
  const std::string& why() const { return why_; }
  const std::string& address() const { return address_; }

 private:
  TempDir dir_;
  std::unique_ptr<Background> daemon_;
  std::string address_;
  std::string why_;
};

// A peer that serves on a bus: ready() waits until it owns its name (or failed to).
class FakeBusPeer : public FakeWindowPeer {
 public:
  using FakeWindowPeer::FakeWindowPeer;
  bool ready();

 protected:
  void set_ready(bool owned);

 private:
  std::mutex ready_mutex_;
  int ready_ = 0;  // 0 waiting, 1 ready, -1 failed
};

class FakeKWin final : public FakeBusPeer {
 public:
  FakeKWin(const std::string& bus_address, WindowTable table);
  ~FakeKWin() override;
  int loaded_scripts();  // scripts loaded and not unloaded yet
  std::vector<std::string> scripts();  // the text of every script it was given

 private:
  void serve(std::stop_token stop, std::string address);
  std::map<std::string, std::string> loaded_;  // name -> text; guarded by mutex_
  std::vector<std::string> all_;               // guarded by mutex_
  std::jthread thread_;
};

class FakeGnomeShell final : public FakeBusPeer {
 public:
  // `parents`: pid -> parent pid, for the walk from the process up to a window owner.
  FakeGnomeShell(const std::string& bus_address, WindowTable table, std::map<std::uint32_t, std::uint32_t> parents);
  ~FakeGnomeShell() override;
  std::vector<std::pair<std::uint32_t, std::string>> calls();

 private:
  void serve(std::stop_token stop, std::string address);
  std::map<std::uint32_t, std::uint32_t> parents_;
  std::vector<std::pair<std::uint32_t, std::string>> calls_;  // guarded by mutex_
  std::jthread thread_;
};

}  // namespace vl::test
