// The fixed label texts of the user interface: one text property of the `UiText` global per
// label. `UiLabel` names them in the order in which the application writes them; the texts
// themselves come from the application (translated), the interface only binds to them.
// Plain data, no Qt: the application's text code reads the names and wordings from here.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace vl::ui {

// Numbers the interface's fixed labels and gives each a property name and an English and a Korean
// wording. The enumerators run from 0 without gaps, and that number is the row in both
// kUiLabelNames and kUiLabelWordings, so ui_label_name and ui_label_wording are plain array
// lookups. The three lists must therefore keep the same order and length: a label inserted in one
// has to go to the same place in the other two, and kUiLabelCount has to be raised. A row out of
// place still compiles and puts the wrong text under a label.
enum class UiLabel : int {
  // Value 0, the start of the numbering. An explicit number on a later enumerator would shift it
  // and those after it away from their table rows.
  this_mac_label,
  // shelf_empty quotes this text, "+ Add folder", in both languages, so the two have to be changed
  // together.
  add_folder_label,
  // no_ignored_folders and auto_add_help refer to this text by its wording, so a new wording has
  // to reach them too.
  new_folders_button,
  arrange_label,
  done_label,
  // The text speaks of dragging; the keyboard's way to move a card in arrange mode is Alt with an
  // arrow, decided in decide_board_key.
  arrange_hint,
  shown_on_board,
  // no_hidden_projects quotes this entry when it explains how a card is taken off the board, so
  // both wordings have to agree.
  hide_project_label,
  show_again_label,
  // The two wordings aren't literal translations: the English is "Links" with an ellipsis, the
  // Korean says to manage links. That keeps its catalogue key apart from that of links_title,
  // whose Korean is the bare word.
  links_menu_label,
  links_title,
  no_links_yet,
  common_links_title,
  // Makes two statements about behaviour: picking a link fills in the service's front page, and
  // links are kept on this Mac only. A change to how links are filled in or stored has to be
  // matched here.
  common_links_help,
  name_label,
  close_label,
  // The heading for the row of apps at the bottom of the board. It is easily mixed up with
  // shortcut_title, which stands for the key combination that shows the quick board.
  shortcuts_title,
  add_app_label,
  add_app_prompt,
  // remove_label, delete_label and remove_project_label use three different Korean wordings, so
  // each has its own key in the message catalogue and can be translated separately.
  remove_label,
  show_shortcut_row,
  // Tells the user that the list survives when the row is switched off, so hiding the row must not
  // clear the list.
  shortcut_row_off_note,
  no_shortcuts,
  shortcuts_help,
  auto_label,
  hide_label,
  projects_tab,
  no_hidden_projects,
  no_ignored_folders,
  settings_title,
  dashboard_label,
  back_to_board_label,
  rename_label,
  notes_title,
  // Names Space as the key for a new note, as new_note_hint does. The key is chosen in
  // decide_board_key, which calls open_compose for an unmodified Space; another key there means
  // new wordings for both labels.
  notes_empty,
  back_to_notes_label,
  delete_label,
  new_note_title,
  new_note_hint,
  note_placeholder,
  save_label,
  // Names three keys in one line. The Esc part corresponds to the first test in escape, which
  // writes composing as false before it looks at anything else that is open.
  compose_hint,
  remove_project_label,
  ignore_label,
  add_label,
  stop_ignoring_label,
  open_window_label,
  work_history_title,
  cancel_label,
  stop_recording_label,
  // "+ Add" and the plain "Add" of add_label differ in Korean as well, so the plus sign is part of
  // the translated text and isn't added by the interface.
  add_link_label,
  pinned_tip,
  // Has the same wording as new_folders_button in both languages but an index of its own, 52
  // against 2. Since the Korean text is the catalogue key, the two share one translation in other
  // languages; telling them apart there would take a different Korean wording.
  shelf_title,
  shelf_intro,
  shelf_empty,
  estimated_label,
  // The long explanation behind estimated_label: the state is inferred from the time of the chat's
  // last activity, so the text warns that a finished chat can still look busy.
  cursor_estimate_note,
  no_editor_window,
  add_folder_prompt,
  new_folders_intro,
  sessions_tip,
  open_website_label,
  no_prompt_yet,
  loading_label,
  history_empty,
  general_tab,
  behavior_tab,
  data_tab,
  legal_tab,
  theme_title,
  color_safe_title,
  // Names the two colours, blue for working and orange for waiting, in both languages. A change of
  // the palette has to be carried into these words.
  color_safe_help,
  // Quotes the name of a macOS setting, so the wording has to follow the name the system shows in
  // that language.
  color_safe_forced_note,
  language_title,
  shortcut_title,
  shortcut_help,
  record_label,
  recording_hint,
  // One of three labels that read "Off", with update_check_off_label and usage_stats_off_label.
  // Their Korean is the same too, so one catalogue entry serves indexes 78, 104 and 107, while
  // each label remains a property that can be bound separately.
  shortcut_off_label,
  theme_system_label,
  theme_light_label,
  theme_dark_label,
  auto_add_title,
  // Describes what happens when the option is off, not when it is on; auto_add_title covers the
  // other case.
  auto_add_help,
  board_suggest_title,
  // The limit of five is spelled out as a word in both languages and not passed in as a value, so
  // a different number of slots needs new wordings.
  board_suggest_help,
  browser_tabs_title,
  // Walks the user through System Settings to the automation permission, so the path in the text
  // has to match the names macOS uses.
  browser_tabs_help,
  dev_server_running,
  // Asks for consent and states its limits: only tabs of the dev server's port are used and
  // nothing else is kept. Code that reads more than that would make the question untrue.
  browser_tabs_question,
  allow_label,
  dont_allow_label,
  see_new_folders,
  add_folder_note,
  handoff_title,
  // Lists what is handed over, the first lines of questions and replies and the names of changed
  // files, and where it goes. handoff_on_value is the short form with the same destination.
  handoff_help,
  keep_history_title,
  keep_history_help,
  update_notices_title,
  // Index 99, the first of the four rows with has_value. The "{0}" stands at a different place in
  // the English and the Korean sentence, so the host has to be put in by replacing the marker, not
  // by joining fixed parts.
  update_check_help,
  usage_share_title,
  // States the rule for the statistics: feature counts, once a day, without prompts, code or
  // project names. usage_stats_value repeats the interval and the counts and has to be changed
  // with it.
  usage_share_help,
  update_check_title,
  // The short form of update_check_help: the same daily interval, the same host marker and the
  // same statement that nothing is sent.
  update_check_value,
  update_check_off_label,
  usage_stats_title,
  // Carries the host marker although usage_share_help, the longer text on the same subject, has
  // none; has_value is therefore true for this row and false for that one.
  usage_stats_value,
  usage_stats_off_label,
  mode_title,
  server_title,
  server_address_title,
  // Quotes two other labels, connect_label and without_server_label, as the user sees them.
  // Renaming either one leaves this help pointing at a text that is no longer on the screen.
  server_connect_help,
  server_address_placeholder,
  check_label,
  connect_label,
  without_server_label,
  using_server_label,
  sent_to_server_title,
  // A complete value by itself. handoff_off_value starts with the same word but is a separate
  // sentence that also gives the reason, so the two aren't combined at run time.
  nothing_label,
  // One string with middle dots between the items, not a list put together from parts; a further
  // kind of data means editing both wordings.
  sent_to_server_value,
  handed_to_ai_title,
  handoff_on_value,
  handoff_off_value,
  full_conversations_title,
  this_mac_only_label,
  data_folder_title,
  show_in_finder_label,
  details_label,
  this_app_label,
  server_cloud_label,
  app_terms_label,
  app_privacy_label,
  app_refunds_label,
  terms_of_service_label,
  privacy_policy_label,
  refund_policy_label,
  // Value 136, the last row, which is why kUiLabelCount is 137. A label added after it needs the
  // count raised by one. Its "{0}" takes a date, unlike the other three rows with a marker, which
  // take a host name.
  last_updated_format,
};

