// The rows that the application builds for the board's lists and the views show.
//
// Plain values: the board model fills them on the user-interface thread and hands whole
// lists to the row models (row_models.h), which publish them to the views under the role
// names of the field names below. Texts are UTF-8 and already translated.
#pragma once

#include <QImage>

#include <string>
#include <vector>

namespace vl::app {

// One session of a card, in running-first order.
struct SessionRow {
  std::string session_id;  // the session's id; sent back with `card_session`
  std::string activity{};  // activity label
  std::string task{};      // empty when the session has none
  std::string agent{};     // display name of the session's tool
  std::string ago{};       // relative time since the session was last seen
  bool waiting = false;    // status "waiting"

  bool operator==(const SessionRow&) const = default;
};

// A link shown as a chip (a card's links, the links editor's own and common links).
struct LinkChip {
  std::string kind;  // icon kind
  std::string label;
  std::string url;
  int index = -1;  // position in the project's links; -1 for a common-link choice

  bool operator==(const LinkChip&) const = default;
};

// A link found automatically for a project.
struct AutoLink {
  std::string key;  // "repo" or "home"
  std::string label;
  std::string url;
  std::string kind;     // icon kind
  bool hidden = false;  // the user hid this link

  bool operator==(const AutoLink&) const = default;
};

// One word of a card's place line (split so that the line wraps between words only).
struct CardWord {
  std::string text;
  bool window_open = false;  // an editor window is open on the folder (same for every word)

  bool operator==(const CardWord&) const = default;
};

// A local test page of a project.
struct TestPage {
  std::string label;  // host:port/path
  std::string title{};
  std::string url;

  bool operator==(const TestPage&) const = default;
};

// One row of the extras popover: the top session of a project that has no card.
struct LiveSessionRow {
  std::string project_name;
  std::string activity{};
  std::string project_path{};  // the project's folder
  std::string session_id{};    // the top session's id
  std::string agent{};
  std::string ago{};
  bool waiting = false;

  bool operator==(const LiveSessionRow&) const = default;
};

// A folder of the new-folders shelf, the slot suggestions, or the hidden/ignored lists.
struct FolderRow {
  std::string name;
  std::string short_path{};
  std::string path{};
  std::string ai_label{};
  std::string ai_task{};  // task of the folder's session (slot suggestions only), else empty
  bool has_ai = false;
  bool ai_waiting = false;  // the folder's session waits (slot suggestions only)

  bool operator==(const FolderRow&) const = default;
};

struct NoteRow {
  std::string id;
  std::string preview{};
  std::string updated_ago{};

  bool operator==(const NoteRow&) const = default;
};

// One row of the work-history list.
struct HistoryItem {
  std::string kind;  // "day", "commit" or "turn"
  std::string badge;
  std::string agent_line;
  std::string result;
  std::string detail;
  std::string time;
  std::string text;

  bool operator==(const HistoryItem&) const = default;
};

// One item of the work-history strip: one current agent session of the folder.
struct StripItem {
  std::string activity;
  std::string text;   // the session's title, else its task, else empty
  std::string agent;  // display name of the session's tool
  bool waiting = false;

  bool operator==(const StripItem&) const = default;
};

// An application of the shortcut row.
struct DockApp {
  QImage icon{};  // 64 x 64 RGBA, premultiplied; a null image shows no icon
  std::string name;
  std::string path{};  // bundle path (the .desktop file or executable on Linux)
  bool running = false;

  bool operator==(const DockApp&) const = default;
};

// One card of the board. The top session is the first of `sessions`.
struct ProjectCard {
  std::vector<LinkChip> links{};       // own links shown on the card
  std::vector<LinkChip> more_links{};  // own links of the overflow popover
  std::vector<CardWord> place_words{};
  std::vector<SessionRow> sessions{};  // running first
  std::vector<TestPage> test_pages{};
  std::string name;
  std::string more_sessions{};
  std::string activity{};
  std::string repo_label{};
  std::string folder;  // the card's key
  std::string task{};
  std::string tests_label{};
  std::string status{};  // "running", "waiting", "open", "ended", ... or "idle"
  std::string agent{};
  std::string ago{};
  bool waiting_recent = false;
  bool cursor_session = false;
  bool has_session = false;
  bool has_homepage = false;
  bool other_waiting_recent = false;
  bool other_waiting = false;
  bool registered = false;
  bool github = false;
  bool in_editor = false;
  std::string switch_message{};
  bool switch_warning = false;

  bool operator==(const ProjectCard&) const = default;
};

}  // namespace vl::app
