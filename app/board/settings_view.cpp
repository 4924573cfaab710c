/*
 * Turns settings and data folder contents into what the settings view shows. Text and list
 * builders take plain values and return strings in the current language. refresh_settings_view is
 * where they meet: it copies what it needs from AppState under one short borrow, reads the
 * configuration, the handoff switch and the stored shortcut through the data folder, then hands
 * the results to the window's setters. It writes nothing back to AppState itself, so it can be run
 * again after any change. The palette is applied separately, by apply_color_safe.
 */
#include "app/board/settings_view.h"

#include <fmt/format.h>

#include <algorithm>
#include <thread>

#include "app/base/settings.h"
#include "app/base/ui_thread.h"
#include "app/base/version.h"
#include "app/board/folder_lists.h"
#include "app/board/hotkey_actions.h"
#include "app/board/labels.h"
#include "app/board/language.h"
#include "app/board/refresh.h"
#include "app/board/server_actions.h"
#include "app/bridge/board_window_handle.h"
#include "app/shell/desktop.h"
#include "app/shell/gnome_extension.h"
#include "core/agent/quick.h"
#include "core/local/store.h"
#include "core/server/config.h"
#include "core/shared/env.h"
#include "core/shared/i18n.h"
#include "core/shared/text.h"
#include "core/shared/url.h"

