// The one text element of the interface. Every text draws in the palette's foreground unless
// its host says otherwise, with 0.25 px letter spacing and a line-height factor of 1, as
// plain text (labels show outside input). A label that no host sizes takes its natural
// size: its one-line width rounded up to a whole pixel, and the height of its lines.
import QtQuick
import QtQuick.Window
import Vorlane.Ui

Text {
    id: label

    // The natural size (preferred one-line width rounded up; minimum width: the width of "…"
    // when it elides, 0 when it wraps, else the preferred width).
    readonly property real natural_width: Math.ceil(implicitWidth)
    readonly property real min_width: elide !== Text.ElideNone ? Math.min(natural_width, Math.ceil(ellipsis.advanceWidth))
                                                               : (wrapMode !== Text.NoWrap ? 0 : natural_width)
    readonly property real natural_height: implicitHeight

    width: Math.max(natural_width, min_width)
    height: natural_height
    color: StylePalette.foreground
    textFormat: Text.PlainText
    lineHeightMode: Text.ProportionalHeight
    lineHeight: 1
    // The window's default font: its `font_family` (the toolkit's default when empty) at 15 px.
    // A label may sit in any window, so the window is read untyped; qmllint 6.4 types
    // `Qt.application` as its base without `font`.
    readonly property var host_window: Window.window
    font.family: host_window && host_window.font_family ? host_window.font_family : Qt.application.font.family // qmllint disable
    font.pixelSize: 15
    font.letterSpacing: 0.25

    Accessible.role: Accessible.StaticText
    Accessible.name: text

    TextMetrics {
        id: ellipsis
        objectName: "ellipsis"
        font: label.font
        text: "…"
    }
}
