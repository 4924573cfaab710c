// The frame every popover of the board shares: a soft drop shadow 8 below, a rounded panel
// with a 1 px border and, over the whole panel, a touch area without an action of its own,
// so a press that misses a row stops here and reaches neither the card nor the board under
// it. The host sizes and places the frame; its children are drawn above the touch area.
import QtQuick
import Vorlane.Ui

Item {
    id: frame

    default property alias content: content.data

    SettingsShadow {
        id: shadow
        objectName: "shadow"
        y: 8
        width: frame.width
        height: frame.height
        radius: 8
        shadow_color: Theme.with_alpha(Theme.text_primary, 0.18)
    }

    Rectangle {
        id: panel
        objectName: "panel"
        width: frame.width
        height: frame.height
        radius: 8
        border.width: 1
        border.color: Theme.border
        color: Theme.surface
    }

    MouseArea {
        id: catcher
        objectName: "catcher"
        width: frame.width
        height: frame.height
        acceptedButtons: Qt.AllButtons
    }

    Item {
        id: content
        objectName: "content"
        width: frame.width
        height: frame.height
    }
}
