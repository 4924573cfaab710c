// One live session of a project beyond the board, in the extras popover: the status badge,
// the project's name (it gives way, shortened with "…") and the agent with how long ago it
// was active (always whole). Lit under the pointer; a click reports `chosen`.
import QtQuick
import QtQuick.Layouts
import Vorlane.Ui

Rectangle {
    id: row

    property string project_name: ""
    property string activity: ""
    property string agent: ""
    property string ago: ""
    property bool waiting: false
    // The board's pulse clock in milliseconds.
    property real pulse_clock: 0
    readonly property bool hovered: touch.containsMouse

    signal chosen()

    implicitHeight: Math.max(badge.height, name_text.natural_height, detail_text.natural_height) + 14
    height: implicitHeight
    radius: 6
    color: hovered ? Theme.surface_hover : "transparent"

    RowLayout {
        id: line
        objectName: "line"
        x: 8
        y: 7
        width: row.width - 18
        height: row.height - 14
        spacing: 8

        StatusBadge {
            id: badge
            objectName: "badge"
            Layout.alignment: Qt.AlignTop
            Layout.preferredWidth: implicitWidth
            text: row.activity
            waiting: row.waiting
            running: !row.waiting
            phase: ((row.pulse_clock % 1600) + 1600) % 1600 / 1600
            font_size: 11
            padding: 7
            Accessible.role: Accessible.StaticText
            Accessible.name: row.activity
        }

        Label {
            id: name_text
            objectName: "name_text"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumWidth: min_width
            Layout.preferredWidth: natural_width
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            text: row.project_name
            font.pixelSize: 13
            font.weight: Font.DemiBold
            color: Theme.text_primary
        }

        Label {
            id: detail_text
            objectName: "detail_text"
            Layout.fillHeight: true
            Layout.minimumWidth: natural_width
            Layout.preferredWidth: natural_width
            verticalAlignment: Text.AlignVCenter
            text: row.agent + " · " + row.ago
            font.pixelSize: 12
            color: Theme.text_muted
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
