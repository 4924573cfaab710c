// A suggested folder's agent line: a small mark while an agent works there, then the label
// at 13 px, in the bright accent while working, else muted and without the mark.
import QtQuick
import Vorlane.Ui

Item {
    id: line

    property string text: ""
    property bool has_ai: false

    readonly property color tint: has_ai ? Theme.accent_bright : Theme.text_muted
    readonly property bool marked: has_ai

    implicitHeight: label.natural_height

    Rectangle {
        id: mark
        objectName: "SuggestionCardMark"
        visible: line.marked
        y: (line.height - 6) / 2
        width: 6
        height: 6
        radius: 3
        color: line.tint
    }

    Label {
        id: label
        x: line.marked ? 12 : 0
        width: Math.max(line.width - x, 0)
        text: line.text
        font.pixelSize: 13
        elide: Text.ElideRight
        color: line.tint
    }
}
