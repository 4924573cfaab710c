// A soft drop shadow behind a rounded box of the settings view, without a blur or an
// offscreen layer: `layers` translucent rounded rectangles reaching evenly up to `reach`
// beyond the box, so the colour is at its full alpha near the box and fades outwards. The
// host sizes and places it as the box, moved by the shadow's offset.
import QtQuick
import Vorlane.Ui

Item {
    id: shadow

    property real radius: 0
    property real reach: 12
    property color shadow_color: "transparent"
    property int layers: 4

    // The outer ids are in scope here; qmllint 6.4 does not see them.
    // qmllint disable unqualified
    Repeater {
        model: shadow.layers
        Rectangle {
            required property int index
            readonly property real out: shadow.reach * (index + 1) / shadow.layers
            x: -out
            y: -out
            width: shadow.width + 2 * out
            height: shadow.height + 2 * out
            radius: shadow.radius + out
            color: Theme.with_alpha(shadow.shadow_color, shadow.shadow_color.a / shadow.layers)
        }
    }
    // qmllint enable unqualified
}
