// A small monospace tag, 16 high: the text with 6 of room on each side. While it has a `tip`
// a touch area over it asks the host for a tooltip just below the tag and reports clicks.
import QtQuick
import Vorlane.Ui

Rectangle {
    id: tag

    property string text: ""
    property string tip: ""
    property bool tinted: false
    property bool outlined: false

    signal clicked()
    signal tooltip_shown(string text, real x, real y)
    signal tooltip_hidden()

    implicitWidth: label.natural_width + 12
    implicitHeight: 16
    width: implicitWidth
    height: 16
    radius: 4
    color: outlined ? "transparent" : tinted ? Theme.accent_tint : Theme.surface_hover
    border.width: outlined ? 1 : 0
    border.color: Theme.text_muted

    Label {
        id: label
        objectName: "label"
        x: (tag.implicitWidth - width) / 2
        y: (16 - height) / 2
        text: tag.text
        font.family: Theme.mono_font
        font.pixelSize: 11
        color: tag.tinted ? Theme.accent : Theme.text_muted
    }

    Loader {
        id: area
        objectName: "area"
        active: tag.tip !== ""
        // The outer ids are in scope here; qmllint 6.4 does not see them.
        // qmllint disable unqualified
        sourceComponent: HoverTipArea {
            width: tag.implicitWidth
            height: 16
            onClicked: tag.clicked()
            onHover_changed: (over) => {
                if (over && tag.tip !== "") {
                    const at = mapToItem(null, 0, 0)
                    tag.tooltip_shown(tag.tip, at.x, at.y + 16)
                } else {
                    tag.tooltip_hidden()
                }
            }
        }
        // qmllint enable unqualified
    }
}
