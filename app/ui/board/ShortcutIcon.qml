// One application of the shortcut row: its icon in a 36 × 36 tile that lights up under the
// pointer, and a small dot under the icon while the application runs. Hovering asks for the
// application's name as a tooltip 40 above the tile; a click hides it and raises `opened`.
import QtQuick
import Vorlane.Ui

Rectangle {
    id: icon_tile

    // The row of `dock_apps` (`icon`, `name`, `path`, `running`) and its index there.
    property var app: null
    property int app_index: -1
    readonly property string app_name: app ? String(app.name) : ""
    readonly property bool running: app ? app.running === true : false
    readonly property bool hovered: touch.containsMouse

    signal opened()
    signal tooltip_shown(string text, real x, real y)
    signal tooltip_hidden()

    objectName: "icon_tile"
    width: 36
    height: 36
    radius: 8
    color: hovered ? Theme.surface_hover : "transparent"

    Accessible.role: Accessible.Button
    Accessible.name: app_name
    Accessible.onPressAction: icon_tile.opened()

    Image {
        id: icon_image
        objectName: "icon_image"
        x: 5
        y: 3
        width: 26
        height: 26
        sourceSize.width: 64
        sourceSize.height: 64
        source: icon_tile.app ? String(icon_tile.app.icon) : ""
        fillMode: Image.PreserveAspectFit
        smooth: true
        Accessible.role: Accessible.Graphic
    }

    Loader {
        id: running_dot
        objectName: "ShortcutIconDot"
        x: 16
        y: 31
        active: icon_tile.running
        sourceComponent: Rectangle {
            width: 4
            height: 4
            radius: 2
            color: Theme.text_muted
        }
    }

    MouseArea {
        id: touch
        objectName: "touch"
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onContainsMouseChanged: {
            if (containsMouse) {
                const at = icon_tile.mapToItem(null, 0, 0)
                icon_tile.tooltip_shown(icon_tile.app_name, at.x, at.y - 40)
            } else {
                icon_tile.tooltip_hidden()
            }
        }
        onClicked: {
            icon_tile.tooltip_hidden()
            icon_tile.opened()
        }
    }
}
