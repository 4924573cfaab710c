// One document row of the legal page's cards: the document's name at the left, a mark 14
// from the right edge, 38 high, lit while the pointer is over it and parted from the row above
// by a 1-px line. A click or the accessible press only raises `clicked`; the host opens the
// document. The card does not clip its rounded outline, so the highlight of the top and the
// bottom row rounds its outer corners itself.
import QtQuick
import Vorlane.Ui

Item {
    id: row

    property string label: ""
    property string mark: ""
    // The card's top row: no line above it. The card's bottom row: its highlight is rounded below.
    property bool first: false
    property bool last: false
    readonly property bool hovered: touch.containsMouse

    signal clicked()

    height: 38

    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.onPressAction: row.clicked()

    Rectangle {
        id: highlight
        objectName: "highlight"
        anchors.fill: parent
        visible: row.hovered
        radius: row.first || row.last ? 9 : 0
        color: Theme.surface_hover

        // Squares the corners on the side that meets another row.
        Rectangle {
            visible: highlight.radius > 0 && row.first !== row.last
            y: row.first ? row.height / 2 : 0
            width: row.width
            height: row.height / 2
            color: Theme.surface_hover
        }
    }

    Loader {
        id: divider_slot
        active: !row.first
        // The row's id is in scope here; qmllint 6.4 does not see it.
        // qmllint disable unqualified
        sourceComponent: Rectangle {
            objectName: "divider"
            width: row.width
            height: 1
            color: Theme.border
        }
        // qmllint enable unqualified
    }

    Label {
        id: name
        objectName: "name"
        x: 14
        width: Math.max(natural_width, row.width - 40 - mark_text.width)
        height: 38
        verticalAlignment: Text.AlignVCenter
        text: row.label
        font.pixelSize: 14
        color: Theme.text_primary
    }

    Label {
        id: mark_text
        objectName: "mark"
        x: name.x + name.width + 12
        height: 38
        verticalAlignment: Text.AlignVCenter
        text: row.mark
        font.pixelSize: 14
        color: Theme.text_muted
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
