// One session of a card's sessions popover: the status badge, the agent tag and how long ago
// the session was active on the first line, its task (or the no-prompt placeholder) on the
// second. It is lit under the pointer and while it is the popover's keyboard row; a click
// reports `chosen`, and the popover acts.
import QtQuick
import Vorlane.Ui

Rectangle {
    id: row

    property string activity: ""
    property string task: ""
    property string agent: ""
    property string ago: ""
    property bool waiting: false
    property bool highlighted: false
    // The board's pulse clock in milliseconds.
    property real pulse_clock: 0
    readonly property bool hovered: touch.containsMouse
    readonly property real line_width: width - 16
    readonly property real line_height: Math.max(badge.height, agent_tag.height, time_text.height)

    signal chosen()

    implicitHeight: 6 + line_height + 3 + task_text.height + 6
    height: implicitHeight
    radius: 6
    color: hovered || highlighted ? Theme.surface_hover : "transparent"

    Item {
        id: top_line
        objectName: "top_line"
        x: 8
        y: 6
        width: row.line_width
        height: row.line_height

        StatusBadge {
            id: badge
            objectName: "badge"
            y: (top_line.height - height) / 2
            text: row.activity
            waiting: row.waiting
            running: !row.waiting
            phase: ((row.pulse_clock % 1600) + 1600) % 1600 / 1600
            font_size: 11
            padding: 7
            max_width: Math.max(row.line_width - agent_tag.width - time_text.width - 16, 30)
            Accessible.role: Accessible.StaticText
            Accessible.name: row.activity
        }

        HoverTip {
            id: agent_tag
            objectName: "agent_tag"
            x: badge.width + 8
            y: (top_line.height - height) / 2
            text: row.agent
        }

        Label {
            id: time_text
            objectName: "time_text"
            x: agent_tag.x + agent_tag.width + 8
            y: (top_line.height - height) / 2
            text: row.ago
            font.pixelSize: 12
            color: Theme.text_muted
        }
    }

    Label {
        id: task_text
        objectName: "task_text"
        x: 8
        y: 6 + row.line_height + 3
        width: row.line_width
        elide: Text.ElideRight
        text: row.task !== "" ? row.task : UiText.no_prompt_yet
        font.pixelSize: 13
        color: Theme.text_muted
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
