// One page of a card's test-pages popover: the page's title (its address when it has none)
// and, under a title, the address in the monospace face. It is lit under the pointer and
// while it is the popover's keyboard row; a click reports `chosen`, and the popover acts.
import QtQuick
import Vorlane.Ui

Rectangle {
    id: row

    property string label: ""
    property string title: ""
    property bool highlighted: false
    readonly property bool hovered: touch.containsMouse

    signal chosen()

    implicitHeight: column.implicitHeight
    height: implicitHeight
    radius: 6
    color: hovered || highlighted ? Theme.surface_hover : "transparent"

    Column {
        id: column
        objectName: "column"
        x: 8
        width: row.width - 16
        topPadding: 6
        bottomPadding: 6
        spacing: 2

        Label {
            id: main_text
            objectName: "main_text"
            width: column.width
            elide: Text.ElideRight
            text: row.title !== "" ? row.title : row.label
            font.pixelSize: 13
            font.weight: Font.DemiBold
            color: Theme.text_primary
        }

        Loader {
            id: url_line
            objectName: "url_line"
            active: row.title !== ""
            visible: active
            width: column.width
            // The outer ids are in scope here; qmllint 6.4 does not see them.
            // qmllint disable unqualified
            sourceComponent: TestPageUrlText {
                width: column.width
                text: row.label
            }
            // qmllint enable unqualified
        }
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
