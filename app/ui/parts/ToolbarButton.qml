// The text button of the toolbars: 24 high, a label and, while `count` is above 0, a count
// badge 6 after it, 10 of padding at both ends. Three looks: plain (lit on hover), tinted
// and active (which wins). Its tooltip goes to the host through `tooltip_shown` and
// `tooltip_hidden`.
import QtQuick
import Vorlane.Ui

Rectangle {
    id: button

    property string text: ""
    property string tip: ""
    property int count: 0
    property bool tinted: false
    property bool active: false
    property bool ping: false
    property real ping_time: 0
    // Window position of the touch area's top-left corner (the hover handler maps it afresh,
    // so a moved button asks at its current place).
    readonly property point window_position: { x; y; return touch.mapToItem(null, 0, 0) }
    readonly property bool hovered: touch.containsMouse

    signal clicked()
    signal tooltip_shown(string text, real x, real y)
    signal tooltip_hidden()

    implicitWidth: 10 + label.natural_width + (badge.item ? 6 + badge.width : 0) + 10
    implicitHeight: 24
    width: implicitWidth
    height: 24
    radius: 6
    color: active ? (hovered ? Theme.mix(Theme.accent, Theme.dark ? "#E6ECF0" : "#1B2530", 0.88) : Theme.accent)
         : tinted ? Theme.accent_tint
         : hovered ? Theme.surface_hover
         : "transparent"

    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: button.clicked()
    // The keyboard: Tab reaches it, Space or Return presses it, and a ring shows the focus.
    activeFocusOnTab: true
    Keys.onPressed: (event) => {
        if (event.isAutoRepeat || (event.key !== Qt.Key_Space && event.key !== Qt.Key_Return
                                   && event.key !== Qt.Key_Enter))
            return
        event.accepted = true
        button.clicked()
    }

    Label {
        id: label
        objectName: "label"
        x: 10
        height: 24
        verticalAlignment: Text.AlignVCenter
        text: button.text
        font.pixelSize: 12
        font.weight: button.active ? Font.DemiBold : Font.Medium
        color: button.active ? (Theme.dark ? "#161E25" : "#FFFFFF")
             : button.tinted ? Theme.accent
             : button.hovered ? Theme.text_primary
             : Theme.text_muted
    }

    Loader {
        id: badge
        objectName: "badge"
        x: label.x + label.width + 6
        y: 4
        active: button.count > 0
        // The outer ids are in scope here; qmllint 6.4 does not see them.
        // qmllint disable unqualified
        sourceComponent: ToolbarButtonBadge {
            count: button.count
            ping: button.ping
            ping_time: button.ping_time
        }
        // qmllint enable unqualified
    }

    MouseArea {
        id: touch
        objectName: "touch"
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: button.clicked()
        onContainsMouseChanged: {
            if (containsMouse && button.tip !== "") {
                const at = touch.mapToItem(null, 0, 0)
                button.tooltip_shown(button.tip, at.x, at.y + 24)
            } else {
                button.tooltip_hidden()
            }
        }
    }

    FocusRing {
        corner: 6
        shown: button.activeFocus
    }
}
