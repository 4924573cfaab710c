// The free slots at the end of one grid row: one rounded outline whose solid border is broken
// into dashes by marks in the board's background colour. The host places and sizes it.
import QtQuick
import Vorlane.Ui

Rectangle {
    id: slot

    color: "transparent"
    radius: 12
    border.width: 1
    border.color: Theme.with_alpha(Theme.text_muted, Theme.dark ? 0.45 : 0.4)
    Accessible.ignored: true

    DashedOutline {
        objectName: "dashes"
        width: slot.width
        height: slot.height
        color: Theme.dark ? "#0F1519" : "#ECEFF3"
    }
}
