// The header's offer of a downloaded update: "↓ " and its label on an always tinted toolbar
// button, in a 30-high cell of the header. Where the header has no room for the label
// (`short_form`), the button shows the arrow alone and its label as its tooltip.
import QtQuick
import Vorlane.Ui

Item {
    id: cell

    property string label: ""
    property bool short_form: false

    // The button's width in each form, whichever is shown, so the header can choose.
    readonly property real full_width: 20 + full_text.natural_width
    readonly property real short_width: 20 + short_text.natural_width

    signal clicked()
    // In its full form the button has no tip of its own, but entering or leaving it still
    // clears a tip that another control asked for.
    signal tooltip_shown(string text, real x, real y)
    signal tooltip_hidden()

    implicitWidth: button.implicitWidth
    implicitHeight: 30

    ToolbarButton {
        id: button
        objectName: "button"
        y: 3
        text: cell.short_form ? "↓" : "↓ " + cell.label
        tip: cell.short_form ? cell.label : ""
        tinted: true
        Accessible.name: "↓ " + cell.label
        onClicked: cell.clicked()
        onTooltip_shown: (text, x, y) => cell.tooltip_shown(text, x, y)
        onTooltip_hidden: cell.tooltip_hidden()
    }

    // Measures only: the label of the button in each form, in the button's face.
    Label {
        id: full_text
        visible: false
        text: "↓ " + cell.label
        font.pixelSize: 12
        font.weight: Font.Medium
    }

    Label {
        id: short_text
        visible: false
        text: "↓"
        font.pixelSize: 12
        font.weight: Font.Medium
    }
}
