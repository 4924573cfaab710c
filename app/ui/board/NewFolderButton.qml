// A large tile button of the card grid (the further-suggestions tile and the add-folder tile):
// a main line and up to two more, stacked and centred in the tile with 14 of room above and
// below and 14 at the sides. `filled` gives it a border and the surface colour; otherwise it
// shows only while hovered.
import QtQuick
import Vorlane.Ui

Rectangle {
    id: tile

    property string label: ""
    property string caption_text: ""
    property string action_text: ""
    property bool strong: false
    property bool filled: false
    readonly property bool hovered: touch.containsMouse
    readonly property real text_width: width - 28

    signal clicked()

    radius: 9
    border.width: filled ? 1 : 0
    border.color: hovered ? Theme.with_alpha(Theme.text_muted, 0.6) : (Theme.dark ? "#2A3641" : "#DCE2E8")
    color: filled ? (hovered ? Theme.mix(Theme.surface_soft, Theme.surface_hover, 0.5) : Theme.surface_soft)
                  : (hovered ? Theme.with_alpha(Theme.surface_hover, 0.35) : "transparent")

    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.onPressAction: tile.clicked()

    MouseArea {
        id: touch
        objectName: "touch"
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: tile.clicked()
    }

    Column {
        id: lines
        objectName: "lines"
        x: 14
        y: Math.max((tile.height - height) / 2, 14)
        width: tile.text_width
        spacing: 4

        Label {
            id: main_line
            objectName: "main_line"
            width: tile.text_width
            text: tile.label
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignHCenter
            lineHeight: 1.3
            font.pixelSize: 14
            font.weight: tile.strong ? Font.Bold : Font.DemiBold
            color: tile.hovered ? Theme.accent : tile.strong ? Theme.text_primary : Theme.text_muted
        }

        Loader {
            id: caption_slot
            objectName: "caption_slot"
            width: tile.text_width
            active: tile.caption_text !== ""
            visible: active
            // The outer ids are in scope here; qmllint 6.4 does not see them.
            // qmllint disable unqualified
            sourceComponent: Item {
                width: tile.text_width
                height: caption.height
                Label {
                    id: caption
                    objectName: "caption"
                    x: (tile.text_width - width) / 2
                    width: Math.min(Math.ceil(caption_measure.advanceWidth), 420, tile.text_width)
                    text: tile.caption_text
                    wrapMode: Text.WordWrap
                    horizontalAlignment: Text.AlignHCenter
                    lineHeight: 1.3
                    font.pixelSize: 13
                    color: Theme.text_muted
                }
                TextMetrics {
                    id: caption_measure
                    font: caption.font
                    text: tile.caption_text
                }
            }
            // qmllint enable unqualified
        }

        Loader {
            id: action_slot
            objectName: "action_slot"
            width: tile.text_width
            active: tile.action_text !== ""
            visible: active
            // qmllint disable unqualified
            sourceComponent: Label {
                objectName: "action"
                width: tile.text_width
                text: tile.action_text
                wrapMode: Text.WordWrap
                horizontalAlignment: Text.AlignHCenter
                font.pixelSize: 14
                font.weight: Font.DemiBold
                color: Theme.accent
            }
            // qmllint enable unqualified
        }
    }
}
