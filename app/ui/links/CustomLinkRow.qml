// One link the user added to the project: the kind's icon, the name in a 140-px column, the
// address in the monospace face taking the rest, and "×" at the right end, which reports
// `removed`. The row goes when the application hands over the project's links without it.
import QtQuick
import Vorlane.Ui

Item {
    id: row

    property string label: ""
    property string url: ""
    property string kind: ""

    signal removed()

    implicitWidth: 508
    implicitHeight: 30
    height: 30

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

    Label {
        id: name
        objectName: "name"
        x: 25
        width: 140
        height: 30
        text: row.label
        font.pixelSize: 13
        font.weight: 600
        color: Theme.text_primary
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }

    Label {
        id: address
        objectName: "address"
        x: 175
        width: Math.max(0, row.width - 175 - remove.width - 10)
        height: 30
        text: row.url
        font.pixelSize: 11
        font.family: Theme.mono_font
        color: Theme.text_muted
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }

    PillButton {
        id: remove
        objectName: "remove"
        x: row.width - width
        y: 6.5
        text: "×"
        accessible_label: UiText.remove_project_label + " · " + row.label
        onClicked: row.removed()
    }
}
