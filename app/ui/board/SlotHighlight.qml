// The slot where a dragged card would land: a tinted, accent-bordered well, drawn below the
// cards. The host places it on the drop slot.
import QtQuick
import Vorlane.Ui

Rectangle {
    radius: 10
    border.width: 2
    color: Theme.with_alpha(Theme.accent_tint, 0.5)
    border.color: Theme.with_alpha(Theme.accent, 0.45)
    Accessible.ignored: true
}
