// The status pill of a session: a 6 px dot and a one-line text on a tinted pill. Waiting
// sessions take the amber look; the others the accent family, which follows the colour-safe
// palette. The dot of a running session that does not wait pulses with `phase`.
import QtQuick
import Vorlane.Ui

Rectangle {
    id: badge

    property string text: ""
    property bool waiting: false
    property bool running: false
    property real phase: 0
    property real font_size: 12
    property real padding: 8
    property real max_width: 10000
    readonly property real line_height: font_size * 1.4 + 3
    // The text does not fit and ends in "…".
    readonly property bool truncated: label.truncated

    implicitWidth: Math.min(2 * padding + label.natural_width + 11, max_width)
    implicitHeight: line_height
    width: implicitWidth
    height: line_height
    radius: line_height / 2
    border.width: 1
    color: waiting ? (Theme.dark ? "#3A2C12" : "#FDEFD2") : Theme.accent_tint_soft
    border.color: waiting ? (Theme.dark ? "#66491C" : "#F1D099") : Theme.accent_border

    Item {
        id: dot_layer
        objectName: "dot_layer"
        x: badge.padding
        y: (badge.line_height - 6) / 2
        width: 6
        height: 6
        opacity: badge.running && !badge.waiting ? Math.abs(1 - 2 * badge.phase) * 0.6 + 0.4 : 1

        Rectangle {
            id: dot
            objectName: "dot"
            width: 6
            height: 6
            radius: 3
            color: badge.waiting ? (Theme.dark ? "#E0A84A" : "#DA942C") : Theme.accent_bright
        }
    }

    Label {
        id: label
        objectName: "label"
        x: badge.padding + 11
        y: (badge.line_height - height) / 2
        width: badge.width - 2 * badge.padding - 11
        text: badge.text
        elide: Text.ElideRight
        font.pixelSize: badge.font_size
        font.weight: Font.DemiBold
        font.letterSpacing: 0
        color: badge.waiting ? (Theme.dark ? "#F0C070" : "#8F5300") : Theme.accent_text
    }
}
