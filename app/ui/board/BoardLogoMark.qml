// The 18 × 18 logo of the board header: a bar, a ring and two dots; while `ping_on` a fade
// ring pulses from the top dot, drawn under the two dots.
import QtQuick
import Vorlane.Ui

Item {
    id: mark

    property bool ping_on: false
    property real ping_phase: 0

    width: 18
    height: 18
    Accessible.ignored: true

    Rectangle {
        x: 8.4375; y: 2.55; width: 1.125; height: 12.9
        radius: 0.5625
        color: Theme.text_primary
    }
    Rectangle {
        x: 3.4875; y: 3.4875; width: 11.025; height: 11.025
        radius: 5.5125
        color: "transparent"
        border.width: 1.425
        border.color: Theme.accent_bright
    }
    Loader {
        id: ring
        objectName: "fade_ring"
        active: mark.ping_on
        // The outer ids are in scope here; qmllint 6.4 does not see them.
        // qmllint disable unqualified
        sourceComponent: FadeRing { phase: mark.ping_phase }
        // qmllint enable unqualified
    }
    Rectangle {
        x: 7.425; y: 0.375; width: 3.15; height: 3.15
        radius: 1.575
        color: Theme.accent_bright
    }
    Rectangle {
        x: 7.425; y: 14.475; width: 3.15; height: 3.15
        radius: 1.575
        color: Theme.dark ? "#E0A84A" : "#DA942C"
    }
}
