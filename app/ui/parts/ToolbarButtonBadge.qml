// The count badge of a toolbar button: an accent pill 16 high, at least a 16 px circle, 5 of
// room on each side of the count; with `ping` a ring grows and fades around it.
import QtQuick
import Vorlane.Ui

Rectangle {
    id: badge

    property int count: 0
    property bool ping: false
    property real ping_time: 0

    width: Math.max(count_text.natural_width + 10, 16)
    height: 16
    radius: 8
    color: Theme.accent

    Loader {
        id: ring
        objectName: "ring"
        active: badge.ping
        // The outer ids are in scope here; qmllint 6.4 does not see them.
        // qmllint disable unqualified
        sourceComponent: ToolbarButtonBadgeMark {
            badge_width: badge.width
            ping_time: badge.ping_time
        }
        // qmllint enable unqualified
    }

    Label {
        id: count_text
        objectName: "count_text"
        x: (badge.width - width) / 2
        y: (16 - height) / 2
        text: String(badge.count)
        font.pixelSize: 10
        font.weight: Font.DemiBold
        color: Theme.dark ? "#161E25" : "#FFFFFF"
    }
}
