// The General page's card for the board's shortcut row: the switch that shows or hides the
// row (its note under the caption), one ShortcutAppRow per application of `apps` or, with
// none, the empty note, and the "Add app…" button with its explanation. The card shows what
// it is given and changes nothing itself: the switch raises `setting_change("dockShow", …)`
// with the opposite of `dock_show`, "Add app…" `add_clicked`, a row's Remove
// `remove_clicked(index)`.
import QtQuick
import Vorlane.Ui

Rectangle {
    id: card

    // The root's `dock_apps` (a model of DockApp rows) and `setting_dock_show`.
    property var apps: null
    property bool dock_show: false
    readonly property int app_count: apps ? apps.count : 0

    signal setting_change(string key, string value)
    signal add_clicked()
    signal remove_clicked(int index)

    readonly property real inner_width: width - 2
    // The caption column leaves 16 and the 38-wide switch and 14 on the right.
    readonly property real text_width: width - 84
    readonly property real show_row_height: Math.max(show_text.height + 26, 48)
    readonly property real add_row_height: 8 + Math.max(24, help_text.implicitHeight) + 10

    height: 2 + column.height
    radius: 10
    border.width: 1
    border.color: Theme.border
    color: Theme.surface

    Column {
        id: column
        objectName: "card_clip"
        x: 1
        y: 1
        width: card.inner_width

        Item {
            id: show_row
            objectName: "show_row"
            width: card.inner_width
            height: card.show_row_height

            DataRowText {
                id: show_text
                objectName: "show_text_box"
                x: 14
                y: (show_row.height - height) / 2 + lift
                width: card.text_width
                title: UiText.show_shortcut_row
                // ShortcutsOffNote: shown while its text is not empty.
                note: UiText.shortcut_row_off_note
            }

            ToggleSwitch {
                id: show_switch
                objectName: "show_switch"
                x: card.inner_width - 52
                y: (show_row.height - 22) / 2
                is_on: card.dock_show
                label: UiText.show_shortcut_row
                onToggled: card.setting_change("dockShow", card.dock_show ? "false" : "true")
            }
        }

        Loader {
            id: empty_note
            objectName: "ShortcutsEmptyNote"
            width: card.inner_width
            active: card.app_count === 0
            visible: active
            // The card's id is in scope here; qmllint 6.4 does not see it.
            // qmllint disable unqualified
            sourceComponent: Item {
                width: card.inner_width
                height: note_text.height + 28

                Label {
                    id: note_text
                    objectName: "note_text"
                    x: 14
                    y: 14
                    width: card.inner_width - 28
                    text: UiText.no_shortcuts
                    font.pixelSize: 13
                    color: Theme.text_muted
                    wrapMode: Text.WordWrap
                }
            }
            // qmllint enable unqualified
        }

        // qmllint disable unqualified
        Repeater {
            id: rows
            objectName: "rows"
            model: card.app_count > 0 ? card.apps : null

            ShortcutAppRow {
                required property int index
                required property var model

                width: card.inner_width
                app: model
                app_index: index
                onRemove_clicked: card.remove_clicked(index)
            }
        }
        // qmllint enable unqualified

        Item {
            id: add_row
            objectName: "add_row"
            width: card.inner_width
            height: card.add_row_height

            SettingsButton {
                id: add_button
                objectName: "add_button"
                x: 14
                y: 8
                text: UiText.add_app_label
                onClicked: card.add_clicked()
            }

            Label {
                id: help_text
                objectName: "help_text"
                x: 14 + add_button.width + 10
                y: 8
                width: Math.max(min_width, card.inner_width - 36 - add_button.width)
                height: card.add_row_height - 18
                text: UiText.shortcuts_help
                font.pixelSize: 12
                color: Theme.text_muted
                wrapMode: Text.WordWrap
                verticalAlignment: Text.AlignVCenter
            }
        }
    }
}
