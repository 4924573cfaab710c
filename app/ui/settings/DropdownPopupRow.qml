// One row of a drop-down's popup list: the check mark and the option's label; lit while the
// pointer rests on it.
import QtQuick
import Vorlane.Ui

Rectangle {
    id: row

    property string label: ""
    property bool checked: false
    readonly property bool hovered: touch.containsMouse

    signal clicked()

    height: 26
    radius: 6
    color: hovered ? Theme.surface_hover : "transparent"

    Label {
        id: mark
        objectName: "mark"
        x: 8
        width: 12
        height: 26
        verticalAlignment: Text.AlignVCenter
        text: row.checked ? "✓" : ""
        font.pixelSize: 13
        color: Theme.accent
    }

    Label {
        id: text_label
        objectName: "label"
        x: 26
        width: Math.max(0, row.width - 36)
        height: 26
        verticalAlignment: Text.AlignVCenter
        text: row.label
        font.pixelSize: 14
        color: Theme.text_primary
    }

    MouseArea {
        id: touch
        objectName: "touch"
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: row.clicked()
    }
}
