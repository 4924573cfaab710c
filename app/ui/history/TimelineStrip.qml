// The box of the shown folder's live agent sessions, one line each, in the model's order.
// Its height is its lines' (8 of room above and below, 4 between).
import QtQuick
import Vorlane.Ui

Rectangle {
    id: strip

    property var model: null
    property real phase: 0

    implicitHeight: lines.height + 16
    radius: 10
    border.width: 1
    border.color: Theme.accent
    color: Theme.surface

    Column {
        id: lines
        objectName: "lines"
        x: 12
        y: 8
        width: strip.width - 24
        spacing: 4

        Repeater {
            id: items
            objectName: "items"
            model: strip.model
            // qmllint disable unqualified
            delegate: TimelineStripItem {
                width: lines.width
                phase: strip.phase
            }
            // qmllint enable unqualified
        }
    }
}
