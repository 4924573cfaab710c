// The Data page's card: seven rows saying where Vorlane works and what leaves this machine
// (the mode, what goes to the server, what is handed to another AI, where the full
// conversations stay, the update check, the usage stats, the data folder with a button that
// opens it), then the Details toggle and, while it is open, the long account of what is kept,
// sent and read. It only shows what it is given; the host stores the toggle and opens the folder.
import QtQuick
import Vorlane.Ui

Rectangle {
    id: page

    property bool local_mode: false
    property string server_url: ""
    property bool setting_handoff: false
    property bool setting_update_check: false
    property bool setting_usage_share: false
    // The data folder's display path, and the disclosure paragraphs of the Details.
    property string data_text: ""
    property string privacy_text: ""
    property bool details_open: false

    signal data_folder_open()
    signal details_toggled()

    // The address under "Mode" while a server is used.
    readonly property string server_line: local_mode ? "" : server_url
    readonly property real row_width: width - 2

    height: rows.height + details.height + 2
    radius: 10
    border.width: 1
    border.color: Theme.border
    color: Theme.surface

    Column {
        id: rows
        objectName: "rows"
        x: 1
        y: 1
        width: page.row_width

        DataRow {
            objectName: "mode_row"
            width: page.row_width
            divided: false
            title: UiText.mode_title
            note: page.server_line
            value: page.local_mode ? UiText.without_server_label : UiText.using_server_label
        }
        DataRow {
            objectName: "sent_row"
            width: page.row_width
            title: UiText.sent_to_server_title
            value: page.local_mode ? UiText.nothing_label : UiText.sent_to_server_value
        }
        DataRow {
            objectName: "handoff_row"
            width: page.row_width
            title: UiText.handed_to_ai_title
            value: page.setting_handoff ? UiText.handoff_on_value : UiText.handoff_off_value
        }
        DataRow {
            objectName: "conversations_row"
            width: page.row_width
            title: UiText.full_conversations_title
            value: UiText.this_mac_only_label
        }
        DataRow {
            objectName: "update_row"
            width: page.row_width
            title: UiText.update_check_title
            value: page.setting_update_check ? UiText.update_check_value : UiText.update_check_off_label
        }
        DataRow {
            objectName: "usage_row"
            width: page.row_width
            title: UiText.usage_stats_title
            value: page.setting_usage_share ? UiText.usage_stats_value : UiText.usage_stats_off_label
        }
        DataRow {
            id: folder_row
            objectName: "folder_row"
            width: page.row_width
            min_height: 50
            title: UiText.data_folder_title
            note: page.data_text
            control_width: finder_button.width
            control_height: 24

            SettingsButton {
                id: finder_button
                objectName: "finder_button"
                x: folder_row.width - 14 - width
                y: (folder_row.height - 24) / 2
                text: UiText.show_in_finder_label
                onClicked: page.data_folder_open()
            }
        }
    }

    Item {
        id: details
        objectName: "details"
        x: 1
        y: rows.y + rows.height
        width: page.row_width
        height: 8 + details_button.height + 10 + (details_text_slot.active ? 6 + details_text_slot.height : 0)

        Rectangle {
            objectName: "details_divider"
            width: details.width
            height: 1
            color: Theme.border
        }

        TextButton {
            id: details_button
            objectName: "details_button"
            x: 14
            y: 8
            text: (page.details_open ? "▾ " : "▸ ") + UiText.details_label
            font_size: 13
            color: Theme.accent
            padded: false
            onClicked: page.details_toggled()
        }

        // Laid out, and as high, at the width it is shown at, so it is never cut off.
        Loader {
            id: details_text_slot
            x: 14
            y: 8 + details_button.height + 6
            active: page.details_open
            // The page's ids are in scope here; qmllint 6.4 does not see them.
            // qmllint disable unqualified
            sourceComponent: Label {
                objectName: "details_text"
                width: page.width - 30
                text: page.privacy_text
                font.pixelSize: 13
                color: Theme.text_muted
                wrapMode: Text.WordWrap
                lineHeight: 1.3
            }
            // qmllint enable unqualified
        }
    }
}
