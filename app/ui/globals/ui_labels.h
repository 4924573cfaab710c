// The fixed label texts of the user interface: one text property of the `UiText` global per
// label. The labels are listed once, in VL_UI_LABELS, in the order in which the application
// writes them; `UiLabel`, their names and their wordings follow from that list. The texts
// themselves come from the application (translated), the interface only binds to them.
// Plain data, no Qt: the application's text code reads the names and wordings from here.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

// X(name, English, Korean, has_value): one row per label. The Korean wording is also the key of
// the other languages' wordings in the message catalogue. A wording with `has_value` holds one
// "{0}": the vendor site's host name in the update and usage rows, the legal documents'
// last-change date in `last_updated_format`.
#define VL_UI_LABELS(X) \
  X(this_mac_label, "this computer", "이 컴퓨터", false) \
  X(add_folder_label, "+ Add folder", "+ 폴더 추가", false) \
  X(new_folders_button, "New folders", "새 폴더", false) \
  X(arrange_label, "Arrange", "순서 바꾸기", false) \
  X(done_label, "Done", "완료", false) \
  X(arrange_hint, "Drag cards to where you want them", "카드를 끌어 원하는 자리에 놓으세요", false) \
  X(shown_on_board, "↑ Shown on the board", "↑ 여기까지 상황판에 보입니다", false) \
  X(hide_project_label, "Hide project", "프로젝트 숨기기", false) \
  X(show_again_label, "Show again", "다시 표시", false) \
  X(links_menu_label, "Links…", "링크 관리", false) \
  X(links_title, "Links", "링크", false) \
  X(no_links_yet, "No links yet — pick one below to add it", "아직 붙인 링크가 없습니다 — 아래에서 골라 추가하세요", false) \
  X(common_links_title, "Common links", "자주 쓰는 링크", false) \
  X(common_links_help, "Picking one fills in the service's front page. Paste this project's console address instead and the icon opens it directly. Links are kept on this computer only.", "고르면 그 서비스의 첫 화면 주소가 들어갑니다. 이 프로젝트의 콘솔 주소로 바꿔 넣으면 누를 때 바로 그 화면이 열립니다. 링크는 이 컴퓨터에만 적습니다.", false) \
  X(name_label, "Name", "이름", false) \
  X(close_label, "Close", "닫기", false) \
  X(shortcuts_title, "Shortcuts", "바로가기", false) \
  X(add_app_label, "Add app…", "앱 추가…", false) \
  X(add_app_prompt, "Add an app to shortcuts", "바로가기에 앱 추가", false) \
  X(remove_label, "Remove", "빼기", false) \
  X(show_shortcut_row, "Show the shortcut row on the board", "판 아래에 바로가기 줄 보이기", false) \
  X(shortcut_row_off_note, "Turning it off keeps the list", "꺼도 목록은 남습니다", false) \
  X(no_shortcuts, "No shortcuts — add an app and it shows in a row at the bottom of the board", "바로가기가 없습니다 — 앱을 추가하면 판 맨 아래 줄에 보입니다", false) \
  X(shortcuts_help, "Shown in a row at the bottom of the board. Click to open the app, or switch to it if it's already running.", "판 맨 아래 줄에 보입니다. 누르면 앱을 열고, 이미 떠 있으면 그 앱으로 갑니다.", false) \
  X(auto_label, "auto", "자동", false) \
  X(hide_label, "Hide", "숨기기", false) \
  X(projects_tab, "Projects", "프로젝트", false) \
  X(no_hidden_projects, "No hidden projects. Use ⋯ › Hide project on a card to take it off the board.", "숨긴 프로젝트가 없습니다. 카드의 ⋯ › 프로젝트 숨기기로 상황판에서만 숨깁니다.", false) \
  X(no_ignored_folders, "No ignored folders. Folders you ignore under New folders show up here.", "무시한 폴더가 없습니다. 새 폴더에서 무시한 폴더가 여기에 모입니다.", false) \
  X(settings_title, "Settings", "설정", false) \
  X(dashboard_label, "Dashboard ↗", "대시보드 ↗", false) \
  X(back_to_board_label, "← Board", "← 상황판", false) \
  X(rename_label, "Rename", "이름 바꾸기", false) \
  X(notes_title, "Notes", "메모", false) \
  X(notes_empty, "Press Space on the board to open a new note", "판에서 Space 를 누르면 새 메모 창이 열립니다", false) \
  X(back_to_notes_label, "← Notes", "← 메모", false) \
  X(delete_label, "Delete", "지우기", false) \
  X(new_note_title, "New note", "새 메모", false) \
  X(new_note_hint, "New note — press Space on the board", "새 메모 — 판에서 Space", false) \
  X(note_placeholder, "Jot anything down", "무엇이든 적어 두세요", false) \
  X(save_label, "Save", "저장하기", false) \
  X(compose_hint, "Enter to save · Shift+Enter for a new line · Esc to close", "Enter 저장 · Shift+Enter 줄바꿈 · Esc 닫기", false) \
  X(remove_project_label, "Remove project", "프로젝트 제거", false) \
  X(ignore_label, "Ignore", "무시", false) \
  X(add_label, "Add", "추가", false) \
  X(stop_ignoring_label, "Stop ignoring", "무시 해제", false) \
  X(open_window_label, "Open window", "창 열기", false) \
  X(work_history_title, "Work history", "작업 내역", false) \
  X(cancel_label, "Cancel", "취소", false) \
  X(stop_recording_label, "Stop recording this folder", "앞으로 이 폴더는 기록하지 않기", false) \
  X(add_link_label, "+ Add", "+ 추가", false) \
  X(pinned_tip, "Pinned — click to let it close again", "고정됨 — 누르면 풉니다", false) \
  X(shelf_title, "New folders", "새 폴더", false) \
  X(shelf_intro, "Folders where you used AI. Add one to make it a slot and start keeping its history. Ignore it and nothing is recorded.", "AI 를 쓴 폴더입니다. 추가하면 프로젝트가 되고 그때부터 작업 내역이 쌓입니다. 무시하면 아무것도 남기지 않습니다.", false) \
  X(shelf_empty, "No new folders yet. Folders where you use Claude Code or Codex show up here. Add one you haven't used with AI via \"+ Add folder\".", "아직 새 폴더가 없습니다. Claude Code·Codex 를 쓴 폴더가 여기에 뜹니다. 아직 AI 를 안 쓴 폴더는 \"+ 폴더 추가\" 로 넣으세요.", false) \
  X(estimated_label, "estimated", "추정", false) \
  X(cursor_estimate_note, "Cursor doesn't report its state, so this is estimated from the chat's last activity. It can look busy when it has finished or is waiting for you", "Cursor 는 상태를 알려 주지 않아 대화의 마지막 활동 시각으로 짐작합니다. 끝났거나 입력을 기다리는데 작업 중으로 보일 수 있습니다", false) \
  X(no_editor_window, "No editor window has this folder open. Terminal windows are found through the folder's agent sessions, and it has none. Click to open the folder in your editor", "이 폴더를 연 편집기 창이 없습니다. 터미널 창은 폴더의 에이전트 세션으로 찾는데, 이 폴더에는 세션이 없습니다. 누르면 편집기로 폴더를 엽니다", false) \
  X(add_folder_prompt, "Pick a project folder to add as a card", "칸으로 둘 프로젝트 폴더를 직접 고릅니다", false) \
  X(new_folders_intro, "Folders where you used AI that aren't cards yet — add or ignore them", "AI 를 쓴 폴더 중 아직 칸이 아닌 것 — 추가하거나 무시합니다", false) \
  X(sessions_tip, "AI sessions in this project — click one to go to it", "이 프로젝트에서 도는 AI 세션 목록 — 하나를 누르면 그 세션으로 갑니다", false) \
  X(open_website_label, "Open the website", "홈페이지 열기", false) \
  X(no_prompt_yet, "(no prompt yet)", "(질문 없음)", false) \
  X(loading_label, "Loading…", "불러오는 중…", false) \
  X(history_empty, "No history yet. Talk to Claude Code or Codex in this folder and a line is added each time a reply finishes. Nothing is sent to a server.", "아직 작업 내역이 없습니다. 이 폴더에서 Claude Code 나 Codex 와 대화하면 답이 끝날 때마다 한 건씩 쌓입니다. 서버로 보내지 않습니다.", false) \
  X(history_empty_server, "No history yet. Talk to Claude Code or Codex in this folder and a line is added each time a reply finishes.", "아직 작업 내역이 없습니다. 이 폴더에서 Claude Code 나 Codex 와 대화하면 답이 끝날 때마다 한 건씩 쌓입니다.", false) \
  X(general_tab, "General", "일반", false) \
  X(behavior_tab, "Behavior", "동작", false) \
  X(data_tab, "Data", "데이터", false) \
  X(legal_tab, "Terms & policies", "약관·정책", false) \
  X(theme_title, "Theme", "테마", false) \
  X(color_safe_title, "Color-blind friendly colors", "색약 친화 색", false) \
  X(color_safe_help, "Working in blue, Waiting in orange — clear with red-green color blindness", "작업 중은 파랑, 입력 대기는 주황으로 — 적록색맹에게도 또렷하게", false) \
  X(color_safe_forced_note, "Always on while the desktop’s “Differentiate without color” is on", "데스크톱의 「색상 없이 구별」이 켜져 있어 늘 적용됩니다", false) \
  X(language_title, "Language", "언어", false) \
  X(shortcut_title, "Quick board shortcut", "상황판 단축키", false) \
  X(shortcut_help, "Shows the quick board from any app", "어느 앱에서든 이 키로 상황판을 띄웁니다", false) \
  X(record_label, "Record…", "직접 누르기", false) \
  X(recording_hint, "Press the new combination — Esc to stop", "새 조합을 누르세요 — Esc 로 그만둡니다", false) \
  X(shortcut_off_label, "Off", "끔", false) \
  X(theme_system_label, "System", "시스템 따름", false) \
  X(theme_light_label, "Light", "라이트", false) \
  X(theme_dark_label, "Dark", "다크", false) \
  X(auto_add_title, "Add new folders as projects", "새 폴더를 바로 프로젝트로 추가", false) \
  X(auto_add_help, "When off, they're only suggested under \"New folders\"", "끄면 머리글의 \"새 폴더\" 에 제안만 합니다", false) \
  X(board_suggest_title, "Suggest new folders in empty slots", "판의 빈자리에 새 폴더 제안", false) \
  X(board_suggest_help, "With fewer than five slots, folders where you used AI fill the empty ones", "칸이 다섯보다 적으면 AI 를 쓴 새 폴더를 빈자리에 보여 줍니다", false) \
  X(browser_tabs_title, "Find test pages in browser tabs", "브라우저 탭에서 테스트 페이지 찾기", false) \
  X(browser_tabs_help, "Shows localhost tabs of a project's dev server on its card. Vorlane reads them from the browsers' session files; no browser asks for permission", "프로젝트가 연 개발 서버의 localhost 탭을 칸에 보여 줍니다. 브라우저의 세션 파일에서 읽으므로 브라우저가 허락을 묻지 않습니다", false) \
  X(dev_server_running, "A project has a dev server running", "개발 서버가 열린 프로젝트가 있습니다", false) \
  X(browser_tabs_question, "To show test pages (localhost tabs) on cards, Vorlane reads open tab addresses from the browsers' session files. No browser asks for permission. Only that port's tabs are used; nothing else is kept.", "칸에 테스트 페이지(localhost 탭)를 보여 주려면 브라우저의 세션 파일에서 열린 탭의 주소를 읽습니다. 브라우저가 허락을 묻지는 않습니다. 그 포트의 탭만 쓰고 나머지는 남기지 않습니다.", false) \
  X(allow_label, "Allow", "허락", false) \
  X(dont_allow_label, "Don't", "안 함", false) \
  X(see_new_folders, "See new folders", "새 폴더 보기", false) \
  X(add_folder_note, "Folders where you use Claude Code or Codex are suggested here", "Claude Code·Codex 를 쓴 폴더가 여기에 제안됩니다", false) \
  X(handoff_title, "AI handoff", "AI 끼리 이어 주기", false) \
  X(handoff_help, "A new Claude Code session starts knowing what another AI recently did in the same folder. What it hands over (first lines of questions and replies, changed file names) goes to Anthropic with that session's conversation", "새 Claude Code 세션이 같은 폴더에서 다른 AI 가 최근에 한 일을 알고 시작합니다. 건네는 것(질문·답의 첫 줄, 고친 파일 이름)은 그 세션의 대화와 함께 Anthropic 으로 갑니다", false) \
  X(keep_history_title, "Keep work history", "작업 내역 보관", false) \
  X(keep_history_help, "History older than this is deleted from this computer", "이보다 오래된 작업 내역은 이 컴퓨터에서 지웁니다", false) \
  X(update_notices_title, "Update notices", "업데이트 알림", false) \
  X(update_check_help, "Once a day, asks {0} whether a new version is out. The request carries no values (the version is compared on this computer)", "하루에 한 번 {0} 에 새 버전이 나왔는지 묻습니다. 요청에 아무 값도 싣지 않습니다(버전 비교도 이 컴퓨터에서 합니다)", true) \
  X(usage_share_title, "Share anonymous usage stats", "익명 사용 통계 보내기", false) \
  X(usage_share_help, "Sends only how often each feature was used, once a day. Never your prompts, code or project names", "기능별로 쓴 횟수만 하루에 한 번 보냅니다. 질문·코드·프로젝트 이름 같은 작업 데이터는 보내지 않습니다", false) \
  X(update_check_title, "Update check", "업데이트 확인", false) \
  X(update_check_value, "Once a day to {0} — nothing sent", "하루 한 번 {0} 에 — 보내는 값 없음", true) \
  X(update_check_off_label, "Off", "끔", false) \
  X(usage_stats_title, "Anonymous usage stats", "익명 사용 통계", false) \
  X(usage_stats_value, "Once a day to {0} — feature counts only", "하루 한 번 {0} 에 — 기능별 횟수만", true) \
  X(usage_stats_off_label, "Off", "끔", false) \
  X(mode_title, "Mode", "현재 방식", false) \
  X(server_title, "Server", "서버 연결", false) \
  X(server_address_title, "Server address", "서버 주소", false) \
  X(server_connect_help, "To join your team's Vorlane server, enter its address and choose Connect — this turns off \"without a server\" and logs in through your browser", "팀이 쓰는 Vorlane 서버에 붙으려면 주소를 넣고 「연결」— 서버 없이 쓰기를 끄고 브라우저에서 로그인합니다", false) \
  X(server_address_placeholder, "https://your-server", "https://서버 주소", false) \
  X(check_label, "Check", "확인", false) \
  X(connect_label, "Connect", "연결", false) \
  X(without_server_label, "Without a server", "서버 없이 쓰기", false) \
  X(using_server_label, "Using a server", "서버 사용", false) \
  X(sent_to_server_title, "Sent to the server", "서버로 보내는 것", false) \
  X(nothing_label, "Nothing", "없음", false) \
  X(sent_to_server_value, "Status · first line · summaries · tasks · commits", "상태 · 질문 첫 줄 · 요약 · 할 일 · 커밋", false) \
  X(handed_to_ai_title, "Handed to AI", "AI 에게 건네는 것", false) \
  X(handoff_on_value, "On — into new Claude Code sessions (Anthropic)", "켬 — 새 Claude Code 세션으로 (Anthropic)", false) \
  X(handoff_off_value, "Nothing — AI handoff is off", "없음 — AI 끼리 이어 주기 꺼짐", false) \
  X(full_conversations_title, "Full AI conversations", "AI 대화 원문", false) \
  X(this_mac_only_label, "This computer only", "이 컴퓨터에만", false) \
  X(data_folder_title, "Data folder", "데이터 폴더", false) \
  X(show_in_finder_label, "Show in file manager", "파일 관리자에서 보기", false) \
  X(details_label, "Details", "자세히", false) \
  X(this_app_label, "This app", "이 앱", false) \
  X(server_cloud_label, "Server (Vorlane Cloud)", "서버 (Vorlane Cloud)", false) \
  X(app_terms_label, "App terms", "앱 이용 조건", false) \
  X(app_privacy_label, "App privacy notice", "앱 개인정보 안내", false) \
  X(app_refunds_label, "App refunds", "앱 환불", false) \
  X(terms_of_service_label, "Terms of service", "이용약관", false) \
  X(privacy_policy_label, "Privacy policy", "개인정보 처리방침", false) \
  X(refund_policy_label, "Refund policy", "환불 정책", false) \
  X(last_updated_format, "Last updated: {0}", "마지막 수정: {0}", true) \
  /* end */

