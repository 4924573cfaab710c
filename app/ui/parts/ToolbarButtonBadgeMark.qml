// The ping ring of a count badge: with p = min(ping_time / 0.8, 1) it hugs the badge at p 0
// and is 2.1 times that size and fully faded at p 1.
import QtQuick
import Vorlane.Ui

Rectangle {
    id: ring

    property real badge_width: 16
    property real ping_time: 0
    readonly property real p: Math.max(0, Math.min(ping_time / 0.8, 1))

    width: (badge_width + 2) * (1 + 1.1 * p)
    height: 18 * (1 + 1.1 * p)
    x: (badge_width - width) / 2
    y: (16 - height) / 2
    radius: height / 2
    color: "transparent"
    border.width: 2
    border.color: Theme.with_alpha(Theme.accent, 0.8 * (1 - p))
}
