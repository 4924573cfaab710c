// One entry of a card's menu, 28 high: its caption 10 in from the left, in the danger colour
// for a destructive entry; lit under the pointer and while it is the menu's keyboard row. A
// click or the accessible press reports `clicked`.
import QtQuick
import Vorlane.Ui

Rectangle {
    id: item

    property string caption: ""
    property bool destructive: false
    property bool highlighted: false
    readonly property bool hovered: touch.containsMouse
    // The width that shows the caption whole, 10 of padding on each side.
    readonly property real needed_width: label.natural_width + 20

    signal clicked()

    height: 28
    radius: 6
    color: hovered || highlighted ? Theme.surface_hover : "transparent"

    Accessible.role: Accessible.Button
    Accessible.name: caption
    Accessible.onPressAction: item.clicked()

    Label {
        id: label
        objectName: "label"
        x: 10
        y: (28 - height) / 2
        width: Math.max(item.width - 20, 0)
        elide: Text.ElideRight
        text: item.caption
        font.pixelSize: 14
        color: item.destructive ? Theme.danger : Theme.text_primary
    }

    MouseArea {
        id: touch
        objectName: "touch"
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: item.clicked()
    }
}
