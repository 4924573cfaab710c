// The open tabs of a Chromium-family browser (Chromium, Google Chrome, Brave, Microsoft Edge),
// read from the session log its profile keeps.
//
// The log is the file "Sessions/Session_<time>" of a profile folder (the highest time is the
// running browser's; older builds keep one "Current Session" file in the profile folder
// instead). The browser only ever appends to it while it runs and starts a new one now and
// then, so reading it at any moment gives a whole prefix of commands and perhaps a part of
// the last one. What this reader relies on, as the browser writes it:
//
//   file     := "SNSS" version:i32 command*          (version 3; 1 from older builds)
//   command  := size:u16 id:u8 payload[size - 1]
//
// All numbers are little-endian. Most payloads are plain fixed records of 32-bit fields;
// the navigation payload is a pickle: its own 32-bit payload size, then 32-bit fields, a
// string as a 32-bit byte count and the bytes, a UTF-16 string as a 32-bit count of code
// units and the units, each field padded to four bytes. The commands used:
//
//   0   tab into window            window:i32 tab:i32
//   2   tab's place in its window  tab:i32 index:i32
//   6   navigation entry           pickle: tab:i32 index:i32 url:string title:string16 ...
//   7   tab's shown entry          tab:i32 index:i32
//   16  tab closed                 tab:i32 (4 bytes of padding, the time)
//   17  window closed              window:i32 (4 bytes of padding, the time)
//   24  entries dropped            tab:i32 index:i32 count:i32 (the later entries move down)
//
// Everything else (window bounds and kind, pinning, groups, activity times, the marker 255
// that ends the first snapshot) is skipped by its size. A tab is open when it sits in a
// window, neither it nor its window was closed later in the log, and the entry it shows is
// known; going back or forward only moves the shown index, so the entry written last for
// that index is the page the tab shows. Titles are often empty: the browser writes an entry
// as its page starts loading and does not always write it again once the title is known.
//
// Any thread; nothing here keeps state.
#pragma once

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/agent/browser_tabs.h"

namespace vl {

// A session log longer than this is not read (the browser starts a fresh log long before).
inline constexpr std::uint64_t kMaxChromiumSessionBytes = std::uint64_t{32} << 20;
// A log of more commands than this is not a session this reader trusts.
inline constexpr std::size_t kMaxChromiumSessionCommands = std::size_t{1} << 20;

// The open tabs of an SNSS session log, by window in the order the log first names them and
// by place within the window, as checked_tab keeps them. None when the bytes are no session
// log (another magic, an unknown version, more commands than the limit), or once `stop` is
// requested; a cut-off last command is left out. At most 10,000 tabs and 50,000 entries
// of the log are followed, so that what is kept while it is read stays within the log's own
// size and a few megabytes.
std::optional<std::vector<BrowserTab>> snss_tabs(std::string_view bytes, std::stop_token stop = {});

// The user-data folders of a browser under `home` that exist: ~/.config/<config>, the
// Flatpak build's ~/.var/app/<flatpak>/config/<config>, and with a Snap name the Snap
// build's ~/snap/<snap>/common/<config> and ~/snap/<snap>/current/.config/<config>.
std::vector<std::string> chromium_user_data_folders(const std::string& home, std::string_view config,
                                                    std::string_view flatpak, std::string_view snap);

// The profile folders of a browser's user-data folder: "Default" and every "Profile <n>"
// that is a folder, in name order.
std::vector<std::string> chromium_profiles(const std::string& user_data);

// The live session log of a profile folder: the "Sessions/Session_<n>" with the highest n,
// else "Current Session"; none when neither exists.
std::optional<std::string> chromium_session_file(const std::string& profile);

}  // namespace vl
