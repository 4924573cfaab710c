// The Data page's team-server card: the title "Server address" with one message line under it
// (the last check's status, or how joining a server works while there is none) at the left,
// and at the right the 210-wide address field with the Check and Connect buttons. It keeps
// nothing: the typed address is the host's `address` (reported back by `address_edited`),
// and the buttons and Return only raise `check_clicked` and `connect_clicked` with that address as it is.
import QtQuick
import Vorlane.Ui

Rectangle {
    id: section

    property string address: ""
    property string status: ""
    // The status reports a problem (a malformed address, a server that does not answer).
    property bool status_warn: false
    // This computer is logged in to the server at `address`: there is nothing to connect.
    property bool signed_in: false

    signal address_edited(string text)
    signal check_clicked(string address)
    signal connect_clicked(string address)

    readonly property string message: status !== "" ? status : UiText.server_connect_help
    readonly property real inner_width: width - 2
    // The controls' top, where they stand beside a one-line message.
    readonly property real controls_y: 1 + (Math.max(48, 24.8 + 26) - 24.8) / 2
    // The texts stand beside the controls unless that leaves the message less than its
    // one-line width (at most 180): then only the title stands beside them and the message
    // runs under both at the card's width. Either way the controls keep their place.
    readonly property real side_width: inner_width - 28 - 16 - controls.width
    readonly property bool stacked: side_width < Math.min(180, text_column.natural_width)
    readonly property real inner_height: Math.max(48, text_column.height + 26, 24.8 + 26)

    height: inner_height + 2
    radius: 10
    border.width: 1
    border.color: Theme.border
    color: Theme.surface

    DataRowText {
        id: text_column
        objectName: "text_column"
        x: 15
        y: section.stacked ? 1 + 13 : 1 + (section.inner_height - height) / 2 + lift
        width: section.stacked ? section.inner_width - 28 : section.side_width
        title_width: section.side_width
        // 8 under the controls.
        note_top: section.stacked ? section.controls_y + 24.8 + 8 - (1 + 13) : 0
        title: UiText.server_address_title
        note: section.message
        note_color: section.status_warn ? Theme.danger : Theme.text_muted
    }

    Item {
        id: controls
        objectName: "controls"
        x: 1 + section.inner_width - 14 - width
        // At the height of the card with a one-line message, so the buttons stay under the
        // pointer when a longer result of "Check" grows the card.
        y: section.controls_y
        width: 210 + 6 + check_button.width + (connect_button.visible ? 6 + connect_button.width : 0)
        height: 24.8

        TextField {
            id: field
            objectName: "address_field"
            width: 210
            placeholder: UiText.server_address_placeholder
            onEdited: section.address_edited(text)
            onAccepted: (text) => section.check_clicked(text)
        }

        // The field writes its own text while the user types; the host's address still wins
        // whenever it changes.
        Binding {
            target: field
            property: "text"
            value: section.address
        }

        SettingsButton {
            id: check_button
            objectName: "check_button"
            x: 216
            y: 0.4
            text: UiText.check_label
            onClicked: section.check_clicked(section.address)
        }

        SettingsButton {
            id: connect_button
            objectName: "connect_button"
            x: 216 + check_button.width + 6
            y: 0.4
            filled: true
            visible: !section.signed_in
            text: UiText.connect_label
            onClicked: section.connect_clicked(section.address)
        }
    }
}