namespace vl::app {

namespace {

// A section of the disclosure text: its title and the items whose condition holds.
struct Section {
  std::string title;
  // May stay empty: the section is then shown as its title alone, as happens to the vendor-site
  // section when both the update check and usage sharing are off.
  std::vector<std::string> items;
};

// A promise to the user about what is sent. A change to the usage report's contents or timing has
// to be made here too, in both strings.
std::string usage_stats_item() {
  return localize(
      "사용 통계 — 하루에 한 번, 어제까지 아직 보내지 않은 날의 기능별 사용 횟수를 보냅니다. 함께 가는 것은 "
      "이 설치에 만든 무작위 ID, 앱·시스템 버전, 언어뿐이고 프로젝트 이름·경로·질문·코드는 보내지 않습니다. "
      "설정 → 동작 → 「익명 사용 통계 보내기」로 끕니다",
      "Usage stats — once a day Vorlane sends how often each feature was used, up to yesterday, for the days "
      "not sent yet. Only a random ID made for this installation, the app and system versions and the "
      "language go with it; no project names, paths, prompts or code. Turn it off in Settings → Behavior → "
      "\"Share anonymous usage stats\"");
}

// The desktop's request to tell states apart without colour. No desktop here has such a
// setting (high contrast is another thing), so it is never made.
bool differentiate_without_color() { return false; }

}  // namespace

// Sections are gathered in reading order and joined at the end. The facts decide which sections
// and items exist: serverless with the other three off gives three sections (stays here, exchanged
// with the site, read here), while a team server with handoff on gives six.
std::string privacy_text(const PrivacyFacts& facts) {
  const std::string host(kVendorHostName);
  std::vector<Section> sections;

  Section a{localize("이 컴퓨터에만 남는 것", "Stays on this computer only"), {}};
  // With a team server these two items leave the local section and appear under "Sent to the
  // server" instead, so the same data is not described as both staying and leaving. The two
  // branches have to be edited together.
  if (facts.serverless) {
    a.items.push_back(localize("세션 상태 — 어느 폴더에서 어느 AI 가 작업 중·입력 대기인지",
                               "Session status — which AI is working or waiting in which folder"));
    a.items.push_back(localize("질문의 첫 줄", "The first line of your question"));
  }
  a.items.push_back(localize("작업 내역 — 질문·답의 첫 줄, 고친 파일 이름, 이 컴퓨터의 기록 폴더",
                             "Work history — first lines of questions and replies, names of changed files"));
  a.items.push_back(localize("AI 대화 원문 — Claude Code·Codex 가 각자 이 컴퓨터에 저장합니다. Vorlane 는 읽기만 합니다",
                             "Full AI conversations — Claude Code and Codex save them on this computer; Vorlane only reads them"));
  // Counterpart of the usage_stats_item call further down: one setting puts the usage counts
  // either here or in the exchange section, not in both.
  if (!facts.usage_share) {
    a.items.push_back(localize("사용 횟수(이름·경로 없이) — 「익명 사용 통계 보내기」를 끈 동안은 이 컴퓨터에만 남습니다",
                               "Usage counts (no names or paths) — while \"Share anonymous usage stats\" is off, they "
                               "stay on this computer"));
  }
  sections.push_back(std::move(a));

  // The condition for keeping transcripts is a per-project choice that PrivacyFacts does not
  // carry, so the text itself states the exception.
  if (!facts.serverless) {
    sections.push_back(
        {localize("서버로 가는 것", "Sent to the server"),
         {localize("세션 상태와 질문의 첫 줄(120자)", "Session status and the first line of your question (120 characters)"),
          localize("작업 요약 — 쓰고 있는 AI 가 Vorlane 도구로 남긴 것. Vorlane 앱은 AI 모델을 부르지 않습니다",
                   "Work summaries — written by the AI you use, through Vorlane's tools. The Vorlane app doesn't "
                   "call AI models itself"),
          localize("할 일, 커밋 기록", "Tasks and commit records"),
          localize("이 컴퓨터의 이름, 대화 파일의 경로, 편집기에 열린 폴더 목록, (Cursor 연동을 켰다면) Cursor 대화 제목",
                   "This computer's name, conversation file paths, the folders open in your editors, and (with \"Watch "
                   "Cursor\" on) Cursor chat titles")}});
    sections.push_back({localize("서버로 가지 않는 것", "Not sent to the server"),
                        {localize("AI 대화 원문 — 프로젝트에서 \"원문 보관\" 을 켜지 않는 한",
                                  "Full AI conversations — unless a project turns on \"keep transcripts\"")}});
  }

  // The 72 hours and 700 characters are literals inside both strings. If the handoff's own limits
  // change, the Korean and the English text both need the new numbers.
  if (facts.handoff) {
    sections.push_back(
        {localize("AI 끼리 이어 주기가 켜져 있으면", "While AI handoff is on"),
         {localize("새 Claude Code 세션이 시작할 때, 같은 폴더에서 지난 72시간 동안 다른 AI 세션이 한 일(질문·답의 첫 줄, "
                   "고친 파일 이름, 지금 작업 중인 것)을 700자 안으로 그 세션의 첫 글로 넣습니다",
                   "When a new Claude Code session starts, what other AI sessions did in the same folder in the last "
                   "72 hours (first lines of questions and replies, changed file names, what is running now) is put "
                   "into that session as its first message, in 700 characters or less"),
          localize("그 글은 Claude Code 대화의 일부가 되어 Anthropic 으로 갑니다. Codex 에서 한 일도 Claude Code 세션으로 "
                   "건너갈 수 있습니다",
                   "That message becomes part of the Claude Code conversation and goes to Anthropic. Work done in "
                   "Codex can carry over into a Claude Code session too"),
          localize("프로젝트로 추가한 폴더에서만 합니다. 설정 → 동작에서 끌 수 있습니다",
                   "Only for folders you added as projects. Turn it off in Settings → Behavior")}});
  }

  // Pushed below whether or not it got items, so the user still sees the heading when nothing is
  // exchanged. The host name is formatted in from kVendorHostName rather than typed into the text.
  Section e{localize(fmt::format("{} 과 주고받는 것", host), fmt::format("What Vorlane exchanges with {}", host)), {}};
  // One setting governs two requests, the daily update check and the notices, so both items come
  // and go with it.
  if (facts.update_check) {
    e.items.push_back(localize(
        fmt::format("업데이트 확인 — 하루에 한 번 {} 에 새 버전이 나왔는지 묻습니다. 요청에 아무 값도 싣지 않고(버전 비교도 "
                    "이 컴퓨터에서 합니다), 받는 쪽에는 인터넷 주소(IP)만 남습니다. 설정 → 동작 → 「업데이트 알림」으로 끕니다",
                    host),
        fmt::format("Update check — once a day Vorlane asks {} whether a new version is out. The request carries no "
                    "values (the version is compared on this computer); only your IP address reaches the other side. Turn "
                    "it off in Settings → Behavior → \"Update notices\"",
                    host)));
    e.items.push_back(localize("공지 — 켤 때와 6시간마다 새 공지가 있는지 묻습니다. 이것도 아무 값도 싣지 않고, 「업데이트 "
                               "알림」을 끄면 함께 멈춥니다",
                               "Notices — at launch and every 6 hours Vorlane asks whether there is a new notice. This "
                               "carries no values either, and stops when \"Update notices\" is off"));
  }
  if (facts.usage_share) e.items.push_back(usage_stats_item());
  sections.push_back(std::move(e));

  sections.push_back(
      {localize("Vorlane 가 이 컴퓨터에서 읽는 것", "What Vorlane reads on this computer"),
       {localize("Claude Code·Codex 의 대화 파일 — 답이 끝날 때 새로 늘어난 부분만",
                 "Claude Code and Codex conversation files — only the part added since the last reply"),
        localize("VS Code·Cursor 에 열린 창 목록 — \"창 열림\" 표시",
                 "The list of open VS Code and Cursor windows — for \"window open\""),
        localize("에이전트 프로세스가 아직 돌고 있는지 — 세션이 아직 살아 있는지",
                 "Whether the agents' processes are still running — to tell whether their sessions are still alive"),
        localize("상황판이 떠 있는 동안: 실행 중인 프로그램이 연 포트, 켜져 있는 브라우저의 탭 주소·제목 — 그 프로젝트의 "
                 "테스트 페이지만 보여 주고 나머지는 남기지 않습니다",
                 "While the board is open: ports opened by running programs, and the addresses and titles of tabs "
                 "in browsers that are already running — only the project's test pages are shown, the rest is not "
                 "kept"),
        localize("프로젝트의 git 원격 주소와 홈페이지 — GitHub 아이콘을 누르면 gh 로 지금 브랜치의 PR 을 GitHub 에 묻습니다",
                 "Each project's git remote and homepage — clicking the GitHub icon asks GitHub for the current "
                 "branch's pull request with gh")}});

  // A section of its title alone ends in a line feed; it is dropped so that every section,
  // empty or not, stands one empty line from the next.
  std::string text;
  for (const Section& section : sections) {
    // The separator goes before a section, not after it, so the text neither starts nor ends with
    // an empty line: three sections get two separators.
    if (!text.empty()) text += "\n\n";
    std::string block = format_list_text(section.title, section.items);
    if (block.ends_with('\n')) block.pop_back();
    text += block;
  }
  // Applied once to the finished text, so the builders above pass their strings in plain form.
  return join_hangul_words(text);
}

std::string settings_data_text(const std::string& data_home, const std::string& home) {
  // Made valid first because the result is display text; it may therefore differ from the real
  // path and should not be used to open the folder.
  std::string path = to_valid_utf8(local_store_dir(data_home));
  // An empty home must stop here: find would match it at position 0 without moving `from` forward,
  // and the loop below would not end. A home that is not UTF-8 cannot occur in a path already made
  // valid.
  if (home.empty() || !is_valid_utf8(home)) return path;
  std::string out;
  std::size_t from = 0;
  // `from` marks the end of the last match, so replaced text is not searched again. With home
  // "/home/ann", the path "/home/ann/data/local" matches at 0, adds "~" and moves `from` to 9; the
  // tail "/data/local" then gives "~/data/local".
  for (std::size_t at = path.find(home); at != std::string::npos; at = path.find(home, from)) {
    out.append(path, from, at - from);
    out += "~";
    from = at + home.size();
  }
  // Copies what follows the last match, which is the whole path when home was not found.
  out.append(path, from);
  return out;
}

std::vector<std::string> retention_labels() {
  // Paired by position with retention_values: the third label, "1 year", stands for "365" and the
  // fourth, "Forever", for "0". Adding or moving a choice means changing both lists.
  return {localize(fmt::format("{}일", 30), fmt::format("{} days", 30)),
          localize(fmt::format("{}일", 90), fmt::format("{} days", 90)), localize("1년", "1 year"),
          localize("계속", "Forever")};
}

const std::vector<std::string>& retention_values() {
  static const std::vector<std::string> values = {"30", "90", "365", "0"};
  return values;
}

const std::vector<std::string>& shortcut_presets() {
  static const std::vector<std::string> presets = {"Control+Shift+Space", "Control+Alt+W", "Alt+Space"};
  return presets;
}

ShortcutShown shortcut_shown(const std::optional<std::string>& stored) {
  if (!stored || stored->empty()) return {};
  const auto& presets = shortcut_presets();
  // Presets are matched as exact strings: "Alt+Space" is a preset, while "Alt+Control+W" counts as
  // custom although a preset names the same keys in another order.
  return {*stored, hotkey_symbols(*stored), std::find(presets.begin(), presets.end(), *stored) == presets.end()};
}

std::string hotkey_taken_message(std::string_view shortcut) {
  const std::string symbols = hotkey_symbols(shortcut);
  return localize(fmt::format("{} 는 다른 앱이 이미 쓰고 있어 잡지 못했습니다", symbols),
                  fmt::format("{} is already used by another app", symbols));
}

std::string about_text() {
  return join_hangul_words(localize(
      fmt::format("Vorlane {} · AI 에이전트들이 하는 일을 한 판에서 · 이름은 앞서 보는 눈(vor)과 에이전트마다의 길(lane)에서 왔습니다",
                  kAppVersion),
      fmt::format("Vorlane {} · What your AI agents are doing, on one board · The name joins “vor”, looking ahead, "
                  "and “lane”, the lane each agent works in",
                  kAppVersion)));
}

void refresh_settings_view(const BoardWindowHandle& window_handle, const AppStateHandle& state) {
  VL_ASSERT_UI_THREAD();
  BoardWindowHandle window = window_handle;
  if (!window.alive()) return;
  // The hidden and the ignored projects are shown here: rows still waiting for their step
  // are brought up to date first.
  settle_folder_lists(window, state);
  // Filled inside the borrow below and used after it has ended.
  std::string data_home;
  AppSettings settings;
  bool recording = false;
  std::optional<std::string> message;
  bool message_warn = false;
  bool registered = false;
  bool taken = false;
  {
    // The borrow ends with this block, before the files are read and before
    // hotkey_problem_message, which is handed the state itself.
    auto app = state->borrow();
    data_home = app->data_home;
    settings = app->app_settings;
    recording = app->hotkey_recording;
    message = app->hotkey_message;
    message_warn = app->hotkey_message_warn;
    registered = app->registered_shortcut.has_value();
    taken = app->hotkey_taken;
  }
  const bool serverless = is_serverless_mode(data_home);
  // The handoff switch is not part of AppSettings, so it is asked for through the data folder.
  const bool handoff = handoff_enabled(data_home);
  std::string server_url;
  bool signed_in = false;
  // Without a readable configuration the address stays empty and signed_in false. Credentials
  // inside the address are cut off before it reaches a visible field. Signed in needs three things
  // at once: team mode, an address and a stored session.
  if (auto config = read_config(data_home)) {
    server_url = url_without_credentials(config_web_url(*config).value_or(""));
    signed_in = !serverless && !server_url.empty() && config_session(*config).has_value();
  }

  window.set_setting_theme(settings.theme);
  window.set_setting_lang(settings.lang);
  window.set_setting_color_safe(settings.colorSafe);
  window.set_color_safe_forced(differentiate_without_color());
  window.set_setting_auto_add(settings.autoAdd);
  window.set_setting_board_suggest(settings.boardSuggest);
  // The setting can be unset; the view shows that as off.
  window.set_setting_browser_tabs(settings.browserTabs.value_or(false));
  window.set_setting_handoff(handoff);
  // The stored number is 64 bits wide and the property an int. Without the clamp a value such as
  // 4294967326 would typically wrap to 30 and look like a real choice; with it, 2147483647 is
  // shown.
  window.set_setting_retention_days(static_cast<int>(std::clamp<std::int64_t>(settings.retentionDays, INT32_MIN, INT32_MAX)));
  window.set_retention_labels(retention_labels());
  window.set_retention_values(retention_values());
  // Parallel lists filled from the same rows, so an index in one names the same language in the
  // other.
  std::vector<std::string> codes, names;
  for (const LanguageRow& row : kLanguages) {
    codes.emplace_back(row.code);
    names.emplace_back(row.native_name);
  }
  window.set_language_codes(codes);
  window.set_language_names(names);
  window.set_local_mode(serverless);
  window.set_server_url(server_url);
  window.set_server_signed_in(signed_in);
  // Filled only while empty, so a refresh during typing does not overwrite the user's address. The
  // status line below follows the same rule and keeps a message already there.
  if (window.get_server_address_input().empty()) window.set_server_address_input(server_url);
  if (signed_in && window.get_server_status().empty()) window.set_server_status(logged_in_text(server_url));
  // Four bools passed by position, in the order of PrivacyFacts' fields. Swapping two still
  // compiles but makes the disclosure wrong.
  window.set_privacy_text(privacy_text({serverless, handoff, settings.updateCheck, settings.usageShare}));
  window.set_data_text(settings_data_text(data_home, home_folder()));
  window.set_setting_update_check(settings.updateCheck);
  window.set_setting_usage_share(settings.usageShare);

  // This is the stored key, which may differ from what the desktop granted; `registered` tells
  // whether a shortcut is actually held.
  const ShortcutShown shortcut = shortcut_shown(read_quick_board_key(data_home));
  window.set_shortcut_key(shortcut.key);
  window.set_shortcut_label(shortcut.label);
  window.set_shortcut_custom(shortcut.custom);
  window.set_shortcut_presets(shortcut_presets());
  std::vector<std::string> preset_labels;
  for (const auto& preset : shortcut_presets()) preset_labels.push_back(hotkey_symbols(preset));
  window.set_shortcut_preset_labels(preset_labels);
  window.set_shortcut_recording(recording);
  // Order matters: a message kept in the state wins, then a warning worked out here for a key that
  // is set but not held, and otherwise the line is cleared. The worked-out warning is not stored,
  // so it goes at the next refresh after the key is registered.
  if (message) {
    window.set_shortcut_message(join_hangul_words(*message));
    window.set_shortcut_message_warn(message_warn);
  } else if (!shortcut.key.empty() && !registered && !recording) {  // a recording releases it on purpose
    window.set_shortcut_message(join_hangul_words(hotkey_problem_message(state, shortcut.key, taken)));
    window.set_shortcut_message_warn(true);
  } else {
    window.set_shortcut_message("");
    window.set_shortcut_message_warn(false);
  }
  window.set_about_text(about_text());
  window.set_behavior_note(gnome_extension_note());
}

void request_settings_refresh(const UiContext& context) {
  // The thread is compared first, so the window handle is not touched from another thread. Such a
  // call is dropped, not passed on to the user-interface thread.
  if (std::this_thread::get_id() != context.ui_thread || !context.root_window.alive()) return;
  refresh_settings_view(context.root_window, context.app_state);
}

void apply_color_safe(const BoardWindowHandle& window, const AppStateHandle& state) {
  VL_ASSERT_UI_THREAD();
  // The borrow lasts for this statement only and has ended before the window is written. The
  // setter is called on a copy of the handle because the parameter is const.
  const bool color_safe = state->borrow()->app_settings.colorSafe || differentiate_without_color();
  BoardWindowHandle(window).set_theme_color_safe(color_safe);
}

}  // namespace vl::app
