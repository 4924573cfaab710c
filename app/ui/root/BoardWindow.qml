// The root window: the one meeting point of the interface and the application. The
// application writes these properties, hands over the row models and answers the signals;
// the views read and write the same properties through the root.
import QtQuick
import QtQuick.Window
import Vorlane.Ui

Window {
    id: root

    title: "Vorlane"
    flags: Qt.Window | Qt.FramelessWindowHint
    visible: false
    width: board_width
    height: board_height
    color: Theme.window_background

    // Main view and window.
    property string view: "board"
    property bool compact: view === "board" && grid_rows <= 1 && !settings_shown && !shelf_open
                           && !arrange_mode && !card_renaming && !extras_shown && !browser_tabs_prompt
                           && links_project === "" && banner_title === ""
                           && sessions_index < 0 && tests_index < 0
    property real window_pad_x: notes_shown ? 268 : 0
    property real window_pad_y: setting_dock_show && row_count(dock_apps) >= 1 ? 46 : 0
    property real board_width: 900 + window_pad_x
    property real board_height: (compact ? 272 : 500) + window_pad_y
    property real header_end_inset: board_pinned && !notes_shown ? 64 : 36
    property bool board_pinned: false
    property bool reduce_motion: false
    property string font_family: ""
    property real pulse_clock: pulse_running ? Math.round(pulse_frames.elapsedTime * 1000) : 0
    property real underlay_opacity: composing && Theme.glass ? 0.15 : 1.0
    property bool keyboard_nav: false
    property string toast: ""

    // Board content.
    property var cards: null  // model of ProjectCard
    property int grid_columns: 3
    property int grid_rows: Math.max(1, Math.ceil((row_count(cards) + suggestions_shown
                                              + (suggestions_more_shown ? 1 : 0))
                                             / Math.max(1, grid_columns)))
    property int empty_slots: free_slots(arrange_mode, grid_columns, row_count(cards))
    property var slot_suggestions: null  // model of FolderRow
    property int suggestions_shown: Math.min(row_count(slot_suggestions), Math.max(0, empty_slots))
    property string suggestions_more_label: ""
    property bool suggestions_more_shown: suggestions_more_label !== "" && suggestions_shown < empty_slots
    property int extras_count: 0
    property int selected_card: 0
    property bool arrange_mode: false
    property bool card_renaming: false
    property string card_rename_text: ""
    property bool any_running: false
    property bool any_waiting: false
    property bool any_working: false
    property string working_summary: ""
    property string empty_title: ""
    property string empty_hint: ""
    property bool server_mode: false
    property int new_folder_count: 0
    property bool new_folders_unseen: false
    property var new_folders: null  // model of FolderRow
    property bool shelf_open: false
    property bool browser_tabs_prompt: false
    property var dock_apps: null  // model of DockApp
    property bool setting_dock_show: true

    // Extras: live sessions of projects beyond the board.
    property var extra_rows: null  // model of LiveSessionRow
    property string extras_summary: ""
    property bool extras_waiting: false
    property bool extras_shown: false
    property real extras_anchor_x: 0

    // Card popovers (a card index; -1 is closed) and tooltips.
    property int menu_index: -1
    property int sessions_index: -1
    property int tests_index: -1
    property int more_links_index: -1
    property int popover_row: -1
    property string tooltip_request: ""
    property real tooltip_request_x: 0
    property real tooltip_request_y: 0
    property string tooltip_text: ""
    property real tooltip_x: 0
    property real tooltip_y: 0

    // Banner.
    property string banner_title: ""
    property string banner_body: ""
    property string banner_primary_label: ""
    property string banner_secondary_label: ""
    property string banner_never_label: ""
    property bool banner_busy: false

    // Notes and the new-note dialog.
    property bool notes_shown: true
    property var note_rows: null  // model of NoteRow
    property string open_note_id: ""
    property string open_note_text: ""
    property string open_note_meta: ""
    property bool composing: false
    property string compose_text: ""

    // Links editor.
    property string links_project: ""
    property string links_project_name: ""
    property var auto_links: null  // model of AutoLink
    property var project_links: null  // model of LinkChip
    property var common_links: null  // model of LinkChip
    property string link_url_input: ""
    property string link_name_input: ""
    property string link_error: ""

    // Work history.
    property string history_folder: ""
    property string history_state: ""
    property string history_badge: ""
    property string history_notice: ""
    property bool history_loading: false
    property var history_items: null  // model of HistoryItem
    property var history_strip: null  // model of StripItem
    property bool renaming: false
    property string rename_input: ""
    property bool removing: false
    property string remove_prompt: ""
    property string remove_name_input: ""
    property bool remove_name_ok: false

    // Settings view.
    property bool settings_shown: false
    property string settings_page: "general"
    property string setting_theme: ""
    property string setting_lang: ""
    property bool setting_color_safe: false
    property bool color_safe_forced: false
    property bool setting_auto_add: false
    property bool setting_board_suggest: false
    property bool setting_browser_tabs: false
    property bool setting_handoff: false
    property bool setting_update_check: false
    property bool setting_usage_share: false
    property int setting_retention_days: 0
    property var retention_labels: []
    property var retention_values: []
    property string shortcut_key: ""
    property string shortcut_label: ""
    property bool shortcut_custom: false
    property var shortcut_presets: []
    property var shortcut_preset_labels: []
    property bool shortcut_recording: false
    property string shortcut_message: ""
    property bool shortcut_message_warn: false
    property bool local_mode: false
    property string server_url: ""
    property string server_address_input: ""
    property string server_status: ""
    property bool server_checking: false
    property string about_text: ""
    property string data_text: ""
    property string privacy_text: ""
    property bool data_details_open: false
    property var hidden_projects: null  // model of FolderRow
    property string hidden_projects_label: ""
    property var ignored_folders: null  // model of FolderRow
    property string ignored_folders_label: ""
    property string update_label: ""

    // Callbacks; the application registers one handler on each.
    signal folder_add()
    signal arrange_toggle()
    signal board_back()
    signal banner_action(string action)
    signal browser_tabs_answer(bool allow)
    signal card_action(int index, string action)
    signal card_pin(int index)
    signal board_compact()
    signal hide_app()
    signal dock_add()
    signal dock_open(int index)
    signal dock_remove(int index)
    signal window_drag()
    signal shortcut_record_end()
    signal shortcut_change(string key)
    signal shortcut_record_start()
    signal link_open(string target, int index, string project)
    signal link_add(string project, string name, string url)
    signal link_hide_auto(string project, string kind)
    signal link_remove(string project, int index)
    signal card_move(int from, int to)
    signal notes_add(string text)
    signal note_close()
    signal notes_delete(string id)
    signal note_edited(string id, string text)
    signal notes_open(string id)
    signal notes_toggle(bool open)
    signal card_open(int index)
    signal dashboard_open()
    signal data_folder_open()
    signal extra_open(string folder, string session)
    signal legal_open(string doc, string scope)
    signal card_session(int index, string session)
    signal settings_open()
    signal suggest_open(string folder)
    signal update_open()
    signal card_renamed(int index, string name)
    signal server_check(string address)
    signal server_connect(string address)
    signal setting_change(string key, string value)
    signal shelf_action(string folder, string action)
    signal record_open(string folder)
    signal board_refresh()
    signal history_add()
    signal remove_confirm(string name, bool stop_recording)
    signal history_open_tool()
    signal history_remove()
    signal history_renamed(string name)
    signal pin_toggle()

    // The board's status dots and badges pulse from this clock while something is live.
    readonly property bool pulse_running: !reduce_motion
                                          && (any_running || any_waiting || new_folders_unseen || any_working)

    FrameAnimation {
        id: pulse_frames
        running: root.pulse_running
    }

    onCompactChanged: board_compact()

    // Number of rows of a row model (null until the application hands one over) or a list.
    function row_count(model) {
        if (!model)
            return 0
        return model.count !== undefined ? model.count : (model.length !== undefined ? model.length : 0)
    }

    // Empty card slots of the grid, where folder suggestions may go.
    function free_slots(arranging, columns, cards) {
        if (arranging)
            return 0
        const c = Math.max(1, columns)
        const rows = Math.max(1, Math.floor(cards / c))
        return Math.max(0, Math.min(c * rows, 10) - cards)
    }

    // Closes popovers, panels and tooltips; outside the board (unless the history's rename
    // field is open) it goes back to the board.
    function dismiss_all() {
        tooltip_request = ""
        tooltip_text = ""
        menu_index = -1
        sessions_index = -1
        tests_index = -1
        more_links_index = -1
        extras_shown = false
        composing = false
        settings_shown = false
        data_details_open = false
        shelf_open = false
        links_project = ""
        arrange_mode = false
        keyboard_nav = false
        removing = false
        if (view !== "board" && !renaming)
            board_back()
    }

    // Opens the notes panel on a note.
    function invoke_notes_open(id) {
        notes_open(id)
    }
}
