// One live session of the shown folder: its activity in a status pill (pulsing while it
// runs, amber and steady while it waits), the agent in a small tag, then its task on the
// rest of the line, cut with "…".
import QtQuick
import Vorlane.Ui

Item {
    id: strip_item

    required property string activity
    required property string text
    required property string agent
    required property bool waiting
    property real phase: 0

    height: Math.max(19.8, task.height)

    StatusBadge {
        id: badge
        objectName: "badge"
        y: (strip_item.height - height) / 2
        text: strip_item.activity
        waiting: strip_item.waiting
        running: !strip_item.waiting
        phase: strip_item.phase
        Accessible.role: Accessible.StaticText
        Accessible.name: strip_item.activity
    }

    HoverTip {
        id: tag
        objectName: "tag"
        x: badge.width + 6
        y: (strip_item.height - 16) / 2
        text: strip_item.agent
    }

    Label {
        id: task
        objectName: "task"
        x: tag.x + tag.width + 6
        width: Math.max(0, strip_item.width - x)
        y: (strip_item.height - height) / 2
        text: strip_item.text
        font.pixelSize: 13
        color: Theme.text_muted
        elide: Text.ElideRight
    }
}
