// The notes column at the right edge of the board window while the notes are shown: a header
// ("Notes · n", which also drags the window) over a rounded body that holds the notes list or,
// while a note is open, its editor. Fades with the board under the new-note dialog over glass.
import QtQuick
import Vorlane.Ui

Item {
    id: panel
    objectName: "notes_panel"

    // The root window (`board_width`, `board_height`, `underlay_opacity`, `note_rows`,
    // `open_note_id`, `open_note_text`, `open_note_meta`, the popover indexes and
    // `extras_shown`, the notes callbacks and `window_drag`, `focus_board_keys`).
    required property var root

    readonly property int note_count: root.row_count(root.note_rows)

    x: root.board_width - 268
    width: 268
    height: root.board_height
    opacity: root.underlay_opacity
    Behavior on opacity {
        NumberAnimation { duration: 160; easing.type: Easing.Bezier; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1] }
    }

    Item {
        id: header
        objectName: "header"
        x: 5
        y: 4
        width: 258
        height: 34

        MouseArea {
            id: header_drag
            objectName: "header_drag"
            anchors.fill: parent
            acceptedButtons: Qt.LeftButton
            onPressed: {
                panel.root.menu_index = -1
                panel.root.sessions_index = -1
                panel.root.tests_index = -1
                panel.root.more_links_index = -1
                panel.root.extras_shown = false
                panel.root.window_drag()
            }
        }

        Label {
            id: title
            objectName: "notes_title"
            x: 4
            height: 34
            text: panel.note_count > 0 ? UiText.notes_title + " · " + panel.note_count : UiText.notes_title
            font.pixelSize: 13
            font.weight: Font.DemiBold
            color: Theme.text_muted
            verticalAlignment: Text.AlignVCenter
        }
    }

    Rectangle {
        id: body
        objectName: "body"
        x: 5
        y: 44
        width: 258
        height: Math.max(0, panel.root.board_height - 52)
        radius: 10
        border.width: 1
        border.color: Theme.border
        color: Theme.glass ? Theme.with_alpha(Theme.surface, Theme.glass_card_alpha) : Theme.surface

        Item {
            id: body_clip
            objectName: "body_clip"
            x: 1
            y: 1
            width: body.width - 2
            height: body.height - 2
            clip: true

            Loader {
                id: list_slot
                objectName: "list_slot"
                x: -1
                y: -1
                width: body.width
                height: body.height
                active: panel.root.open_note_id === ""
                sourceComponent: NotesList {
                    rows: panel.root.note_rows // qmllint disable unqualified
                    onNote_opened: (id) => panel.root.notes_open(id) // qmllint disable unqualified
                }
            }

            Loader {
                id: editor_slot
                objectName: "editor_slot"
                x: -1
                y: -1
                width: body.width
                height: body.height
                active: panel.root.open_note_id !== ""
                // qmllint disable unqualified
                sourceComponent: NoteEditor {
                    text: panel.root.open_note_text
                    meta: panel.root.open_note_meta
                    onText_edited: (text) => {
                        panel.root.open_note_text = text
                        panel.root.note_edited(panel.root.open_note_id, text)
                    }
                    onBack_clicked: panel.root.note_close()
                    onDelete_clicked: panel.root.notes_delete(panel.root.open_note_id)
                    onEscape_pressed: {
                        panel.root.focus_board_keys()
                        panel.root.note_close()
                    }
                }
                // qmllint enable unqualified
            }
        }
    }
}
