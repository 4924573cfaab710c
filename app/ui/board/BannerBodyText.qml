// The banner's body text: 12 px in the muted colour, wrapped at its width, lines 1.3 high.
import QtQuick
import Vorlane.Ui

Label {
    wrapMode: Text.WordWrap
    font.pixelSize: 12
    lineHeight: 1.3
    color: Theme.text_muted
}
