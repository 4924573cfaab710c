// The strip at a card's bottom edge that shows the outcome of the last window switch to the
// folder, in the accent colours, or amber when it reports a problem.
import QtQuick
import Vorlane.Ui

Rectangle {
    id: tag

    property string text: ""
    property bool warning: false

    height: 24
    radius: 6
    color: warning ? (Theme.dark ? "#3A2D14" : "#FDECD1") : Theme.accent_tint

    Label {
        id: label
        objectName: "label"
        x: 8
        y: (24 - height) / 2
        width: Math.max(0, tag.width - 16)
        elide: Text.ElideRight
        text: tag.text
        font.pixelSize: 12
        color: tag.warning ? (Theme.dark ? "#E0A84A" : "#784817") : Theme.accent
    }
}
