// The `UiText` global: one text property per fixed label of the interface (ui_labels.h),
// all empty until the application writes them. The views bind their labels to these
// properties; the application writes them through BoardWindowHandle::set_ui_text.
// One instance per QML engine; user-interface thread only.
#pragma once

#include "app/ui/globals/ui_labels.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace vl::ui {

class UiText : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(QString this_mac_label MEMBER this_mac_label_ NOTIFY this_mac_label_changed)
  Q_PROPERTY(QString add_folder_label MEMBER add_folder_label_ NOTIFY add_folder_label_changed)
  Q_PROPERTY(QString new_folders_button MEMBER new_folders_button_ NOTIFY new_folders_button_changed)
  Q_PROPERTY(QString arrange_label MEMBER arrange_label_ NOTIFY arrange_label_changed)
  Q_PROPERTY(QString done_label MEMBER done_label_ NOTIFY done_label_changed)
  Q_PROPERTY(QString arrange_hint MEMBER arrange_hint_ NOTIFY arrange_hint_changed)
  Q_PROPERTY(QString shown_on_board MEMBER shown_on_board_ NOTIFY shown_on_board_changed)
  Q_PROPERTY(QString hide_project_label MEMBER hide_project_label_ NOTIFY hide_project_label_changed)
  Q_PROPERTY(QString show_again_label MEMBER show_again_label_ NOTIFY show_again_label_changed)
  Q_PROPERTY(QString links_menu_label MEMBER links_menu_label_ NOTIFY links_menu_label_changed)
  Q_PROPERTY(QString links_title MEMBER links_title_ NOTIFY links_title_changed)
  Q_PROPERTY(QString no_links_yet MEMBER no_links_yet_ NOTIFY no_links_yet_changed)
  Q_PROPERTY(QString common_links_title MEMBER common_links_title_ NOTIFY common_links_title_changed)
  Q_PROPERTY(QString common_links_help MEMBER common_links_help_ NOTIFY common_links_help_changed)
  Q_PROPERTY(QString name_label MEMBER name_label_ NOTIFY name_label_changed)
  Q_PROPERTY(QString close_label MEMBER close_label_ NOTIFY close_label_changed)
  Q_PROPERTY(QString shortcuts_title MEMBER shortcuts_title_ NOTIFY shortcuts_title_changed)
  Q_PROPERTY(QString add_app_label MEMBER add_app_label_ NOTIFY add_app_label_changed)
  Q_PROPERTY(QString add_app_prompt MEMBER add_app_prompt_ NOTIFY add_app_prompt_changed)
  Q_PROPERTY(QString remove_label MEMBER remove_label_ NOTIFY remove_label_changed)
  Q_PROPERTY(QString show_shortcut_row MEMBER show_shortcut_row_ NOTIFY show_shortcut_row_changed)
  Q_PROPERTY(QString shortcut_row_off_note MEMBER shortcut_row_off_note_ NOTIFY shortcut_row_off_note_changed)
  Q_PROPERTY(QString no_shortcuts MEMBER no_shortcuts_ NOTIFY no_shortcuts_changed)
  Q_PROPERTY(QString shortcuts_help MEMBER shortcuts_help_ NOTIFY shortcuts_help_changed)
  Q_PROPERTY(QString auto_label MEMBER auto_label_ NOTIFY auto_label_changed)
  Q_PROPERTY(QString hide_label MEMBER hide_label_ NOTIFY hide_label_changed)
  Q_PROPERTY(QString projects_tab MEMBER projects_tab_ NOTIFY projects_tab_changed)
  Q_PROPERTY(QString no_hidden_projects MEMBER no_hidden_projects_ NOTIFY no_hidden_projects_changed)
  Q_PROPERTY(QString no_ignored_folders MEMBER no_ignored_folders_ NOTIFY no_ignored_folders_changed)
  Q_PROPERTY(QString settings_title MEMBER settings_title_ NOTIFY settings_title_changed)
  Q_PROPERTY(QString dashboard_label MEMBER dashboard_label_ NOTIFY dashboard_label_changed)
  Q_PROPERTY(QString back_to_board_label MEMBER back_to_board_label_ NOTIFY back_to_board_label_changed)
  Q_PROPERTY(QString rename_label MEMBER rename_label_ NOTIFY rename_label_changed)
  Q_PROPERTY(QString notes_title MEMBER notes_title_ NOTIFY notes_title_changed)
  Q_PROPERTY(QString notes_empty MEMBER notes_empty_ NOTIFY notes_empty_changed)
  Q_PROPERTY(QString back_to_notes_label MEMBER back_to_notes_label_ NOTIFY back_to_notes_label_changed)
  Q_PROPERTY(QString delete_label MEMBER delete_label_ NOTIFY delete_label_changed)
  Q_PROPERTY(QString new_note_title MEMBER new_note_title_ NOTIFY new_note_title_changed)
  Q_PROPERTY(QString new_note_hint MEMBER new_note_hint_ NOTIFY new_note_hint_changed)
  Q_PROPERTY(QString note_placeholder MEMBER note_placeholder_ NOTIFY note_placeholder_changed)
  Q_PROPERTY(QString save_label MEMBER save_label_ NOTIFY save_label_changed)
  Q_PROPERTY(QString compose_hint MEMBER compose_hint_ NOTIFY compose_hint_changed)
  Q_PROPERTY(QString remove_project_label MEMBER remove_project_label_ NOTIFY remove_project_label_changed)
  Q_PROPERTY(QString ignore_label MEMBER ignore_label_ NOTIFY ignore_label_changed)
  Q_PROPERTY(QString add_label MEMBER add_label_ NOTIFY add_label_changed)
  Q_PROPERTY(QString stop_ignoring_label MEMBER stop_ignoring_label_ NOTIFY stop_ignoring_label_changed)
  Q_PROPERTY(QString open_window_label MEMBER open_window_label_ NOTIFY open_window_label_changed)
  Q_PROPERTY(QString work_history_title MEMBER work_history_title_ NOTIFY work_history_title_changed)
  Q_PROPERTY(QString cancel_label MEMBER cancel_label_ NOTIFY cancel_label_changed)
  Q_PROPERTY(QString stop_recording_label MEMBER stop_recording_label_ NOTIFY stop_recording_label_changed)
  Q_PROPERTY(QString add_link_label MEMBER add_link_label_ NOTIFY add_link_label_changed)
  Q_PROPERTY(QString pinned_tip MEMBER pinned_tip_ NOTIFY pinned_tip_changed)
  Q_PROPERTY(QString shelf_title MEMBER shelf_title_ NOTIFY shelf_title_changed)
  Q_PROPERTY(QString shelf_intro MEMBER shelf_intro_ NOTIFY shelf_intro_changed)
  Q_PROPERTY(QString shelf_empty MEMBER shelf_empty_ NOTIFY shelf_empty_changed)
  Q_PROPERTY(QString estimated_label MEMBER estimated_label_ NOTIFY estimated_label_changed)
  Q_PROPERTY(QString cursor_estimate_note MEMBER cursor_estimate_note_ NOTIFY cursor_estimate_note_changed)
  Q_PROPERTY(QString no_editor_window MEMBER no_editor_window_ NOTIFY no_editor_window_changed)
  Q_PROPERTY(QString add_folder_prompt MEMBER add_folder_prompt_ NOTIFY add_folder_prompt_changed)
  Q_PROPERTY(QString new_folders_intro MEMBER new_folders_intro_ NOTIFY new_folders_intro_changed)
  Q_PROPERTY(QString sessions_tip MEMBER sessions_tip_ NOTIFY sessions_tip_changed)
  Q_PROPERTY(QString open_website_label MEMBER open_website_label_ NOTIFY open_website_label_changed)
  Q_PROPERTY(QString no_prompt_yet MEMBER no_prompt_yet_ NOTIFY no_prompt_yet_changed)
  Q_PROPERTY(QString loading_label MEMBER loading_label_ NOTIFY loading_label_changed)
  Q_PROPERTY(QString history_empty MEMBER history_empty_ NOTIFY history_empty_changed)
  Q_PROPERTY(QString general_tab MEMBER general_tab_ NOTIFY general_tab_changed)
  Q_PROPERTY(QString behavior_tab MEMBER behavior_tab_ NOTIFY behavior_tab_changed)
  Q_PROPERTY(QString data_tab MEMBER data_tab_ NOTIFY data_tab_changed)
  Q_PROPERTY(QString legal_tab MEMBER legal_tab_ NOTIFY legal_tab_changed)
  Q_PROPERTY(QString theme_title MEMBER theme_title_ NOTIFY theme_title_changed)
  Q_PROPERTY(QString color_safe_title MEMBER color_safe_title_ NOTIFY color_safe_title_changed)
  Q_PROPERTY(QString color_safe_help MEMBER color_safe_help_ NOTIFY color_safe_help_changed)
  Q_PROPERTY(QString color_safe_forced_note MEMBER color_safe_forced_note_ NOTIFY color_safe_forced_note_changed)
  Q_PROPERTY(QString language_title MEMBER language_title_ NOTIFY language_title_changed)
  Q_PROPERTY(QString shortcut_title MEMBER shortcut_title_ NOTIFY shortcut_title_changed)
  Q_PROPERTY(QString shortcut_help MEMBER shortcut_help_ NOTIFY shortcut_help_changed)
  Q_PROPERTY(QString record_label MEMBER record_label_ NOTIFY record_label_changed)
  Q_PROPERTY(QString recording_hint MEMBER recording_hint_ NOTIFY recording_hint_changed)
  Q_PROPERTY(QString shortcut_off_label MEMBER shortcut_off_label_ NOTIFY shortcut_off_label_changed)
  Q_PROPERTY(QString theme_system_label MEMBER theme_system_label_ NOTIFY theme_system_label_changed)
  Q_PROPERTY(QString theme_light_label MEMBER theme_light_label_ NOTIFY theme_light_label_changed)
  Q_PROPERTY(QString theme_dark_label MEMBER theme_dark_label_ NOTIFY theme_dark_label_changed)
  Q_PROPERTY(QString auto_add_title MEMBER auto_add_title_ NOTIFY auto_add_title_changed)
  Q_PROPERTY(QString auto_add_help MEMBER auto_add_help_ NOTIFY auto_add_help_changed)
  Q_PROPERTY(QString board_suggest_title MEMBER board_suggest_title_ NOTIFY board_suggest_title_changed)
  Q_PROPERTY(QString board_suggest_help MEMBER board_suggest_help_ NOTIFY board_suggest_help_changed)
  Q_PROPERTY(QString browser_tabs_title MEMBER browser_tabs_title_ NOTIFY browser_tabs_title_changed)
  Q_PROPERTY(QString browser_tabs_help MEMBER browser_tabs_help_ NOTIFY browser_tabs_help_changed)
  Q_PROPERTY(QString dev_server_running MEMBER dev_server_running_ NOTIFY dev_server_running_changed)
  Q_PROPERTY(QString browser_tabs_question MEMBER browser_tabs_question_ NOTIFY browser_tabs_question_changed)
  Q_PROPERTY(QString allow_label MEMBER allow_label_ NOTIFY allow_label_changed)
  Q_PROPERTY(QString dont_allow_label MEMBER dont_allow_label_ NOTIFY dont_allow_label_changed)
  Q_PROPERTY(QString see_new_folders MEMBER see_new_folders_ NOTIFY see_new_folders_changed)
  Q_PROPERTY(QString add_folder_note MEMBER add_folder_note_ NOTIFY add_folder_note_changed)
  Q_PROPERTY(QString handoff_title MEMBER handoff_title_ NOTIFY handoff_title_changed)
  Q_PROPERTY(QString handoff_help MEMBER handoff_help_ NOTIFY handoff_help_changed)
  Q_PROPERTY(QString keep_history_title MEMBER keep_history_title_ NOTIFY keep_history_title_changed)
  Q_PROPERTY(QString keep_history_help MEMBER keep_history_help_ NOTIFY keep_history_help_changed)
  Q_PROPERTY(QString update_notices_title MEMBER update_notices_title_ NOTIFY update_notices_title_changed)
  Q_PROPERTY(QString update_check_help MEMBER update_check_help_ NOTIFY update_check_help_changed)
  Q_PROPERTY(QString usage_share_title MEMBER usage_share_title_ NOTIFY usage_share_title_changed)
  Q_PROPERTY(QString usage_share_help MEMBER usage_share_help_ NOTIFY usage_share_help_changed)
  Q_PROPERTY(QString update_check_title MEMBER update_check_title_ NOTIFY update_check_title_changed)
  Q_PROPERTY(QString update_check_value MEMBER update_check_value_ NOTIFY update_check_value_changed)
  Q_PROPERTY(QString update_check_off_label MEMBER update_check_off_label_ NOTIFY update_check_off_label_changed)
  Q_PROPERTY(QString usage_stats_title MEMBER usage_stats_title_ NOTIFY usage_stats_title_changed)
  Q_PROPERTY(QString usage_stats_value MEMBER usage_stats_value_ NOTIFY usage_stats_value_changed)
  Q_PROPERTY(QString usage_stats_off_label MEMBER usage_stats_off_label_ NOTIFY usage_stats_off_label_changed)
  Q_PROPERTY(QString mode_title MEMBER mode_title_ NOTIFY mode_title_changed)
  Q_PROPERTY(QString server_title MEMBER server_title_ NOTIFY server_title_changed)
  Q_PROPERTY(QString server_address_title MEMBER server_address_title_ NOTIFY server_address_title_changed)
  Q_PROPERTY(QString server_connect_help MEMBER server_connect_help_ NOTIFY server_connect_help_changed)
  Q_PROPERTY(QString server_address_placeholder MEMBER server_address_placeholder_ NOTIFY server_address_placeholder_changed)
  Q_PROPERTY(QString check_label MEMBER check_label_ NOTIFY check_label_changed)
  Q_PROPERTY(QString connect_label MEMBER connect_label_ NOTIFY connect_label_changed)
  Q_PROPERTY(QString without_server_label MEMBER without_server_label_ NOTIFY without_server_label_changed)
  Q_PROPERTY(QString using_server_label MEMBER using_server_label_ NOTIFY using_server_label_changed)
  Q_PROPERTY(QString sent_to_server_title MEMBER sent_to_server_title_ NOTIFY sent_to_server_title_changed)
  Q_PROPERTY(QString nothing_label MEMBER nothing_label_ NOTIFY nothing_label_changed)
  Q_PROPERTY(QString sent_to_server_value MEMBER sent_to_server_value_ NOTIFY sent_to_server_value_changed)
  Q_PROPERTY(QString handed_to_ai_title MEMBER handed_to_ai_title_ NOTIFY handed_to_ai_title_changed)
  Q_PROPERTY(QString handoff_on_value MEMBER handoff_on_value_ NOTIFY handoff_on_value_changed)
  Q_PROPERTY(QString handoff_off_value MEMBER handoff_off_value_ NOTIFY handoff_off_value_changed)
  Q_PROPERTY(QString full_conversations_title MEMBER full_conversations_title_ NOTIFY full_conversations_title_changed)
  Q_PROPERTY(QString this_mac_only_label MEMBER this_mac_only_label_ NOTIFY this_mac_only_label_changed)
  Q_PROPERTY(QString data_folder_title MEMBER data_folder_title_ NOTIFY data_folder_title_changed)
  Q_PROPERTY(QString show_in_finder_label MEMBER show_in_finder_label_ NOTIFY show_in_finder_label_changed)
  Q_PROPERTY(QString details_label MEMBER details_label_ NOTIFY details_label_changed)
  Q_PROPERTY(QString this_app_label MEMBER this_app_label_ NOTIFY this_app_label_changed)
  Q_PROPERTY(QString server_cloud_label MEMBER server_cloud_label_ NOTIFY server_cloud_label_changed)
  Q_PROPERTY(QString app_terms_label MEMBER app_terms_label_ NOTIFY app_terms_label_changed)
  Q_PROPERTY(QString app_privacy_label MEMBER app_privacy_label_ NOTIFY app_privacy_label_changed)
  Q_PROPERTY(QString app_refunds_label MEMBER app_refunds_label_ NOTIFY app_refunds_label_changed)
  Q_PROPERTY(QString terms_of_service_label MEMBER terms_of_service_label_ NOTIFY terms_of_service_label_changed)
  Q_PROPERTY(QString privacy_policy_label MEMBER privacy_policy_label_ NOTIFY privacy_policy_label_changed)
  Q_PROPERTY(QString refund_policy_label MEMBER refund_policy_label_ NOTIFY refund_policy_label_changed)
  Q_PROPERTY(QString last_updated_format MEMBER last_updated_format_ NOTIFY last_updated_format_changed)

 public:
  explicit UiText(QObject* parent = nullptr);

  // The text of `label`; writing an unchanged text does nothing.
  QString text(UiLabel label) const;
  void set_text(UiLabel label, const QString& text);

 signals:
  void this_mac_label_changed();
  void add_folder_label_changed();
  void new_folders_button_changed();
  void arrange_label_changed();
  void done_label_changed();
  void arrange_hint_changed();
  void shown_on_board_changed();
  void hide_project_label_changed();
  void show_again_label_changed();
  void links_menu_label_changed();
  void links_title_changed();
  void no_links_yet_changed();
  void common_links_title_changed();
  void common_links_help_changed();
  void name_label_changed();
  void close_label_changed();
  void shortcuts_title_changed();
  void add_app_label_changed();
  void add_app_prompt_changed();
  void remove_label_changed();
  void show_shortcut_row_changed();
  void shortcut_row_off_note_changed();
  void no_shortcuts_changed();
  void shortcuts_help_changed();
  void auto_label_changed();
  void hide_label_changed();
  void projects_tab_changed();
  void no_hidden_projects_changed();
  void no_ignored_folders_changed();
  void settings_title_changed();
  void dashboard_label_changed();
  void back_to_board_label_changed();
  void rename_label_changed();
  void notes_title_changed();
  void notes_empty_changed();
  void back_to_notes_label_changed();
  void delete_label_changed();
  void new_note_title_changed();
  void new_note_hint_changed();
  void note_placeholder_changed();
  void save_label_changed();
  void compose_hint_changed();
  void remove_project_label_changed();
  void ignore_label_changed();
  void add_label_changed();
  void stop_ignoring_label_changed();
  void open_window_label_changed();
  void work_history_title_changed();
  void cancel_label_changed();
  void stop_recording_label_changed();
  void add_link_label_changed();
  void pinned_tip_changed();
  void shelf_title_changed();
  void shelf_intro_changed();
  void shelf_empty_changed();
  void estimated_label_changed();
  void cursor_estimate_note_changed();
  void no_editor_window_changed();
  void add_folder_prompt_changed();
  void new_folders_intro_changed();
  void sessions_tip_changed();
  void open_website_label_changed();
  void no_prompt_yet_changed();
  void loading_label_changed();
  void history_empty_changed();
  void general_tab_changed();
  void behavior_tab_changed();
  void data_tab_changed();
  void legal_tab_changed();
  void theme_title_changed();
  void color_safe_title_changed();
  void color_safe_help_changed();
  void color_safe_forced_note_changed();
  void language_title_changed();
  void shortcut_title_changed();
  void shortcut_help_changed();
  void record_label_changed();
  void recording_hint_changed();
  void shortcut_off_label_changed();
  void theme_system_label_changed();
  void theme_light_label_changed();
  void theme_dark_label_changed();
  void auto_add_title_changed();
  void auto_add_help_changed();
  void board_suggest_title_changed();
  void board_suggest_help_changed();
  void browser_tabs_title_changed();
  void browser_tabs_help_changed();
  void dev_server_running_changed();
  void browser_tabs_question_changed();
  void allow_label_changed();
  void dont_allow_label_changed();
  void see_new_folders_changed();
  void add_folder_note_changed();
  void handoff_title_changed();
  void handoff_help_changed();
  void keep_history_title_changed();
  void keep_history_help_changed();
  void update_notices_title_changed();
  void update_check_help_changed();
  void usage_share_title_changed();
  void usage_share_help_changed();
  void update_check_title_changed();
  void update_check_value_changed();
  void update_check_off_label_changed();
  void usage_stats_title_changed();
  void usage_stats_value_changed();
  void usage_stats_off_label_changed();
  void mode_title_changed();
  void server_title_changed();
  void server_address_title_changed();
  void server_connect_help_changed();
  void server_address_placeholder_changed();
  void check_label_changed();
  void connect_label_changed();
  void without_server_label_changed();
  void using_server_label_changed();
  void sent_to_server_title_changed();
  void nothing_label_changed();
  void sent_to_server_value_changed();
  void handed_to_ai_title_changed();
  void handoff_on_value_changed();
  void handoff_off_value_changed();
  void full_conversations_title_changed();
  void this_mac_only_label_changed();
  void data_folder_title_changed();
  void show_in_finder_label_changed();
  void details_label_changed();
  void this_app_label_changed();
  void server_cloud_label_changed();
  void app_terms_label_changed();
  void app_privacy_label_changed();
  void app_refunds_label_changed();
  void terms_of_service_label_changed();
  void privacy_policy_label_changed();
  void refund_policy_label_changed();
  void last_updated_format_changed();

 private:
#define VL_UI_TEXT_MEMBER(name, en, ko, has_value) QString name##_;
  VL_UI_LABELS(VL_UI_TEXT_MEMBER)
#undef VL_UI_TEXT_MEMBER
};

}  // namespace vl::ui
