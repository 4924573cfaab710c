// The rows that the application builds for the board's lists and the views show.
//
// Plain values: the board model fills them on the user-interface thread and hands whole
// lists to the row models (row_models.h), which publish them to the views under the role
// names of the field names below. Texts are UTF-8 and already translated.
//
// Each row's roles are listed once, in the `VL_…_ROLES(X)` list after its struct: the role
// names, their numbers (Qt::UserRole + position) and the values the models give all come from
// it, and app/ui/README.md's roles table is checked against it. A new field becomes a role by
// adding it to the list (and to the README's table).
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
#define VL_SESSION_ROW_ROLES(X) X(session_id) X(activity) X(task) X(agent) X(ago) X(waiting)

// A link shown as a chip (a card's links, the links editor's own and common links).
struct LinkChip {
  std::string kind;  // icon kind
  std::string label;
  std::string url;
  int index = -1;  // position in the project's links; -1 for a common-link choice

  bool operator==(const LinkChip&) const = default;
};
#define VL_LINK_CHIP_ROLES(X) X(kind) X(label) X(url) X(index)

// A link found automatically for a project.
struct AutoLink {
  std::string key;  // "repo" or "home"
  std::string label;
  std::string url;
  std::string kind;     // icon kind
  bool hidden = false;  // the user hid this link

  bool operator==(const AutoLink&) const = default;
};
#define VL_AUTO_LINK_ROLES(X) X(key) X(label) X(url) X(kind) X(hidden)

// One word of a card's place line (split so that the line wraps between words only).
struct CardWord {
  std::string text;
  bool window_open = false;  // an editor window is open on the folder (same for every word)

  bool operator==(const CardWord&) const = default;
};
#define VL_CARD_WORD_ROLES(X) X(text) X(window_open)

// A local test page of a project.
struct TestPage {
  std::string label;  // host:port/path
  std::string title{};
  std::string url;

  bool operator==(const TestPage&) const = default;
};
#define VL_TEST_PAGE_ROLES(X) X(label) X(title) X(url)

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
#define VL_LIVE_SESSION_ROW_ROLES(X) X(project_name) X(activity) X(project_path) X(session_id) \
  X(agent) X(ago) X(waiting)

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
#define VL_FOLDER_ROW_ROLES(X) X(name) X(short_path) X(path) X(ai_label) X(ai_task) X(has_ai) \
  X(ai_waiting)

struct NoteRow {
  std::string id;
  std::string preview{};
  std::string updated_ago{};

  bool operator==(const NoteRow&) const = default;
};
#define VL_NOTE_ROW_ROLES(X) X(id) X(preview) X(updated_ago)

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
#define VL_HISTORY_ITEM_ROLES(X) X(kind) X(badge) X(agent_line) X(result) X(detail) X(time) \
  X(text)

// One item of the work-history strip: one current agent session of the folder.
struct StripItem {
  std::string activity;
  std::string text;   // the session's title, else its task, else empty
  std::string agent;  // display name of the session's tool
  bool waiting = false;

  bool operator==(const StripItem&) const = default;
};
#define VL_STRIP_ITEM_ROLES(X) X(activity) X(text) X(agent) X(waiting)

// An application of the shortcut row.
struct DockApp {
  QImage icon{};  // 64 x 64 RGBA, premultiplied; a null image shows no icon
  std::string name;
  std::string path{};  // bundle path (the .desktop file or executable on Linux)
  bool running = false;

  bool operator==(const DockApp&) const = default;
};
#define VL_DOCK_APP_ROLES(X) X(icon) X(name) X(path) X(running)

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
// A card's roles: first its child lists (each a model of its own), then its plain fields.
#define VL_PROJECT_CARD_LIST_ROLES(X) X(links) X(more_links) X(place_words) X(sessions) \
  X(test_pages)
#define VL_PROJECT_CARD_ROLES(X) X(name) X(more_sessions) X(activity) X(repo_label) X(folder) \
  X(task) X(tests_label) X(status) X(agent) X(ago) X(waiting_recent) X(cursor_session) \
  X(has_session) X(has_homepage) X(other_waiting_recent) X(other_waiting) X(registered) \
  X(github) X(in_editor) X(switch_message) X(switch_warning)

}  // namespace vl::app
