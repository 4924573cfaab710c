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

    parent: Overlay.overlay
    width: host ? Math.max(host.width, 140) : 140
    height: 27 * row_count + 9
    padding: 0
    modal: false
    focus: false
    closePolicy: Popup.CloseOnPressOutside | Popup.CloseOnEscape

    onAboutToShow: {
        const at = host.mapToItem(null, 0, 28)
        x = at.x
        y = at.y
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
        // qmllint disable unqualified
        Repeater {
            model: popup.host ? popup.host.option_labels : []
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
