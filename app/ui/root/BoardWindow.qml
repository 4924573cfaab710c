// The root window: the one meeting point of the interface and the application. The
// application writes these properties, hands over the row models and answers the signals;
// the views read and write the same properties through the root.
import QtQuick
import QtQuick.Window
import Vorlane.Ui

Window {
    id: board_window

    title: "Vorlane"
    flags: Qt.Window | Qt.FramelessWindowHint
    visible: false
    width: Math.round(board_width * board_scale)
    height: Math.round(board_height * board_scale)
    // A fixed size that follows the two formulas, at the share `board_scale` that fits the
    // screen: the views keep laying out at the full size and are drawn smaller.
    minimumWidth: Math.round(board_width * board_scale)
    maximumWidth: Math.round(board_width * board_scale)
    minimumHeight: Math.round(board_height * board_scale)
    maximumHeight: Math.round(board_height * board_scale)
    contentItem.transformOrigin: Item.TopLeft
    contentItem.scale: board_scale
    color: Theme.glass ? "transparent" : Theme.window_bg

    // Main view and window.
    property string view: "board"
    // The view in sight: the view that is left stays there while the one that replaces it is
    // still being made (`history_held`, `board_held`), so the window keeps its size until the
    // new view is there.
    readonly property string shown_view: history_held && view === "board" ? "timeline"
                                       : board_held && view === "timeline" ? "board" : view
    // A panel asked for (the settings, the links editor) whose file or items are still being
    // made on the loader thread: until then the window does not show it.
    readonly property bool panels_loading: settings_view_slot.status === Loader.Loading
                                           || links_editor_slot.status === Loader.Loading
    // True from the moment the work history is complete (history_made) until the board view is
    // complete again, or the view becomes something else.
    property bool history_held: false
    // The same for the board view, until the work history is complete.
    property bool board_held: false
    // Keys for the work history that came while it was being made, in order: it takes them
    // once complete.
    property var held_keys: []
    property bool compact: shown_view === "board" && grid_rows <= 1 && !settings_shown && !shelf_open
                           && !arrange_mode && !card_renaming && !extras_shown && !browser_tabs_prompt
                           && browser_tabs_note === ""
                           && links_project === "" && banner_title === ""
                           && sessions_index < 0 && tests_index < 0
    property real window_pad_x: notes_shown ? 268 : 0
    property real window_pad_y: setting_dock_show && row_count(dock_apps) >= 1 ? 46 : 0
    property real board_width: 900 + window_pad_x
    property real board_height: (compact ? 272 : 500) + window_pad_y
    property real header_end_inset: board_pinned && !notes_shown ? 64 : 36
    property bool board_pinned: false
    property bool reduce_motion: false
    // The engine makes views in steps (it has an incubation controller): only then is a view
    // made in steps when the window goes from one view to the other.
    property bool views_in_steps: false
    // The engine is still making something in steps (a view, or the rows of a list in one).
    property bool views_making: false
    property string font_family: ""
    property real pulse_clock: pulse_running ? pulse_frames.clock : 0
    property real underlay_opacity: composing && Theme.glass ? 0.15 : 1.0
    property bool keyboard_nav: false
    property string toast: ""
    property bool toast_failed: false
    property bool server_signed_in: false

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
    property string browser_tabs_note: ""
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
    property bool remove_stop_recording: false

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
    property var language_codes: []
    property var language_names: []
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
    // What this desktop still needs from the user (the GNOME Shell extension), on the Behavior page.
    property string behavior_note: ""
    property string data_text: ""
    property string privacy_text: ""
    property bool data_details_open: false
    property var hidden_projects: null  // model of FolderRow
    property string hidden_projects_label: ""
    property var ignored_folders: null  // model of FolderRow
    property string ignored_folders_label: ""
    property string update_label: ""
    // The share of the board's size drawn on screen: below 1 where the full size does not fit
    // into the screen's free area (a small or highly scaled output).
    property real board_scale: 1.0

    // Callbacks; each reaches its operation of the application's BoardHandlers.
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
    // The status menu, asked for at a point of the window (a right click on the header).
    signal status_menu_open(int x, int y)


    // Window position of the new-note button (where its tooltip is asked for).
    readonly property point new_note_button_position: Qt.point(new_note_button.x, new_note_button.y)

    // The board's status dots and badges pulse from this clock while a pulsing item is in sight
    // and the window is shown; otherwise it stands at 0 and asks for no frames. Every step of
    // the clock redraws the whole window, so it steps at the rate that the slow cycles (1.6 s,
    // 2 s) need to look smooth, not at the display's: ten steps a second move a 6-px dot's
    // opacity or a ring's radius by less than the eye tells apart; a waiting card's amber halo
    // spans the card, and breathes at twenty.
    readonly property bool pulse_running: !reduce_motion && visible
                                          && (view === "board" || view === "timeline")
                                          && (any_running || any_waiting || any_working
                                              || (view === "board" && new_folders_unseen && !shelf_open))
    readonly property int pulse_step: view === "board" && any_waiting ? 50 : 100

    Timer {
        id: pulse_frames
        // Milliseconds since the clock started, read from the wall clock at each step so that
        // a late step does not slow the cycles down.
        property real clock: 0
        property real origin: 0
        interval: board_window.pulse_step
        repeat: true
        running: board_window.pulse_running
        onRunningChanged: {
            origin = Date.now()
            clock = 0
        }
        onTriggered: clock = Math.max(Date.now() - origin, 1)
    }

    // Shows the requested tooltip 600 ms after the request; stops once it is shown.
    Timer {
        id: tooltip_timer
        interval: 600
        repeat: true
        running: board_window.tooltip_request !== "" && board_window.tooltip_text === ""
        onTriggered: {
            board_window.tooltip_text = board_window.tooltip_request
            board_window.tooltip_x = board_window.tooltip_request_x
            board_window.tooltip_y = board_window.tooltip_request_y
        }
    }

    // A child that goes while it holds the keyboard (a closed panel, editor or dialog) leaves
    // it with the window itself or with the slot that held the child (a Loader is a focus
    // scope); the board's keys take it back. A window that merely lost the activation keeps
    // its focus item for its return.
    onActiveFocusItemChanged: {
        if (active && (activeFocusItem === null || activeFocusItem === contentItem || activeFocusItem instanceof Loader))
            focus_board_keys()
    }

    // The application resizes the native window on these.
    onCompactChanged: board_compact()
    onWindow_pad_xChanged: board_compact()
    onWindow_pad_yChanged: board_compact()
    // A card popover that opens puts the keyboard cursor on its first row.
    onMenu_indexChanged: popover_row = menu_index < 0 ? -1 : 0
    onSessions_indexChanged: popover_row = sessions_index < 0 ? -1 : 0
    onTests_indexChanged: popover_row = tests_index < 0 ? -1 : 0

    // Number of rows of a row model (null until the application hands one over) or a list.
    function row_count(model) {
        if (!model)
            return 0
        return model.count !== undefined ? model.count : (model.length !== undefined ? model.length : 0)
    }

    // Names the view of a slot by its file, so that it is compiled and made only once the slot
    // turns active; the view gets the window as its `root` every time it is made.
    function load_lazily(slot, file) {
        slot.setSource(file, { root: board_window })
    }

    // Empty card slots of the grid, where folder suggestions may go: the free slots of the rows
    // that the cards take, the board holding at most ten.
    function free_slots(arranging, columns, cards) {
        if (arranging)
            return 0
        const c = Math.max(1, columns)
        const rows = Math.max(1, Math.ceil(cards / c))
        return Math.max(0, Math.min(c * rows, 10) - cards)
    }

    // Closes popovers, panels and tooltips; outside the board (unless the history's rename
    // field is open) it also closes the removal confirmation and goes back to the board.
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
        if (view === "board" || renaming)
            return
        removing = false
        board_back()
    }

    // Opens the notes panel on a note.
    function invoke_notes_open(id) {
        notes_open(id)
    }

    // A control asks for a tooltip at a window position; the timer shows it after its delay.
    function show_tooltip(text, x, y) {
        tooltip_request = text
        tooltip_request_x = x
        tooltip_request_y = y
        tooltip_text = ""
    }

    function hide_tooltip() {
        tooltip_request = ""
        tooltip_text = ""
    }

    // A tip belongs to the view whose control asked for it; the next view has no such control
    // under the pointer to take it away again.
    onViewChanged: {
        hide_tooltip()
        if (view !== "board" && view !== "timeline") {
            history_held = false
            board_held = false
        }
        held_keys = []
    }

    // The work history is complete once its slot has loaded it and the engine has also made
    // what the history's list was still making in steps, its rows: only then does it take the
    // board's place, and the keys that came meanwhile (a row made later would move the list
    // under them).
    function history_made() {
        if (view !== "timeline" || timeline_view_slot.status !== Loader.Ready || views_making || history_held)
            return
        board_held = false
        history_held = true
        held_keys_later.start()
    }
    onViews_makingChanged: history_made()

    // The history, now complete, takes the keys that came while it was being made.
    function take_held_keys() {
        const keys = held_keys
        held_keys = []
        // The list's keys scroll by its rows, height and ends: it is laid out first, whether
        // or not a frame has come since the history was complete.
        if (keys.length > 0 && timeline_view_slot.item)
            timeline_view_slot.item.lay_out()
        for (const key of keys) {
            if (view !== "timeline" || !history_held)
                return
            if (key.key === Qt.Key_Tab || key.key === Qt.Key_Backtab)
                tab_pressed(key.key === Qt.Key_Tab)
            else
                board_key_handler(key)
        }
    }

    // Gives the keyboard back to the board's key handling.
    function focus_board_keys() {
        board_keys.forceActiveFocus()
    }

    // Tab and Shift+Tab walk the controls of the one thing in front — the links editor, the
    // settings, or the work history — and never leave it for the board or another panel (the
    // board's own Tab, which selects cards, is the board's key handling). While the notes
    // panel or the new-note dialog has the keyboard, Tab is theirs.
    QtObject {
        id: tab_keys
        readonly property var scope: links_editor_slot.item ? links_editor_slot.item
                                   : settings_view_slot.item ? settings_view_slot.item
                                   : board_window.composing ? null
                                   : board_window.view === "timeline" && timeline_view_slot.item ? timeline_view_slot.item
                                   : null
        readonly property bool outside_notes: !board_window.is_inside(board_window.activeFocusItem, notes_panel_slot)
                                              && !board_window.is_inside(board_window.activeFocusItem, compose_dialog_slot)
        readonly property bool walks_scope: scope !== null && outside_notes
        // On the board a Tab from anything but the board's keys (a card's rename field) gives
        // the keyboard back to them, as before there were other tab stops.
        readonly property bool returns_to_board: scope === null && board_window.activeFocusItem !== null
                                                 && !board_keys.activeFocus && outside_notes
    }

    function is_inside(item, container) {
        for (let at = item; at; at = at.parent) {
            if (at === container)
                return true
        }
        return false
    }

    function tab_pressed(forward) {
        if (view === "timeline" && !history_held && !settings_shown && links_project === "" && !composing) {
            held_keys.push({ key: forward ? Qt.Key_Tab : Qt.Key_Backtab, modifiers: 0, isAutoRepeat: false })
            return
        }
        if (tab_keys.scope)
            tab_within_scope(forward)
        else
            focus_board_keys()
    }

    // Moves the keyboard to the next (or previous) control of the scope, wrapping at its ends.
    function tab_within_scope(forward) {
        const scope = tab_keys.scope
        if (!scope)
            return
        const start = is_inside(activeFocusItem, scope) ? activeFocusItem : (forward ? scope : null)
        let at = start || scope
        for (let i = 0; i < 500; ++i) {
            at = at.nextItemInFocusChain(forward)
            if (!at || at === start)
                break
            if (at !== scope && is_inside(at, scope) && at.visible && at.enabled) {
                at.forceActiveFocus(forward ? Qt.TabFocusReason : Qt.BacktabFocusReason)
                return
            }
        }
    }

    Shortcut {
        sequences: ["Tab"]
        enabled: tab_keys.walks_scope || tab_keys.returns_to_board
        context: Qt.WindowShortcut
        onActivated: board_window.tab_pressed(true)
        onActivatedAmbiguously: board_window.tab_pressed(true)
    }
    Shortcut {
        sequences: ["Backtab", "Shift+Backtab"]
        enabled: tab_keys.walks_scope || tab_keys.returns_to_board
        context: Qt.WindowShortcut
        onActivated: board_window.tab_pressed(false)
        onActivatedAmbiguously: board_window.tab_pressed(false)
    }

    function focus_text_field(field) {
        field.focus_input()
    }

    // The 16 × 16 icon of a link kind.
    function link_kind_icon(kind) {
        return Icons.link_kind(kind)
    }

    function open_compose() {
        hide_tooltip()
        menu_index = -1
        sessions_index = -1
        tests_index = -1
        more_links_index = -1
        extras_shown = false
        compose_edited = false
        compose_return_pressed = false
        composing = true
    }

    function toggle_compose() {
        if (composing) {
            composing = false
            focus_board_keys()
        } else {
            open_compose()
        }
    }

    function submit_compose() {
        if (compose_text === "")
            return
        notes_add(compose_text)
        compose_text = ""
        compose_edited = false
        composing = false
        focus_board_keys()
    }

    // The new-note dialog's own flags: edited since it opened; Return went down in it.
    property bool compose_edited: false
    property bool compose_return_pressed: false

    // Rows of the open card popover: the menu's five entries, or the card's sessions or test pages.
    function popover_row_count() {
        if (menu_index >= 0)
            return 5
        const n = row_count(cards)
        if (sessions_index >= 0 && sessions_index < n)
            return row_count(cards.get(sessions_index).sessions)
        if (tests_index >= 0 && tests_index < n)
            return row_count(cards.get(tests_index).test_pages)
        return 0
    }

    // The state the board's key decisions read (BoardKeys, in C++): the root's flags and the
    // facts of the rows the open popover and the selection point at.
    function key_state() {
        const n = row_count(cards)
        const s = selected_card
        const selected = s >= 0 && s < n ? cards.get(s) : null
        const row = popover_row
        let session = ""
        if (sessions_index >= 0 && sessions_index < n) {
            const sessions = cards.get(sessions_index).sessions
            if (row >= 0 && row < row_count(sessions))
                session = sessions.get(row).session_id
        }
        let url = ""
        let folder = ""
        if (tests_index >= 0 && tests_index < n) {
            const card = cards.get(tests_index)
            folder = card.folder
            if (row >= 0 && row < row_count(card.test_pages))
                url = card.test_pages.get(row).url
        }
        return {
            view: view, card_renaming: card_renaming, settings_shown: settings_shown,
            links_open: links_project !== "", composing: composing, menu_index: menu_index,
            sessions_index: sessions_index, tests_index: tests_index,
            more_links_index: more_links_index, extras_shown: extras_shown,
            arrange_mode: arrange_mode, removing: removing, renaming: renaming,
            shelf_open: shelf_open, popover_row: row, popover_rows: popover_row_count(),
            card_count: n, grid_columns: grid_columns, selected_card: s,
            extras_count: extras_count, selected_registered: selected ? selected.registered : false,
            selected_name: selected ? selected.name : "", popover_session: session,
            popover_url: url, popover_folder: folder
        }
    }

    // The board's key handling: BoardKeys decides, the window applies its writes and call;
    // true when the key was used.
    function board_key_handler(event) {
        // In the work history, with nothing over it, the list's keys scroll the list; those
        // that come while it is still being made wait for it.
        if (view === "timeline" && !settings_shown && links_project === "" && !composing) {
            if (!history_held && event.key !== Qt.Key_Escape) {
                held_keys.push({ key: event.key, modifiers: event.modifiers, isAutoRepeat: event.isAutoRepeat })
                return true
            }
            if (timeline_view_slot.item && timeline_view_slot.item.scroll_key(event.key, event.modifiers))
                return true
        }
        const outcome = BoardKeys.decide(key_state(), event.key, event.modifiers, event.isAutoRepeat)
        for (const write of outcome.writes)
            board_window[write[0]] = write[1]
        if (outcome.call !== "")
            board_window[outcome.call](...outcome.args)
        for (const write of outcome.writes_after)
            board_window[write[0]] = write[1]
        return outcome.used
    }

    // The children, back to front. Conditional ones exist exactly while their condition holds
    // and are made afresh each time it turns true. (qmllint 6.4 takes the window's id for an
    // unqualified name inside a slot's inline component, where it is in scope: that one check
    // is off on those lines.) A slot that is empty at start names its view by file instead
    // (`load_lazily`): a view written inline is compiled, with every part and import it uses,
    // as soon as the window is, and stays in memory though it may never be opened.
    Loader {
        id: glass_backdrop_slot
        active: Theme.glass
        Component.onCompleted: board_window.load_lazily(this, "GlassBackdrop.qml")
    }

    FocusScope {
        id: board_keys
        anchors.fill: parent
        focus: true
        activeFocusOnTab: true
        Keys.onPressed: (event) => { event.accepted = board_window.board_key_handler(event) }
    }

    MouseArea {
        id: background_area
        anchors.fill: parent
        onClicked: board_window.focus_board_keys()
    }

    // Each view and panel loads into its slot only while it is shown; the board fades under the
    // new-note dialog over glass.
    //
    // Making the board view takes the thread some 50 ms, the work history some 15. Going from
    // one to the other, the new view is made in steps instead, a share of each frame at a time
    // (where the engine has an incubation controller; at start and without one, at once), so
    // the window goes on drawing and answering meanwhile. Until it is complete it is not drawn,
    // and the view that it replaces stays in sight above it, taking no input: the window never
    // shows a half-made view, nor an empty one. Keys meant for the history wait for it.
    Loader {
        id: board_view_slot
        active: board_window.view === "board" || (board_window.board_held && board_window.view === "timeline")
        enabled: board_window.view === "board"
        asynchronous: board_window.history_held
        visible: status === Loader.Ready
        opacity: board_window.underlay_opacity
        sourceComponent: BoardView { root: board_window } // qmllint disable unqualified
        onLoaded: {
            board_window.history_held = false
            board_window.board_held = true
        }
        Behavior on opacity {
            NumberAnimation { duration: 160; easing.type: Easing.Bezier; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1] }
        }
    }

    Loader {
        id: timeline_view_slot
        active: board_window.view === "timeline" || (board_window.history_held && board_window.view === "board")
        enabled: board_window.view === "timeline"
        // Only where the views are made in steps: an asynchronous Loader reads its file on the
        // loader thread even where the engine makes everything at once.
        asynchronous: board_window.board_held && board_window.views_in_steps
        visible: status === Loader.Ready && board_window.history_held
        Component.onCompleted: board_window.load_lazily(this, "../history/TimelineView.qml")
        onLoaded: board_window.history_made()

        Timer {
            id: held_keys_later
            interval: 0
            // Once laid out: the list's keys scroll by its height and ends.
            onTriggered: board_window.take_held_keys()
        }
    }

    Loader {
        id: notes_panel_slot
        active: board_window.notes_shown
        sourceComponent: NotesPanel { root: board_window } // qmllint disable unqualified
    }

    Rectangle {
        id: new_note_button
        readonly property bool hovered: new_note_area.containsMouse
        x: board_window.notes_shown ? 1134 : 866
        y: 9
        width: 24
        height: 24
        radius: 6
        color: board_window.composing ? Theme.accent_tint : hovered ? Theme.surface_hover : "transparent"

        Accessible.role: Accessible.Button
        Accessible.name: UiText.new_note_title
        Accessible.onPressAction: board_window.toggle_compose()

        Image {
            id: new_note_icon
            x: 5
            y: 5
            width: 14
            height: 14
            sourceSize.width: 28
            sourceSize.height: 28
            source: Icons.compose(board_window.composing ? Theme.accent
                                  : new_note_button.hovered ? Theme.text_primary : Theme.text_muted)
            Accessible.role: Accessible.Graphic
        }

        MouseArea {
            id: new_note_area
            width: 24
            height: 24
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: board_window.toggle_compose()
            onContainsMouseChanged: {
                if (containsMouse) {
                    const at = new_note_button.mapToItem(null, 0, 0)
                    board_window.show_tooltip(UiText.new_note_hint, at.x, at.y + 24)
                } else {
                    board_window.hide_tooltip()
                }
            }
        }
    }

    Loader {
        id: pin_button_slot
        active: board_window.board_pinned
        sourceComponent: PinButton { root: board_window } // qmllint disable unqualified
    }

    Loader {
        id: dialog_scrim_slot
        active: board_window.composing
        Component.onCompleted: board_window.load_lazily(this, "DialogScrim.qml")
    }

    // The dialog's text takes the keyboard as soon as the dialog exists.
    Loader {
        id: compose_dialog_slot
        active: board_window.composing
        Component.onCompleted: board_window.load_lazily(this, "../notes/ComposeDialog.qml")
        onLoaded: board_window.focus_text_field(item)
    }

    // Where the views are made in steps, the settings and the links editor are too (the
    // settings took the thread some 20 ms, 100 the first time): the file is read on the
    // loader thread and the panel made a few milliseconds at a time, drawn only once it is
    // complete. The board's keys wait meanwhile, as they do while the panel is in front.
    // The two panels' files are read ahead on the loader thread once the board is first in
    // sight, so that even their first opening only makes the panel. Kept once read, as a slot
    // keeps its file once it has opened. Owned by the holder, they go with the window, before
    // the engine: one the collector still held when the engine went crashed the exit.
    QtObject {
        id: panels_read_ahead
        property var files: null
    }
    onVisibleChanged: {
        if (visible && views_in_steps && panels_read_ahead.files === null)
            panels_read_ahead.files = [Qt.createComponent("../settings/SettingsView.qml", Component.Asynchronous, panels_read_ahead),
                                       Qt.createComponent("../links/LinksEditor.qml", Component.Asynchronous, panels_read_ahead)]
    }

    Loader {
        id: settings_view_slot
        active: board_window.settings_shown
        asynchronous: board_window.views_in_steps
        visible: status === Loader.Ready
        Component.onCompleted: board_window.load_lazily(this, "../settings/SettingsView.qml")
    }

    Loader {
        id: links_editor_slot
        active: board_window.links_project !== ""
        asynchronous: board_window.views_in_steps
        visible: status === Loader.Ready
        Component.onCompleted: board_window.load_lazily(this, "../links/LinksEditor.qml")
    }

    Loader {
        id: extras_popover_slot
        active: board_window.extras_shown && board_window.view === "board"
                && board_window.row_count(board_window.extra_rows) >= 1
        Component.onCompleted: board_window.load_lazily(this, "../board/ExtrasPopover.qml")
    }

    Loader {
        id: tooltip_bubble_slot
        active: board_window.tooltip_text !== ""
        Component.onCompleted: board_window.load_lazily(this, "TooltipBubble.qml")
    }
}
