// The header's offer of a downloaded update: "↓ " and its label on an always tinted toolbar
// button, in a 30-high cell of the header.
import QtQuick
import Vorlane.Ui

Item {
    id: cell

    property string label: ""

    signal clicked()
    // The button has no tip of its own, but entering or leaving it still clears a tip that
    // another control asked for.
    signal tooltip_shown(string text, real x, real y)
    signal tooltip_hidden()

    implicitWidth: button.implicitWidth
    implicitHeight: 30

    ToolbarButton {
        id: button
        objectName: "button"
        y: 3
        text: "↓ " + cell.label
        tinted: true
        onClicked: cell.clicked()
        onTooltip_shown: (text, x, y) => cell.tooltip_shown(text, x, y)
        onTooltip_hidden: cell.tooltip_hidden()
    }
}
