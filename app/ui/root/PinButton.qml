// Shown while the board is pinned: a pin on an accent-tinted square 38 px from the right
// edge of the board. Hovering explains the pin with a tooltip; a click unpins.
import QtQuick
import Vorlane.Ui

Rectangle {
    id: button

    // The root window (`board_width`, the tooltip properties, `show_tooltip`, `pin_toggle`).
    required property var root
    readonly property point window_position: { x; y; return mapToItem(null, 0, 0) }
    readonly property bool hovered: touch.containsMouse

    x: root.board_width - 62
    y: 9
    width: 24
    height: 24
    radius: 6
    color: hovered ? Theme.surface_hover : Theme.accent_tint

    Accessible.role: Accessible.Button
    Accessible.name: UiText.pinned_tip
    // Screen readers unpin directly; no tooltip to clear.
    Accessible.onPressAction: button.root.pin_toggle()

    Image {
        id: icon
        objectName: "icon"
        x: 5
        y: 5
        width: 14
        height: 14
        sourceSize.width: 28
        sourceSize.height: 28
        source: Icons.pin(Theme.accent)
        Accessible.role: Accessible.Graphic
    }

    MouseArea {
        id: touch
        objectName: "touch"
        width: 24
        height: 24
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: {
            button.root.tooltip_request = ""
            button.root.tooltip_text = ""
            button.root.pin_toggle()
        }
        onContainsMouseChanged: {
            if (containsMouse) {
                const at = button.mapToItem(null, 0, 0)
                button.root.show_tooltip(UiText.pinned_tip, at.x, at.y + 24)
            } else {
                button.root.tooltip_request = ""
                button.root.tooltip_text = ""
            }
        }
    }
}
