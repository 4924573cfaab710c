// The shadow behind a card: a soft drop shadow (a few stacked translucent rounded rectangles,
// no offscreen layer) and, while the card's top session waits fresh, an amber halo that is
// laid out once and breathes only through its opacity. In arrange mode the shadow grows while
// the pointer is over the card; its size and offset move over 140 ms.
import QtQuick
import Vorlane.Ui

Item {
    id: frame

    property bool arranging: false
    property bool lifted: false
    property bool glowing: false
    // 0..1, the breathing level while glowing.
    property real glow: 0

    // The resting shadow: blur (its reach beyond the card) and vertical offset.
    readonly property real blur: arranging ? (lifted ? 18 : 9) : 5
    readonly property real offset_y: arranging ? (lifted ? 7 : 3) : 1
    readonly property color shadow_color: arranging ? (Theme.dark ? "#A0000000" : "#3A101828") : "#14101828"

    Item {
        id: shadow
        objectName: "shadow"
        visible: frame.arranging || !frame.glowing
        width: frame.width
        height: frame.height
        y: frame.offset_y

        Behavior on y { NumberAnimation { duration: 140; easing.type: Easing.Bezier; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1] } }

        property real reach: frame.blur
        Behavior on reach { NumberAnimation { duration: 140; easing.type: Easing.Bezier; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1] } }

        // Three layers reaching a third, two thirds and all of the blur beyond the card.
        Repeater {
            model: 3
            // The outer ids are in scope here; qmllint 6.4 does not see them.
            // qmllint disable unqualified
            delegate: Rectangle {
                required property int index
                readonly property real out: shadow.reach * (3 - index) / 3
                x: -out
                y: -out
                width: shadow.width + 2 * out
                height: shadow.height + 2 * out
                radius: 10 + out
                color: Theme.with_alpha(frame.shadow_color, frame.shadow_color.a / 3)
            }
            // qmllint enable unqualified
        }
    }

    Item {
        id: halo
        objectName: "halo"
        visible: frame.glowing && !frame.arranging
        width: frame.width
        height: frame.height
        opacity: frame.glow

        Repeater {
            model: 4
            // The outer ids are in scope here; qmllint 6.4 does not see them.
            // qmllint disable unqualified
            delegate: Rectangle {
                required property int index
                readonly property real out: 16 * (4 - index) / 4
                x: -out
                y: -out
                width: halo.width + 2 * out
                height: halo.height + 2 * out
                radius: 10 + out
                color: Theme.with_alpha(Theme.waiting_fill, 0.55 / 4)
            }
            // qmllint enable unqualified
        }
    }
}
