// The shadow behind a card: one soft drop shadow, blurred over `blur` below the card and
// `offset_y` lower, and, while the card's top session waits fresh, a soft amber halo that is
// laid out once and breathes only through its opacity. Both are glows drawn from the card's
// rounded outline by one shader each, with no offscreen copy of the card. In arrange mode the
// shadow grows while the pointer is over the card; its size and offset move over 140 ms.
import QtQuick
import Vorlane.Ui

Item {
    id: frame

    property bool arranging: false
    property bool lifted: false
    // The lift is set without its movement.
    property bool instant: false
    property bool glowing: false
    // 0..1, the breathing level while glowing.
    property real glow: 0

    // The resting shadow: blur (its reach beyond the card) and vertical offset.
    readonly property real blur: arranging ? (lifted ? 18 : 9) : 5
    readonly property real offset_y: arranging ? (lifted ? 7 : 3) : 1
    readonly property color shadow_color: arranging ? (Theme.dark ? "#A0000000" : "#3A101828") : "#14101828"

    SoftGlow {
        id: shadow
        objectName: "shadow"
        visible: frame.arranging || !frame.glowing
        width: frame.width
        height: frame.height
        y: frame.offset_y
        glowRadius: reach
        spread: 0
        cornerRadius: 10 + glowRadius
        color: frame.shadow_color

        Behavior on y {
            enabled: !frame.instant
            NumberAnimation { duration: 140; easing.type: Easing.Bezier; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1] }
        }

        property real reach: frame.blur
        Behavior on reach {
            enabled: !frame.instant
            NumberAnimation { duration: 140; easing.type: Easing.Bezier; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1] }
        }
    }

    SoftGlow {
        id: halo
        objectName: "halo"
        visible: frame.glowing && !frame.arranging
        width: frame.width
        height: frame.height
        opacity: frame.glow
        glowRadius: 16
        spread: 0.1
        cornerRadius: 10 + glowRadius
        color: Theme.with_alpha(Theme.waiting_fill, 0.55)
    }
}
