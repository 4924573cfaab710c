// One link of a card's more-links popover, 28 high: the link kind's 14 px icon (muted, the
// accent under the pointer) and the link's name. A click reports `chosen`.
import QtQuick
import Vorlane.Ui

Rectangle {
    id: row

    property string kind: ""
    property string label: ""
    readonly property bool hovered: touch.containsMouse

    signal chosen()

    implicitWidth: 38 + text.natural_width
    height: 28
    radius: 6
    color: hovered ? Theme.surface_hover : "transparent"

    Image {
        id: icon
        objectName: "icon"
        x: 8
        y: 7
        width: 14
        height: 14
        sourceSize.width: 28
        sourceSize.height: 28
        source: Icons.tinted_link_kind(row.kind, row.hovered ? Theme.accent : Theme.text_muted)
        Accessible.role: Accessible.Graphic
    }

    Label {
        id: text
        objectName: "text"
        x: 30
        width: Math.max(row.width - 38, 0)
        height: 28
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        text: row.label
        font.pixelSize: 13
        color: Theme.text_primary
    }

    MouseArea {
        id: touch
        objectName: "touch"
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: row.chosen()
    }
}
