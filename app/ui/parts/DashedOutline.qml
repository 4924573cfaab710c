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
    // The repeaters hold marks for the longest edges so far and hide those beyond the edge: a
    // repeater whose count changes makes all its marks anew, over a hundred per edge of a
    // dashed run, each time a card comes or goes.
    property int most_across: 0
    property int most_down: 0
    onAcrossChanged: most_across = Math.max(most_across, across)
    onDownChanged: most_down = Math.max(most_down, down)
    Component.onCompleted: {
        most_across = Math.max(most_across, across)
        most_down = Math.max(most_down, down)
    }

    Accessible.ignored: true

    Repeater {
        id: top_edge
        objectName: "top_edge"
        model: outline.most_across
        // The outer ids are in scope here; qmllint 6.4 does not see them.
        // qmllint disable unqualified
        Rectangle {
            required property int index
            x: 14 + 7 * index
            width: 3
            height: 1
            color: outline.color
            visible: index < outline.across
        }
        // qmllint enable unqualified
    }

    Repeater {
        id: bottom_edge
        objectName: "bottom_edge"
        model: outline.most_across
        // The outer ids are in scope here; qmllint 6.4 does not see them.
        // qmllint disable unqualified
        Rectangle {
            required property int index
            x: 14 + 7 * index
            y: outline.height - 1
            width: 3
            height: 1
            color: outline.color
            visible: index < outline.across
        }
        // qmllint enable unqualified
    }

    Repeater {
        id: left_edge
        objectName: "left_edge"
        model: outline.most_down
        // The outer ids are in scope here; qmllint 6.4 does not see them.
        // qmllint disable unqualified
        Rectangle {
            required property int index
            y: 14 + 7 * index
            width: 1
            height: 3
            color: outline.color
            visible: index < outline.down
        }
        // qmllint enable unqualified
    }

    Repeater {
        id: right_edge
        objectName: "right_edge"
        model: outline.most_down
        // The outer ids are in scope here; qmllint 6.4 does not see them.
        // qmllint disable unqualified
        Rectangle {
            required property int index
            x: outline.width - 1
            y: 14 + 7 * index
            width: 1
            height: 3
            color: outline.color
            visible: index < outline.down
        }
        // qmllint enable unqualified
    }
}
