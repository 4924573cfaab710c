// The links editor's input row: the name field (150 wide), the address field taking the rest,
// and "Add". The texts are the host's (`name_text`, `url_text`), followed when the host
// changes them and reported as the user types. "Add" acts only while `can_add`; Return in the
// address field adds whatever it holds and Escape there reports `escape_pressed`; Return and
// Escape in the name field do nothing.
import QtQuick
import Vorlane.Ui

Item {
    id: row

    property string name_text: ""
    property string url_text: ""
    property bool can_add: false

    signal name_edited(string text)
    signal url_edited(string text)
    signal add_clicked()
    signal url_accepted(string text)
    signal escape_pressed()

    implicitWidth: 508
    implicitHeight: 24
    height: 24

    TextField {
        id: name_field
        objectName: "name_field"
        width: 150
        placeholder: UiText.name_label
        font_size: 13
        emphasized: true
        onEdited: row.name_edited(text)
    }

    Binding {
        target: name_field
        property: "text"
        value: row.name_text
    }

    TextField {
        id: address_field
        objectName: "address_field"
        x: 158
        width: Math.max(0, row.width - 158 - 8 - add_button.width)
        placeholder: "https://"
        font_size: 13
        emphasized: true
        onEdited: row.url_edited(text)
        onAccepted: (text) => row.url_accepted(text)
        onCancelled: row.escape_pressed()
    }

    Binding {
        target: address_field
        property: "text"
        value: row.url_text
    }

    DialogButton {
        id: add_button
        objectName: "add_button"
        x: row.width - width
        text: UiText.add_label
        filled: true
        can_act: row.can_add
        onClicked: row.add_clicked()
    }

    function focus_name() {
        name_field.focus_input()
    }

    function focus_address() {
        address_field.focus_input()
    }
}
