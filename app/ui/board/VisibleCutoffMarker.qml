// Arrange mode's line after the cards that the board shows: a thin accent line across the
// grid in the gap below the second row, with "↑ Shown on the board" in a pill on it.
import QtQuick
import Vorlane.Ui

Item {
    id: marker

    height: 18

    Rectangle {
        objectName: "line"
        y: 9
        width: marker.width
        height: 1
        color: Theme.with_alpha(Theme.accent, 0.55)
    }

    Rectangle {
        id: pill
        objectName: "pill"
        x: (marker.width - width) / 2
        width: label.natural_width + 20
        height: 18
        radius: 9
        border.width: 1
        border.color: Theme.with_alpha(Theme.accent, 0.55)
        color: Theme.dark ? "#0F1519" : "#ECEFF3"

        Label {
            id: label
            objectName: "label"
            x: 10
            y: (18 - height) / 2
            text: UiText.shown_on_board
            font.pixelSize: 11
            font.weight: Font.DemiBold
            color: Theme.accent
        }
    }
}
