// The "+" at the end of the shortcut row: a 36 × 36 button whose "+" turns to the accent
// under the pointer. Hovering asks for `tip` as a tooltip 40 above the button; a click hides
// it and raises `clicked` (the accessible press raises `clicked` alone).
import QtQuick
import Vorlane.Ui

Rectangle {
    id: button

    property string tip: ""
    readonly property bool hovered: touch.containsMouse

    signal clicked()
    signal tooltip_shown(string text, real x, real y)
    signal tooltip_hidden()

    width: 36
    height: 36
    radius: 8
    color: hovered ? Theme.surface_hover : "transparent"

    Accessible.role: Accessible.Button
    Accessible.name: tip
    Accessible.onPressAction: button.clicked()

    Label {
        id: plus
        objectName: "plus"
        x: (36 - width) / 2
        y: (36 - height) / 2
        text: "+"
        font.pixelSize: 20
        color: button.hovered ? Theme.accent : Theme.text_muted
    }

    MouseArea {
        id: touch
        objectName: "touch"
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onContainsMouseChanged: {
            if (containsMouse) {
                const at = button.mapToItem(null, 0, 0)
                button.tooltip_shown(button.tip, at.x, at.y - 40)
            } else {
                button.tooltip_hidden()
            }
        }
        onClicked: {
            button.tooltip_hidden()
            button.clicked()
        }
    }
}
