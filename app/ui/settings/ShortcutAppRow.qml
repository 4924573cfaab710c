// One application of the shortcut row in the settings: a divider along its top, the icon, the
// name at its full width, the path in the monospace face (the part that gives way, cut with
// "…"), and "Remove", which raises `remove_clicked`. Always 42 high.
import QtQuick
import Vorlane.Ui

Item {
    id: row

    // The row of `dock_apps` (`icon`, `name`, `path`, `running`) and its index there.
    property var app: null
    property int app_index: -1

    signal remove_clicked()

    height: 42

    Rectangle {
        id: divider
        objectName: "ShortcutAppRowDivider"
        x: 14
        width: row.width - 14
        height: 1
        color: Theme.border
    }

    Image {
        id: icon_image
        objectName: "icon_image"
        x: 14
        y: 10
        width: 22
        height: 22
        sourceSize.width: 64
        sourceSize.height: 64
        source: row.app ? String(row.app.icon) : ""
        fillMode: Image.PreserveAspectFit
        smooth: true
        Accessible.role: Accessible.Graphic
    }

    Label {
        id: name_text
        objectName: "name_text"
        x: 46
        height: 42
        text: row.app ? String(row.app.name) : ""
        font.pixelSize: 14
        font.weight: Font.DemiBold
        color: Theme.text_primary
        verticalAlignment: Text.AlignVCenter
    }

    Label {
        id: path_text
        objectName: "path_text"
        x: name_text.x + name_text.width + 10
        width: Math.max(min_width, remove_button.x - 10 - x)
        height: 42
        text: row.app ? String(row.app.path) : ""
        font.family: Theme.mono_font
        font.pixelSize: 11
        color: Theme.text_muted
        elide: Text.ElideRight
        verticalAlignment: Text.AlignVCenter
    }

    SettingsButton {
        id: remove_button
        objectName: "remove_button"
        x: row.width - 12 - width
        y: 9
        text: UiText.remove_label
        onClicked: row.remove_clicked()
    }
}
