// A text of the settings pages sized in fractions of a pixel (the notes and headings are
// 12.5 px). Pixel sizes are whole, so the size goes through points at the screen's density;
// a Label, sized in pixels, cannot take it. Otherwise it draws as a Label does: plain text,
// 0.25 px letter spacing, the window's font.
import QtQuick
import QtQuick.Window
import Vorlane.Ui

Text {
    id: fine

    property real pixel_size: 12.5
    // A text may sit in any window, so the window is read untyped (see Label).
    readonly property var host_window: Window.window

    textFormat: Text.PlainText
    lineHeightMode: Text.ProportionalHeight
    color: StylePalette.foreground
    font.family: host_window && host_window.font_family ? host_window.font_family : Qt.application.font.family // qmllint disable
    font.pointSize: pixel_size * 72 / (Screen.logicalPixelDensity > 0 ? Screen.logicalPixelDensity * 25.4 : 96)
    font.letterSpacing: 0.25

    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