// Written by hand and used as the size of both tables. A table with more rows than this doesn't
// compile, but one with fewer does: the rows left over are filled with empty views and, in the
// wordings, a false has_value.
inline constexpr std::size_t kUiLabelCount = 137;

// The property name of each label, indexed by UiLabel.
inline constexpr std::array<std::string_view, kUiLabelCount> kUiLabelNames = {
    "this_mac_label",
    "add_folder_label",
    "new_folders_button",
    "arrange_label",
    "done_label",
    "arrange_hint",
    "shown_on_board",
    "hide_project_label",
    "show_again_label",
    "links_menu_label",
    "links_title",
    "no_links_yet",
    "common_links_title",
    "common_links_help",
    "name_label",
    "close_label",
    "shortcuts_title",
    "add_app_label",
    "add_app_prompt",
    "remove_label",
    "show_shortcut_row",
    "shortcut_row_off_note",
    "no_shortcuts",
    "shortcuts_help",
    "auto_label",
    "hide_label",
    "projects_tab",
    "no_hidden_projects",
    "no_ignored_folders",
    "settings_title",
    "dashboard_label",
    "back_to_board_label",
    "rename_label",
    "notes_title",
    "notes_empty",
    "back_to_notes_label",
    "delete_label",
    "new_note_title",
    "new_note_hint",
    "note_placeholder",
    "save_label",
    "compose_hint",
    "remove_project_label",
    "ignore_label",
    "add_label",
    "stop_ignoring_label",
    "open_window_label",
    "work_history_title",
    "cancel_label",
    "stop_recording_label",
    "add_link_label",
    "pinned_tip",
    "shelf_title",
    "shelf_intro",
    "shelf_empty",
    "estimated_label",
    "cursor_estimate_note",
    "no_editor_window",
    "add_folder_prompt",
    "new_folders_intro",
    "sessions_tip",
    "open_website_label",
    "no_prompt_yet",
    "loading_label",
    "history_empty",
    "general_tab",
    "behavior_tab",
    "data_tab",
    "legal_tab",
    "theme_title",
    "color_safe_title",
    "color_safe_help",
    "color_safe_forced_note",
    "language_title",
    "shortcut_title",
    "shortcut_help",
    "record_label",
    "recording_hint",
    "shortcut_off_label",
    "theme_system_label",
    "theme_light_label",
    "theme_dark_label",
    "auto_add_title",
    "auto_add_help",
    "board_suggest_title",
    "board_suggest_help",
    "browser_tabs_title",
    "browser_tabs_help",
    "dev_server_running",
    "browser_tabs_question",
    "allow_label",
    "dont_allow_label",
    "see_new_folders",
    "add_folder_note",
    "handoff_title",
    "handoff_help",
    "keep_history_title",
    "keep_history_help",
    "update_notices_title",
    "update_check_help",
    "usage_share_title",
    "usage_share_help",
    "update_check_title",
    "update_check_value",
    "update_check_off_label",
    "usage_stats_title",
    "usage_stats_value",
    "usage_stats_off_label",
    "mode_title",
    "server_title",
    "server_address_title",
    "server_connect_help",
    "server_address_placeholder",
    "check_label",
    "connect_label",
    "without_server_label",
    "using_server_label",
    "sent_to_server_title",
    "nothing_label",
    "sent_to_server_value",
    "handed_to_ai_title",
    "handoff_on_value",
    "handoff_off_value",
    "full_conversations_title",
    "this_mac_only_label",
    "data_folder_title",
    "show_in_finder_label",
    "details_label",
    "this_app_label",
    "server_cloud_label",
    "app_terms_label",
    "app_privacy_label",
    "app_refunds_label",
    "terms_of_service_label",
    "privacy_policy_label",
    "refund_policy_label",
    "last_updated_format",
};