namespace vl::ui {

// One enumerator per row, numbered from 0 in list order because none has an explicit value:
// `this_mac_label` is 0, `add_folder_label` is 1, `new_folders_button` is 2. The number is the
// index into both tables below. Inserting or moving a row renumbers the rows after it, and the
// tables move along with it, but a number kept anywhere else would then mean another label. Two
// rows with the same name do not compile, since an enumerator cannot be declared twice.
enum class UiLabel : int {
// The row macro has to accept all four columns although it uses only the name. Commas inside a
// wording do no harm, because they stand within string literals and do not split macro arguments.
// The comma after the name also ends the last enumerator, which the language allows.
#define VL_UI_LABEL_ENUM(name, en, ko, has_value) name,
  // The macro's name is passed without parentheses, so it stays unexpanded until the list puts a
  // row's arguments behind it; the first row then becomes `this_mac_label,`. A new column in the
  // list has to be added to all four row macros in this header. A note between the rows has to be
  // written as a block comment: the backslashes join the rows into one line before comments are
  // removed, so a line comment would swallow every row after it.
  VL_UI_LABELS(VL_UI_LABEL_ENUM)
#undef VL_UI_LABEL_ENUM
};

// Each row turns into `+1` and its arguments are dropped. The sign in front lets the rows follow
// one another with no separator between them.
#define VL_UI_LABEL_ONE(name, en, ko, has_value) +1
// The leading 0 starts the sum: three rows would give 0 +1 +1 +1 = 3, and an empty list would
// still leave a valid 0. As the length of both tables, the count grows with the list and needs no
// edit by hand. It is a separate constant and not a last enumerator, so a switch over `UiLabel`
// has no extra case to handle. Casting each number from 0 to the count minus 1 to `UiLabel` visits
// every label once.
inline constexpr std::size_t kUiLabelCount = 0 VL_UI_LABELS(VL_UI_LABEL_ONE);
#undef VL_UI_LABEL_ONE

// The property name of each label, indexed by UiLabel.
inline constexpr std::array<std::string_view, kUiLabelCount> kUiLabelNames = {
#define VL_UI_LABEL_NAME(name, en, ko, has_value) #name,
    VL_UI_LABELS(VL_UI_LABEL_NAME)
#undef VL_UI_LABEL_NAME
};

// The text is the row's name turned into a string by the preprocessor, so it matches the
// enumerator's spelling exactly, and renaming a row changes both together. The view points at a
// string literal, which lives as long as the program, so callers may keep it without copying. It
// can also be evaluated at compile time, for instance in a static assertion.
constexpr std::string_view ui_label_name(UiLabel label) {
  // A scoped enumeration does not convert to a number by itself, hence the cast. The index is not
  // checked at run time, so the argument must be one of the enumerators: a number cast to
  // `UiLabel` has to lie from 0 to `kUiLabelCount` - 1, and a negative one would turn into a huge
  // index. In a constant expression the compiler rejects an index outside the table.
  return kUiLabelNames[static_cast<std::size_t>(label)];
}

// The English and the Korean wording of each label, indexed by UiLabel.
struct UiLabelWording {
  // The length counts bytes, not characters. Encoded as UTF-8, "Links…" has six characters but
  // eight bytes, because the ellipsis takes three, so text code has to decode the view as UTF-8
  // and not as Latin-1. Wordings are not unique either: "Off" stands in three rows and "New
  // folders" in two, so a label has to be identified by its `UiLabel` and not by its text.
  std::string_view en;
  // Because this text is a lookup key as well, editing it, even by one space, also changes the
  // key, and catalogue entries have to follow. Rows with the same Korean text share one key:
  // `new_folders_button` and `shelf_title` do, and so do the three rows that read "Off" in
  // English. Their other translations therefore cannot differ by key alone. The "{0}" may stand at
  // another place than in the English text, so the value has to be inserted into the wording
  // actually chosen, not at a fixed position.
  std::string_view ko;
  bool has_value;
};

// The outer braces belong to `std::array` and the inner ones to the array it holds. Both are
// needed here because each row is a braced list itself; with a single pair, the first row would be
// taken for the whole inner array. The names table gets by with one pair because its elements are
// plain strings. The row macro has to list its values in the order of the struct's fields: both
// wordings have the same type, so swapping them would still compile and show the wrong language.
inline constexpr std::array<UiLabelWording, kUiLabelCount> kUiLabelWordings = {{
#define VL_UI_LABEL_WORDING(name, en, ko, has_value) {en, ko, has_value},
    VL_UI_LABELS(VL_UI_LABEL_WORDING)
#undef VL_UI_LABEL_WORDING
}};

// Hands out a reference to the table's own entry, so nothing is copied and the reference stays
// valid for the whole run. A caller has to look at `has_value` before showing the text. For
// `last_updated_format` it is true and the English text is "Last updated: {0}", in which the
// placeholder still has to be replaced; for `done_label` it is false and "Done" is complete as it
// stands. This function does no replacing itself.
constexpr const UiLabelWording& ui_label_wording(UiLabel label) {
  // Uses the same index as `ui_label_name`, with the same demand on its range. Both tables are
  // expanded from one list, so an index selects the same row in each: 1 gives the name
  // "add_folder_label" there and the wording "+ Add folder" here. Filling either table by hand
  // would break that pairing without a compile error as long as the lengths agreed.
  return kUiLabelWordings[static_cast<std::size_t>(label)];
}

}  // namespace vl::ui
