// The board's note that a running browser's tabs cannot be read, so that the test pages open
// in it cannot show on the cards: a bordered box like the browser-tabs question's, with the
// note's text alone. The application sets the text and clears it when the browser can be read
// again or the setting goes off.
//
// Sizing: padding 14 left and right and 10 above and below; the text wraps in the width left.
import QtQuick
import Vorlane.Ui

Rectangle {
    id: note

    property string text: ""

    implicitHeight: note_text.height + 20
    radius: 10
    border.width: 1
    border.color: Theme.dark ? "#2A3641" : "#DCE2E8"
    color: Theme.dark ? "#161E25" : "#FFFFFF"

    Label {
        id: note_text
        objectName: "note_text"
        x: 14
        y: 10
        width: Math.max(0, note.width - 28)
        text: note.text
        wrapMode: Text.WordWrap
        font.pixelSize: 12
        lineHeight: 1.3
        color: Theme.text_muted
    }
}