// The label must be one of the enumerators, because the index isn't checked at run time.
// arrange_label has the value 3 and gives the fourth name, "arrange_label". The view points at a
// literal and stays valid for the whole run.
constexpr std::string_view ui_label_name(UiLabel label) {
  return kUiLabelNames[static_cast<std::size_t>(label)];
}

// The English and the Korean wording of each label, indexed by UiLabel. The Korean wording
// is also the key of the other languages' wordings in the message catalogue. A wording with
// `has_value` holds one "{0}": the vendor site's host name in the update and usage rows,
// the legal documents' last-change date in `last_updated_format`.
struct UiLabelWording {
  // Plain text that may go beyond Latin-1, such as arrows, dashes and the ellipsis, so size()
  // counts code units and not characters.
  std::string_view en;
  // Doubles as a lookup key, so even a small correction here, a space or a full stop, separates
  // the row from its translations until the catalogue is changed as well.
  std::string_view ko;
  // Set by hand and not worked out from the text, so adding or removing a "{0}" means changing
  // this too. The marker has to be in both wordings.
  bool has_value;
};

// The position alone ties a row to its label; the names at the ends of the rows are there for the
// reader and aren't checked. The double braces are needed because std::array wraps a plain array
// whose rows are braced lists themselves.
inline constexpr std::array<UiLabelWording, kUiLabelCount> kUiLabelWordings = {{
    {"this Mac", "이 Mac", false},  // this_mac_label
    {"+ Add folder", "+ 폴더 추가", false},  // add_folder_label
    {"New folders", "새 폴더", false},  // new_folders_button
    {"Arrange", "순서 바꾸기", false},  // arrange_label
    {"Done", "완료", false},  // done_label
    {"Drag cards to where you want them", "카드를 끌어 원하는 자리에 놓으세요", false},  // arrange_hint
    {"↑ Shown on the board", "↑ 여기까지 상황판에 보입니다", false},  // shown_on_board
    {"Hide project", "프로젝트 숨기기", false},  // hide_project_label
    {"Show again", "다시 표시", false},  // show_again_label
    {"Links…", "링크 관리", false},  // links_menu_label
    {"Links", "링크", false},  // links_title
    {"No links yet — pick one below to add it", "아직 붙인 링크가 없습니다 — 아래에서 골라 추가하세요", false},  // no_links_yet
    {"Common links", "자주 쓰는 링크", false},  // common_links_title
    {"Picking one fills in the service's front page. Paste this project's console address instead and the icon opens it directly. Links are kept on this Mac only.", "고르면 그 서비스의 첫 화면 주소가 들어갑니다. 이 프로젝트의 콘솔 주소로 바꿔 넣으면 누를 때 바로 그 화면이 열립니다. 링크는 이 Mac 에만 적습니다.", false},  // common_links_help
    {"Name", "이름", false},  // name_label
    {"Close", "닫기", false},  // close_label
    {"Shortcuts", "바로가기", false},  // shortcuts_title
    {"Add app…", "앱 추가…", false},  // add_app_label
    {"Add an app to shortcuts", "바로가기에 앱 추가", false},  // add_app_prompt
    {"Remove", "빼기", false},  // remove_label
    {"Show the shortcut row on the board", "판 아래에 바로가기 줄 보이기", false},  // show_shortcut_row
    {"Turning it off keeps the list", "꺼도 목록은 남습니다", false},  // shortcut_row_off_note
    {"No shortcuts — add an app and it shows in a row at the bottom of the board", "바로가기가 없습니다 — 앱을 추가하면 판 맨 아래 줄에 보입니다", false},  // no_shortcuts
    {"Shown in a row at the bottom of the board. Click to open the app, or switch to it if it's already running.", "판 맨 아래 줄에 보입니다. 누르면 앱을 열고, 이미 떠 있으면 그 앱으로 갑니다.", false},  // shortcuts_help
    {"auto", "자동", false},  // auto_label
    {"Hide", "숨기기", false},  // hide_label
    {"Projects", "프로젝트", false},  // projects_tab
    {"No hidden projects. Use ⋯ › Hide project on a card to take it off the board.", "숨긴 프로젝트가 없습니다. 카드의 ⋯ › 프로젝트 숨기기로 상황판에서만 숨깁니다.", false},  // no_hidden_projects
    {"No ignored folders. Folders you ignore under New folders show up here.", "무시한 폴더가 없습니다. 새 폴더에서 무시한 폴더가 여기에 모입니다.", false},  // no_ignored_folders
    {"Settings", "설정", false},  // settings_title
    {"Dashboard ↗", "대시보드 ↗", false},  // dashboard_label
    {"← Board", "← 상황판", false},  // back_to_board_label
    {"Rename", "이름 바꾸기", false},  // rename_label
    {"Notes", "메모", false},  // notes_title
    {"Press Space on the board to open a new note", "판에서 Space 를 누르면 새 메모 창이 열립니다", false},  // notes_empty
    {"← Notes", "← 메모", false},  // back_to_notes_label
    {"Delete", "지우기", false},  // delete_label
    {"New note", "새 메모", false},  // new_note_title
    {"New note — press Space on the board", "새 메모 — 판에서 Space", false},  // new_note_hint
    {"Jot anything down", "무엇이든 적어 두세요", false},  // note_placeholder
    {"Save", "저장하기", false},  // save_label
    {"Enter to save · ⇧Enter for a new line · Esc to close", "Enter 저장 · ⇧Enter 줄바꿈 · Esc 닫기", false},  // compose_hint
    {"Remove project", "프로젝트 제거", false},  // remove_project_label
    {"Ignore", "무시", false},  // ignore_label
    {"Add", "추가", false},  // add_label
    {"Stop ignoring", "무시 해제", false},  // stop_ignoring_label
    {"Open window", "창 열기", false},  // open_window_label
    {"Work history", "작업 내역", false},  // work_history_title
    {"Cancel", "취소", false},  // cancel_label
    {"Stop recording this folder", "앞으로 이 폴더는 기록하지 않기", false},  // stop_recording_label
    {"+ Add", "+ 추가", false},  // add_link_label
    {"Pinned — click to let it close again", "고정됨 — 누르면 풉니다", false},  // pinned_tip
    {"New folders", "새 폴더", false},  // shelf_title
    {"Folders where you used AI. Add one to make it a slot and start keeping its history. Ignore it and nothing is recorded.", "AI 를 쓴 폴더입니다. 추가하면 프로젝트가 되고 그때부터 작업 내역이 쌓입니다. 무시하면 아무것도 남기지 않습니다.", false},  // shelf_intro
    {"No new folders yet. Folders where you use Claude Code or Codex show up here. Add one you haven't used with AI via \"+ Add folder\".", "아직 새 폴더가 없습니다. Claude Code·Codex 를 쓴 폴더가 여기에 뜹니다. 아직 AI 를 안 쓴 폴더는 \"+ 폴더 추가\" 로 넣으세요.", false},  // shelf_empty
    {"estimated", "추정", false},  // estimated_label
    {"Cursor doesn't report its state, so this is estimated from the chat's last activity. It can look busy when it has finished or is waiting for you", "Cursor 는 상태를 알려 주지 않아 대화의 마지막 활동 시각으로 짐작합니다. 끝났거나 입력을 기다리는데 작업 중으로 보일 수 있습니다", false},  // cursor_estimate_note
    {"No editor window has this folder open. Terminal windows can't be detected, so they don't show here. Click to open the folder in your editor", "이 폴더를 연 편집기 창이 없습니다. 터미널에서 도는 창은 알 수 없어 여기 보이지 않습니다. 누르면 편집기로 폴더를 엽니다", false},  // no_editor_window
    {"Pick a project folder to add as a card", "칸으로 둘 프로젝트 폴더를 직접 고릅니다", false},  // add_folder_prompt
    {"Folders where you used AI that aren't cards yet — add or ignore them", "AI 를 쓴 폴더 중 아직 칸이 아닌 것 — 추가하거나 무시합니다", false},  // new_folders_intro
    {"AI sessions in this project — click one to go to it", "이 프로젝트에서 도는 AI 세션 목록 — 하나를 누르면 그 세션으로 갑니다", false},  // sessions_tip
    {"Open the website", "홈페이지 열기", false},  // open_website_label
    {"(no prompt yet)", "(질문 없음)", false},  // no_prompt_yet
    {"Loading…", "불러오는 중…", false},  // loading_label
    {"No history yet. Talk to Claude Code or Codex in this folder and a line is added each time a reply finishes. Nothing is sent to a server.", "아직 작업 내역이 없습니다. 이 폴더에서 Claude Code 나 Codex 와 대화하면 답이 끝날 때마다 한 건씩 쌓입니다. 서버로 보내지 않습니다.", false},  // history_empty
    {"General", "일반", false},  // general_tab
    {"Behavior", "동작", false},  // behavior_tab
    {"Data", "데이터", false},  // data_tab
    {"Terms & policies", "약관·정책", false},  // legal_tab
    {"Theme", "테마", false},  // theme_title
    {"Color-blind friendly colors", "색약 친화 색", false},  // color_safe_title
    {"Working in blue, Waiting in orange — clear with red-green color blindness", "작업 중은 파랑, 입력 대기는 주황으로 — 적록색맹에게도 또렷하게", false},  // color_safe_help
    {"Always on while macOS “Differentiate without color” is on", "macOS 「색상 없이 구별」이 켜져 있어 늘 적용됩니다", false},  // color_safe_forced_note
    {"Language", "언어", false},  // language_title
    {"Quick board shortcut", "상황판 단축키", false},  // shortcut_title
    {"Shows the quick board from any app", "어느 앱에서든 이 키로 상황판을 띄웁니다", false},  // shortcut_help
    {"Record…", "직접 누르기", false},  // record_label
    {"Press the new combination — Esc to stop", "새 조합을 누르세요 — Esc 로 그만둡니다", false},  // recording_hint
    {"Off", "끔", false},  // shortcut_off_label
    {"System", "시스템 따름", false},  // theme_system_label
    {"Light", "라이트", false},  // theme_light_label
    {"Dark", "다크", false},  // theme_dark_label
    {"Add new folders as projects", "새 폴더를 바로 프로젝트로 추가", false},  // auto_add_title
    {"When off, they're only suggested under \"New folders\"", "끄면 머리글의 \"새 폴더\" 에 제안만 합니다", false},  // auto_add_help
    {"Suggest new folders in empty slots", "판의 빈자리에 새 폴더 제안", false},  // board_suggest_title
    {"With fewer than five slots, folders where you used AI fill the empty ones", "칸이 다섯보다 적으면 AI 를 쓴 새 폴더를 빈자리에 보여 줍니다", false},  // board_suggest_help
    {"Find test pages in browser tabs", "브라우저 탭에서 테스트 페이지 찾기", false},  // browser_tabs_title
    {"Shows localhost tabs of a project's dev server on its card. When on, macOS asks once per browser — if you declined, turn it on in System Settings › Privacy & Security › Automation", "프로젝트가 연 개발 서버의 localhost 탭을 칸에 보여 줍니다. 켜면 macOS 가 브라우저마다 한 번 허락을 묻습니다 — 거절했다면 시스템 설정 › 개인정보 보호 및 보안 › 자동화에서 켭니다", false},  // browser_tabs_help
    {"A project has a dev server running", "개발 서버가 열린 프로젝트가 있습니다", false},  // dev_server_running
    {"To show test pages (localhost tabs) on cards, Vorlane reads the addresses of open browser tabs. If you allow, macOS asks once per browser. Only that port's tabs are used; nothing else is kept.", "칸에 테스트 페이지(localhost 탭)를 보여 주려면 브라우저에 열린 탭의 주소를 읽어야 합니다. 허락하면 macOS 가 브라우저마다 한 번 묻습니다. 그 포트의 탭만 쓰고 나머지는 남기지 않습니다.", false},  // browser_tabs_question
    {"Allow", "허락", false},  // allow_label
    {"Don't", "안 함", false},  // dont_allow_label
    {"See new folders", "새 폴더 보기", false},  // see_new_folders
    {"Folders where you use Claude Code or Codex are suggested here", "Claude Code·Codex 를 쓴 폴더가 여기에 제안됩니다", false},  // add_folder_note
    {"AI handoff", "AI 끼리 이어 주기", false},  // handoff_title
    {"A new Claude Code session starts knowing what another AI recently did in the same folder. What it hands over (first lines of questions and replies, changed file names) goes to Anthropic with that session's conversation", "새 Claude Code 세션이 같은 폴더에서 다른 AI 가 최근에 한 일을 알고 시작합니다. 건네는 것(질문·답의 첫 줄, 고친 파일 이름)은 그 세션의 대화와 함께 Anthropic 으로 갑니다", false},  // handoff_help
    {"Keep work history", "작업 내역 보관", false},  // keep_history_title
    {"History older than this is deleted from this Mac", "이보다 오래된 작업 내역은 이 Mac 에서 지웁니다", false},  // keep_history_help
    {"Update notices", "업데이트 알림", false},  // update_notices_title
    {"Once a day, asks {0} whether a new version is out. The request carries no values (the version is compared on this Mac)", "하루에 한 번 {0} 에 새 버전이 나왔는지 묻습니다. 요청에 아무 값도 싣지 않습니다(버전 비교도 이 Mac 에서 합니다)", true},  // update_check_help
    {"Share anonymous usage stats", "익명 사용 통계 보내기", false},  // usage_share_title
    {"Sends only how often each feature was used, once a day. Never your prompts, code or project names", "기능별로 쓴 횟수만 하루에 한 번 보냅니다. 질문·코드·프로젝트 이름 같은 작업 데이터는 보내지 않습니다", false},  // usage_share_help
    {"Update check", "업데이트 확인", false},  // update_check_title
    {"Once a day to {0} — nothing sent", "하루 한 번 {0} 에 — 보내는 값 없음", true},  // update_check_value
    {"Off", "끔", false},  // update_check_off_label
    {"Anonymous usage stats", "익명 사용 통계", false},  // usage_stats_title
    {"Once a day to {0} — feature counts only", "하루 한 번 {0} 에 — 기능별 횟수만", true},  // usage_stats_value
    {"Off", "끔", false},  // usage_stats_off_label
    {"Mode", "현재 방식", false},  // mode_title
    {"Server", "서버 연결", false},  // server_title
    {"Server address", "서버 주소", false},  // server_address_title
    {"To join your team's Vorlane server, enter its address and choose Connect — this turns off \"without a server\" and logs in through your browser", "팀이 쓰는 Vorlane 서버에 붙으려면 주소를 넣고 「연결」— 서버 없이 쓰기를 끄고 브라우저에서 로그인합니다", false},  // server_connect_help
    {"https://your-server", "https://서버 주소", false},  // server_address_placeholder
    {"Check", "확인", false},  // check_label
    {"Connect", "연결", false},  // connect_label
    {"Without a server", "서버 없이 쓰기", false},  // without_server_label
    {"Using a server", "서버 사용", false},  // using_server_label
    {"Sent to the server", "서버로 보내는 것", false},  // sent_to_server_title
    {"Nothing", "없음", false},  // nothing_label
    {"Status · first line · summaries · tasks · commits", "상태 · 질문 첫 줄 · 요약 · 할 일 · 커밋", false},  // sent_to_server_value
    {"Handed to AI", "AI 에게 건네는 것", false},  // handed_to_ai_title
    {"On — into new Claude Code sessions (Anthropic)", "켬 — 새 Claude Code 세션으로 (Anthropic)", false},  // handoff_on_value
    {"Nothing — AI handoff is off", "없음 — AI 끼리 이어 주기 꺼짐", false},  // handoff_off_value
    {"Full AI conversations", "AI 대화 원문", false},  // full_conversations_title
    {"This Mac only", "이 Mac 에만", false},  // this_mac_only_label
    {"Data folder", "데이터 폴더", false},  // data_folder_title
    {"Show in Finder", "Finder 에서 보기", false},  // show_in_finder_label
    {"Details", "자세히", false},  // details_label
    {"This app", "이 앱", false},  // this_app_label
    {"Server (Vorlane Cloud)", "서버 (Vorlane Cloud)", false},  // server_cloud_label
    {"App terms", "앱 이용 조건", false},  // app_terms_label
    {"App privacy notice", "앱 개인정보 안내", false},  // app_privacy_label
    {"App refunds", "앱 환불", false},  // app_refunds_label
    {"Terms of service", "이용약관", false},  // terms_of_service_label
    {"Privacy policy", "개인정보 처리방침", false},  // privacy_policy_label
    {"Refund policy", "환불 정책", false},  // refund_policy_label
    {"Last updated: {0}", "마지막 수정: {0}", true},  // last_updated_format
}};

// Returns a reference into the constant table, so nothing is copied and the result may be kept. As
// in ui_label_name, the label has to be a real enumerator: last_updated_format gives row 136, with
// "Last updated: {0}" and has_value true. The marker is still in the text and is left for the
// caller to replace.
constexpr const UiLabelWording& ui_label_wording(UiLabel label) {
  return kUiLabelWordings[static_cast<std::size_t>(label)];
}

}  // namespace vl::ui
