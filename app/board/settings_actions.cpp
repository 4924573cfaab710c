#include "app/board/settings_actions.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>

#include "app/base/continuation.h"
#include "app/base/jobs.h"
#include "app/base/flags.h"
#include "app/base/log.h"
#include "app/board/banner.h"
#include "app/board/board_actions.h"
#include "app/board/board_usage.h"
#include "app/board/board_window.h"
#include "app/board/folders.h"
#include "app/board/handlers.h"
#include "app/board/language.h"
#include "app/board/legal_documents.h"
#include "app/board/menu_actions.h"
#include "app/board/notes.h"
#include "app/board/refresh.h"
#include "app/board/settings_view.h"
#include "app/board/status_tick.h"
#include "app/shell/desktop.h"
#include "app/shell/history_prune.h"
#include "app/shell/update_check.h"
#include "app/shell/usage.h"
#include "app/shell/usage_keys.h"
#include "app/ui/globals/action_words.h"
#include "core/local/store.h"
#include "core/server/config.h"
#include "core/shared/fs.h"
#include "core/shared/i18n.h"

namespace vl::app {

namespace words = vl::ui::words;

namespace {

using namespace std::chrono_literals;

// The documents the legal page names, for the application and a team server alike.
constexpr std::array<std::string_view, 3> kLegalDocuments = {"terms", "privacy", "refund"};

template <std::size_t N>
bool one_of(const std::array<std::string_view, N>& list, std::string_view value) {
  for (std::string_view item : list) {
    if (item == value) return true;
  }
  return false;
}

// The switch a key names in the settings; none for "handoff" and non-switch keys.
bool* switch_of(AppSettings& settings, std::string_view key) {
  if (key == words::setting_auto_add) return &settings.autoAdd;
  if (key == words::setting_board_suggest) return &settings.boardSuggest;
  if (key == words::setting_dock_show) return &settings.dockShow;
  if (key == words::setting_color_safe) return &settings.colorSafe;
  if (key == words::setting_update_check) return &settings.updateCheck;
  if (key == words::setting_usage_share) return &settings.usageShare;
  return nullptr;
}

// The application's documents, written afresh into the data folder's `legal` folder; the
// path of `file` there, or none (and a log line) when a write failed.
std::optional<std::string> write_legal_documents(const std::string& data_home, const std::string& file) {
  const std::string folder = join_path(data_home, "legal");
  Status written = ensure_dir(folder);
  for (const LegalDocument& document : legal_documents()) {
    if (!written) break;
    written = write_file_atomic(join_path(folder, document.name), document.html, 0600);
  }
  if (!written) {
    append_app_log(resolve_app_log_path(data_home), "약관 문서를 못 썼다: " + written.error().to_string());
    return std::nullopt;
  }
  return join_path(folder, file);
}

}  // namespace

bool change_app_setting(AppSettings& settings, std::string_view key, std::string_view value) {
  if (key == words::setting_theme) {
    if (!one_of(kThemeSettings, value)) return false;
    settings.theme = value;
    return true;
  }
  if (key == words::setting_lang) {
    if (!one_of(kLanguageSettings, value)) return false;
    settings.lang = value;
    return true;
  }
  if (key == words::setting_retention_days) {
    const auto& values = retention_values();
    if (std::find(values.begin(), values.end(), value) == values.end()) return false;
    settings.retentionDays = std::stoll(std::string(value));
    return true;
  }
  if (value != "true" && value != "false") return false;
  const bool on = value == "true";
  if (key == words::setting_browser_tabs) {
    settings.browserTabs = on;
    return true;
  }
  if (key == words::setting_handoff) return true;
  bool* flag = switch_of(settings, key);
  if (flag == nullptr) return false;
  *flag = on;
  return true;
}

std::optional<std::string> app_legal_file(std::string_view doc) {
  if (!one_of(kLegalDocuments, doc)) return std::nullopt;
  const Lang lang = current_lang();
  // English stands in for a language the documents are not written in.
  const std::string_view code = lang_code(language_row(lang).legal_documents ? lang : Lang::En);
  // The application takes no payment; its terms say so under their refunds heading.
  return std::string(doc == "privacy" ? "privacy" : "terms") + "." + std::string(code) + ".html";
}

std::optional<std::string> server_legal_address(std::string_view base, std::string_view doc) {
  if (!one_of(kLegalDocuments, doc)) return std::nullopt;
  while (base.ends_with('/')) base.remove_suffix(1);
  return std::string(base) + "/legal/" + std::string(doc);
}

void on_settings_open(const HandlerContext& context) {
  count_usage_later(context.data_home, UsageEvent::feature("settings.open"));
  if (!can_act(context)) return;
  refresh_settings_view(context.window, context.state);
  BoardWindowHandle(context.window).set_settings_shown(true);
  // The language is chosen here: the faces are readied meanwhile.
  ready_language_fonts(context.window);
}

namespace {

// The writes and the follow-ups of changes that have not finished. Counted down where the
// answer runs, or by the job when no answer can run.
std::atomic<std::size_t>& changes_in_flight() {
  static std::atomic<std::size_t> count{0};
  return count;
}

// Everything that shows a setting, as the settings now are, over turns of the loop so that
// none holds the thread for long: the language with the appearance and the fixed texts, and
// the face (texts and faces a few a turn), in the order face_before_texts gives; the times of
// the notes and the settings view; the board; the status menu. The window draws no frame
// until the last, so that what is in sight changes at once and a mixed screen is never seen.
// Each turn reads the settings as they are when it runs: after a newer change, the turns
// still pending show that one too.
void apply_settings(const HandlerContext& context) {
  BoardWindowHandle(context.window).hold_frames();
  const bool face_first = face_before_texts(resolve_setting_language(context.state));
  ++changes_in_flight();
  const auto rest = [context] {
    defer(0ms, [context] {
      if (can_act(context)) {
        // Every text that tells a time is made again in the language now chosen; the board's
        // own rows follow in the refresh.
        remake_note_times(context.window, context.state);
        show_browser_tabs_note(context.window, context.state);
        refresh_settings_view(context.window, context.state);
      }
      defer(0ms, [context] {
        if (can_act(context)) (void)refresh_board(context.window, context.state);
        defer(0ms, [context] {
          if (auto ui = ui_context(); ui && can_act(context)) rebuild_status_menu(*ui);
          if (can_act(context)) retell_status_texts(context.state);
          BoardWindowHandle(context.window).release_frames();
          --changes_in_flight();
        });
      });
    });
  };
  if (face_first) {
    apply_language_face_in_steps(context.window, [context, rest] {
      defer(0ms, [context, rest] {
        if (can_act(context))
          apply_language_texts_in_steps(context.window, context.state, rest);
        else
          rest();
      });
    });
    return;
  }
  apply_language_texts_in_steps(context.window, context.state, [context, rest] {
    defer(0ms, [context, rest] {
      if (can_act(context))
        apply_language_face_in_steps(context.window, rest);
      else
        rest();
    });
  });
}

// The settings as the disk has them, after a write that failed: shown again, and the toast
// says why. Unless a later write was asked for since, which holds this change too and answers
// for it.
void answer_failed_write(const HandlerContext& context, std::uint64_t order, const Error& error) {
  if (order != last_settings_write() || !can_act(context)) return;
  context.state->borrow_mut()->app_settings = load_app_settings(context.data_home);
  apply_settings(context);
  show_toast(context, failure_text(error));
}

}  // namespace

std::size_t setting_changes_in_flight() { return changes_in_flight().load(); }

void on_setting_change(const HandlerContext& context, const std::string& key, const std::string& value) {
  AppSettings probe;
  if (!change_app_setting(probe, key, value)) return;
  count_usage_later(context.data_home, UsageEvent::feature(usage_event_key("setting", key)));
  if (!can_act(context)) return;
  AppSettings changed = context.state->borrow()->app_settings;
  (void)change_app_setting(changed, key, value);
  const bool on = value == "true";
  if (key == words::setting_handoff) {
    // The marker is written first: a change the disk did not take is not applied.
    Status saved = set_handoff_enabled(context.data_home, on);
    if (!saved) {
      refresh_settings_view(context.window, context.state);
      show_toast(context, failure_text(saved.error()));
      return;
    }
  } else {
    // The settings file is flushed to disk on a job: on a busy disk that takes far longer
    // than a frame. The change shows at once; a write that fails brings back what the disk
    // holds.
    const std::uint64_t order = next_settings_write();
    ++changes_in_flight();
    start_job([context, changed, order](std::stop_token) {
      Status saved = save_app_settings_in_order(changed, context.data_home, order);
      const bool posted = post_to_ui([context, order, saved] {
        --changes_in_flight();
        if (!saved) answer_failed_write(context, order, saved.error());
      });
      if (!posted) --changes_in_flight();
    });
  }
  {
    auto state = context.state->borrow_mut();
    state->app_settings = changed;
    if (key == words::setting_browser_tabs && !changed.browserTabs.value_or(false)) {
      state->test_pages_by_folder.clear();
      state->unread_browsers.clear();
    }
  }

  if (key == words::setting_auto_add) auto_add_projects(context.data_home, changed.autoAdd);
  if (key == words::setting_retention_days) start_history_prune(context.data_home, changed.retentionDays, make_log_path(context.data_home));
  if (key == words::setting_browser_tabs && on) raise_board_flag(SCAN_TABS_NOW);
  if (key == words::setting_update_check && on) request_update_check_now();

  apply_settings(context);
}

void on_legal_open(const HandlerContext& context, const std::string& doc, const std::string& scope) {
  if (scope != "app" && scope != "server") return;
  std::optional<std::string> target;
  if (scope == "server") {
    std::string base(kVendorSite);
    if (auto config = read_config(context.data_home)) base = config_web_url(*config).value_or(base);
    target = server_legal_address(base, doc);
  } else {
    target = app_legal_file(doc);
  }
  if (!target) return;
  if (scope == "app") target = write_legal_documents(context.data_home, *target);
  if (!target) return;
  // The board goes only once the document did open; a failed open leaves it with the toast.
  std::function<void()> hide;
  if (can_act(context)) hide = hide_board_once_opened(context.window, context.state);
  open_target(*target, std::move(hide));
}

void on_data_folder_open(const HandlerContext& context) {
  // The store's folder appears with the first session; before that the data folder is what
  // there is to show.
  const std::string folder = local_store_dir(context.data_home);
  open_target(path_exists(folder) ? folder : context.data_home);
}

}  // namespace vl::app
