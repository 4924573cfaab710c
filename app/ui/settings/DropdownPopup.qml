// The popup list of a drop-down selector: 2 below the box and left-aligned with it, as wide
// as the box but at least 140, one 26-high row per option with "✓" on the row whose value is
// the selector's current one. A click outside closes it without a choice.
import QtQuick
import QtQuick.Controls
import Vorlane.Ui

Popup {
    id: popup

    // The selector that opened it (its labels, values, current value and `choose`).
    required property var host
    readonly property int row_count: host && host.option_labels ? host.option_labels.length : 0

    // Placed in the selector's coordinates, so the list moves with the page when it scrolls.
    parent: host
    width: host ? Math.max(host.width, 140) : 140
    height: 27 * row_count + 9
    padding: 0
    modal: false
    // It takes the keyboard while open, so Escape closes the list and not the whole panel.
    focus: true
    closePolicy: Popup.CloseOnPressOutside | Popup.CloseOnEscape

    // Under the box, or above it where the list would run past the bottom of the panel that
    // holds the selector; right-aligned with the box where it would run past its right edge.
    onAboutToShow: {
        let frame = host.parent
        while (frame && frame.objectName !== "panel")
            frame = frame.parent
        const bounds = frame ? frame.mapToItem(host, 0, 0, frame.width, frame.height)
                             : Qt.rect(-1e6, -1e6, 2e6, 2e6)
        y = 28 + height > bounds.y + bounds.height && -2 - height >= bounds.y ? -2 - height : 28
        x = width > bounds.x + bounds.width ? host.width - width : 0
    }

    background: Item {
        SettingsShadow {
            objectName: "shadow"
            y: 8
            width: parent.width
            height: parent.height
            radius: 8
            reach: 12
            shadow_color: Theme.with_alpha(Theme.text_primary, 0.18)
        }
        Rectangle {
            objectName: "frame"
            anchors.fill: parent
            radius: 8
            border.width: 1
            border.color: Theme.border
            color: Theme.surface
        }
    }

    contentItem: Item {
        MouseArea {
            anchors.fill: parent
        }
        // The rows exist only while the list is open: a closed list is what every page holds,
        // and its rows would only add to the time the page takes to make.
        // qmllint disable unqualified
        Repeater {
            model: popup.visible && popup.host ? popup.host.option_labels : []
            DropdownPopupRow {
                required property var modelData
                required property int index
                objectName: "popup_row"
                x: 4
                y: 4 + 27 * index
                width: popup.width - 8
                label: String(modelData)
                checked: popup.host.value_at(index) === popup.host.current_value
                onClicked: popup.host.choose(index)
            }
        }
        // qmllint enable unqualified
    }
}
