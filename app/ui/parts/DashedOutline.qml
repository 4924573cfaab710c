// Dashes along the four edges of a box, in one colour: 3 × 1 px marks every 7 px, starting
// 14 px from each corner and ending at least 10 px before the far one, so the corners stay
// clear. Painted over a solid border in the background colour, it makes the border dashed.
// Draws only: no input, not accessible.
import QtQuick

Item {
    id: outline

    property color color: "black"
    readonly property int across: Math.max(Math.floor((width - 20) / 7), 0)
    readonly property int down: Math.max(Math.floor((height - 20) / 7), 0)

    Accessible.ignored: true

    Repeater {
        id: top_edge
        objectName: "top_edge"
        model: outline.across
        // The outer ids are in scope here; qmllint 6.4 does not see them.
        // qmllint disable unqualified
        Rectangle {
            required property int index
            x: 14 + 7 * index
            width: 3
            height: 1
            color: outline.color
        }
        // qmllint enable unqualified
    }

    Repeater {
        id: bottom_edge
        objectName: "bottom_edge"
        model: outline.across
        // The outer ids are in scope here; qmllint 6.4 does not see them.
        // qmllint disable unqualified
        Rectangle {
            required property int index
            x: 14 + 7 * index
            y: outline.height - 1
            width: 3
            height: 1
            color: outline.color
        }
        // qmllint enable unqualified
    }

    Repeater {
        id: left_edge
        objectName: "left_edge"
        model: outline.down
        // The outer ids are in scope here; qmllint 6.4 does not see them.
        // qmllint disable unqualified
        Rectangle {
            required property int index
            y: 14 + 7 * index
            width: 1
            height: 3
            color: outline.color
        }
        // qmllint enable unqualified
    }

    Repeater {
        id: right_edge
        objectName: "right_edge"
        model: outline.down
        // The outer ids are in scope here; qmllint 6.4 does not see them.
        // qmllint disable unqualified
        Rectangle {
            required property int index
            x: outline.width - 1
            y: 14 + 7 * index
            width: 1
            height: 3
            color: outline.color
        }
        // qmllint enable unqualified
    }
}
