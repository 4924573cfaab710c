// The address line of a test page that has a title: its host, port and path in the
// monospace face, muted, one line.
import QtQuick
import Vorlane.Ui

Label {
    elide: Text.ElideRight
    font.family: Theme.mono_font
    font.pixelSize: 11
    color: Theme.text_muted
}
