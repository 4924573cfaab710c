// The inline field under the header that renames a card: "Rename" and a 260-wide text field
// that has the keyboard focus as soon as it exists. Return reports the text; Escape cancels.
import QtQuick
import Vorlane.Ui

Item {
    id: rename

    property string text: ""

    signal edited(string text)
    signal accepted(string text)
    signal cancelled()

    implicitWidth: 2 + label.natural_width + 8 + 260
    implicitHeight: Math.max(label.natural_height, 27.2)

    Component.onCompleted: field.focus_input()

    Label {
        id: label
        objectName: "label"
        x: 2
        anchors.verticalCenter: parent.verticalCenter
        text: UiText.rename_label
        font.pixelSize: 13
        color: Theme.text_muted
    }

    TextField {
        id: field
        objectName: "field"
        x: label.x + label.width + 8
        anchors.verticalCenter: parent.verticalCenter
        width: 260
        font_size: 16
        font_weight: Font.DemiBold
        text: rename.text
        onEdited: rename.edited(field.text)
        onAccepted: (text) => rename.accepted(text)
        onCancelled: rename.cancelled()
    }
}
