// One link the application found for the project by itself (its repository or homepage):
// the kind's icon, the name with a small "auto" tag after it, the address in the monospace
// face, and "Hide" (or "Show again" while hidden) at the right end. The whole row is drawn at
// half opacity while the link is hidden. Only the button acts: it reports `toggled`, and the
// application decides from the project's record whether the link is hidden or shown again.
import QtQuick
import Vorlane.Ui

Item {
    id: row

    property string link_key: ""
    property string label: ""
    property string url: ""
    property string kind: ""
    property bool hidden: false

    signal toggled()

    implicitWidth: 508
    implicitHeight: 30
    height: 30
    opacity: hidden ? 0.5 : 1.0

    Image {
        id: icon
        objectName: "icon"
        y: 7.5
        width: 15
        height: 15
        sourceSize.width: 30
        sourceSize.height: 30
        source: Icons.tinted_link_kind(row.kind, Theme.text_primary)
        Accessible.role: Accessible.Graphic
    }

    // The name gives way to the tag, which stays whole right after it; together they keep to
    // 140 px.
    Label {
        id: name
        objectName: "name"
        x: 25
        width: Math.max(min_width, Math.min(natural_width, 140 - 6 - tag.width - 6))
        height: 30
        text: row.label
        font.pixelSize: 13
        font.weight: 600
        color: Theme.text_primary
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }

    Rectangle {
        id: tag
        objectName: "tag"
        x: name.x + name.width + 6
        y: 6.5
        width: tag_text.natural_width + 10
        height: 17
        radius: 4
        color: Theme.surface_hover

        Label {
            id: tag_text
            objectName: "tag_text"
            x: 5
            y: (17 - height) / 2
            text: UiText.auto_label
            font.pixelSize: 11
            color: Theme.text_muted
        }
    }

    Label {
        id: address
        objectName: "address"
        x: 175
        width: Math.max(0, row.width - 175 - toggle.width - 10)
        height: 30
        text: row.url
        font.pixelSize: 11
        font.family: Theme.mono_font
        color: Theme.text_muted
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }

    PillButton {
        id: toggle
        objectName: "toggle"
        x: row.width - width
        y: 6.5
        text: row.hidden ? UiText.show_again_label : UiText.hide_label
        accessible_label: text + " · " + row.label
        onClicked: row.toggled()
    }
}
