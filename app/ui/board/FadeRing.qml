// The pulse that spreads from the logo's top dot while a project works: a disc that grows
// from the dot's radius to 4.5 and fades out during the first 70 % of each cycle.
import QtQuick
import Vorlane.Ui

Rectangle {
    // Phase of the pulse cycle, 0 ≤ phase < 1.
    property real phase: 0
    readonly property real spread: Math.min(phase / 0.7, 1)
    readonly property real r: 1.575 + 2.925 * spread

    x: 9 - r
    y: 1.95 - r
    width: 2 * r
    height: 2 * r
    radius: r
    color: Theme.with_alpha(Theme.accent_bright, (1 - spread) * 0.55)
    Accessible.ignored: true
}
