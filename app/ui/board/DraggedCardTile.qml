// The card that follows the pointer while a card is dragged: a full-slot copy of its face on a
// plate, lifted (grown, tilted, its shadow deepened) over 140 ms as it appears. It takes no
// input; its host keeps the grab point under the pointer.
import QtQuick
import Vorlane.Ui

Item {
    id: dragged

    // The dragged card's row (ProjectCard roles, as `get(row)` gives them).
    required property var card
    property real pulse_clock: 0
    property bool lifted: false

    Component.onCompleted: lifted = true

    scale: lifted ? 1.04 : 0.95
    rotation: lifted ? 2.5 : 0
    transformOrigin: Item.Center

    Behavior on scale {
        NumberAnimation { duration: 140; easing.type: Easing.Bezier; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1] }
    }
    Behavior on rotation {
        NumberAnimation { duration: 140; easing.type: Easing.Bezier; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1] }
    }

    SoftGlow {
        id: shadow
        objectName: "shadow"
        property real blur: dragged.lifted ? 30 : 10
        property real offset: dragged.lifted ? 16 : 3
        y: offset
        width: dragged.width
        height: dragged.height
        glowRadius: blur / 2
        spread: 0
        cornerRadius: 10 + glowRadius
        color: Theme.dark ? "#B0000000" : "#47101828"
        Behavior on blur {
            NumberAnimation { duration: 140; easing.type: Easing.Bezier; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1] }
        }
        Behavior on offset {
            NumberAnimation { duration: 140; easing.type: Easing.Bezier; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1] }
        }
    }

    Rectangle {
        objectName: "plate"
        width: dragged.width
        height: dragged.height
        radius: 10
        color: Theme.dark ? "#161E25" : "#FFFFFF"

        CardFace {
            objectName: "face"
            width: dragged.width
            height: dragged.height
            card: dragged.card
            arranging: true
            draggable: true
            pulse_clock: dragged.pulse_clock
            enabled: false
        }
    }
}
