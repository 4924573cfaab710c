// The window's one tooltip: a bubble with a soft shadow and up to 324 px of wrapped text,
// just below the point that the hovered control asked for, above it when there is no room
// below, and 6 px inside the window's edges. Draws only; takes no input.
import QtQuick
import Vorlane.Ui

Item {
    id: tooltip

    // The root window (`tooltip_text`, `tooltip_x`, `tooltip_y`, `board_width`, `board_height`).
    required property var root

    readonly property real bubble_width: Math.min(measure.natural_width + 16, 340)
    readonly property real bubble_height: tip_text.height + 10
    readonly property real bubble_x: Math.max(Math.min(root.tooltip_x, root.board_width - bubble_width - 6), 6)
    readonly property real bubble_y: root.tooltip_y + 6 + bubble_height > root.board_height - 6
                                     ? Math.max(root.tooltip_y - bubble_height - 30, 6)
                                     : root.tooltip_y + 6

    // The text's one-line width, measured apart from the wrapped text.
    Label {
        id: measure
        objectName: "measure"
        visible: false
        text: tooltip.root.tooltip_text
        font.pixelSize: 12
        Accessible.ignored: true
    }

    Item {
        id: shadow
        objectName: "shadow"
        x: tooltip.bubble_x
        y: tooltip.bubble_y
        width: tooltip.bubble_width
        height: tooltip.bubble_height

        // The bubble is a plain rounded rectangle, so its soft shadow is drawn from the outline
        // by the glow's fixed shader: a blurred copy of the bubble (a drop shadow) would start
        // the toolkit's shader compiler at the first tooltip, which then holds several
        // megabytes for the rest of the run. These values give the falloff of a 25 % black blur
        // of 8 px: about 9 % at the edge, gone 5 px out.
        SoftGlow {
            width: bubble.width
            height: bubble.height
            glowRadius: 2
            spread: 0
            cornerRadius: bubble.radius + glowRadius
            color: "#60000000"
        }

        Rectangle {
            id: bubble
            objectName: "bubble"
            width: tooltip.bubble_width
            height: tooltip.bubble_height
            radius: 6
            color: Theme.dark ? "#E6ECF0" : "#1B2530"

            Label {
                id: tip_text
                objectName: "tip_text"
                x: 8
                y: 5
                width: tooltip.bubble_width - 16
                text: tooltip.root.tooltip_text
                font.pixelSize: 12
                wrapMode: Text.WordWrap
                lineHeight: 1.3
                color: Theme.dark ? "#0F1519" : "#ECEFF3"
            }
        }
    }
}
