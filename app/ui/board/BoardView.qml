// The board screen: the header (logo, title, place, working summary, the live-session pill,
// the status line, the update offer and the tool box), the panels that open in the board's
// column, and the card grid with its slots, cards, new-folder tiles, dashed free slots and,
// in arrange mode, the wells, the cut-off line and the dragged card.
//
// The view keeps only the look of the moment (a drag, the grid's scroll); everything else is
// the root window's, which it reads and writes, and reaches the application only through the
// root's callbacks.
import QtQuick
import QtQuick.Layouts
import Vorlane.Ui

Item {
    id: board_view
    objectName: "board_view"

    // The root window.
    required property var root

    // Grid figures. Slots are 8 apart both ways; c = max(grid_columns, 1).
    readonly property real view_width: root.board_width - root.window_pad_x
    readonly property real content_width: view_width - 20
    readonly property int columns: Math.max(1, root.grid_columns)
    readonly property int card_count: root.row_count(root.cards)
    readonly property int registered_count: root.extras_count
    readonly property real card_area_height: card_area.height
    // The slots the board shows (two rows): the cut-off line and the dimming of the cards below
    // it both count them.
    readonly property int shown_slots: 2 * columns
    // In arrange mode with more cards than the board shows, the gap under the second row is
    // this much wider, so that the cut-off marker (18 high) lies between the rows, not over
    // the cards' edges.
    readonly property real cutoff_room: root.arrange_mode && card_count > shown_slots ? 14 : 0
    readonly property real slot_width: (content_width - (columns - 1) * 8) / columns
    readonly property real slot_height: root.arrange_mode && root.grid_rows > 2
                                        ? (root.grid_rows > 3 ? 144 : (card_area_height - 16 - cutoff_room) / 3) : 220
    // Slots taken by cards, suggestion cards and the further-suggestions tile; the tiles that
    // follow them.
    readonly property int filled_slots: card_count + root.suggestions_shown + (root.suggestions_more_shown ? 1 : 0)
    readonly property int see_new_folders_slot: root.suggestions_more_shown ? card_count + root.suggestions_shown : -1
    readonly property int add_folder_slot: filled_slots
    readonly property int add_folder_room: root.arrange_mode ? 0
                                           : filled_slots === 0 ? columns
                                           : filled_slots % columns === 0 ? 0 : columns - filled_slots % columns

    // The drag: the card being dragged (-1 for none), the pointer in grid coordinates, the
    // grab point inside the card, and the slot it would land on.
    property int drag_index: -1
    property string drag_folder: ""
    property real drag_x: 0
    property real drag_y: 0
    property real grab_x: 0
    property real grab_y: 0
    readonly property int drop_index: {
        if (drag_index < 0)
            return -1
        // The widened gap under the second row counts to the third.
        const cut = 2 * (slot_height + 8)
        const y = drag_y > cut ? Math.max(drag_y - cutoff_room, cut) : drag_y
        const row = Math.max(Math.min(Math.floor(y / (slot_height + 8)), root.grid_rows - 1), 0)
        const column = Math.max(Math.min(Math.floor(drag_x / (slot_width + 8)), columns - 1), 0)
        return Math.max(Math.min(registered_count - 1, columns * row + column), 0)
    }

    // The logo's and the toolbar's ping, from the root's clock.
    readonly property real pulse_phase: (root.pulse_clock % 1600 + 1600) % 1600 / 1600

    // The room that the header's logo, title, update offer and tool box leave for the other
    // cells. The update offer shows the arrow alone (its label as its tooltip) where its whole
    // label would leave the tool box no room; the dashboard button (with a team server) shows
    // its arrow alone where its label would leave the machine label and the running count no
    // room to read whole.
    readonly property var header_room: {
        const gap = 8
        const offer = update_button_place.item as UpdateButton
        const dash = dashboard_button_place.item as Item
        const room = header_row.width - 18 - title_text.natural_width - (toolbar_row.width + 6) - 3 * gap
        // The room as it would be with the dashboard's whole label, which decides both forms.
        const full_room = dash === null ? room : room + dash.width - (20 + dashboard_probe.natural_width)
        const update_short = offer !== null && full_room - (offer.full_width + gap) < 0
        const offer_width = offer === null ? 0 : (update_short ? offer.short_width : offer.full_width) + gap
        const texts = machine_text.natural_width + gap
                      + (board_view.root.working_summary === "" ? 0 : working_text.natural_width + 4 + gap)
        return { room: room - offer_width, update_short: update_short,
                 dashboard_short: dash !== null && full_room - offer_width < texts }
    }
    // The dashboard button's form follows the share-out a turn of the event loop later: its new
    // width changes the tool box's, from which the share-out gives the other cells their room.
    property bool dashboard_short: false
    onHeader_roomChanged: dashboard_form.restart()

    Timer {
        id: dashboard_form
        interval: 0
        onTriggered: board_view.dashboard_short = board_view.header_room.dashboard_short
    }

    // The header's share-out. The logo, the title, the update offer and the tool box keep their
    // widths; the room between them goes first to the status line (a toast or the arrange hint,
    // on one line up to 360 or beyond when the room is there, else wrapped on two, else in a
    // line of its own under the header), then to the live-sessions pill, the machine label and
    // the working summary, each at its natural width or, where the room runs out, elided; a
    // cell left less than it needs to read at all is not shown (its 8 of spacing go with it).
    readonly property var header_cells: {
        const gap = 8
        let room = header_room.room
        const update_short = header_room.update_short
        const take = (natural, least) => {
            if (natural <= 0 || room - gap < least)
                return 0
            const width = Math.min(natural, room - gap)
            room -= width + gap
            return width
        }
        // The status line reads whole: on one line where the room is there, else on two lines
        // at 12 px, as wide as its two lines need; where two lines do not hold it either, it
        // leaves the header for a line under it.
        const one_line = status_probe.natural_width
        const shown = board_view.status_text !== ""
        const status_two_lines = shown && room - gap < one_line
        const status_below = status_two_lines && (status_wrap_probe.lineCount > 2 || status_wrap_probe.width < 48)
        const status = !shown || status_below ? 0 : take(status_two_lines ? status_wrap_probe.width : one_line, 0)
        const extras = extras_button_place.active
                       ? take(extras_button_place.item ? (extras_button_place.item as Item).implicitWidth : 0, 64) : 0
        // The running count before the machine label, which reads whole or not at all.
        const working = board_view.root.working_summary === "" ? 0
                        : take(working_text.natural_width + 4, Math.min(working_text.natural_width + 4, 52))
        const machine = take(machine_text.natural_width, machine_text.natural_width)
        return { status: status, status_two_lines: status_two_lines, status_below: status_below, extras: extras,
                 machine: machine, working: working, update_short: update_short }
    }

    // The status line: the toast, else the arrange hint in arrange mode.
    readonly property string status_text: root.toast !== "" ? root.toast : root.arrange_mode ? UiText.arrange_hint : ""

    width: view_width
    height: root.board_height

    function slot_x(slot) {
        return (((slot % columns) + columns) % columns) * (slot_width + 8)
    }

    function row_top(row) {
        return row * (slot_height + 8) + (row >= 2 ? cutoff_room : 0)
    }

    function slot_y(slot) {
        return row_top(Math.floor(slot / columns))
    }

    // The folder of card `index`, empty outside the list.
    function folder_at(index) {
        if (index < 0 || index >= card_count)
            return ""
        return root.cards.get(index).folder
    }

    // Opens popover `which` ("menu", "sessions", "tests" or "more_links") on card `index`, or
    // closes it when it is open there. The menu, sessions and test-pages popovers close each
    // other and leave the more-links popover and the extras list as they are; only the
    // more-links toggle ("+N") closes the three others.
    function toggle_popover(which, index) {
        const r = root
        const open = which === "menu" ? r.menu_index : which === "sessions" ? r.sessions_index
                   : which === "tests" ? r.tests_index : r.more_links_index
        const next = open === index ? -1 : index
        if (which !== "menu") r.menu_index = -1
        if (which !== "sessions") r.sessions_index = -1
        if (which !== "tests") r.tests_index = -1
        if (which === "menu") r.menu_index = next
        else if (which === "sessions") r.sessions_index = next
        else if (which === "tests") r.tests_index = next
        else r.more_links_index = next
    }

    // Bumped on every change of `cards`, so bindings that read a card's child list through
    // `cards.get` read it again.
    property int cards_revision: 0

    // Child list `role` of card `index`; null outside the list.
    function card_list(index, role) {
        if (cards_revision < 0 || index < 0 || index >= card_count)
            return null
        return root.cards.get(index)[role]
    }

    // Tips, and the card under the pointer, only while the board takes input: the board that
    // stays in sight while the work history is being made is still under the pointer, and
    // what it asked for would stay over the history. Nor while a dialog lies over the board
    // (Settings, the links editor, the new-note dialog): a tip of what lies under it would
    // show on top of the dialog.
    readonly property bool under_dialog: root.settings_shown || root.links_project !== "" || root.composing
    onUnder_dialogChanged: {
        if (under_dialog)
            root.hide_tooltip()
    }

    function show_tooltip(text, x, y) {
        if (board_view.enabled && !board_view.under_dialog)
            root.show_tooltip(text, x, y)
    }

    function hide_tooltip() {
        if (board_view.enabled)
            root.hide_tooltip()
    }

    function close_popovers() {
        root.menu_index = -1
        root.sessions_index = -1
        root.tests_index = -1
        root.more_links_index = -1
        root.extras_shown = false
    }

    // Ends a drag without moving anything.
    function reset_drag() {
        drag_index = -1
        drag_folder = ""
    }

    function start_drag(index, x, y, tile_x, tile_y) {
        close_popovers()
        grab_x = x
        grab_y = y
        drag_x = x + tile_x
        drag_y = y + tile_y
        drag_folder = folder_at(index)
        drag_index = index
    }

    function move_drag(index, x, y, tile_x, tile_y) {
        if (index !== drag_index)
            return
        drag_x = x + tile_x
        drag_y = y + tile_y
    }

    function end_drag(index) {
        if (drag_index < 0 || index !== drag_index)
            return
        const from = drag_index
        const to = drop_index
        reset_drag()
        if (to >= 0 && to !== from)
            root.card_move(from, to)
    }

    // Scrolls the grid just enough that slot `slot` lies wholly in sight: the card chosen by
    // keyboard, and the slot a dragged card would land on.
    function scroll_to_slot(slot) {
        if (slot < 0)
            return
        const top = slot_y(slot)
        const bottom = top + slot_height
        const most = Math.max(card_scroll.contentHeight - card_scroll.height, 0)
        let y = card_scroll.contentY
        if (top < y)
            y = top
        else if (bottom > y + card_scroll.height)
            y = bottom - card_scroll.height
        card_scroll.contentY = Math.max(Math.min(y, most), 0)
    }

    onDrop_indexChanged: if (drag_index >= 0) scroll_to_slot(drop_index)

    // A wheel step moves the cards under a pointer that rests: the card that comes under it
    // lifts, and the one that leaves settles, at once until the wheel has rested, instead of
    // each animating over a dozen frames of the scroll, several times a second.
    property bool wheel_moving: false
    Timer {
        id: wheel_rest
        interval: 250
        onTriggered: board_view.wheel_moving = false
    }

    // A popover or menu belongs to the project it was opened for: the project at each open
    // index, and the checks that close what no longer stands on its project.
    property var open_folders: ({ menu: "", sessions: "", tests: "", more_links: "" })

    function note_open(which, index) {
        const folders = open_folders
        folders[which] = folder_at(index)
        open_folders = folders
    }

    function keep_to_projects() {
        cards_revision += 1
        if (drag_index >= 0 && folder_at(drag_index) !== drag_folder)
            reset_drag()
        if (root.menu_index >= 0 && folder_at(root.menu_index) !== open_folders.menu)
            root.menu_index = -1
        if (root.sessions_index >= 0 && folder_at(root.sessions_index) !== open_folders.sessions)
            root.sessions_index = -1
        if (root.tests_index >= 0 && folder_at(root.tests_index) !== open_folders.tests)
            root.tests_index = -1
        if (root.more_links_index >= 0 && folder_at(root.more_links_index) !== open_folders.more_links)
            root.more_links_index = -1
    }

    Connections {
        target: board_view.root
        function onMenu_indexChanged() { board_view.note_open("menu", board_view.root.menu_index) }
        function onSessions_indexChanged() { board_view.note_open("sessions", board_view.root.sessions_index) }
        function onTests_indexChanged() { board_view.note_open("tests", board_view.root.tests_index) }
        function onMore_links_indexChanged() { board_view.note_open("more_links", board_view.root.more_links_index) }
        function onArrange_modeChanged() { if (!board_view.root.arrange_mode) board_view.reset_drag() }
        function onSelected_cardChanged() { if (board_view.root.keyboard_nav) board_view.scroll_to_slot(board_view.root.selected_card) }
        function onKeyboard_navChanged() { if (board_view.root.keyboard_nav) board_view.scroll_to_slot(board_view.root.selected_card) }
        function onVisibleChanged() { if (!board_view.root.visible) board_view.reset_drag() }
    }

    Connections {
        target: board_view.root.cards
        ignoreUnknownSignals: true
        function onDataChanged() { board_view.keep_to_projects() }
        function onRowsInserted() { board_view.keep_to_projects() }
        function onRowsRemoved() { board_view.keep_to_projects() }
        function onRowsMoved() { board_view.keep_to_projects() }
        function onModelReset() { board_view.keep_to_projects() }
        function onLayoutChanged() { board_view.keep_to_projects() }
    }

    Component.onCompleted: {
        note_open("menu", root.menu_index)
        note_open("sessions", root.sessions_index)
        note_open("tests", root.tests_index)
        note_open("more_links", root.more_links_index)
    }

    ColumnLayout {
        id: board_column
        objectName: "board_column"
        x: 10
        y: 4
        width: board_view.content_width
        height: board_view.root.board_height - 12
        spacing: 6

        // The header: a press on its free space moves the window; a right click there opens
        // the status menu, which has no other way in where the desktop shows no tray.
        Item {
            id: board_header
            objectName: "board_header"
            Layout.fillWidth: true
            Layout.preferredHeight: 34

            MouseArea {
                id: header_drag_area
                objectName: "header_drag_area"
                anchors.fill: parent
                acceptedButtons: Qt.LeftButton | Qt.RightButton
                onPressed: (mouse) => {
                    board_view.close_popovers()
                    if (mouse.button !== Qt.RightButton) board_view.root.window_drag()
                }
                // On the release: a menu opened on the press receives that press's release
                // (Qt 6.8), and the header's later right clicks then opened nothing.
                onReleased: (mouse) => {
                    if (mouse.button !== Qt.RightButton) return
                    const at = header_drag_area.mapToItem(null, mouse.x, mouse.y)
                    board_view.root.status_menu_open(Math.round(at.x), Math.round(at.y))
                }
            }

            // Measures of the status line for the share-out, outside the row: its one-line
            // width, and whether it fits two lines at about half that width, or at the room
            // there is where that is less (12 px, as it is drawn on two lines).
            Label {
                id: status_probe
                visible: false
                text: board_view.status_text
                font.pixelSize: 13
            }

            // The dashboard button's whole label, in the tool box's face.
            Label {
                id: dashboard_probe
                visible: false
                text: UiText.dashboard_label
                font.pixelSize: 12
                font.weight: Font.Medium
            }

            Label {
                id: status_wrap_probe
                visible: false
                width: Math.max(0, Math.min(Math.ceil(status_probe.natural_width * 12 / 13 / 2) + 24,
                                            board_view.header_room.room - 8))
                text: board_view.status_text
                wrapMode: Text.Wrap
                lineHeightMode: Text.FixedHeight
                lineHeight: 14
                font.pixelSize: 12
            }

            RowLayout {
                id: header_row
                objectName: "header_row"
                x: 2
                y: 2
                width: board_header.width - 2 - board_view.root.header_end_inset
                height: 30
                spacing: 8

                Item {
                    Layout.preferredWidth: 18
                    Layout.preferredHeight: 30
                    BoardLogoMark {
                        objectName: "logo_mark"
                        y: 6
                        ping_on: board_view.root.any_working
                        ping_phase: board_view.pulse_phase
                    }
                }

                Label {
                    id: title_text
                    objectName: "title_text"
                    Layout.preferredHeight: 30
                    verticalAlignment: Text.AlignVCenter
                    text: "Vorlane"
                    font.pixelSize: 15
                    font.weight: Font.Bold
                    font.letterSpacing: -0.15
                    color: Theme.text_primary
                }

                Label {
                    id: machine_text
                    objectName: "machine_text"
                    Layout.preferredHeight: 30
                    Layout.preferredWidth: board_view.header_cells.machine
                    visible: board_view.header_cells.machine > 0
                    elide: Text.ElideRight
                    verticalAlignment: Text.AlignVCenter
                    text: "· " + UiText.this_mac_label
                    font.pixelSize: 12
                    color: Theme.text_muted
                }

                Item {
                    Layout.preferredWidth: board_view.header_cells.working
                    Layout.preferredHeight: 30
                    visible: board_view.header_cells.working > 0
                    Label {
                        id: working_text
                        objectName: "working_text"
                        x: 4
                        width: Math.max(0, board_view.header_cells.working - 4)
                        elide: Text.ElideRight
                        height: 30
                        verticalAlignment: Text.AlignVCenter
                        text: "· " + board_view.root.working_summary
                        font.pixelSize: 12
                        font.weight: Font.Medium
                        color: board_view.root.any_working ? Theme.accent : Theme.text_muted
                    }
                }

                Loader {
                    id: extras_button_place
                    objectName: "extras_button"
                    Layout.preferredHeight: 30
                    Layout.preferredWidth: board_view.header_cells.extras
                    active: board_view.root.row_count(board_view.root.extra_rows) >= 1
                    visible: active && board_view.header_cells.extras > 0
                    // qmllint disable unqualified
                    sourceComponent: ExtrasButton {
                        text: board_view.root.extras_summary
                        waiting: board_view.root.extras_waiting
                        open: board_view.root.extras_shown
                        onClicked: (window_x) => {
                            board_view.root.menu_index = -1
                            board_view.root.sessions_index = -1
                            board_view.root.tests_index = -1
                            // An open more-links popover stays open beside the list.
                            board_view.root.extras_anchor_x = window_x
                            board_view.root.extras_shown = !board_view.root.extras_shown
                        }
                    }
                    // qmllint enable unqualified
                }

                Item {
                    Layout.fillWidth: true
                    Layout.preferredHeight: 30
                }

                Label {
                    id: status_label
                    objectName: "status_text"
                    // Its width comes from the header's share-out above, which serves it first,
                    // so a toast reads whole next to the tool box: on two lines of 14 where one
                    // line has not the room.
                    readonly property bool two_lines: board_view.header_cells.status_two_lines
                    Layout.preferredHeight: 30
                    Layout.preferredWidth: board_view.header_cells.status
                    visible: board_view.header_cells.status > 0
                    verticalAlignment: Text.AlignVCenter
                    text: board_view.status_text
                    elide: Text.ElideRight
                    wrapMode: two_lines ? Text.Wrap : Text.NoWrap
                    maximumLineCount: two_lines ? 2 : 1
                    lineHeightMode: two_lines ? Text.FixedHeight : Text.ProportionalHeight
                    lineHeight: two_lines ? 14 : 1
                    font.pixelSize: two_lines ? 12 : 13
                    color: board_view.root.toast_failed ? Theme.danger : Theme.accent
                }

                Loader {
                    id: update_button_place
                    objectName: "update_button"
                    Layout.preferredHeight: 30
                    active: board_view.root.update_label !== ""
                    visible: active
                    // qmllint disable unqualified
                    sourceComponent: UpdateButton {
                        label: board_view.root.update_label
                        short_form: board_view.header_cells.update_short
                        onClicked: {
                            board_view.close_popovers()
                            board_view.root.update_open()
                        }
                        onTooltip_shown: (text, x, y) => board_view.show_tooltip(text, x, y)
                        onTooltip_hidden: board_view.hide_tooltip()
                    }
                    // qmllint enable unqualified
                }

                Rectangle {
                    id: header_toolbar
                    objectName: "header_toolbar"
                    Layout.preferredWidth: toolbar_row.width + 6
                    Layout.preferredHeight: 30
                    radius: 8
                    border.width: 1
                    border.color: Theme.dark ? "#2A3641" : "#DCE2E8"
                    color: Theme.glass ? Theme.with_alpha(Theme.surface, Theme.glass_card_alpha) : Theme.surface

                    Row {
                        id: toolbar_row
                        x: 3
                        y: 3
                        spacing: 2

                        ToolbarButton {
                            objectName: "add_folder_button"
                            text: UiText.add_folder_label
                            tip: UiText.add_folder_prompt
                            onClicked: {
                                board_view.close_popovers()
                                board_view.root.folder_add()
                            }
                            onTooltip_shown: (text, x, y) => board_view.show_tooltip(text, x, y)
                            onTooltip_hidden: board_view.hide_tooltip()
                        }

                        ToolbarButton {
                            objectName: "new_folders_button"
                            text: UiText.new_folders_button
                            tip: UiText.new_folders_intro
                            count: board_view.root.new_folder_count
                            tinted: board_view.root.shelf_open
                            ping: board_view.root.new_folders_unseen && !board_view.root.shelf_open
                            ping_time: board_view.pulse_phase
                            onClicked: {
                                board_view.close_popovers()
                                board_view.root.shelf_open = !board_view.root.shelf_open
                                if (board_view.root.shelf_open)
                                    board_view.root.board_refresh()
                            }
                            onTooltip_shown: (text, x, y) => board_view.show_tooltip(text, x, y)
                            onTooltip_hidden: board_view.hide_tooltip()
                        }

                        Loader {
                            id: arrange_button_place
                            objectName: "arrange_button"
                            active: board_view.registered_count > 1 || board_view.root.arrange_mode
                            visible: active
                            // qmllint disable unqualified
                            sourceComponent: ToolbarButton {
                                text: board_view.root.arrange_mode ? UiText.done_label : UiText.arrange_label
                                tinted: board_view.root.arrange_mode
                                onClicked: {
                                    board_view.close_popovers()
                                    board_view.root.shelf_open = false
                                    board_view.root.arrange_mode = !board_view.root.arrange_mode
                                    board_view.root.arrange_toggle()
                                }
                                onTooltip_hidden: board_view.hide_tooltip()
                            }
                            // qmllint enable unqualified
                        }

                        Loader {
                            id: dashboard_button_place
                            objectName: "dashboard_button"
                            active: board_view.root.server_mode
                            visible: active
                            // qmllint disable unqualified
                            sourceComponent: ToolbarButton {
                                text: board_view.dashboard_short ? "↗" : UiText.dashboard_label
                                tip: board_view.dashboard_short ? UiText.dashboard_label : ""
                                Accessible.name: UiText.dashboard_label
                                onClicked: {
                                    board_view.close_popovers()
                                    board_view.root.dashboard_open()
                                }
                                onTooltip_shown: (text, x, y) => board_view.show_tooltip(text, x, y)
                                onTooltip_hidden: board_view.hide_tooltip()
                            }
                            // qmllint enable unqualified
                        }

                        ToolbarButton {
                            objectName: "notes_button"
                            text: UiText.notes_title
                            tinted: board_view.root.notes_shown
                            onClicked: {
                                board_view.close_popovers()
                                board_view.root.notes_shown = !board_view.root.notes_shown
                                board_view.root.notes_toggle(board_view.root.notes_shown)
                            }
                            onTooltip_hidden: board_view.hide_tooltip()
                        }

                        ToolbarButton {
                            objectName: "settings_button"
                            text: UiText.settings_title
                            onClicked: {
                                board_view.close_popovers()
                                board_view.root.settings_open()
                            }
                            onTooltip_hidden: board_view.hide_tooltip()
                        }
                    }
                }
            }
        }

        // The status line where the header has not the room for it on two lines (German and
        // French beside the pinned tool box): a line of its own, right under the tool box.
        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: status_row_text.height
            visible: board_view.header_cells.status_below

            Label {
                id: status_row_text
                objectName: "status_row_text"
                x: 2
                width: parent.width - 2 - board_view.root.header_end_inset
                horizontalAlignment: Text.AlignRight
                text: board_view.status_text
                elide: Text.ElideRight
                wrapMode: Text.Wrap
                maximumLineCount: 2
                font.pixelSize: 13
                color: Theme.accent
            }
        }

        // The rename field renames the card it was opened for, wherever that card stands
        // when Return is pressed.
        Loader {
            id: rename_place
            objectName: "rename_place"
            Layout.fillWidth: true
            Layout.preferredHeight: item ? (item as Item).implicitHeight : 0
            active: board_view.root.card_renaming
            visible: item !== null
            // qmllint disable unqualified
            sourceComponent: CardRenameField {
                // The card it was opened for.
                property string folder: ""
                text: board_view.root.card_rename_text
                onEdited: (text) => board_view.root.card_rename_text = text
                onAccepted: (text) => {
                    const keys = []
                    for (let i = 0; i < board_view.card_count; ++i)
                        keys.push(board_view.folder_at(i))
                    const index = keys.indexOf(folder)
                    board_view.root.card_renaming = false
                    if (folder !== "" && index >= 0)
                        board_view.root.card_renamed(index, text)
                    board_view.root.focus_board_keys()
                }
                onCancelled: {
                    board_view.root.card_renaming = false
                    board_view.root.focus_board_keys()
                }
                Component.onCompleted: folder = board_view.folder_at(board_view.root.selected_card)
            }
            // qmllint enable unqualified
        }

        // Panels of the board's column, filled by their own views.
        //
        // The shelf is made in steps where the window allows it (its panel and rows took the
        // thread for tens of milliseconds at once on a large store); it takes its place in the
        // column only once complete, so the cards move down once and nothing half-made is drawn.
        Loader {
            id: shelf_place
            objectName: "shelf_place"
            Layout.fillWidth: true
            Layout.preferredHeight: item ? Math.min((item as Item).implicitHeight + 2, 230) : 0
            active: board_view.root.shelf_open
            asynchronous: true
            visible: item !== null
            // qmllint disable unqualified
            sourceComponent: ShelfPanel {
                folders: board_view.root.new_folders
                view_width: board_view.view_width
                onAction: (folder, word) => board_view.root.shelf_action(folder, word)
                onOpened: (folder) => board_view.root.record_open(folder)
            }
            // qmllint enable unqualified
        }

        Loader {
            id: banner_place
            objectName: "banner_place"
            Layout.fillWidth: true
            Layout.preferredHeight: item ? (item as Item).implicitHeight : 0
            active: board_view.root.banner_title !== ""
            visible: item !== null
            // qmllint disable unqualified
            sourceComponent: BannerBar {
                title: board_view.root.banner_title
                body: board_view.root.banner_body
                primary_label: board_view.root.banner_primary_label
                secondary_label: board_view.root.banner_secondary_label
                never_label: board_view.root.banner_never_label
                busy: board_view.root.banner_busy
                onAction: (word) => board_view.root.banner_action(word)
            }
            // qmllint enable unqualified
        }

        Loader {
            id: prompt_place
            objectName: "prompt_place"
            Layout.fillWidth: true
            Layout.preferredHeight: item ? (item as Item).implicitHeight : 0
            active: board_view.root.browser_tabs_prompt
                    && !board_view.root.arrange_mode && !board_view.root.shelf_open
            visible: item !== null
            // qmllint disable unqualified
            sourceComponent: BrowserTabsPrompt {
                onAnswered: (allow) => board_view.root.browser_tabs_answer(allow)
            }
            // qmllint enable unqualified
        }

        Loader {
            id: note_place
            objectName: "note_place"
            Layout.fillWidth: true
            Layout.preferredHeight: item ? (item as Item).implicitHeight : 0
            active: board_view.root.browser_tabs_note !== "" && !board_view.root.browser_tabs_prompt
                    && !board_view.root.arrange_mode && !board_view.root.shelf_open
            visible: item !== null
            // qmllint disable unqualified
            sourceComponent: BrowserTabsNote {
                text: board_view.root.browser_tabs_note
            }
            // qmllint enable unqualified
        }

        Item {
            id: card_area
            objectName: "card_area"
            Layout.fillWidth: true
            Layout.fillHeight: true

            Flickable {
                id: card_scroll
                objectName: "card_scroll"
                anchors.fill: parent
                interactive: false
                clip: true
                ScrollCue {
                    objectName: "card_scroll_bar"
                    flickable: card_scroll
                    beside: true
                }
                contentWidth: width
                contentHeight: Math.max(height, board_view.root.grid_rows * board_view.slot_height
                                                + (board_view.root.grid_rows - 1) * 8
                                                + (board_view.root.grid_rows > 2 ? board_view.cutoff_room : 0))

                WheelHandler {
                    onWheel: (event) => {
                        board_view.wheel_moving = true
                        wheel_rest.restart()
                        const most = Math.max(card_scroll.contentHeight - card_scroll.height, 0)
                        card_scroll.contentY = Math.max(Math.min(card_scroll.contentY - event.angleDelta.y / 2, most), 0)
                    }
                }

                Item {
                    id: card_grid
                    objectName: "card_grid"
                    width: card_scroll.contentWidth
                    height: card_scroll.contentHeight

                    MouseArea {
                        id: grid_click_area
                        objectName: "grid_click_area"
                        anchors.fill: parent
                        onClicked: board_view.close_popovers()
                    }

                    Repeater {
                        id: slot_frames
                        objectName: "slot_frames"
                        model: board_view.root.cards
                        // The outer ids are in scope here; qmllint 6.4 does not see them.
                        // qmllint disable unqualified
                        CardSlotFrame {
                            required property int index
                            x: board_view.slot_x(index)
                            y: board_view.slot_y(index)
                            width: board_view.slot_width
                            height: board_view.slot_height
                            // Only the wells within the scrolled card area: one out of it would be
                            // drawn behind the clip on every frame of a scroll.
                            visible: board_view.root.arrange_mode && index < board_view.registered_count
                                     && y + height > card_scroll.contentY && y < card_scroll.contentY + card_scroll.height
                        }
                        // qmllint enable unqualified
                    }

                    Loader {
                        id: slot_highlight
                        objectName: "slot_highlight"
                        active: board_view.drag_index >= 0
                        x: board_view.slot_x(board_view.drop_index)
                        y: board_view.slot_y(board_view.drop_index)
                        // qmllint disable unqualified
                        sourceComponent: SlotHighlight {
                            width: board_view.slot_width
                            height: board_view.slot_height
                        }
                        // qmllint enable unqualified
                    }

                    Repeater {
                        id: suggestion_cards
                        objectName: "suggestion_cards"
                        model: board_view.root.slot_suggestions
                        // The outer ids are in scope here; qmllint 6.4 does not see them.
                        // qmllint disable unqualified
                        SuggestionSlotCard {
                            columns: board_view.columns
                            slot_width: board_view.slot_width
                            slot_height: board_view.slot_height
                            card_count: board_view.card_count
                            shown_count: board_view.root.suggestions_shown
                            onOpened: (folder) => {
                                board_view.close_popovers()
                                board_view.root.suggest_open(folder)
                            }
                            onAdd: (folder) => {
                                board_view.close_popovers()
                                board_view.root.shelf_action(folder, "add")
                            }
                            onIgnore: (folder) => {
                                board_view.close_popovers()
                                board_view.root.shelf_action(folder, "ignore")
                            }
                        }
                        // qmllint enable unqualified
                    }

                    Loader {
                        id: see_new_folders_button
                        objectName: "see_new_folders_button"
                        active: board_view.see_new_folders_slot >= 0
                        x: board_view.slot_x(board_view.see_new_folders_slot) + 5
                        y: board_view.slot_y(board_view.see_new_folders_slot) + 5
                        // qmllint disable unqualified
                        sourceComponent: NewFolderButton {
                            width: board_view.slot_width - 10
                            height: board_view.slot_height - 10
                            label: board_view.root.suggestions_more_label
                            caption_text: UiText.see_new_folders
                            strong: true
                            filled: true
                            onClicked: {
                                board_view.close_popovers()
                                board_view.root.shelf_open = true
                                board_view.root.board_refresh()
                            }
                        }
                        // qmllint enable unqualified
                    }

                    Loader {
                        id: add_folder_button
                        objectName: "add_folder_tile"
                        active: board_view.add_folder_room > 0
                        x: board_view.slot_x(board_view.add_folder_slot) + 5
                        y: board_view.slot_y(board_view.add_folder_slot) + 5
                        // qmllint disable unqualified
                        sourceComponent: NewFolderButton {
                            readonly property bool empty_board: board_view.add_folder_slot === 0
                            width: board_view.add_folder_room * board_view.slot_width + (board_view.add_folder_room - 1) * 8 - 10
                            height: board_view.slot_height - 10
                            label: empty_board ? board_view.root.empty_title : UiText.add_folder_label
                            caption_text: empty_board ? board_view.root.empty_hint
                                          : board_view.root.suggestions_shown === 0 && board_view.root.setting_board_suggest
                                            && board_view.add_folder_room > 1 ? UiText.add_folder_note : ""
                            action_text: empty_board ? UiText.add_folder_label : ""
                            strong: empty_board
                            onClicked: {
                                board_view.close_popovers()
                                board_view.root.folder_add()
                            }
                        }
                        // qmllint enable unqualified
                    }

                    Repeater {
                        id: dashed_slots
                        objectName: "dashed_slots"
                        model: 2
                        // The outer ids are in scope here; qmllint 6.4 does not see them.
                        // qmllint disable unqualified
                        DashedEmptySlot {
                            required property int index
                            readonly property int first_slot: Math.max(board_view.registered_count, index * board_view.columns)
                            x: board_view.slot_x(first_slot)
                            y: index * (board_view.slot_height + 8)
                            width: ((index + 1) * board_view.columns - first_slot) * (board_view.slot_width + 8) - 8
                            height: board_view.slot_height
                            visible: !board_view.root.arrange_mode && index < board_view.root.grid_rows
                                     && first_slot < (index + 1) * board_view.columns
                        }
                        // qmllint enable unqualified
                    }

                    Repeater {
                        id: card_tiles
                        objectName: "card_tiles"
                        model: board_view.root.cards
                        // The outer ids are in scope here; qmllint 6.4 does not see them.
                        // qmllint disable unqualified
                        ProjectCardTile {
                            id: tile
                            columns: board_view.columns
                            slot_width: board_view.slot_width
                            slot_height: board_view.slot_height
                            arranging: board_view.root.arrange_mode
                            registered_count: board_view.registered_count
                            shown_slots: board_view.shown_slots
                            cutoff_room: board_view.cutoff_room
                            drag_index: board_view.drag_index
                            drop_index: board_view.drop_index
                            pulse_clock: board_view.root.pulse_clock
                            wheel_moving: board_view.wheel_moving
                            // With room for the shadow that reaches beyond the card.
                            in_view: y + height + 24 > card_scroll.contentY
                                     && y - 24 < card_scroll.contentY + card_scroll.height
                            menu_open: board_view.root.menu_index === index
                            more_links_open: board_view.root.more_links_index === index
                            sessions_open: board_view.root.sessions_index === index
                            tests_open: board_view.root.tests_index === index
                            selected: board_view.root.keyboard_nav && board_view.root.selected_card === index

                            onClicked: {
                                const r = board_view.root
                                if (r.menu_index >= 0 || r.sessions_index >= 0 || r.tests_index >= 0 || r.more_links_index >= 0)
                                    board_view.close_popovers()
                                else
                                    r.card_open(index)
                            }
                            onHover_entered: {
                                if (!board_view.enabled)
                                    return
                                board_view.root.keyboard_nav = false
                                board_view.root.selected_card = index
                            }
                            onDrag_started: (x, y) => board_view.start_drag(index, x, y, tile.x, tile.y)
                            onDrag_moved: (x, y) => board_view.move_drag(index, x, y, tile.x, tile.y)
                            onDrag_ended: board_view.end_drag(index)
                            onTooltip_shown: (text, x, y) => board_view.show_tooltip(text, x, y)
                            onTooltip_hidden: board_view.hide_tooltip()
                            onLink_opened: (target, project) => {
                                board_view.root.tests_index = -1
                                board_view.root.more_links_index = -1
                                board_view.root.link_open(target, index, project)
                            }
                            menu_row: board_view.root.menu_index === index ? board_view.root.popover_row : -1
                            onMenu_toggled: board_view.toggle_popover("menu", index)
                            onMore_links_toggled: board_view.toggle_popover("more_links", index)
                            onSessions_toggled: board_view.toggle_popover("sessions", index)
                            onTests_toggled: board_view.toggle_popover("tests", index)
                            onMenu_chosen: (action) => {
                                board_view.root.menu_index = -1
                                board_view.root.card_action(index, action)
                            }
                            onPin_clicked: board_view.root.card_pin(index)
                        }
                        // qmllint enable unqualified
                    }

                    Loader {
                        id: cutoff_marker
                        objectName: "cutoff_marker"
                        active: board_view.root.arrange_mode && board_view.card_count > board_view.shown_slots
                        // Centred in the widened gap under the second row.
                        y: 2 * (board_view.slot_height + 8) - 8 + (8 + board_view.cutoff_room - 18) / 2
                        // qmllint disable unqualified
                        sourceComponent: VisibleCutoffMarker { width: card_grid.width }
                        // qmllint enable unqualified
                    }

                    Loader {
                        id: dragged_card
                        objectName: "dragged_card"
                        active: board_view.drag_index >= 0 && board_view.drag_index < board_view.card_count
                        x: board_view.drag_x - board_view.grab_x
                        y: board_view.drag_y - board_view.grab_y
                        // qmllint disable unqualified
                        sourceComponent: DraggedCardTile {
                            width: board_view.slot_width
                            height: board_view.slot_height
                            card: board_view.root.cards.get(board_view.drag_index)
                            pulse_clock: board_view.root.pulse_clock
                        }
                        // qmllint enable unqualified
                    }
                }
            }

            // Card popovers over the grid; they do not scroll with it.
            Loader {
                id: sessions_popover_place
                objectName: "sessions_popover_place"
                active: board_view.root.sessions_index >= 0 && board_view.root.sessions_index < board_view.card_count
                // qmllint disable unqualified
                sourceComponent: SessionsPopover {
                    card_index: board_view.root.sessions_index
                    rows_model: board_view.card_list(board_view.root.sessions_index, "sessions")
                    columns: board_view.columns
                    slot_width: board_view.slot_width
                    slot_height: board_view.slot_height
                    area_width: card_area.width
                    area_height: card_area.height
                    scroll_y: -card_scroll.contentY
                    highlighted_row: board_view.root.popover_row
                    pulse_clock: board_view.root.pulse_clock
                    // The card and the session are taken before the popover closes.
                    onSession_chosen: (session) => {
                        const card = board_view.root.sessions_index
                        board_view.close_popovers()
                        board_view.root.card_session(card, session)
                    }
                }
                // qmllint enable unqualified
            }

            Loader {
                id: tests_popover_place
                objectName: "tests_popover_place"
                active: board_view.root.tests_index >= 0 && board_view.root.tests_index < board_view.card_count
                // qmllint disable unqualified
                sourceComponent: TestPagesPopover {
                    card_index: board_view.root.tests_index
                    rows_model: board_view.card_list(board_view.root.tests_index, "test_pages")
                    columns: board_view.columns
                    slot_width: board_view.slot_width
                    slot_height: board_view.slot_height
                    area_width: card_area.width
                    area_height: card_area.height
                    scroll_y: -card_scroll.contentY
                    highlighted_row: board_view.root.popover_row
                    onPage_chosen: (url) => {
                        const card = board_view.root.tests_index
                        const folder = board_view.folder_at(card)
                        board_view.close_popovers()
                        board_view.root.link_open("test:" + url, card, folder)
                    }
                }
                // qmllint enable unqualified
            }
        }

        Loader {
            id: shortcuts_place
            objectName: "shortcuts_place"
            Layout.fillWidth: true
            // The bar's fixed height, so that the layout never waits for the loaded view's size.
            Layout.preferredHeight: 40
            active: board_view.root.setting_dock_show && board_view.root.row_count(board_view.root.dock_apps) >= 1
            visible: active
            // qmllint disable unqualified
            sourceComponent: ShortcutsBar {
                apps: board_view.root.dock_apps
                onApp_opened: (index) => {
                    board_view.close_popovers()
                    board_view.root.dock_open(index)
                }
                onAdd_clicked: {
                    board_view.close_popovers()
                    board_view.root.dock_add()
                }
                onTooltip_shown: (text, x, y) => board_view.show_tooltip(text, x, y)
                onTooltip_hidden: board_view.hide_tooltip()
            }
            // qmllint enable unqualified
        }
    }
}
