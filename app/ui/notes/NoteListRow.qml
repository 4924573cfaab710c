// One note in the notes list: its preview on one line and how long ago it was edited, 42 px
// high, with the quiet hover fill. A click (or the accessible press) reports `clicked`.
import QtQuick
import Vorlane.Ui

Rectangle {
    id: row

    property string preview: ""
    property string updated_ago: ""

    signal clicked()

    height: 42
    radius: 6
    color: touch.containsMouse ? Theme.surface_hover : "transparent"

    Accessible.role: Accessible.Button
    Accessible.name: preview
    Accessible.onPressAction: row.clicked()

    Column {
        id: texts
        x: 8
        width: row.width - 16
        anchors.verticalCenter: parent.verticalCenter
        spacing: 1

        Label {
            id: preview_text
            objectName: "preview_text"
            width: texts.width
            text: row.preview
            font.pixelSize: 13
            color: Theme.text_primary
            elide: Text.ElideRight
            maximumLineCount: 1
        }

        Label {
            id: time_text
            objectName: "time_text"
            width: texts.width
            text: row.updated_ago
            font.pixelSize: 11
            color: Theme.text_muted
            elide: Text.ElideRight
        }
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
