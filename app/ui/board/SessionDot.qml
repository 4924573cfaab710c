// One word of a card's place line, 17 high: the words of an open window's phrase are strong,
// the others muted; the glyphs "●" and "○" are a size larger.
import QtQuick
import Vorlane.Ui

Label {
    id: dot

    property string word: ""
    property bool strong: false
    readonly property bool glyph: word === "●" || word === "○"

    // The 0.1 beyond the text makes the gap to the next word 3.1 in a flow spaced 3.
    width: natural_width + 0.1
    height: 17
    verticalAlignment: Text.AlignVCenter
    text: word
    font.pixelSize: glyph ? 13 : 12
    font.weight: strong ? Font.DemiBold : Font.Normal
    font.letterSpacing: 0
    color: strong ? Theme.text_primary : Theme.text_muted
}
