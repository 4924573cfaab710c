// The work history of one folder, in place of the board: a header (back to the board, the
// folder's name or its rename field, its state badge, the toast, and the buttons for its
// state), then the removal confirmation, the notice and the strip of live sessions while
// each has something to show, and the history itself: a list of day headings and rows over
// the application's history model, newest first. It is 900 wide whether or not the notes
// panel is open; the list takes the height left.
import QtQuick
import QtQuick.Layouts
import Vorlane.Ui

Item {
    id: view

    required property var root

    readonly property real view_width: root ? (root.notes_shown ? 1168 : 900) - (root.notes_shown ? 268 : 0) : 900
    readonly property real inner_width: view_width - 20
    // The rows' column: as wide as the inner width (the rows take any width).
    readonly property real content_width: inner_width
    readonly property string folder_state: root ? root.history_state : ""
    readonly property bool renaming: root ? root.renaming : false
    readonly property real phase: {
        const clock = root ? root.pulse_clock : 0
        const rest = clock % 1600
        return (rest < 0 ? rest + 1600 : rest) / 1600
    }

    width: view_width
    height: root ? root.board_height : 0

    // A press on the header's free space closes the board's popovers and moves the window.
    function start_window_drag() {
        root.menu_index = -1
        root.sessions_index = -1
        root.tests_index = -1
        root.more_links_index = -1
        root.extras_shown = false
        root.window_drag()
    }

    function start_rename() {
        root.rename_input = root.history_folder
        root.renaming = true
    }

    // "Add" turns the state button into "Remove project" where the pointer may still be: for
    // a double click's time after the folder was added that button takes no click, so the
    // second click of a double click on "Add" cannot open the removal confirmation.
    property string shown_state: ""
    // True once the view is complete. Where the view is made in steps, a Loader inside it that
    // is switched on is made in steps with it, and Qt 6.4 can crash when such a Loader is then
    // switched off again before the view is complete (the history's loading state does that,
    // set and cleared in one call as a history opens): the empty state waits for this instead.
    property bool made: false
    Component.onCompleted: {
        shown_state = folder_state
        made = true
    }
    onFolder_stateChanged: {
        if (shown_state === "suggested" && folder_state === "registered")
            state_button_rest.restart()
        shown_state = folder_state
    }

    Timer {
        id: state_button_rest
        objectName: "state_button_rest"
        interval: Qt.styleHints.mouseDoubleClickInterval + 100 // qmllint disable
    }

    function state_button_clicked() {
        if (state_button_rest.running)
            return
        if (folder_state === "registered") {
            root.remove_name_input = ""
            root.remove_stop_recording = false
            root.removing = true
        } else {
            root.history_remove()
        }
    }

    // The rename field's three ends: Return commits, Escape drops, and a focus loss while
    // still renaming commits (after Return or Escape it finds `renaming` false).
    function rename_accepted(text) {
        root.renaming = false
        root.history_renamed(text)
        root.focus_board_keys()
    }

    function rename_cancelled() {
        root.renaming = false
        root.focus_board_keys()
    }

    function rename_focus_lost(text) {
        if (!root || !root.renaming)
            return
        root.renaming = false
        root.history_renamed(text)
    }

    // Lays the view out now, as the next frame would: its layouts, its rows' heights, then its
    // list. The keys that waited for the view come before that frame, and scroll by the rows.
    function lay_out() {
        const polish = (item) => {
            item.ensurePolished()
            const children = item.children
            for (let i = 0; i < children.length; ++i)
                polish(children[i])
        }
        polish(view)
        history_list.forceLayout()
    }

    // The list's keys: arrows by a line, Page Up/Down by a screen, Home and End to the ends.
    // True when the key was one of them.
    function scroll_key(key, modifiers) {
        if (modifiers & (Qt.ControlModifier | Qt.AltModifier | Qt.MetaModifier))
            return false
        const list = history_list
        const top = list.originY
        const bottom = Math.max(top, top + list.contentHeight - list.height)
        const page = Math.max(list.height - 40, 40)
        let y = list.contentY
        if (key === Qt.Key_Up) y -= 40
        else if (key === Qt.Key_Down) y += 40
        else if (key === Qt.Key_PageUp) y -= page
        else if (key === Qt.Key_PageDown) y += page
        else if (key === Qt.Key_Home) y = top
        else if (key === Qt.Key_End) y = bottom
        else return false
        list.contentY = Math.max(top, Math.min(bottom, y))
        return true
    }

    // Keys that a focused control of the view leaves: the list's keys, and Escape as the
    // board's keys take it.
    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Escape)
            event.accepted = root.board_key_handler(event)
        else
            event.accepted = scroll_key(event.key, event.modifiers)
    }

    // A press anywhere outside the open rename field (the list, the header's drag area, a
    // button) commits the rename once, as a focus loss would; those places take no focus.
    function press_outside_rename(scene_point) {
        const field = rename_slot.item
        if (!renaming || !field)
            return
        const p = field.mapFromItem(null, scene_point.x, scene_point.y)
        if (p.x >= 0 && p.y >= 0 && p.x < field.width && p.y < field.height)
            return
        rename_focus_lost(root.rename_input)
        root.focus_board_keys()
    }

    ColumnLayout {
        id: sections
        objectName: "sections"
        x: 10
        y: 4
        width: view.inner_width
        height: Math.max(0, view.height - 12)
        spacing: 6

        Item {
            id: header
            objectName: "header"
            Layout.fillWidth: true
            Layout.minimumHeight: 34
            Layout.maximumHeight: 34
            Layout.preferredHeight: 34

            MouseArea {
                id: drag_area
                objectName: "drag_area"
                anchors.fill: parent
                acceptedButtons: Qt.LeftButton
                onPressed: view.start_window_drag()
            }

            RowLayout {
                id: header_row
                objectName: "header_row"
                x: 2
                y: 2
                width: Math.max(0, header.width - 2 - (view.root ? view.root.header_end_inset : 36))
                height: 30
                spacing: 8

                RowLayout {
                    id: left_group
                    objectName: "left_group"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    // 30 high whatever it holds: the rename field's cell is lower than the
                    // title's, and the back button keeps its place when the field opens.
                    Layout.minimumHeight: 30
                    Layout.minimumWidth: back_button.width
                    spacing: 6

                    TextButton {
                        id: back_button
                        objectName: "back_button"
                        Layout.minimumWidth: implicitWidth
                        Layout.alignment: Qt.AlignLeft | Qt.AlignTop
                        Layout.topMargin: 4.6
                        text: UiText.back_to_board_label
                        onClicked: view.root.board_back()
                    }

                    // The outer ids are in scope here; qmllint 6.4 does not see them.
                    // qmllint disable unqualified
                    Loader {
                        id: title_slot
                        objectName: "TimelineTitle"
                        active: !view.renaming
                        visible: active
                        Layout.alignment: Qt.AlignLeft | Qt.AlignTop
                        // A cell that does not fill keeps its preferred width: the title
                        // fills up to its natural width, so a long name gives way (elided).
                        Layout.fillWidth: true
                        Layout.preferredWidth: item ? (item as Label).natural_width : 0
                        Layout.maximumWidth: item ? (item as Label).natural_width : 0
                        Layout.minimumWidth: item ? (item as Label).min_width : 0
                        Layout.preferredHeight: 30
                        sourceComponent: Label {
                            // Bound to the cell: the label's own width follows its text, and a
                            // new name in a view that exists would run past the cell.
                            width: title_slot.width
                            height: 30
                            text: view.root.history_folder
                            font.pixelSize: 16
                            font.weight: Font.Bold
                            color: Theme.text_primary
                            verticalAlignment: Text.AlignVCenter
                            elide: Text.ElideRight
                        }
                    }

                    Loader {
                        id: badge_slot
                        objectName: "TimelineBadge"
                        active: !view.renaming && view.root.history_badge !== ""
                        visible: active
                        Layout.alignment: Qt.AlignLeft | Qt.AlignTop
                        Layout.topMargin: 6
                        Layout.preferredWidth: item ? (item as Item).implicitWidth : 0
                        Layout.minimumWidth: item ? (item as Item).implicitWidth : 0
                        Layout.preferredHeight: 18
                        sourceComponent: Rectangle {
                            implicitWidth: badge_text.natural_width + 12
                            height: 18
                            radius: 4
                            color: Theme.dark ? "#3A2D14" : "#FDECD1"

                            Label {
                                id: badge_text
                                x: (parent.width - width) / 2
                                y: (18 - height) / 2
                                text: view.root.history_badge
                                font.pixelSize: 12
                                color: Theme.dark ? "#E0A84A" : "#784817"
                            }
                        }
                    }

                    Loader {
                        id: rename_slot
                        objectName: "TimelineRenameField"
                        active: view.renaming
                        visible: active
                        Layout.alignment: Qt.AlignLeft | Qt.AlignTop
                        Layout.topMargin: 1.4
                        Layout.minimumWidth: 260
                        Layout.maximumWidth: 260
                        Layout.preferredWidth: 260
                        Layout.preferredHeight: 27.2
                        sourceComponent: TextField {
                            id: rename_field
                            width: 260
                            font_size: 16
                            font_weight: 600
                            onEdited: view.root.rename_input = rename_field.text
                            onAccepted: (text) => view.rename_accepted(text)
                            onCancelled: view.rename_cancelled()
                            onFocus_lost: (text) => view.rename_focus_lost(text)
                            Component.onCompleted: view.root.focus_text_field(rename_field)

                            // Typing changes the field and `rename_input` alike; a change of
                            // `rename_input` from outside shows in the field.
                            Binding {
                                target: rename_field
                                property: "text"
                                value: view.root.rename_input
                            }
                        }
                    }
                    // qmllint enable unqualified

                    Item {
                        id: spacer
                        Layout.fillWidth: true
                    }
                }

                // The toast keeps its width (up to 360) when the folder's name is long: the
                // title gives way first.
                Label {
                    id: toast_line
                    objectName: "toast"
                    Layout.preferredWidth: Math.min(natural_width, 360)
                    Layout.minimumWidth: Math.min(natural_width, 360)
                    Layout.maximumWidth: 360
                    Layout.preferredHeight: 30
                    Layout.alignment: Qt.AlignTop
                    text: view.root ? view.root.toast : ""
                    font.pixelSize: 13
                    color: view.root && view.root.toast_failed ? Theme.danger : Theme.accent
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                }

                Rectangle {
                    id: action_group
                    objectName: "action_group"
                    Layout.preferredWidth: action_row.width + 6
                    Layout.minimumWidth: action_row.width + 6
                    Layout.preferredHeight: 30
                    Layout.alignment: Qt.AlignTop
                    radius: 8
                    border.width: 1
                    border.color: Theme.border
                    color: Theme.glass ? Theme.with_alpha(Theme.surface, Theme.glass_card_alpha) : Theme.surface

                    Row {
                        id: action_row
                        x: 3
                        y: 3
                        spacing: 2

                        // qmllint disable unqualified
                        Loader {
                            id: rename_button_slot
                            objectName: "TimelineRenameButton"
                            active: view.folder_state === "registered"
                            visible: active
                            sourceComponent: ToolbarButton {
                                text: UiText.rename_label
                                onClicked: view.start_rename()
                            }
                        }

                        Loader {
                            id: add_button_slot
                            objectName: "TimelineAddButton"
                            active: view.folder_state === "suggested"
                            visible: active
                            sourceComponent: ToolbarButton {
                                text: UiText.add_label
                                onClicked: view.root.history_add()
                            }
                        }
                        // qmllint enable unqualified

                        ToolbarButton {
                            id: state_button
                            objectName: "state_button"
                            text: view.folder_state === "registered" ? UiText.remove_project_label
                                : view.folder_state === "suggested" ? UiText.ignore_label
                                : UiText.stop_ignoring_label
                            onClicked: view.state_button_clicked()
                        }
                    }
                }

                // qmllint disable unqualified
                Loader {
                    id: open_window_slot
                    objectName: "TimelineOpenWindowButton"
                    active: view.folder_state !== "ignored"
                    visible: active
                    // The cell reads the button's implicit width: the layout sizes the
                    // Loader, and a Loader with a size gives it to its item, so an item made
                    // after the layout's first pass (the view made in steps) would read back
                    // the empty cell's 0.
                    Layout.preferredWidth: item ? (item as Item).implicitWidth : 0
                    Layout.minimumWidth: item ? (item as Item).implicitWidth : 0
                    Layout.preferredHeight: 30
                    Layout.alignment: Qt.AlignTop
                    sourceComponent: Item {
                        implicitWidth: open_window_button.width
                        implicitHeight: 30

                        ToolbarButton {
                            id: open_window_button
                            y: 3
                            text: UiText.open_window_label
                            active: true
                            onClicked: view.root.history_open_tool()
                        }
                    }
                }
                // qmllint enable unqualified
            }
        }

        // qmllint disable unqualified
        Loader {
            id: remove_panel_slot
            objectName: "RemoveConfirmPanel"
            active: view.root ? view.root.removing : false
            visible: active
            Layout.fillWidth: true
            Layout.preferredHeight: item ? (item as Item).implicitHeight : 0
            sourceComponent: RemoveConfirmPanel {
                prompt: view.root.remove_prompt
                folder: view.root.history_folder
                name_input: view.root.remove_name_input
                stop_recording: view.root.remove_stop_recording
                onName_edited: (text) => view.root.remove_name_input = text
                onStop_recording_set: (on) => view.root.remove_stop_recording = on
                onConfirmed: (name, stop_recording) => view.root.remove_confirm(name, stop_recording)
                onCancelled: {
                    view.root.removing = false
                    view.root.focus_board_keys()
                }
            }
        }

        Loader {
            id: notice_slot
            objectName: "TimelineNotice"
            active: view.root ? view.root.history_notice !== "" : false
            visible: active
            Layout.fillWidth: true
            Layout.preferredHeight: item ? (item as Item).implicitHeight : 0
            sourceComponent: Item {
                implicitHeight: notice_text.height + 2

                Label {
                    id: notice_text
                    x: 2
                    y: 2
                    width: parent.width - 4
                    text: view.root.history_notice
                    font.pixelSize: 13
                    color: Theme.text_muted
                    wrapMode: Text.WordWrap
                    lineHeight: 1.3
                }
            }
        }

        Loader {
            id: strip_slot
            objectName: "TimelineStrip"
            active: view.root ? view.root.row_count(view.root.history_strip) > 0 : false
            visible: active
            Layout.fillWidth: true
            Layout.preferredHeight: item ? (item as Item).implicitHeight : 0
            sourceComponent: TimelineStrip {
                model: view.root.history_strip
                phase: view.phase
            }
        }
        // qmllint enable unqualified

        ListView {
            id: history_list
            objectName: "history_list"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumHeight: 0
            clip: true
            ScrollCue {
                objectName: "history_scroll_bar"
                flickable: history_list
            }
            boundsBehavior: Flickable.StopAtBounds
            model: view.root ? view.root.history_items : null
            // qmllint disable unqualified
            header: Item {
                width: history_list.width
                height: empty_slot.item ? (empty_slot.item as Item).height : 0

                Loader {
                    id: empty_slot
                    objectName: "TimelineEmptyState"
                    active: view.made && view.root
                            && (view.root.history_loading || view.root.row_count(view.root.history_items) === 0)
                    sourceComponent: Item {
                        x: 2
                        width: view.content_width - 4
                        height: empty_text.height + 48

                        Label {
                            id: empty_text
                            x: 8
                            y: 24
                            width: Math.min(natural_width, 520, parent.width - 16)
                            // With a team server the history is not only this computer's.
                            text: view.root.history_loading ? UiText.loading_label
                                  : view.root.server_mode ? UiText.history_empty_server : UiText.history_empty
                            color: Theme.text_muted
                            wrapMode: Text.WordWrap
                            lineHeight: 1.3
                        }
                    }
                }
            }
            delegate: TimelineDayGroup {
                width: view.content_width
            }
            // qmllint enable unqualified
        }
    }

    // Above everything in the view, taking no press from what lies below: it only watches.
    Item {
        objectName: "rename_watch"
        anchors.fill: parent
        z: 100
        // A PointHandler only watches the point: the press still reaches the list or the
        // header's drag area below it.
        PointHandler {
            enabled: view.renaming
            acceptedButtons: Qt.AllButtons
            onActiveChanged: if (active) view.press_outside_rename(point.scenePosition)
        }
    }
}
