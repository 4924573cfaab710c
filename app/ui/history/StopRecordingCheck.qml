// The check box of the removal confirmation: a 13 × 13 box (filled with the accent and a
// "✓" while ticked) and its label, 18 high. It never ticks itself: a click reports
// `toggled` and the host sets `ticked`.
import QtQuick
import Vorlane.Ui

Item {
    id: check

    property string text: ""
    property bool ticked: false

    signal toggled()

    width: label.x + label.width
    height: 18

    Accessible.role: Accessible.CheckBox
    Accessible.name: text
    Accessible.checkable: true
    Accessible.checked: ticked
    Accessible.onPressAction: check.toggled()
    Accessible.onToggleAction: check.toggled()

    Rectangle {
        id: box
        objectName: "box"
        y: 2.5
        width: 13
        height: 13
        radius: 3
        border.width: 1
        border.color: check.ticked ? Theme.accent : Theme.text_muted
        color: check.ticked ? Theme.accent : Theme.surface

        Loader {
            id: mark
            objectName: "RemoveConfirmNote"
            active: check.ticked
            // qmllint disable unqualified
            sourceComponent: Label {
                x: (13 - width) / 2
                y: (13 - height) / 2
                text: "✓"
                font.pixelSize: 10
                font.weight: Font.Bold
                color: Theme.surface
            }
            // qmllint enable unqualified
        }
    }

    Label {
        id: label
        objectName: "label"
        x: 17
        height: 18
        verticalAlignment: Text.AlignVCenter
        text: check.text
        font.pixelSize: 13
        color: Theme.text_muted
    }

    MouseArea {
        id: touch
        objectName: "touch"
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: check.toggled()
    }
}
