// A 24 × 22 link button of a card: the icon of a link kind, muted, in the accent colour and
// on a light background while hovered; its tip shows just under it.
import QtQuick
import Vorlane.Ui

Rectangle {
    id: button

    property string kind: ""
    property string tip: ""
    readonly property bool hovered: touch.containsMouse

    signal clicked()
    signal tooltip_shown(string text, real x, real y)
    signal tooltip_hidden()

    implicitWidth: 24
    implicitHeight: 22
    width: 24
    height: 22
    radius: 5
    color: hovered ? Theme.surface_hover : "transparent"

    Accessible.role: Accessible.Button
    Accessible.name: tip
    Accessible.onPressAction: button.clicked()

    Image {
        id: glyph
        objectName: "glyph"
        x: 5
        y: 4
        width: 14
        height: 14
        sourceSize.width: 28
        sourceSize.height: 28
        source: Icons.tinted_link_kind(button.kind, button.hovered ? Theme.accent : Theme.text_muted)
        Accessible.role: Accessible.Graphic
    }

    MouseArea {
        id: touch
        objectName: "touch"
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: button.clicked()
        onContainsMouseChanged: {
            if (containsMouse && button.tip !== "") {
                const at = button.mapToItem(null, 0, 0)
                button.tooltip_shown(button.tip, at.x, at.y + 22)
            } else {
                button.tooltip_hidden()
            }
        }
    }
}
